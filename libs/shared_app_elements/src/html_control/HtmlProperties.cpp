#include "html_control/HtmlProperties.h"

#include "FullLog.h"
#include "UiToolsWindow.h"
#include "delegate/Task.h"
#include "mem/MemoryAtomList.h"
#include "threading/ThreadPool.h"
#include "transport/DownloadManager.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace application::presentation::UI {

namespace {

// The accepted age of a cached copy of the page.
constexpr uint32_t cHtmlPageCacheAgeSeconds = 60;

QRect screenUnderCursor()
{
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

} // namespace

HtmlProperties::HtmlProperties()
    : mRandom(hx::plumo_rand::create())
{
}

hx::ErrorID HtmlProperties::retrieveSync(std::shared_ptr<sl::transport::DownloadManager> const& manager,
    std::string const& address, sl::Url const& proxy, std::chrono::milliseconds limit)
{
    mError = hx::NoError;
    std::string const id = manager->requestDownload(address, "", cHtmlPageCacheAgeSeconds, proxy);
    bool const ended = manager->awaitEnd(id, limit);
    if (!ended)
        manager->cancelDownload(id);
    unsigned expected = 0;
    unsigned received = 0;
    hx::mem::MemoryAtomList page;
    hx::ErrorID const result = manager->getState(id, expected, received, mPageAddress, &page, true);
    if (!ended) {
        HX_LOG(LogError) << "no page from '" << address << "' within " << limit.count() << " ms" << std::endl;
        mError = hx::sl_TimeOut;
    } else if (expected != received) {
        HX_LOG(LogError) << "expected " << expected << " bytes, downloaded: " << received << " from '" << address << "'"
                         << std::endl;
        mError = hx::hx_CouldNotReadFile;
    } else if (result != hx::NoError) {
        mError = result;
    } else {
        completeProperties(page);
    }
    return mError;
}

void HtmlProperties::retrieveAsync(std::shared_ptr<sl::transport::DownloadManager> const& manager,
    std::string const& address, sl::Url const& proxy, Done const& done, std::chrono::milliseconds limit)
{
    SmartPtr<HtmlProperties> const self(this);
    hx::threading::post2pool(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
        new hx::delegate::FunctionTask([self, manager, address, proxy, done, limit] {
            self->wrapRetrieveSync(manager, address, proxy, done, limit);
        })));
}

void HtmlProperties::wrapRetrieveSync(std::shared_ptr<sl::transport::DownloadManager> const& manager,
    std::string const& address, sl::Url const& proxy, Done const& done, std::chrono::milliseconds limit)
{
    hx::ErrorID const result = retrieveSync(manager, address, proxy, limit);
    if (done)
        done(result);
}

void HtmlProperties::completeProperties(hx::mem::MemoryAtomList const& page)
{
    completeProperties(page, screenUnderCursor());
}

void HtmlProperties::completeProperties(hx::mem::MemoryAtomList const& page, QRect const& screen)
{
    if (page.empty()) {
        mError = hx::hx_CouldNotReadFile;
        return;
    }
    std::string bytes;
    page.peek(bytes);
    std::vector<char> const text = compactPage(std::vector<char>(bytes.begin(), bytes.end()));

    mRect = { 0, 0, int32_t(getMetaAsUInt(text, "width", 200)), int32_t(getMetaAsUInt(text, "height", 200)) };
    mPosition = getMeta(text, "position", cCenter);
    mRect = placeOnScreen(mRect, mPosition, screen, mRandom);
    HX_LOG(LogProfile) << "widget pos: " << mRect << std::endl;
    mChrome = chromeFromList(getMeta(text, "chrome"));
    mType = getMeta(text, "type", app_elements::window::TYPE::NORMAL);
    mTitle = getMeta(text, "title");
    std::string const systemChrome = getMeta(text, "hasSystemChrome");
    mHasSystemChrome = !systemChrome.empty() && std::string("1yj").find(systemChrome[0]) != std::string::npos;
    mColorKey = getMetaAsUInt(text, "colorkey", 0xff00ff);
    mLifetimeMs = getMetaAsUInt(text, "lifetimeMs", 6000);
}

} // namespace application::presentation::UI
