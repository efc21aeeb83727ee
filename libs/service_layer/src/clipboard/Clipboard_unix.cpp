#include "clipboard/Clipboard_unix.h"

namespace service {

Clipboard_unix* gSingleUnixClipboard = nullptr;
hx::threading::Lockable mLockSingleUnixClipboardPtr;

SmartPtr<ClipboardLCI> ClipboardLCI::create()
{
    hx::threading::ScopedLock lock(mLockSingleUnixClipboardPtr);
    // An instance whose last reference has gone is never revived: its destructor is waiting for
    // this lock and will find a new instance in the global.
    SmartPtr<ClipboardLCI> instance = SmartPtr<ClipboardLCI>::tryFrom(gSingleUnixClipboard);
    if (!instance) {
        auto* made = new Clipboard_unix();
        instance = SmartPtr<ClipboardLCI>(made);
        gSingleUnixClipboard = made;
    }
    return instance;
}

Clipboard_unix::~Clipboard_unix()
{
    disconnect_all();
    hx::threading::ScopedLock lock(mLockSingleUnixClipboardPtr);
    if (gSingleUnixClipboard == this) {
        gSingleUnixClipboard = nullptr;
    }
}

void Clipboard_unix::acquireClipboard()
{
}

void Clipboard_unix::releaseClipboard()
{
}

void Clipboard_unix::setClipboardData(ClipboardContentList const&)
{
}

void Clipboard_unix::setClipboardRef(ClipboardFormatList const&)
{
}

bool Clipboard_unix::isClipboardOwner(unsigned int) const
{
    return false;
}

void Clipboard_unix::getClipboardFormats(ClipboardFormatList&, unsigned int&)
{
}

hx::ErrorID Clipboard_unix::getClipboardData(ClipboardRawData&, std::string const&)
{
    return hx::hx_NotSupportedFeature;
}

} // namespace service
