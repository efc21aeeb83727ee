// The client start template in this process, on the main thread as in the program: the root objects
// each start privilege gets, the "gateway" and "displayName" options, Qt's application proxy
// following the real network-connection service over a gateway connection the test answers (and,
// without the tunnel, the configured proxy, a squid), the run step without user interface, and
// both ways of the exit step. The settings, the machine's folder and the lock folders are the
// test's own.
#include "AsClient.h"
#include "AuditSession.h"

#include "hx_test/Eventually.h"
#include "hx_test/FakeGatewayNetwork.h"
#include "hx_test/LayerTimerRelease.h"
#include "hx_test/LogCapture.h"
#include "hx_test/MustRun.h"
#include "hx_test/OwnAddress.h"
#include "hx_test/Peers.h"
#include "hx_test/PictureHosts.h"
#include "hx_test/ProxyVariables.h"
#include "hx_test/TestSupport.h"

#include "FullLog.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/ProductRole.h"
#include "domainmodel/computer/PeriodicUpdaterForRemoteHost.h"
#include "domainmodel/factories/DM_Builder.h"
#include "domainmodel/impl/private/Configuration_w_Qt.h"
#include "domainmodel/impl/private/GatewayServers.h"
#include "echo/KeepAliveService.h"
#include "io/Path.h"
#include "network/NetworkConnectionServiceImpl.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "process/IPC_ServerService.h"
#include "process/InstanceLockFiles.h"
#include "process/ProcessRightToLifeObserver.h"
#include "process/ServiceSocket.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "startup/Controller/StartupModel.h"
#include "threading/MessageLoop.h"

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace as_client_test {
namespace {

using application::controller::AsClient;
using application::controller::OnResult;
using application::controller::StartupModel;
namespace dm = application::dm;

// The template with the gateway connection under its network-connection service replaced by one
// the test answers; everything else is the program's.
class AnsweredClient : public AsClient {
public:
    void createAndConfigureRootObjectsForGuest() override
    {
        builder()->mServiceRepository->registerType<service::NetworkConnectionServiceImpl>(
            [this](service::Service* made) {
                static_cast<service::NetworkConnectionServiceImpl*>(made)->setNetworkFactory([this] {
                    auto network = std::make_unique<hx::test::FakeGatewayNetwork>();
                    gateway = network.get();
                    return network;
                });
            });
        AsClient::createAndConfigureRootObjectsForGuest();
    }

    // Owned by the service; null until the service is made.
    hx::test::FakeGatewayNetwork* gateway = nullptr;
};

// A stand-in of the root service's socket, in the test's own "/run": whether a process called it.
class RootServiceSocket {
public:
    RootServiceSocket()
        : mPath(service::serviceSocketPath())
    {
        service::prepareServiceSocketFolder(mPath);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        mPath.copy(address.sun_path, sizeof address.sun_path - 1);
        mListener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        mListening = mListener >= 0 && ::bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::listen(mListener, 8) == 0;
    }
    ~RootServiceSocket()
    {
        for (int const caller : mCallers)
            ::close(caller);
        ::close(mListener);
        ::unlink(mPath.c_str());
    }
    RootServiceSocket(RootServiceSocket const&) = delete;
    RootServiceSocket& operator=(RootServiceSocket const&) = delete;

    bool listening() const { return mListening; }
    // Takes the connections that came; whether any came since the last forget().
    bool called()
    {
        for (int caller; (caller = ::accept(mListener, nullptr, nullptr)) >= 0;)
            mCallers.push_back(caller);
        return mCallers.size() > mForgotten;
    }
    void forget()
    {
        called();
        mForgotten = mCallers.size();
    }

private:
    std::string mPath;
    int mListener = -1;
    bool mListening = false;
    std::vector<int> mCallers;
    size_t mForgotten = 0;
};

struct AsClientTest : testing::Test {
    AsClientTest()
    {
        mOldMachine = hx::io::Path::mCommonApplicationStorageDirectory;
        mOldData = hx::io::Path::mApplicationStorageDirectory;
        hx::io::Path::mCommonApplicationStorageDirectory = (mTemp.path() / "machine").string() + "/";
        hx::io::Path::mApplicationStorageDirectory = (mTemp.path() / "data").string() + "/";
        QSettings::setPath(
            QSettings::IniFormat, QSettings::UserScope, QString::fromStdString((mTemp.path() / "person").string()));
        mLoop = new hx::MessageLoop;
        mLoop->AssignCurrentForeignThread();
    }
    ~AsClientTest() override
    {
        for (SmartPtr<AnsweredClient>& client : mClients)
            end(client);
        settle();
        mLoop->EndForAssignedThread();
        delete mLoop;
        hx::io::Path::mCommonApplicationStorageDirectory = mOldMachine;
        hx::io::Path::mApplicationStorageDirectory = mOldData;
    }

    // A template whose model reads this command line, kept until the test ends.
    AnsweredClient& client(std::string const& commandLine)
    {
        mClients.push_back(SmartPtr<AnsweredClient>(new AnsweredClient()));
        mClients.back()->mModel = SmartPtr<StartupModel>(new StartupModel(commandLine.c_str(), vorna::cNoStartMode));
        return *mClients.back();
    }
    // The template with its model and root objects, as the initialisation leaves them.
    AnsweredClient& built(std::string const& commandLine)
    {
        AnsweredClient& made = client(commandLine);
        EXPECT_EQ(modelOf(made), hx::NoError) << commandLine;
        return made;
    }
    // Builds the model; the gateway connection is ready at once.
    static hx::ErrorID modelOf(AnsweredClient& made)
    {
        hx::ErrorID const built = made.createDomainModelForGuest();
        // The service's shutdown would wait for this answer.
        if (made.gateway)
            made.gateway->finishInit(hx::NoError);
        return built;
    }
    // Runs the exit step to its report; the reports it made.
    std::vector<hx::ErrorID> end(SmartPtr<AnsweredClient> const& made)
    {
        std::vector<hx::ErrorID> reports;
        made->onAppExit(hx::ErrorID(7), [&reports](hx::ErrorID result) { reports.push_back(result); });
        hx::threading::runTasksUntil([&] { return !reports.empty(); }, 10000);
        settle();
        return reports;
    }
    // Runs what the main thread's queue and Qt hold, and what that posts in turn.
    static void settle()
    {
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents);
            hx::threading::runTasksUntil([] { return false; }, 5);
        }
    }
    static SmartPtr<dm::Configuration> configurationOf(AsClient const& made)
    {
        return made.builder()->mObjectRepository->instance<dm::Configuration>();
    }
    static std::string lockOf(tavolux::PrivilegeOfProcess privilege)
    {
        return service::specificSessionMutexName(
            hx::threading::getCurrentSessionId(), tavolux::DefaultProductName, privilege);
    }

    hx::test::TempDir mTemp;
    // Locks of this test alone: a user's in its runtime folder, root's below its own "/run".
    hx::test::ScopedEnv mRuntime { "XDG_RUNTIME_DIR", mTemp.path().c_str() };
    hx::test::TempDir mRun { "/tmp" };
    hx::test::ScopedEnv mRunEnv { "HX_RUNTIME_DIR", mRun.path().c_str() };
    int mArgc = 1;
    char mProgram[16] = "client_tests";
    char* mArgv[2] = { mProgram, nullptr };
    QApplication mApplication { mArgc, mArgv };
    std::vector<SmartPtr<AnsweredClient>> mClients;

private:
    std::string mOldMachine;
    std::string mOldData;
    hx::MessageLoop* mLoop = nullptr;
};

