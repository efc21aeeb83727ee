// The remote viewer window over a VNC server, as a supporter's program shows a presenter's screen:
//   remote_viewer_stage <server host:port> <local host:port>
// The facade of the remote-access client service selects the VNC endpoint for the server's URL;
// the endpoint asks the gateway connection for a local port forwarding to the server, which the
// test keeps open through the gateway at the local address (any other target is refused). The
// window is titled "Anna Schmidt". The first input line is the server's password; then commands,
// one a line: "control on" / "control off" make this side the controller or not, answered by the
// same line once the window follows. It writes "ready" once the window shows, "failed forwarding
// <target>" for a forwarding it refused, and ends at the end of its input.
#include "SettableResource.h"
#include "screens/stage/StageInput.h"

#include "ErrorID.h"
#include "Serialization.h"
#include "ServiceLayer.h"
#include "delegate/Task.h"
#include "manager.h"
#include "network/NetworkConnectionServiceImpl.h"
#include "presentation/UI/ClientRemoteViewer.h"
#include "remoteAccess/IRemoteAccessEndpoint.h"
#include "remoteAccess/RemoteAccessClientService.h"
#include "remoteAccess/urp/UrpClientServiceImpl.h"
#include "remoteAccess/vnc/VncClientServiceImpl.h"
#include "service/ServiceRepository.h"
#include "threading/MessageLoop.h"
#include "threading/Post.h"
#include "time/LayerTimer.h"
#include "transport/SSH_Net_Interface.h"
#include "transport/Url.h"

#include <QStringList>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

namespace {

void say(std::string const& line)
{
    std::cout << line << std::endl;
}

// Answers come later from the queue, as the real gateway connection's do.
void later(std::function<void()> work)
{
    hx::threading::post(new hx::delegate::FunctionTask(std::move(work)));
}

// The gateway connection of this stage: always up, its one local forwarding the test's.
class ForwardedGateway : public sl::SSH_Net_Interface {
public:
    ForwardedGateway(std::string server, std::string local)
        : mServer(std::move(server))
        , mLocal(std::move(local))
    {
    }
    void init(sl::ConnectionSettingsManager&, Failed const& done) override
    {
        later([done] { done(hx::NoError); });
    }
    void exit(Done const& done) override { later(done); }
    void connect(sl::Url_w_SSH_Auth const&, sl::Url const&, sl::Url const&, Done const& connected, Failed const&,
        unsigned) override
    {
        later(connected);
    }
    void disconnect() override { }
    void addLocalPortForwarding(sl::Url const& target, Forwarded const& forwarded, Failed const& failed) override
    {
        std::string const asked = target.server() + ":" + target.port();
        if (asked != mServer) {
            say("failed forwarding " + asked);
            later([failed] { failed(hx::sl_InvalidServerAddress); });
            return;
        }
        size_t const colon = mLocal.rfind(':');
        sl::Url const local
            = sl::Url::createFromServerAndPort(mLocal.substr(0, colon), unsigned(std::stoul(mLocal.substr(colon + 1))));
        later([forwarded, local] { forwarded(local); });
    }
    void addRemotePortForwarding(sl::Url const&, std::string const&, Forwarded const&, Failed const& failed) override
    {
        later([failed] { failed(hx::sl_WrongState); });
    }
    void addDynamicPortForwarding(Forwarded const&, Failed const& failed) override
    {
        later([failed] { failed(hx::sl_WrongState); });
    }
    hx::delegate::signal0<void>& notifyChangeSignal() override { return mChanged; }
    CONNECTION_STATE state() const override { return CONNECTED; }
    bool isConnected() const override { return true; }
    bool isConnecting() const override { return false; }
    bool isDisconnected() const override { return false; }
    hx::ErrorID lastError() const override { return hx::NoError; }

private:
    std::string const mServer;
    std::string const mLocal;
    hx::delegate::signal0<void> mChanged;
};

class RemoteViewerStage {
public:
    RemoteViewerStage(std::string server, std::string local)
        : mServer(std::move(server))
    {
        mServices.registerType<service::NetworkConnectionServiceImpl>(
            [server = mServer, local](service::Service* made) {
                static_cast<service::NetworkConnectionServiceImpl*>(made)->setNetworkFactory(
                    [server, local] { return std::make_unique<ForwardedGateway>(server, local); });
            });
        mServices.registerType<service::UrpClientServiceImpl>();
        mServices.registerType<service::VncClientServiceImpl>();
        mServices.registerType<service::RemoteAccessClientService>();
        mResource = new application::test::SettableResource();
        mResource->name = "Anna Schmidt";
        mResource->presenter = true;
    }
    ~RemoteViewerStage()
    {
        mViewer.reset();
        if (mResource)
            mResource->endpoint.reset();
        mResource = nullptr;
        mServices.shutdownServices();
    }

    void perform(QStringList const& words)
    {
        if (!mViewer) {
            show(words.value(0).toStdString());
            return;
        }
        if (words.value(0) == "control") {
            mResource->controller = words.value(1) == "on";
            mResource->notifyChange();
            // The change reaches the window through the main thread's queue.
            later([line = words.join(' ').toStdString()] { say(line); });
            return;
        }
        say("unknown " + words.value(0).toStdString());
    }

private:
    void show(std::string const& password)
    {
        auto const clients = mServices.instance<service::RemoteAccessClientService>();
        std::shared_ptr<service::IRemoteAccessEndpoint> const facade = clients->createRemoteAccessEndpoint();
        facade->connectAppsharing(sl::Url("vnc://" + mServer, "", password, ""), sl::Url());
        mResource->endpoint = facade;
        mViewer = std::make_unique<ClientRemoteViewer>(nullptr, nullptr, nullptr, mResource);
        mViewer->showMainWindow();
        say("ready");
    }

    std::string const mServer;
    service::ServiceRepository mServices;
    SmartPtr<application::test::SettableResource> mResource;
    std::unique_ptr<ClientRemoteViewer> mViewer;
};

} // namespace

extern "C" char const* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libQt6DBus.so\n";
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: remote_viewer_stage SERVER-HOST:PORT LOCAL-HOST:PORT\n";
        return 2;
    }
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    QApplication application(argc, argv);
    hx::MessageLoop loop;
    loop.AssignCurrentForeignThread();
    // Named by its absolute path: for a relative one the library writes a notice on standard
    // output, which carries the stage's lines alone.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    char* selfArgv[] = { self.data(), nullptr };
    hx::InitializeManager(false, 1, selfArgv);
    sl::InitializeSerialization();
    service::InitializeServiceLayer();
    prepareStage();
    int status = 0;
    {
        RemoteViewerStage stage(argv[1], argv[2]);
        StageInput input(stage);
        status = application.exec();
    }
    service::ReleaseServiceLayer();
    sl::ReleaseSerialization();
    hx::ReleaseManager();
    hx::time::LayerTimer::releaseSingleton();
    loop.EndForAssignedThread();
    return status;
}
