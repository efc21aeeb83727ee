#include "html_control/HtmlWindow.h"

#include "html_control/URLRequestRMI.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "network/NetworkConnectionService.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"
#include "transport/DownloadManager.h"

namespace application::presentation::UI {

std::shared_ptr<HtmlWindow> HtmlWindow::create(std::string const& address, sl::Url const& proxy,
    Callback const& callback, hx::Rect const& fallbackRect, uint32_t fallbackLifetimeMs,
    std::chrono::milliseconds retrievalLimit)
{
    auto window = std::make_shared<HtmlWindow>();
    window->setup(address, proxy, callback, fallbackRect, fallbackLifetimeMs, retrievalLimit);
    return window;
}

std::shared_ptr<HtmlWindow> HtmlWindow::create(std::string const& address, ::service::ServiceRepository& services,
    Callback const& callback, hx::Rect const& fallbackRect, uint32_t fallbackLifetimeMs)
{
    SmartPtr<::service::NetworkConnectionService> const network
        = services.instance<::service::NetworkConnectionService>();
    return create(address, network ? network->localSocks5_IP() : sl::Url(), callback, fallbackRect, fallbackLifetimeMs);
}

HtmlWindow::HtmlWindow()
    : mProperties(new HtmlProperties)
{
}

HtmlWindow::~HtmlWindow()
{
    stopTimer();
    finishWindow();
    disconnect_all();
    mCallback = nullptr;
    // Cancels a retrieval still running, here rather than on the pool thread.
    mDownloads.reset();
}

void HtmlWindow::setup(std::string const& address, sl::Url const& proxy, Callback const& callback,
    hx::Rect const& fallbackRect, uint32_t fallbackLifetimeMs, std::chrono::milliseconds retrievalLimit)
{
    checkThread("HtmlWindow::setup");
    mError = hx::NoError;
    mControl.reset();
    mFallbackRect = fallbackRect;
    mFallbackLifetimeMs = fallbackLifetimeMs;
    mCallback = callback;
    mDownloads = std::make_shared<sl::transport::DownloadManager>();
    mRetrieved.connect(this, &HtmlWindow::onPropertiesRetrieved, hx::threading::currentThreadInfo());
    hx::delegate::signal1<hx::ErrorID> const retrieved = mRetrieved;
    mProperties->retrieveAsync(
        mDownloads, address, proxy, [retrieved](hx::ErrorID error) { retrieved(error); }, retrievalLimit);
}

void HtmlWindow::show()
{
    if (mControl)
        mControl->controlWindow().show();
}

void HtmlWindow::hide()
{
    if (mControl)
        mControl->controlWindow().hide();
}

bool HtmlWindow::isVisible() const
{
    return mControl && mControl->controlWindow().isVisible();
}

void HtmlWindow::stopTimer()
{
    mLifetimeTimer.stop();
}

void HtmlWindow::finishWindow()
{
    if (!mControl)
        return;
    mControl->getHtmlEvent().disconnect(this);
    mControl->finish(true);
    mControl.reset();
}

void HtmlWindow::destroy()
{
    stopTimer();
    finishWindow();
}

void HtmlWindow::onPropertiesRetrieved(hx::ErrorID error)
{
    checkThread("HtmlWindow::onPropertiesRetrieved");
    mError = error;
    if (error == hx::NoError) {
        createView();
        return;
    }
    onHtmlStateChange(HtmlChange::LOAD_FAILED);
    HX_LOG(LogError) << "could not load ' " << mProperties->mPageAddress << " ' due to: " << error << std::endl;
}

void HtmlWindow::createView()
{
    checkThread("HtmlWindow::createView");
    if (mError != hx::NoError)
        return;
    mControl = app_elements::window::HtmlControlLCI::create();
    if (!mControl) {
        HX_LOG(LogError) << "no HTML control on this platform for '" << mProperties->mPageAddress << "'" << std::endl;
        onHtmlStateChange(HtmlChange::LOAD_FAILED);
        return;
    }
    mControl->getHtmlEvent().connect(this, &HtmlWindow::onHtmlStateChange);
    HtmlProperties const& page = *mProperties;
    hx::Rect const rect = page.mRect.IsEmpty() ? mFallbackRect : page.mRect;
    uint32_t const lifetimeMs = page.mLifetimeMs >= 1 ? page.mLifetimeMs : mFallbackLifetimeMs;
    mControl->open(
        page.mTitle, page.mChrome, page.mType, page.mHasSystemChrome, 0, rect, 1, hx::threading::currentThreadInfo());
    mControl->controlWindow().setColorKey(page.mColorKey, 0);
    mControl->setUrlRequest(
        SmartPtr<app_elements::window::URLRequestRMI>(new app_elements::window::URLRequestRMI(page.mPageAddress)));
    mLifetimeTimer.start(
        lifetimeMs, [this] { onHtmlStateChange(HtmlChange::LIFETIME_OVER); }, "HtmlWindow::createView");
}

void HtmlWindow::onHtmlStateChange(HtmlChange change)
{
    if (change == HtmlChange::LIFETIME_OVER && mControl)
        mControl->controlWindow().hide();
    if (!mCallback)
        return;
    Callback const callback = mCallback;
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
        new hx::delegate::FunctionTask([callback, change] { callback(change); })));
}

} // namespace application::presentation::UI