TEST_F(AsClientTest, RootObjectsFollowTheStartPrivilege)
{
    struct Case {
        tavolux::PrivilegeOfProcess privilege;
        vorna::COMPONENT_ROLE role;
        dm::StorageMode user;
        dm::StorageMode global;
        // Goes online, with all that follows the server connection; the root service never does.
        bool online;
        bool remoteHostUpdater;
        char const* alias;
    } const cases[] = {
        { tavolux::STARTED_AS_SERVICE, vorna::guest, dm::cStorageNone, dm::cStorageNone, false, false, "" },
        { tavolux::SHUTDOWN_ALL_INSTANCES, vorna::guest, dm::cStorageNone, dm::cStorageNone, true, false, "" },
        { tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE, vorna::remoteHost, dm::cStorageIni, dm::cStorageIni, true, true,
            "Anna" },
        { tavolux::STARTED_BY_SERVICE_AS_NON_INTERACTIVE, vorna::remoteHost, dm::cStorageNone, dm::cStorageIni, true,
            false, "" },
        { tavolux::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE, vorna::guest, dm::cStorageNone, dm::cStorageNone, true,
            false, "" },
        { tavolux::STARTED_BY_USER_AS_INTERACTIVE, vorna::guest, dm::cStorageIni, dm::cStorageNone, true, false,
            "Anna" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.privilege);
        AnsweredClient& made = built("--startPrivilege " + std::to_string(int(c.privilege)) + " --displayName Anna");
        ASSERT_NE(made.builder(), nullptr);
        application::service::DO_Repository& objects = *made.builder()->mObjectRepository;
        EXPECT_EQ(objects.distributedDO_Repo() != nullptr, c.online);

        auto const product = objects.findLocal<dm::ProductRole>();
        ASSERT_TRUE(product);
        EXPECT_EQ(product->role(), c.role);
        EXPECT_EQ(product->privilege(), c.privilege);

        auto const configuration
            = hx::smart_ptr::dynamic_pointer_cast<dm::Configuration_w_Qt>(objects.findLocalObject("Configuration"));
        ASSERT_TRUE(configuration);
        EXPECT_EQ(configuration->userStorage(), c.user);
        EXPECT_EQ(configuration->globalStorage(), c.global);
        EXPECT_EQ(configuration->getDesiredOnlineState() == dm::ONLINE, c.online);
        // Kept only where the person's settings are kept.
        EXPECT_EQ(configuration->getUserAlias(), c.alias);

        for (char const* type : { "DesiredConnection", "LocalComputer", "SwitchProductGeneration" }) {
            EXPECT_EQ(bool(objects.findLocalObject(type)), c.online) << type;
        }
        EXPECT_EQ(bool(objects.findLocalObject(dm::PeriodicUpdaterForRemoteHost::type())), c.remoteHostUpdater);

        // Nothing of the root service's model makes the gateway connection; the echo services
        // talk to the server.
        EXPECT_EQ(made.gateway != nullptr, c.online);
        service::ServiceRepository& services = *made.builder()->mServiceRepository;
        std::vector<std::string> const running = services.instanceNames();
        for (char const* echo : { "LoopbackService", "KeepAliveService" }) {
            EXPECT_EQ(std::find(running.begin(), running.end(), echo) != running.end(), c.online) << echo;
        }
        if (c.online) {
            EXPECT_TRUE(services.instance<service::KeepAliveService>()->isEnabled());
        }
        EXPECT_EQ(end(mClients.back()), std::vector<hx::ErrorID> { hx::NoError });
    }
}

