// service::ClipboardLCI: the face of the computer's own clipboard that the clipboard server writes
// offered content to and listens to. A platform class implements the operations; create() hands
// out the one instance of the process (Clipboard_unix.h).
//
// Listeners are told, on a thread of the implementation's choice, when the clipboard changed,
// when an application asks for the data of formats placed by reference (the listener may block
// that thread while it fetches them), and when the program lost the clipboard. Listeners are not
// owned: each unregisters before it goes. The destructor waits for the operations the
// implementation counts as pending.
//
// Any thread. The listener set has its own recursive lock; an implementation that delivers
// events iterates the set under it.
#pragma once

#include "ErrorID.h"
#include "clipboard/ClipboardData.h"
#include "delegate/SmartPtr.h"
#include "threading/CountableEvent.h"
#include "threading/Lockable.h"

#include <set>
#include <string>

namespace service {

class ClipboardLCI : public hx::smart_ptr::Obj {
public:
    class IClipboardEvent {
    public:
        virtual void onClipboardChanged(SmartPtr<ClipboardLCI> const&, ClipboardFormatList const&, unsigned int) { }
        // `all`: the content held now is wanted at once, as it stands.
        virtual void onClipboardRendering(SmartPtr<ClipboardLCI> const&, ClipboardFormatList const&, bool) { }
        virtual void onClipboardReleased(SmartPtr<ClipboardLCI> const&) { }
        virtual ~IClipboardEvent() = default;
    };

    // The process's instance, made on first use; the same one while any reference lives.
    static SmartPtr<ClipboardLCI> create();

    ~ClipboardLCI() override;

    virtual void acquireClipboard() = 0;
    virtual void releaseClipboard() = 0;
    virtual void setClipboardData(ClipboardContentList const& content) = 0;
    virtual void setClipboardRef(ClipboardFormatList const& formats) = 0;
    virtual bool isClipboardOwner(unsigned int number) const = 0;
    virtual void getClipboardFormats(ClipboardFormatList& formats, unsigned int& number) = 0;
    // 0 and the bytes of the format, or an error.
    virtual hx::ErrorID getClipboardData(ClipboardRawData& data, std::string const& format) = 0;

    // A listener registered twice is held once; removing an absent one is no error.
    void registerEvents(IClipboardEvent* listener);
    void unregisterEvents(IClipboardEvent* listener);
    bool hasPendingOperations() const;

protected:
    ClipboardLCI();

    // One tick per operation started and not finished.
    SmartPtr<hx::threading::CountableEvent> mPendingOperations;
    hx::threading::CreateLockableType<std::set<IClipboardEvent*>> mListeners;
};

} // namespace service
