// app_elements::window::HtmlControlLCI: the platform's HTML control, which shows one page in a
// window of its own and reports what happens in it through getHtmlEvent(). HtmlWindow opens it,
// hands it the page's request object and finishes it; it never sees the page's content.
//
// This platform has no such control: create() gives none unless a test has installed a factory
// of its own. The signal is emitted on whichever thread the control reports from.
#pragma once

#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "graphic/Rect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace hx::threading {
class ThreadInfo;
} // namespace hx::threading

namespace app_elements::window {

class URLRequestRMI;

// The control's own window.
class HtmlControlWindow {
public:
    virtual ~HtmlControlWindow() = default;
    // Pixels of this RGB colour are drawn transparent.
    virtual void setColorKey(uint32_t rgb, int reserved) = 0;
    virtual void hide() = 0;
    virtual void show() = 0;
    virtual bool isVisible() const = 0;
};

class HtmlControlLCI {
public:
    enum HtmlChange : int {
        PAGE_LOADED = 1, // the page can be shown
        NAMED_EVENT = 5, // the page raised an event; lastEventName() names it
        LIFETIME_OVER = 7,
        LOAD_FAILED = 8,
    };
    using Factory = std::function<std::unique_ptr<HtmlControlLCI>()>;

    HtmlControlLCI() = default;
    HtmlControlLCI(HtmlControlLCI const&) = delete;
    HtmlControlLCI& operator=(HtmlControlLCI const&) = delete;
    virtual ~HtmlControlLCI() = default;

    // Opens the (still hidden) window with the page's frame, type and place.
    virtual void open(std::string const& title, uint32_t chrome, std::string const& type, bool hasSystemChrome,
        int reserved, hx::Rect const& rect, int mode, SmartPtr<hx::threading::ThreadInfo> const& mainThread)
        = 0;
    // Closes the window and releases what the control holds; nothing is reported afterwards.
    virtual void finish(bool dispose) = 0;
    // The page's address travels to the control in this object.
    virtual void setUrlRequest(SmartPtr<URLRequestRMI> const& request) = 0;
    virtual HtmlControlWindow& controlWindow() = 0;
    // The name of the page's last named event (NAMED_EVENT).
    virtual std::string lastEventName() const = 0;

    hx::delegate::signal1<HtmlChange, void>& getHtmlEvent() { return mHtmlEvent; }

    // A new control of the platform; none on this platform unless a factory is installed.
    static std::unique_ptr<HtmlControlLCI> create();
    // Replaces the platform's (empty) factory; an empty factory restores it.
    static void setFactory(Factory factory);

private:
    hx::delegate::signal1<HtmlChange, void> mHtmlEvent;
};

} // namespace app_elements::window