TEST_F(AsClientTest, GatewayOptionSelectsTheRemoteHostsServer)
{
    built("--startPrivilege 2");
    EXPECT_EQ(
        configurationOf(*mClients.back())->getServerAddress().get().toString(), dm::defaultServerAddress().toString())
        << "without the option: the default";
    end(mClients.back());
    struct Case {
        char const* commandLine;
        std::string server;
    } const cases[] = {
        { "--startPrivilege 2 --gateway gw.example.org", "https://gw.example.org:443/" },
        // Scheme and port are the gateway's whatever was typed.
        { "--startPrivilege 3 --gateway http://gw2.example.org:8080", "https://gw2.example.org:443/" },
        // A customer module takes the machine's server, not the option.
        { "--startPrivilege 5 --gateway gw3.example.org", "https://gw2.example.org:443/" },
        // No usable address: the one stored before stays.
        { "--startPrivilege 2 --gateway \"\"", "https://gw2.example.org:443/" },
    };
    for (Case const& c : cases) {
        AnsweredClient& made = built(c.commandLine);
        EXPECT_EQ(configurationOf(made)->getServerAddress().get().toString(), c.server) << c.commandLine;
        end(mClients.back());
    }
}

TEST_F(AsClientTest, DisplayNameIsKeptUntilAnotherIsGiven)
{
    built("--startPrivilege 5 --displayName \"Anna Lena\"");
    EXPECT_EQ(configurationOf(*mClients.back())->getUserAlias(), "Anna Lena");
    end(mClients.back());
    built("--startPrivilege 5");
    EXPECT_EQ(configurationOf(*mClients.back())->getUserAlias(), "Anna Lena") << "no option: the stored alias stays";
    end(mClients.back());
}

