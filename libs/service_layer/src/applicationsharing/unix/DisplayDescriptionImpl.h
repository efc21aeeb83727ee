// service::DisplayDescriptionImpl: the displays as the windowing system reports them through Qt's
// screens (the XRandR monitors on X11), the primary screen first, each as its geometry in the
// virtual desktop's coordinates (origin at the top-left of the desktop, y downwards). The list is
// read again whenever Qt reports a screen added, removed or changed, and the change event fires
// only when the list really differs. Without a Qt GUI application (or with no screen) there is
// no list to read: that is logged and one empty rectangle stands for the displays.
//
// Threads: made and destroyed on the Qt application's thread, where the screen notices arrive
// and the list is read (checked in debug builds); with no Qt GUI application any thread will do.
// The list and the lock serve readers on any thread. The event fires on the Qt application's
// thread, with the lock held.
#pragma once

#include "delegate/Signal.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"
#include "threading/Lockable.h"

#include <iosfwd>
#include <memory>
#include <pthread.h>
#include <vector>

class QObject;

namespace service {

class DisplayDescriptionImpl : public hx::threading::Lockable {
public:
    DisplayDescriptionImpl();
    ~DisplayDescriptionImpl() override;
    DisplayDescriptionImpl(DisplayDescriptionImpl const&) = delete;
    DisplayDescriptionImpl& operator=(DisplayDescriptionImpl const&) = delete;

    // Reads the displays again; fires the event when the list changed.
    void UpdateMonitors();
    // Under the lock: takes `displays` as the list when it differs from the one held (empty
    // rectangles are equal whatever their fields), and then fires the event.
    void setDisplays(std::vector<hx::Rect> const& displays);

    // Hold the lock while using the list.
    std::vector<hx::Rect> const& displays() const { return mDisplays; }
    void GetVirtualDisplayRgn(hx::Region& rgn) const;
    hx::Rect GetVirtualMonitor() const;
    // Under the lock: "Display Description: [", each display's text followed by ",", then "]".
    friend std::ostream& operator<<(std::ostream& out, DisplayDescriptionImpl const& impl);

    hx::delegate::signal0<void> mMonitorSettingsChangedEvent;

private:
    std::vector<hx::Rect> mDisplays;
    // Receives Qt's screen signals on the application's thread; null without a GUI application.
    std::unique_ptr<QObject> mScreenNotices;
    pthread_t mOwner;
};

} // namespace service
