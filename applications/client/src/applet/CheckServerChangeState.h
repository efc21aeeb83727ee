// CheckServerChangeState: the customer module's first state with a view. It compares the server
// given on the command line ("gateway") with the stored one. A move between the main service's
// gateways and the Quillaspark gateway is asked about ("Übernehmen" stores the given server,
// "Beibehalten" keeps the stored one, "Abbrechen" ends the start); any other given server is taken
// silently, and a missing one keeps the stored server.
//
// States: entered -> (asking ->) left. It posts exactly one event per visit: DONE_EVENT (1012) to go
// on, QUIT_EVENT (1016) to end the start without a change. Closing the question in any other way
// (Escape, the window's close button) answers as "Abbrechen": the state never waits for an answer
// that cannot come. Answers that arrive after the state was left reach nothing: the exit cuts every
// connection the state owns, its bus connection included. Main thread only (checked in debug
// builds); the machine owns it.
#pragma once

#include "events/AppState.h"

#include "delegate/SmartPtr.h"
#include "domainmodel/UrlValues.h"

namespace hx {
class commandLineInterface;
}

namespace application::dm {
class Configuration;
}

class CheckServerChangeState : public application::AppState {
public:
    static CheckServerChangeState* createAndAddTo(application::AppStateMachine& machine,
        application::service::DO_Repository& repository, hx::commandLineInterface* commandLine);
    ~CheckServerChangeState() override;

    SmartPtr<application::dm::Configuration> config();
    application::dm::Url_w_SSH_Auth currentServer();
    // The server the command line gives, as an https address on port 443; without a host when none is given.
    application::dm::Url_w_SSH_Auth givenServer();

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    CheckServerChangeState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
        hx::commandLineInterface* commandLine);

    void askUserHowToProceed(application::dm::Url_w_SSH_Auth const& server);
    void onOverwrite(application::dm::Url_w_SSH_Auth const& server);
    void onKeepOldServer();
    void sendDoneEvent();
    void sendQuitEvent();

    hx::commandLineInterface* mCommandLine = nullptr;
};