TEST_F(AsClientTest, QtProxyIsTheTunnelsSocksPortWhileConnected)
{
    // The root service's model has neither a desired connection nor server calls: the test alone
    // drives the network-connection service, and no call through the tunnel, whose far end does not
    // answer, makes the desired connection end it.
    AnsweredClient& made = built("--startPrivilege 0");
    ASSERT_EQ(made.gateway, nullptr) << "nothing of that model made it";
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "stale.example", 3128));
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        made.bindNetworkConnectionServiceWithQtNetwork();
        ASSERT_NE(made.gateway, nullptr);
        made.gateway->finishInit(hx::NoError);
        settle();
        // Qt keeps a default application proxy as no proxy.
        EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy) << "set at once";

        SmartPtr<service::NetworkConnectionService> const network
            = made.builder()->mServiceRepository->instance<service::NetworkConnectionService>();
        network->connect(sl::Url_w_SSH_Auth(sl::Url("https://gw.example.org:443/")), service::ProxySettings(), {}, {});
        ASSERT_EQ(made.gateway->mConnects.size(), 1u);
        EXPECT_EQ(made.gateway->mConnects[0].ssh.server(), "gw.example.org");
        settle();
        EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy) << "connecting";
        made.gateway->succeed();
        settle();
        EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy) << "no SOCKS5 port yet";
        made.gateway->openSocks(15577);
        settle();
        QNetworkProxy const connected = QNetworkProxy::applicationProxy();
        EXPECT_EQ(connected.type(), QNetworkProxy::Socks5Proxy);
        EXPECT_EQ(connected.hostName().toStdString(), "127.0.0.1");
        EXPECT_EQ(connected.port(), 15577);

        made.gateway->fail(hx::sl_ConnectionClosed);
        settle();
        EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy) << "the tunnel is gone";
        EXPECT_EQ(made.gateway->mConnects.size(), 1u) << "nobody but the test connects";
    });
    // One line at each change, none while it stays.
    std::vector<std::string> logged;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (auto const at = line.find("Qt's application proxy: "); at != std::string::npos)
            logged.push_back(line.substr(at));
    EXPECT_EQ(logged,
        (std::vector<std::string> { "Qt's application proxy: the environment's for each target",
            "Qt's application proxy: socks5 127.0.0.1:15577",
            "Qt's application proxy: the environment's for each target" }))
        << log;
    end(mClients.back());
    QNetworkProxy::setApplicationProxy(QNetworkProxy());
}

// Behind a network that only a proxy leaves: the avatar host's name is known to squid alone, so
// a request that does not go through it never gets an answer. Without the tunnel, the supporter's
// picture comes through the proxy the configuration names, or the environment's, with its login.
TEST_F(AsClientTest, QtRequestsTakeTheConfiguredProxyWhileTheTunnelIsDown)
{
    hx::test::TempDir files;
    std::string const email = "jane.doe@example.org";
    std::string const hash
        = QCryptographicHash::hash(QByteArray::fromStdString(email), QCryptographicHash::Md5).toHex().toStdString();
    std::filesystem::create_directories(files.path() / "avatar");
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString((files.path() / "avatar" / hash).string()), "PNG"));
    int const webPort = hx::test::freePort();
    hx::test::Peer web({ hx::test::cPython, "-m", "http.server", std::to_string(webPort), "--bind", "127.0.0.1",
        "--directory", files.path().string() });
    ASSERT_TRUE(hx::test::waitForPort(webPort, 20000));
    // A person's real login: an umlaut in the name (lower case: squid makes names so), and the
    // URL's own signs in the password.
    std::string const user = "j\xC3\xBCrgen";
    std::string const password = "p@ss:w\xC3\xB6rt/50% x";
    hx::test::Squid squid("127.0.0.1 avatars.example.test\n", user, password);
    ASSERT_TRUE(squid.ready());
    std::string const avatarHost = "avatars.example.test:" + std::to_string(webPort);
    QString const hostBefore = Label_w_Gravatar::avatarServiceHost();
    Label_w_Gravatar::setAvatarServiceHost(QString::fromStdString(avatarHost));

    service::ProxySettings manual;
    manual.mAutodetect = false;
    manual.mAddr = { "127.0.0.1", static_cast<uint16_t>(squid.port()) };
    manual.mLogin = { user, "", password };
    std::string const fromEnvironment
        = "http://j%C3%BCrgen:p%40ss%3Aw%C3%B6rt%2F50%25%20x@127.0.0.1:" + std::to_string(squid.port()) + "/";
    struct Case {
        char const* what;
        service::ProxySettings settings;
        char const* environment;
    } const cases[] = {
        { "configured", manual, nullptr },
        { "environment", service::ProxySettings(), fromEnvironment.c_str() },
    };
    for (Case const& c : cases) {
        hx::test::ProxyVariables variables({ .http = c.environment });
        AnsweredClient& made = built("--startPrivilege 0");
        configurationOf(made)->userNetworkSettings(c.settings);
        made.bindNetworkConnectionServiceWithQtNetwork();
        ASSERT_NE(made.gateway, nullptr) << c.what;
        made.gateway->finishInit(hx::NoError);
        settle();
        EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::HttpProxy) << c.what;

        std::size_t const logged = squid.accessLog().size();
        Label_w_Gravatar label;
        label.resize(64, 64);
        label.setEmailAddress(email, QUrl());
        auto const shown = [&] { return label.grab().toImage().pixelColor(32, 32) == QColor(Qt::red); };
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
                return shown();
            },
            20000))
            << c.what;
        // Squid's log lines: ... <code>/<status> ... GET <url, query cut off> <user> ...; the first
        // ask may go without the login and be refused with 407.
        std::istringstream lines(squid.accessLog().substr(logged));
        bool passed = false;
        for (std::string line; std::getline(lines, line);)
            passed |= line.find("/200 ") != std::string::npos
                && line.find(" GET http://" + avatarHost + "/avatar/" + hash + "? j%c3%bcrgen ") != std::string::npos;
        EXPECT_TRUE(passed) << c.what << ": " << squid.accessLog();
        end(mClients.back());
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
    }
    Label_w_Gravatar::setAvatarServiceHost(hostBefore);
}

