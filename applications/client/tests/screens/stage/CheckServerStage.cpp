// The server check at start on a desktop: the state in a machine of its own between a probe that
// enters it and the two it leaves for, over settings that keep the server in memory and tell the
// moves between the two services' gateways as the program's settings do.
// Commands, a line each, fields split at tabs:
//   enter <stored URL> <gateway option>   stores the server, enters the state with that option
//                                         (none when empty); "entered"
//   stored                                writes "stored <host>"
// Writes "left to <probe>" when the machine leaves the state ("done" on 1012, "quit" on 1016),
// "ready" once started; ends with its input.
#include "applet/CheckServerChangeState.h"

#include "LocalSettings.h"
#include "StageMachine.h"
#include "screens/stage/StageMain.h"

#include "command_line/commandLineInterface.h"
#include "domainmodel/impl/private/GatewayServers.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace dm = application::dm;

void say(std::string const& line)
{
    std::cout << line << std::endl;
}

// The stored server in memory; the moves asked about as the program's settings tell them.
class ServerSettings : public application::test::LocalSettings {
public:
    dm::Url_w_SSH_Auth getServerAddress() override { return server; }
    void setServerAddress(dm::Url_w_SSH_Auth const& url) override { server = url; }
    void selectWorkingServer(dm::Url_w_SSH_Auth const& url) override
    {
        if (dm::isUsableServerAddress(url))
            server = url;
    }
    bool wouldSwitchToQuillasparkServer(dm::Url_w_SSH_Auth const& url) const override
    {
        return dm::wouldSwitchToQuillaspark(server, url);
    }
    bool wouldSwitchFromQuillasparkServer(dm::Url_w_SSH_Auth const& url) const override
    {
        return dm::wouldSwitchFromQuillaspark(server, url);
    }
    dm::Url_w_SSH_Auth server;
};

class CheckServerStage {
public:
    CheckServerStage()
    {
        mFacade.reset(application::service::DO_Repository::createIsolated_Repository(&mServices));
        mFacade->localRepo()->creator().registerType<ServerSettings>();
        mSettings = hx::smart_ptr::static_pointer_cast<ServerSettings>(mFacade->instance<dm::Configuration>());
        say("ready");
    }
    ~CheckServerStage()
    {
        mMachine.reset();
        mSettings = nullptr;
        mFacade.reset();
    }

    void perform(QStringList const& words)
    {
        QString const command = words.value(0);
        if (command == QLatin1String("enter"))
            enter(words.value(1).toStdString(), words.value(2).toStdString());
        else if (command == QLatin1String("stored"))
            say("stored " + mSettings->server.server());
    }

private:
    void enter(std::string const& stored, std::string const& given)
    {
        mMachine.reset();
        mSettings->server = dm::Url_w_SSH_Auth(stored);
        std::vector<std::string> line { "check_server_stage" };
        if (!given.empty())
            line.insert(line.end(), { "--gateway", given });
        mCommandLine = std::make_unique<hx::commandLineInterface>(line);
        mMachine = std::make_unique<StageMachine>();
        CheckServerChangeState* state
            = CheckServerChangeState::createAndAddTo(mMachine->machine(), *mFacade, mCommandLine.get());
        StageMachine::row<application::DECISION_NO>(mMachine->outside(), *state);
        mMachine->leavesOn<application::DONE_EVENT>(*state, "done");
        mMachine->leavesOn<application::QUIT_EVENT>(*state, "quit");
        mMachine->start();
        mMachine->post(application::AppEvent<application::DECISION_NO>::create());
        say("entered");
    }

    ::service::ServiceRepository mServices;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    SmartPtr<ServerSettings> mSettings;
    std::unique_ptr<hx::commandLineInterface> mCommandLine;
    std::unique_ptr<StageMachine> mMachine;
};

} // namespace

int main(int argc, char** argv)
{
    return runStage<CheckServerStage>(argc, argv);
}
