// EndScreen: the page the service shows at the end of a support request. The end-screen state
// makes one and calls createAndShow with the end splash value of the last leave-session event:
// the page's address, with the language and system parameters, goes to the system's browser, and
// the state machine is told that the end view may close (event 1001).
//
// Only web addresses (http, https) are handed to the browser: the value comes from the server,
// and the browser's opener would start whatever program another scheme names. Any other address
// is logged and not opened; the close event follows all the same. One page and one event per end
// screen, however often createAndShow is called. Main thread only (checked in debug builds).
#pragma once

#include "events/EventBusEndpoint.h"
#include "service/DM_AccessTools.h"

#include <QObject>
#include <QUrl>

namespace application::dm {
class SplashScreenUrlValue;
} // namespace application::dm

class EndScreen : public QObject, public application::DM_AccessTools, public application::EventBusEndpoint {
public:
    EndScreen(application::service::DO_Repository& repository, application::EventBus& eventBus);
    ~EndScreen() override;

    void createAndShow(application::dm::SplashScreenUrlValue const& value);
    // Posts 1001 unless this end screen has posted an event already.
    void postCloseViewEvent();

    // The address with "?langid=.." and "&bs=..", as it goes to the browser.
    static QUrl endPageUrl(application::dm::SplashScreenUrlValue const& value);
    // Whether the browser may be given this address.
    static bool isWebAddress(QUrl const& url);
};