// A plain host that appends each request's head to the file sys.argv[2] and sends it on to the
// address sys.argv[3].
constexpr char const* cRedirectingHost = R"(while True:
    peer, _ = listener.accept()
    head = b''
    while b'\r\n\r\n' not in head:
        chunk = peer.recv(65536)
        if not chunk:
            break
        head += chunk
    with open(sys.argv[2], 'ab') as f:
        f.write(head)
    peer.sendall(b'HTTP/1.1 302 Found\r\nLocation: ' + sys.argv[3].encode()
        + b'\r\nContent-Length: 0\r\nConnection: close\r\n\r\n')
    peer.close()
)";

// As a person's desktop often sets it, the environment names a proxy for https, and perhaps one for
// http with the avatar host exempt. The avatar host (on loopback, which Qt reaches directly) sends
// the label on to an https host whose name squid alone knows: that request goes through squid's
// tunnel with the login, and the direct one carries no proxy login.
TEST_F(AsClientTest, QtRequestsTakeTheEnvironmentsProxyForEachTarget)
{
    hx::test::TempDir files;
    std::filesystem::path const cert = files.path() / "https.pem";
    std::filesystem::path const key = files.path() / "https.key";
    hx::test::ToolResult const made
        = hx::test::runTool({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                "-nodes", "-keyout", key.string(), "-out", cert.string(), "-days", "2", "-subj",
                                "/CN=pictures.example.test", "-addext", "subjectAltName=DNS:pictures.example.test" },
            { .errorsToOut = true });
    ASSERT_EQ(made.status, 0) << made.out;
    std::filesystem::path const red = files.path() / "red.png";
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(red.string()), "PNG"));
    std::filesystem::path const plainHeads = files.path() / "plain-heads.txt";
    std::filesystem::path const tlsHeads = files.path() / "tls-heads.txt";
    int const tlsPort = hx::test::freePort();
    hx::test::Peer tlsHost(hx::test::pythonPeer(
        tlsPort, hx::test::cHttpsPictureHost, { cert.string(), key.string(), tlsHeads.string(), red.string() }));
    ASSERT_TRUE(hx::test::waitForPort(tlsPort, 20000));
    std::string const pictureUrl = "https://pictures.example.test:" + std::to_string(tlsPort) + "/red.png";
    int const plainPort = hx::test::freePort();
    hx::test::Peer plainHost(hx::test::pythonPeer(plainPort, cRedirectingHost, { plainHeads.string(), pictureUrl }));
    ASSERT_TRUE(hx::test::waitForPort(plainPort, 20000));
    hx::test::Squid squid("127.0.0.1 pictures.example.test\n", "jane", "s3cret");
    ASSERT_TRUE(squid.ready());
    QString const hostBefore = Label_w_Gravatar::avatarServiceHost();
    Label_w_Gravatar::setAvatarServiceHost(QString::fromStdString("127.0.0.1:" + std::to_string(plainPort)));
    QSslConfiguration const sslBefore = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = sslBefore;
    trusting.addCaCertificates(QSslCertificate::fromPath(QString::fromStdString(cert.string())));
    QSslConfiguration::setDefaultConfiguration(trusting);

    std::string const proxy = "http://jane:s3cret@127.0.0.1:" + std::to_string(squid.port());
    struct Case {
        char const* what;
        hx::test::ProxyVariables::Values environment;
    } const cases[] = {
        { "https_proxy alone", { .https = proxy.c_str() } },
        { "both, the avatar host exempt",
            { .http = proxy.c_str(), .https = proxy.c_str(), .no = "localhost,127.0.0.1" } },
    };
    std::string const tunnel = " CONNECT pictures.example.test:" + std::to_string(tlsPort) + " jane ";
    for (Case const& c : cases) {
        hx::test::ProxyVariables variables(c.environment);
        AnsweredClient& client = built("--startPrivilege 0");
        configurationOf(client)->userNetworkSettings(service::ProxySettings());
        client.bindNetworkConnectionServiceWithQtNetwork();
        ASSERT_NE(client.gateway, nullptr) << c.what;
        client.gateway->finishInit(hx::NoError);
        settle();

        std::size_t const logged = squid.accessLog().size();
        Label_w_Gravatar label;
        label.resize(64, 64);
        label.setEmailAddress("jane.doe@example.org", QUrl());
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
                return label.grab().toImage().pixelColor(32, 32) == QColor(Qt::red);
            },
            20000))
            << c.what;
        // Squid logs a tunnel once it has ended.
        auto const tunnelled = [&] {
            std::istringstream lines(squid.accessLog().substr(logged));
            for (std::string line; std::getline(lines, line);)
                if (line.find("/200 ") != std::string::npos && line.find(tunnel) != std::string::npos)
                    return true;
            return false;
        };
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
                return tunnelled();
            },
            10000))
            << c.what << ": " << squid.accessLog();
        end(mClients.back());
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
    }
    std::string const plain = hx::test::readFile(plainHeads);
    std::string const tls = hx::test::readFile(tlsHeads);
    EXPECT_EQ(hx::test::occurrences(plain, "GET /avatar/"), 2u) << plain;
    EXPECT_EQ(hx::test::occurrences(tls, "GET /red.png"), 2u) << tls;
    EXPECT_EQ((plain + tls).find("Proxy-Authorization"), std::string::npos) << "the proxy login reached a host:\n"
                                                                            << plain << tls;
    QSslConfiguration::setDefaultConfiguration(sslBefore);
    Label_w_Gravatar::setAvatarServiceHost(hostBefore);
}

