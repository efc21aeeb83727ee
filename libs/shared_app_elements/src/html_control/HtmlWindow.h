// application::presentation::UI::HtmlWindow: a web page in a window of its own, shaped by the
// page's meta tags (HtmlProperties). setup downloads the page on the thread pool; the result comes
// back on the window's thread, which then opens the platform's HTML control (hidden; the creator
// shows it on PAGE_LOADED) and starts the lifetime timer. Every event reaches the creator's
// callback through the queue of the thread it happened on, never inline.
//
// States: retrieving -> failed (LOAD_FAILED to the callback, no control) or open (control, timer)
// -> lifetime over (LIFETIME_OVER: hidden) -> finished (destroy, finishWindow or the destructor).
// Without a control of the platform an open ends as LOAD_FAILED. Held by a shared reference; used
// on the thread that made it, which must be a thread object.
#pragma once

#include "html_control/HtmlControlLCI.h"
#include "html_control/HtmlProperties.h"

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "policies/CallPolicy.h"
#include "time/OneShotTimer.h"
#include "transport/Url.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace service {
class ServiceRepository;
} // namespace service

namespace sl::transport {
class DownloadManager;
} // namespace sl::transport

namespace application::presentation::UI {

class HtmlWindow : public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
    using HtmlChange = app_elements::window::HtmlControlLCI::HtmlChange;
    using Callback = std::function<void(HtmlChange)>;

    static std::shared_ptr<HtmlWindow> create(std::string const& address, sl::Url const& proxy,
        Callback const& callback, hx::Rect const& fallbackRect, uint32_t fallbackLifetimeMs,
        std::chrono::milliseconds retrievalLimit = HtmlProperties::cRetrievalLimit);
    // Through the tunnel's local SOCKS5 port.
    static std::shared_ptr<HtmlWindow> create(std::string const& address, ::service::ServiceRepository& services,
        Callback const& callback, hx::Rect const& fallbackRect, uint32_t fallbackLifetimeMs);

    HtmlWindow();
    ~HtmlWindow() override;

    void setup(std::string const& address, sl::Url const& proxy, Callback const& callback, hx::Rect const& fallbackRect,
        uint32_t fallbackLifetimeMs, std::chrono::milliseconds retrievalLimit = HtmlProperties::cRetrievalLimit);

    void show();
    void hide();
    bool isVisible() const;
    void stopTimer();
    void finishWindow();
    void destroy();

    void onPropertiesRetrieved(hx::ErrorID error);
    void createView();
    void onHtmlStateChange(HtmlChange change);

    HtmlProperties const& properties() const { return *mProperties; }
    hx::ErrorID error() const { return mError; }
    app_elements::window::HtmlControlLCI* control() const { return mControl.get(); }

private:
    SmartPtr<HtmlProperties> mProperties;
    hx::Rect mFallbackRect;
    uint32_t mFallbackLifetimeMs = 0;
    hx::ErrorID mError = hx::NoError;
    std::unique_ptr<app_elements::window::HtmlControlLCI> mControl;
    Callback mCallback;
    hx::time::OneShotTimer mLifetimeTimer;
    // Kept on this thread so that it is never released by the pool task.
    std::shared_ptr<sl::transport::DownloadManager> mDownloads;
    hx::delegate::signal1<hx::ErrorID> mRetrieved;
};

} // namespace application::presentation::UI
