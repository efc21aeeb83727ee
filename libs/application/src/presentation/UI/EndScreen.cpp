#include "presentation/UI/EndScreen.h"

#include "UiToolsLinks.h"
#include "domainmodel/UrlValues.h"
#include "events/AppEventName.h"
#include "threading/MainThreadCheck.h"

#include "FullLog.h"

#include <QDesktopServices>

namespace {

constexpr uint32_t cEndScreenHistory = 20;

} // namespace

EndScreen::EndScreen(application::service::DO_Repository& repository, application::EventBus& eventBus)
    : application::DM_AccessTools(&repository)
    , application::EventBusEndpoint(eventBus, cEndScreenHistory)
{
}

EndScreen::~EndScreen()
{
    application::EventBusEndpoint::disconnect_all();
}

QUrl EndScreen::endPageUrl(application::dm::SplashScreenUrlValue const& value)
{
    std::string const text = value.url().toString() + tools::addOS(tools::addLangid(""));
    return QUrl(QString::fromStdString(text));
}

bool EndScreen::isWebAddress(QUrl const& url)
{
    QString const scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void EndScreen::createAndShow(application::dm::SplashScreenUrlValue const& value)
{
    HX_CHECK_MAIN_THREAD("EndScreen::createAndShow");
    if (sentEventCounter() == 0) {
        QUrl const url = endPageUrl(value);
        if (isWebAddress(url))
            QDesktopServices::openUrl(url);
        else
            HX_LOG(LogError) << "end page not opened, not a web address: '" << url.toString().toStdString() << "'"
                             << std::endl;
    }
    postCloseViewEvent();
}

void EndScreen::postCloseViewEvent()
{
    HX_CHECK_MAIN_THREAD("EndScreen::postCloseViewEvent");
    post2EventBusIfVeryFirstEvent(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
}
