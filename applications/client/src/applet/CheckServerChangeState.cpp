#include "applet/CheckServerChangeState.h"

#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "presentation/UI/TVXbasicDialog.h"
#include "threading/MainThreadCheck.h"

#include "StartVocabulary.h"
#include "UiToolsLinks.h"
#include "command_line/commandLineOptions.h"
#include "delegate/Signal.h"
#include "delegate/Task.h"
#include "domainmodel/Configuration.h"
#include "service/DO_Repository.h"

#include <QObject>
#include <QString>

CheckServerChangeState* CheckServerChangeState::createAndAddTo(application::AppStateMachine& machine,
    application::service::DO_Repository& repository, hx::commandLineInterface* commandLine)
{
    return new CheckServerChangeState(machine, repository, commandLine);
}

CheckServerChangeState::CheckServerChangeState(application::AppStateMachine& machine,
    application::service::DO_Repository& repository, hx::commandLineInterface* commandLine)
    : application::AppState("CheckServerChangeState", machine, repository)
    , mCommandLine(commandLine)
{
}

CheckServerChangeState::~CheckServerChangeState()
{
    disconnect_all();
}

SmartPtr<application::dm::Configuration> CheckServerChangeState::config()
{
    HX_CHECK_MAIN_THREAD("CheckServerChangeState::config");
    return objects()->instance<application::dm::Configuration>();
}

application::dm::Url_w_SSH_Auth CheckServerChangeState::currentServer()
{
    HX_CHECK_MAIN_THREAD("CheckServerChangeState::currentServer");
    return config()->getServerAddress();
}

application::dm::Url_w_SSH_Auth CheckServerChangeState::givenServer()
{
    HX_CHECK_MAIN_THREAD("CheckServerChangeState::givenServer");
    std::string const given = mCommandLine != nullptr
        ? hx::getFirstOptionString(*mCommandLine, tavolux::GATEWAY_SERVER, "")
        : std::string();
    return application::dm::Url_w_SSH_Auth(tools::getGatewayAdress(given));
}

void CheckServerChangeState::onEntry(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("CheckServerChangeState::onEntry");
    application::AppState::onEntry(event);
    application::dm::Url_w_SSH_Auth const server = givenServer();
    SmartPtr<application::dm::Configuration> const settings = config();
    if (settings->wouldSwitchToQuillasparkServer(server) || settings->wouldSwitchFromQuillasparkServer(server)) {
        askUserHowToProceed(server);
        return;
    }
    settings->selectWorkingServer(server);
    sendDoneEvent();
}

void CheckServerChangeState::askUserHowToProceed(application::dm::Url_w_SSH_Auth const& server)
{
    // The answers reach the state through slots it owns, so none arrives after its exit.
    hx::delegate::signal1<application::dm::Url_w_SSH_Auth const&> overwrite;
    hx::delegate::signal0<> keep;
    hx::delegate::signal0<> quit;
    overwrite.connect(this, &CheckServerChangeState::onOverwrite);
    keep.connect(this, &CheckServerChangeState::onKeepOldServer);
    quit.connect(this, &CheckServerChangeState::sendQuitEvent);
    QString const text
        = QObject::tr("Der Aufruf dieses Moduls stellt den Verbindungsserver von '%0' zu '%1' "
                      "um.<br>Sie haben die Möglichkeit den neuen Server zu übernehmen, den "
                      "derzeitigen Server beizubehalten oder den aktuellen Start ohne Änderungen "
                      "abzubrechen.")
              .arg(QString::fromStdString(currentServer().server()), QString::fromStdString(server.server()));
    // The third callback is also the answer to Escape and to closing the window.
    TVXbasicDialog::threeButton(nullptr, TVXbasicDialog::info, QObject::tr("Verbindungsserver wird geändert"), text,
        QObject::tr("Übernehmen"), QObject::tr("Beibehalten"), QObject::tr("Abbrechen"),
        hx::delegate::ABind1<hx::delegate::signal1<application::dm::Url_w_SSH_Auth const&>,
            application::dm::Url_w_SSH_Auth>(overwrite, server),
        hx::delegate::ABind0<hx::delegate::signal0<>>(keep), hx::delegate::ABind0<hx::delegate::signal0<>>(quit));
}

void CheckServerChangeState::onOverwrite(application::dm::Url_w_SSH_Auth const& server)
{
    config()->setServerAddress(server);
    sendDoneEvent();
}

void CheckServerChangeState::onKeepOldServer()
{
    sendDoneEvent();
}

void CheckServerChangeState::sendDoneEvent()
{
    post2EventBus(application::AppEvent<application::DONE_EVENT>::create());
}

void CheckServerChangeState::sendQuitEvent()
{
    post2EventBus(application::AppEvent<application::QUIT_EVENT>::create());
}

void CheckServerChangeState::onExit(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("CheckServerChangeState::onExit");
    disconnect_all();
    application::AppState::onExit(event);
}
