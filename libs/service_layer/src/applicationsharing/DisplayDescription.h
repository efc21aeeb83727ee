// service::DisplayDescription: the process-wide list of this computer's displays, the primary one
// first, with their union as one bounding rectangle and as a region, and an event when the list
// changes. Made on first use (the singleton's lock); the platform part is DisplayDescriptionImpl.
// Reads take the list's lock and run on any thread; see DisplayDescriptionImpl for the thread
// that makes and destroys it.
#pragma once

#include "delegate/Signal.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"
#include "policies/Singleton.h"

#include <cstdint>
#include <iosfwd>
#include <memory>

namespace service {

class DisplayDescriptionImpl;

class DisplayDescription : public hx::ISingleton<DisplayDescription> {
public:
    DisplayDescription();
    virtual ~DisplayDescription();

    // 0: displays have no ids or handles of their own here.
    uint32_t GetMainDisplayId() const { return 0; }
    uintptr_t GetDisplayHandle(unsigned int) const { return 0; }
    // Display i; the empty rectangle (0, 0, 0, 0) past the end.
    hx::Rect GetDisplayRect(unsigned int i) const;
    // The first display; the empty rectangle when there is none.
    hx::Rect GetMainDisplay() const;
    unsigned int GetNumberDisplays() const;
    // Empties `rgn`, then makes it the union of the displays.
    void GetVirtualDisplayRgn(hx::Region& rgn) const;
    // The bounding box of the displays; the empty rectangle when there is none.
    hx::Rect GetVirtualMonitor() const;
    // Nothing: the list follows the windowing system's own change notices.
    void refresh() { }
    hx::delegate::signal0<void>& GetMonitorSettingsChangedEvent();

    // "Display Description: [", each display's text followed by ",", then "]".
    friend std::ostream& operator<<(std::ostream& out, DisplayDescription const& description);

private:
    std::unique_ptr<DisplayDescriptionImpl> mImpl;
};

} // namespace service
