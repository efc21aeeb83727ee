#include "clipboard/ClipboardStream.h"

#include <algorithm>

namespace service {

ClipboardStream::ClipboardStream(ClipboardContentList const& content, std::string const& format)
{
    auto const entry = findFormat(content, format);
    if (entry != content.end()) {
        mFormat = entry->first;
        mBytes = entry->second;
    }
}

bool ClipboardStream::isOpened() const
{
    return mOpened;
}

hx::ErrorID ClipboardStream::open(hx::io::File::AccessMode mode)
{
    if (mode != hx::io::File::ACCESS_READ) {
        return hx::hx_NotSupportedFeature;
    }
    mPosition = 0;
    mOpened = true;
    return hx::NoError;
}

hx::ErrorID ClipboardStream::close()
{
    if (!mOpened) {
        return hx::hx_FileNotOpen;
    }
    mOpened = false;
    mPosition = 0;
    return hx::NoError;
}

hx::ErrorID ClipboardStream::flush()
{
    return hx::NoError;
}

unsigned int ClipboardStream::read(hx::mem::MemoryAtomList& data, unsigned int size)
{
    uint32_t const count = std::min<uint32_t>(size, mBytes.size() - mPosition);
    if (count == 0) {
        return 0;
    }
    // Shared slices up to the end of the read, then the part before the position dropped: the
    // bytes are never copied.
    hx::mem::MemoryAtomList slice;
    mBytes.peek_front(slice, mPosition + count);
    slice.pop_front(mPosition);
    data.push_back(slice);
    mPosition += count;
    return count;
}

unsigned int ClipboardStream::write(hx::mem::MemoryAtomList const&)
{
    return 0;
}

hx::ErrorID ClipboardStream::truncate()
{
    // The list's own atoms end earlier; the server's entry keeps its atoms over the same slices.
    if (mPosition < mBytes.size()) {
        mBytes.pop_back(mBytes.size() - mPosition);
    }
    return hx::NoError;
}

hx::ErrorID ClipboardStream::seek(int offset, hx::io::SEEK_MODE mode)
{
    int64_t base = 0;
    switch (mode) {
    case hx::io::SEEK_FROM_BEGIN:
        break;
    case hx::io::SEEK_FROM_CURRENT:
        base = mPosition;
        break;
    case hx::io::SEEK_FROM_END:
        base = mBytes.size();
        break;
    default:
        return hx::hx_WrongParameter;
    }
    mPosition = uint32_t(std::clamp<int64_t>(base + offset, 0, mBytes.size()));
    return hx::NoError;
}

uint32_t ClipboardStream::length() const
{
    return mBytes.size();
}

void ClipboardStream::registerNotify(hx::io::NotifyInterface*, hx::io::Notify)
{
}

void ClipboardStream::unregisterNotify(hx::io::NotifyInterface*)
{
}

void ClipboardStream::inspectChanges()
{
}

} // namespace service