// A person's no_proxy as corporate images set it, with the environment's proxy (squid, with a
// login whose password holds the URL's own signs): a range that holds the avatar host's address
// (this machine's own outside loopback, as another host of the person's network) keeps its
// request off squid; a list whose range does not sends it through squid. Each target's proxy is
// logged by the target's host and the proxy's address, never with the password.
TEST_F(AsClientTest, QtRequestsToAnAddressInANoProxyRangeGoDirect)
{
    std::string const address = hx::test::ownIPv4Address();
    ASSERT_FALSE(address.empty()) << "no IPv4 address outside loopback";
    hx::test::TempDir files;
    std::string const email = "jane.doe@example.org";
    std::string const hash
        = QCryptographicHash::hash(QByteArray::fromStdString(email), QCryptographicHash::Md5).toHex().toStdString();
    std::filesystem::create_directories(files.path() / "avatar");
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString((files.path() / "avatar" / hash).string()), "PNG"));
    int const webPort = hx::test::freePort();
    hx::test::Peer web({ hx::test::cPython, "-m", "http.server", std::to_string(webPort), "--bind", address,
        "--directory", files.path().string() });
    ASSERT_TRUE(hx::test::eventually([&] { return hx::test::addressAccepts(address, webPort); }, 20000));
    std::string const password = "s3cret@Kenn:wort";
    hx::test::Squid squid({}, "jane", password);
    ASSERT_TRUE(squid.ready());
    std::string const avatarHost = address + ":" + std::to_string(webPort);
    QString const hostBefore = Label_w_Gravatar::avatarServiceHost();
    Label_w_Gravatar::setAvatarServiceHost(QString::fromStdString(avatarHost));

    std::string const squidAddress = "127.0.0.1:" + std::to_string(squid.port());
    std::string const proxy = "http://jane:s3cret%40Kenn%3Awort@" + squidAddress + "/";
    std::string const network = address.substr(0, address.rfind('.')) + ".0/24";
    std::string const elsewhere = address.rfind("10.", 0) == 0 ? "172.16.0.0/12" : "10.0.0.0/8";
    std::string const holding = "localhost,127.0.0.0/8," + network + ",*.corp.example,.internal";
    std::string const notHolding = "localhost,127.0.0.0/8," + elsewhere + ",*.corp.example,.internal";
    struct Case {
        std::string exempt;
        bool throughSquid;
    } const cases[] = { { holding, false }, { notHolding, true } };
    std::string const request = " GET http://" + avatarHost + "/avatar/" + hash;
    std::string log;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.exempt);
        hx::test::ProxyVariables variables({ .http = proxy.c_str(), .https = proxy.c_str(), .no = c.exempt.c_str() });
        std::size_t const logged = squid.accessLog().size();
        std::string const caseLog = hx::test::LogCapture::loggedBy([&] {
            AnsweredClient& made = built("--startPrivilege 0");
            configurationOf(made)->userNetworkSettings(service::ProxySettings());
            made.bindNetworkConnectionServiceWithQtNetwork();
            ASSERT_NE(made.gateway, nullptr);
            made.gateway->finishInit(hx::NoError);
            settle();
            Label_w_Gravatar label;
            label.resize(64, 64);
            label.setEmailAddress(email, QUrl());
            EXPECT_TRUE(hx::test::eventually(
                [&] {
                    QApplication::processEvents(QEventLoop::AllEvents, 20);
                    return label.grab().toImage().pixelColor(32, 32) == QColor(Qt::red);
                },
                20000));
            end(mClients.back());
        });
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
        log += caseLog;
        std::string const seen = squid.accessLog().substr(logged);
        std::string const line = "Qt's request to " + avatarHost + " takes ";
        if (c.throughSquid) {
            EXPECT_NE(seen.find(request + "? jane "), std::string::npos) << seen;
            EXPECT_EQ(hx::test::occurrences(caseLog, line + "http " + squidAddress), 1u) << caseLog;
        } else {
            EXPECT_EQ(seen.find(request), std::string::npos) << "the exempt request went through squid:\n" << seen;
            EXPECT_EQ(hx::test::occurrences(caseLog, line + "no proxy"), 1u) << caseLog;
        }
        EXPECT_EQ(hx::test::occurrences(caseLog, line), 1u) << caseLog;
    }
    for (std::string const& secret : { password, std::string("s3cret%40Kenn%3Awort"), std::string("s3cret") })
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " logged:\n" << log;
    Label_w_Gravatar::setAvatarServiceHost(hostBefore);
}

