// service::Clipboard_unix: the computer's own clipboard on this platform, which the program does
// not touch. Every operation does nothing, no listener is ever called and no operation is counted
// as pending; clipboard content moves only between the replicated clipboard objects.
//
// One instance per process at most: ClipboardLCI::create() makes it when gSingleUnixClipboard is
// null and hands out references to it; its destructor clears the global. Both serialise on
// mLockSingleUnixClipboardPtr. Any thread.
#pragma once

#include "clipboard/ClipboardLCI.h"
#include "delegate/CallBack.h"
#include "threading/Lockable.h"

namespace service {

class Clipboard_unix : public ClipboardLCI, public hx::delegate::CallBack {
public:
    ~Clipboard_unix() override;

    void acquireClipboard() override;
    void releaseClipboard() override;
    void setClipboardData(ClipboardContentList const& content) override;
    void setClipboardRef(ClipboardFormatList const& formats) override;
    bool isClipboardOwner(unsigned int number) const override;
    void getClipboardFormats(ClipboardFormatList& formats, unsigned int& number) override;
    // hx_NotSupportedFeature, the buffer unchanged: there is no platform clipboard to read.
    hx::ErrorID getClipboardData(ClipboardRawData& data, std::string const& format) override;

private:
    friend class ClipboardLCI;
    Clipboard_unix() = default;
};

// The live instance, not counted; null when there is none.
extern Clipboard_unix* gSingleUnixClipboard;
extern hx::threading::Lockable mLockSingleUnixClipboardPtr;

} // namespace service
