// The settings dialogs and the proxy login on the test user's desktop, opened as the UI tests ask
// on standard input, one command a line, its words separated by tabs: "adhoc" and "connection"
// open the dialogs, "rh" the remote host's settings, "state <state> <error>" moves the desired connection, "usedProxy
// <host> <port>" names the proxy of the last attempt. The settings are the program's own, in the test user's folders,
// or in the machine's folder its environment names, which it writes through root's service. Each reconnect request is
// written as "reconnect", the connection dialog's callback as "changed"; "shown" follows each command. Started with
// "--log", it writes each of its log lines as "log <line>" too.
// With HX_STAGE_ALIVE (the gateway's alive check) in its environment, the desired connection is the
// program's own over the real network service to the server its settings name; HX_STAGE_CA names
// the certificate of the authority the server's tunnel presents, HX_STAGE_PROGRAM_DIR the folder of
// the tunnel's watcher. "state" and "usedProxy" are then unknown.
#include "../../threading/ScriptedNetwork.h"

#include "Serialization.h"
#include "StageInput.h"
#include "StageLog.h"
#include "domainmodel/ProductRole.h"
#include "domainmodel/impl/private/Configuration_w_Qt.h"
#include "domainmodel/online/DesiredConnection.h"
#include "domainmodel/online/impl/DesiredConnectionImpl.h"
#include "io/Path.h"
#include "network/NetworkConnectionService_w_ServerOverloadProtection.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/ProxyNeedsAuth.h"
#include "presentation/UI/SettingsAdHoc.h"
#include "presentation/UI/SettingsConnection.h"
#include "presentation/UI/SettingsRH.h"
#include "process/IPC_ClientService.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/MessageLoop.h"
#include "time/LayerTimer.h"
#include "transport/CACertStore.h"

#include <QApplication>
#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

extern "C" char const* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

namespace {

class StageConnection : public SayingConnection {
public:
    void useNetwork(SmartPtr<::service::NetworkConnectionService> const& network) { mNetwork = network; }
};

class SettingsStage {
public:
    SettingsStage()
    {
        mFacade.reset(application::service::DO_Repository::createIsolated_Repository(&mServices));
        auto& creator = mFacade->localRepo()->creator();
        creator.registerType<application::dm::Configuration_w_Qt>();
        creator.registerType<application::dm::ProductRole>();
        mServices.registerType<::service::IPC_ClientService>();
        char const* const alive = std::getenv("HX_STAGE_ALIVE");
        if (alive == nullptr) {
            creator.registerType<StageConnection>();
            mNetwork = new application::test::ScriptedNetwork();
            mConnection = hx::smart_ptr::static_pointer_cast<StageConnection>(
                mFacade->instance<application::dm::DesiredConnection>());
            mConnection->useNetwork(mNetwork);
            mFacade->instance<application::dm::Configuration>();
            return;
        }
        if (char const* const ca = std::getenv("HX_STAGE_CA")) {
            std::ifstream authority(ca);
            std::stringstream pem;
            pem << authority.rdbuf();
            sl::CACertStore::setOperatorCertificate(pem.str());
        }
        creator.registerType<application::dm::DesiredConnectionImpl>();
        // The settings first: they set where the network service finds the gateway's key files.
        mFacade->instance<application::dm::Configuration>()->setDesiredOnlineState(application::dm::ONLINE);
        mServices.registerType<::service::NetworkConnectionService_w_ServerOverloadProtection>();
        hx::smart_ptr::static_pointer_cast<::service::NetworkConnectionService_w_ServerOverloadProtection>(
            mServices.instance<::service::NetworkConnectionService>())
            ->setServerCheckUrl(alive);
        mLive = mFacade->instance<application::dm::DesiredConnection>();
    }
    ~SettingsStage()
    {
        mAdHoc.reset();
        mConnectionDialog.reset();
        mRemoteHostDialog.reset();
        mConnection = nullptr;
        bool const live = mLive != nullptr;
        if (live)
            mLive->onShutdownBegin();
        mLive = nullptr;
        mFacade.reset();
        // The network service ends the tunnel and its children.
        if (live)
            mServices.shutdownServices();
    }

    void perform(QStringList const& words)
    {
        QString const command = words.value(0);
        if (command == "adhoc")
            mAdHoc = SettingsAdHoc::createAndShow(*mFacade, nullptr);
        else if (command == "connection") {
            mConnectionDialog = SettingsConnection::createAndShow(*mFacade, nullptr, [] { sayOnStage("changed"); });
            mConnectionDialog->showTab(0);
        } else if (command == "rh")
            mRemoteHostDialog = SettingsRH::createAndShow(*mFacade, nullptr);
        else if (command == "state" && mConnection)
            mConnection->setCurrentConnectionState(
                application::dm::CurrentOnlineState(words.value(1).toInt()), hx::ErrorID(words.value(2).toUInt()));
        else if (command == "usedProxy" && mNetwork) {
            mNetwork->usedProxy.mAddr.mHost = words.value(1).toStdString();
            mNetwork->usedProxy.mAddr.mPort = uint16_t(words.value(2).toUInt());
        } else
            sayOnStage("unknown " + command.toStdString());
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        sayOnStage("shown");
    }

private:
    service::ServiceRepository mServices;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    SmartPtr<application::test::ScriptedNetwork> mNetwork;
    SmartPtr<StageConnection> mConnection;
    SmartPtr<application::dm::DesiredConnection> mLive;
    std::shared_ptr<SettingsAdHoc> mAdHoc;
    std::shared_ptr<SettingsConnection> mConnectionDialog;
    std::shared_ptr<SettingsRH> mRemoteHostDialog;
};

} // namespace

int main(int argc, char** argv)
{
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName("Tavolux");
    QCoreApplication::setApplicationName("SettingsStage");
    // The folders the settings find, as the program's start sets them; its main thread's queue.
    hx::io::Path::mMachineOrganisation = "Tavolux";
    hx::io::Path::Init();
    if (char const* const programs = std::getenv("HX_STAGE_PROGRAM_DIR"))
        hx::io::Path::mApplicationDirectory = programs;
    hx::MessageLoop loop;
    loop.AssignCurrentForeignThread();
    prepareStage();
    bool const logging = argc > 1 && std::strcmp(argv[1], "--log") == 0;
    if (logging)
        sayLogLines();
    // A company's logo is asked of a port where nothing answers: the picture never waits on a network.
    Label_w_Gravatar::setAvatarServiceHost(QStringLiteral("127.0.0.1:9"));
    // The real connection's route search and tunnels need the transport library.
    bool const live = std::getenv("HX_STAGE_ALIVE") != nullptr;
    if (live)
        sl::InitializeSerialization();
    int status = 0;
    {
        SettingsStage stage;
        StageInput input(stage);
        sayOnStage("ready");
        status = application.exec();
    }
    // The service client's timers ran on the layer timer: its thread ends before the statics it uses.
    hx::time::LayerTimer::releaseSingleton();
    if (live)
        sl::ReleaseSerialization();
    loop.EndForAssignedThread();
    if (logging)
        hx::FullLog::LogExit();
    return status;
}