// A person's https_proxy that names no usable proxy (a SOCKS one) is reported at the first of Qt's
// requests that reads it, not at each; another such value once more. The requests go direct, to a
// port nobody listens on, and end there.
TEST_F(AsClientTest, QtRequestsReportAnUnusableHttpsProxyOncePerValue)
{
    std::string const address = hx::test::ownIPv4Address();
    ASSERT_FALSE(address.empty()) << "no IPv4 address outside loopback";
    int const closedPort = hx::test::freePort();
    ASSERT_FALSE(hx::test::addressAccepts(address, closedPort));
    std::string const target = address + ":" + std::to_string(closedPort);
    char const* const values[] = { "socks5://jane:s3cret@proxy.example:1080", "socks5://jane:s3cret@proxy.example:1080",
        "https://jane:s3cret@proxy.example:3129" };
    QNetworkAccessManager manager;
    int finished = 0;
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        AnsweredClient& made = built("--startPrivilege 0");
        configurationOf(made)->userNetworkSettings(service::ProxySettings());
        made.bindNetworkConnectionServiceWithQtNetwork();
        ASSERT_NE(made.gateway, nullptr);
        made.gateway->finishInit(hx::NoError);
        settle();
        for (char const* value : values) {
            hx::test::ProxyVariables variables({ .https = value });
            for (int i = 0; i < 3; ++i) {
                QNetworkReply* const reply = manager.get(QNetworkRequest(
                    QUrl(QString::fromStdString("https://" + target + "/picture" + std::to_string(i) + ".png"))));
                QObject::connect(reply, &QNetworkReply::finished, [&finished, reply] {
                    ++finished;
                    reply->deleteLater();
                });
                int const before = finished;
                EXPECT_TRUE(hx::test::eventually(
                    [&] {
                        QApplication::processEvents(QEventLoop::AllEvents, 20);
                        return finished > before;
                    },
                    20000))
                    << value;
            }
        }
        end(mClients.back());
    });
    QNetworkProxy::setApplicationProxy(QNetworkProxy());
    EXPECT_EQ(finished, 9);
    EXPECT_EQ(hx::test::occurrences(log, "Fetching Proxy Information failed"), 2u) << log;
    EXPECT_EQ(
        hx::test::occurrences(log, "Fetching Proxy Information failed: https_proxy names no usable HTTP proxy"), 2u)
        << log;
    EXPECT_EQ(hx::test::occurrences(log, "Qt's request to " + target + " takes no proxy"), 1u) << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
}

TEST_F(AsClientTest, OnlyAnInstanceWithItsRightToRunListensAndTheRootServiceKeepsToItself)
{
    RootServiceSocket rootService;
    ASSERT_TRUE(rootService.listening());
    // Another customer module of this login session holds its lock.
    service::ProcessRightToLifeObserver running(
        hx::threading::CurrentSessionId, tavolux::DefaultProductName, tavolux::STARTED_BY_USER_AS_INTERACTIVE);
    struct Case {
        char const* what;
        tavolux::PrivilegeOfProcess privilege;
        bool otherRuns;
        bool listens;
        bool callsTheRootService;
    } const cases[] = {
        { "alone", tavolux::STARTED_BY_USER_AS_INTERACTIVE, false, true, true },
        { "second start", tavolux::STARTED_BY_USER_AS_INTERACTIVE, true, false, true },
        { "root service", tavolux::STARTED_AS_SERVICE, false, false, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherRuns) {
            ASSERT_EQ(running.tryEnforceMyRightToLife({}), hx::NoError);
        }
        AnsweredClient& made = client("--startPrivilege " + std::to_string(int(c.privilege)));
        made.tryEnforceMyRightToLife();
        modelOf(made);
        rootService.forget();
        made.setupIPC();
        service::ServiceRepository& services = *made.builder()->mServiceRepository;
        std::vector<std::string> const used = services.instanceNames();
        bool const server = std::find(used.begin(), used.end(), "IPC_ServerService") != used.end();
        // The listener reports its address once it has bound.
        auto const listening = [&] { return server && services.instance<service::IPC_ServerService>()->isListening(); };
        if (c.listens) {
            EXPECT_TRUE(hx::threading::runTasksUntil(listening, 10000));
        } else {
            settle();
            EXPECT_FALSE(listening());
        }
        // A client looks for the root service at once and again every 1500 ms.
        EXPECT_EQ(
            hx::threading::runTasksUntil([&] { return rootService.called(); }, c.callsTheRootService ? 10000 : 2000),
            c.callsTheRootService);
        end(mClients.back());
    }
}

