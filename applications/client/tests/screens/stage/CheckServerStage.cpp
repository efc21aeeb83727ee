// The server check at start on a desktop: the state in a machine of its own between a probe that
// enters it and the two it leaves for. By default over settings that keep the server in memory and
// tell the moves between the two services' gateways as the program's settings do; started with
// "--machine", over the program's own settings as a user's process has them: read from the
// machine's folder its environment names (HX_SHARED_DATA_DIR), written only through root's service
// on the socket below HX_RUNTIME_DIR, each log line written as "log <line>".
// Commands, a line each, fields split at tabs:
//   enter <stored URL> <gateway option>   stores the server (in memory only: with "--machine" the
//                                         stored server is the machine's file's, and the field
//                                         stays empty), enters the state with that option (none
//                                         when empty); "entered"
//   stored                                writes "stored <host>" (in memory only)
// Writes "left to <probe>" when the machine leaves the state ("done" on 1012, "quit" on 1016),
// "ready" once started; ends with its input.
#include "applet/CheckServerChangeState.h"

#include "LocalSettings.h"
#include "StageMachine.h"
#include "screens/stage/StageLog.h"
#include "screens/stage/StageMain.h"

#include "command_line/commandLineInterface.h"
#include "domainmodel/impl/private/Configuration_w_Qt.h"
#include "domainmodel/impl/private/GatewayServers.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "io/Path.h"
#include "process/IPC_ClientService.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace dm = application::dm;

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
    explicit CheckServerStage(bool machine)
    {
        if (machine)
            mServices.registerType<::service::IPC_ClientService>();
        mFacade.reset(application::service::DO_Repository::createIsolated_Repository(&mServices));
        if (machine) {
            mFacade->localRepo()->creator().registerType<dm::Configuration_w_Qt>();
            mFacade->instance<dm::Configuration>();
        } else {
            mFacade->localRepo()->creator().registerType<ServerSettings>();
            mSettings = hx::smart_ptr::static_pointer_cast<ServerSettings>(mFacade->instance<dm::Configuration>());
        }
        sayOnStage("ready");
    }
    ~CheckServerStage()
    {
        mMachine.reset();
        mSettings = nullptr;
        mFacade.reset();
        mServices.shutdownServices();
    }

    void perform(QStringList const& words)
    {
        QString const command = words.value(0);
        if (command == QLatin1String("enter"))
            enter(words.value(1).toStdString(), words.value(2).toStdString());
        else if (command == QLatin1String("stored") && mSettings)
            sayOnStage("stored " + mSettings->server.server());
    }

private:
    void enter(std::string const& stored, std::string const& given)
    {
        mMachine.reset();
        if (mSettings)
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
        sayOnStage("entered");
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
    bool const machine = argc > 1 && std::strcmp(argv[1], "--machine") == 0;
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    QApplication application(argc, argv);
    if (machine) {
        // The organisation names root's socket and the machine's folder, as the program's own start
        // names them; the program's name stays the one AT-SPI knows the stage by.
        QCoreApplication::setOrganizationName("Tavolux");
        hx::io::Path::mMachineOrganisation = "Tavolux";
        hx::io::Path::Init();
        sayLogLines();
    }
    hx::MessageLoop loop;
    loop.AssignCurrentForeignThread();
    prepareStage();
    int status = 0;
    {
        CheckServerStage stage(machine);
        StageInput input(stage);
        status = application.exec();
    }
    hx::time::LayerTimer::releaseSingleton();
    loop.EndForAssignedThread();
    if (machine)
        hx::FullLog::LogExit();
    return status;
}