TEST_F(AsClientTest, RunWithoutUserInterfaceReportsTheRightToRun)
{
    HX_CASE_NEEDS(
        client::test::inAuditSession(), "no login session to share: instances of this process cannot see each other");
    // An instance of higher rank holds its lock in this login session.
    service::ProcessRightToLifeObserver remoteHost(
        hx::threading::CurrentSessionId, tavolux::DefaultProductName, tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE);
    ASSERT_EQ(remoteHost.tryEnforceMyRightToLife({}), hx::NoError);
    struct Case {
        tavolux::PrivilegeOfProcess privilege;
        hx::ErrorID expected;
    } const cases[] = {
        { tavolux::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE, hx::hx_AccountRestriction },
        { tavolux::STARTED_BY_SERVICE_AS_NON_INTERACTIVE, hx::NoError },
        // The lock is taken by the remote host itself.
        { tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE, hx::hx_ApplicationAlreadyRunning },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.privilege);
        AnsweredClient& made = client("--startPrivilege " + std::to_string(int(c.privilege)));
        made.tryEnforceMyRightToLife();
        modelOf(made);
        std::vector<hx::ErrorID> reports;
        std::string const log = hx::test::LogCapture::loggedBy([&] {
            if (c.privilege == tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE) {
                // With a user interface the run reports 0; the interface learns of the refusal.
                made.onAppRun(hx::NoError, [&](hx::ErrorID result) { reports.push_back(result); });
                EXPECT_NE(made.userInterface(), nullptr);
            } else {
                made.onAppRun(hx::NoError, [&](hx::ErrorID result) { reports.push_back(result); });
                EXPECT_EQ(made.userInterface(), nullptr);
            }
            hx::threading::runTasksUntil([&] { return reports.size() == 2; }, 10000);
        });
        hx::ErrorID const direct = c.privilege == tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE ? hx::NoError : c.expected;
        EXPECT_EQ(reports, (std::vector<hx::ErrorID> { direct, hx::NoError })) << "at once, then the received one";
        std::ostringstream line;
        line << "onAppRun start failed due to: " << c.expected;
        EXPECT_EQ(log.find(line.str()) != std::string::npos, direct != hx::NoError) << log;
        end(mClients.back());
    }
}

TEST_F(AsClientTest, ExitReportsZeroLaterAndFreesTheLock)
{
    for (bool const withModel : { false, true }) {
        SCOPED_TRACE(withModel ? "with a model" : "before the initialisation");
        AnsweredClient& made = client("--startPrivilege 3");
        ASSERT_EQ(made.tryEnforceMyRightToLife(), hx::NoError);
        if (withModel) {
            modelOf(made);
        }
        ASSERT_TRUE(service::isInstanceLockHeld(lockOf(tavolux::STARTED_BY_SERVICE_AS_NON_INTERACTIVE)));
        std::vector<hx::ErrorID> reports;
        made.onAppExit(hx::ErrorID(7), [&](hx::ErrorID result) { reports.push_back(result); });
        EXPECT_TRUE(reports.empty()) << "never inside the call";
        if (withModel) {
            ASSERT_NE(made.builder(), nullptr);
            EXPECT_EQ(made.builder()->mObjectRepository, nullptr) << "demolished at once";
        }
        ASSERT_TRUE(hx::threading::runTasksUntil([&] { return !reports.empty(); }, 10000));
        settle();
        EXPECT_EQ(reports, std::vector<hx::ErrorID> { hx::NoError });
        EXPECT_EQ(made.builder(), nullptr);
        EXPECT_FALSE(made.rightToLife());
        EXPECT_FALSE(service::isInstanceLockHeld(lockOf(tavolux::STARTED_BY_SERVICE_AS_NON_INTERACTIVE)));
    }
}

} // namespace
} // namespace as_client_test
