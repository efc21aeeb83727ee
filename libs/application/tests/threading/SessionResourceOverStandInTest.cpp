// The customer's login-session resource at the local stand-in, as the supporter's program meets it:
// this process builds the client's model on a virtual screen with our VNC server child and
// publishes its resource; the test peer (the supporter's program) reads it, vncsnapshot fetches the
// screen from its local URL and through the gateway's forward, ssh-keyscan reads the published
// fingerprint at the SFTP server's port and at the port the gateway forwards to it, and the peer
// calls "runAs" as the controller of the session in which the customer presents, as another
// process, and as a controller that leaves mid-call. On the supporter's side, the current resource
// made for the owner of the peer's session follows the presenting customer to this resource, and
// its VNC viewer shows the screen through the URL the computers' names choose. The gateway connection is the real ssh
// tunnel to the stand-in's gateway (no route detection). The local computer takes part in no request here, so its
// request membership is replaced, through the local repository's type registry, by one that names the customer and the
// controller's home; the logind calls are recorded. For one step the process is placed in the console
// session (through the machine's session probe) and its execute service acts for the remote host, so a
// restart would reach logind. Nothing else is faked.
#include "CustomerMachine.h"

#include "hx_test/CrossProcessLock.h"
#include "hx_test/LogCapture.h"
#include "hx_test/TestPeer.h"
#include "hx_test/TunnelNetwork.h"

#include "Serialization.h"

#include "StartVocabulary.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/Identity.h"
#include "domainmodel/LocalWindowsSessionResource.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/ResourceOfShowingUser.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/factories/DM_Builder.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/User.h"
#include "ftp/SFTP_ServerServiceImpl.h"
#include "ftp/SftpHostKey.h"
#include "network/NetworkConnectionService_w_ServerOverloadProtection.h"
#include "os_abstraction/LoginManager.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "process/ExecuteService.h"
#include "process/ExecuteServiceImpl.h"
#include "remoteAccess/IRemoteAccessEndpoint.h"
#include "rpc/ArgCoding.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"

#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

// Named apart from the other stand-in tests' helpers, which a unity batch puts beside these.
namespace session_resource_over_stand_in {
namespace {

using application::dm::ExecutableOptions;
using application::dm::LoggedOnUser;
using application::dm::User;
using application::dm::WindowsSessionResource;
using application::dm::WindowsSessionResourceImpl;
using hx::test::TestPeer;
using Network = service::NetworkConnectionService_w_ServerOverloadProtection;
namespace fs = std::filesystem;

int const cWaitMs = 60000;

// Records the logind commands instead of running them; asked from the model's thread.
struct LogindRecorder : service::LoginManagerRunner {
    int run(std::vector<std::string> const& arguments) override
    {
        std::lock_guard<std::mutex> const held(lock);
        commands.push_back(arguments);
        return 0;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> const held(lock);
        return commands.size();
    }
    std::vector<std::vector<std::string>> seen()
    {
        std::lock_guard<std::mutex> const held(lock);
        return commands;
    }
    std::mutex lock;
    std::vector<std::vector<std::string>> commands;
};

// What the local computer will know once it takes part in requests: the user presenting in this
// computer's session and the home of that session's controller.
class ControlledMembership : public application::dm::LocalComputerInquiryImpl {
public:
    SmartPtr<User> myselfWithinInquiry() const override { return member; }
    std::string sessionControllerHome() const override { return controller; }

    SmartPtr<User> member;
    std::string controller;
};

// The customer's model as the client builds it.
struct CustomerModel : application::test::CustomerClient {
    explicit CustomerModel(hx::test::GatewaySocks& gateway)
        : CustomerClient(gateway)
    {
        client.run([&] {
            builder = std::make_unique<application::dm::DM_Builder>();
            builder->build(client.mEndpoint.get(), tavolux::STARTED_BY_USER_AS_INTERACTIVE);
            os = new service::OS_AbstractionServiceImpl(logind);
            builder->mServiceRepository->registerType(service::OS_AbstractionService::cServiceName, os);
            // The gateway connection goes straight to the stand-in's gateway with its client key.
            hx::test::DevServer const& server = gateway.mServer;
            std::string const key = server["SSH_KEY"];
            std::string const alive = "http://" + server["WEB"] + "/alive/check.json";
            builder->mServiceRepository->registerType<Network>([key, alive](service::Service* made) {
                auto* net = static_cast<Network*>(made);
                net->setNetworkFactory([key] { return std::make_unique<hx::test::TunnelNetwork>(key); });
                net->setServerCheckUrl(alive);
            });
            builder->mObjectRepository->localRepo()->creator().registerType<ControlledMembership>();
            builder->mServiceRepository->instance<service::RpcService>();
        });
        connected = connect();
    }
    ~CustomerModel()
    {
        client.run([&] {
            kept.clear();
            if (membership)
                membership->member = nullptr;
            membership = nullptr;
            user = nullptr;
            resource = nullptr;
            os = nullptr;
            builder->demolish({});
            builder.reset();
        });
    }
    // The logged-on user presenting in this computer's session, and this session's resource; the
    // resource's address.
    std::string publish()
    {
        std::string address;
        client.run([&] {
            application::service::DO_Repository& facade = *builder->mObjectRepository;
            user = facade.createDistributed<LoggedOnUser>(application::dm::ComputerIdentity("pc7"));
            membership = hx::smart_ptr::dynamic_pointer_cast<ControlledMembership>(
                facade.instance<application::dm::LocalComputerInquiryImpl>());
            SmartPtr<application::dm::LocalWindowsSessionResource> const holder
                = facade.instance<application::dm::LocalWindowsSessionResource>();
            if (!user || !membership || !holder || !holder->mResource)
                return;
            membership->member = user;
            resource = holder->mResource;
            address = resource->getAddr();
        });
        return address;
    }
    // Connects the gateway connection, over which the servers' ports are forwarded; its outcome
    // goes to `outcomes`.
    void connectGateway(hx::test::DevServer const& server, hx::test::Outcomes& outcomes)
    {
        sl::Url_w_SSH_Auth address(
            sl::Url::createFromServerAndPort(server["HOST"], unsigned(std::stoi(server["SSH_PORT"]))));
        address.setLogin(server["SSH_USER"]);
        address.mServerHostKey = hx::test::readFile(server["KNOWN_HOSTS"]);
        client.run([&] {
            SmartPtr<Network> const network = hx::smart_ptr::dynamic_pointer_cast<Network>(
                builder->mServiceRepository->instance(service::NetworkConnectionService::cServiceName));
            ASSERT_TRUE(network);
            network->connect(
                address, service::ProxySettings(), [&outcomes] { outcomes.add("connect ok"); },
                outcomes.failure("connect"));
        });
    }
    // Whether the model's OS abstraction is the one over the logind recorder.
    bool asksTheRecorder()
    {
        return on<bool>([&] {
            return builder->mServiceRepository->instance(service::OS_AbstractionService::cServiceName).get()
                == os.get();
        });
    }
    // The execute service acts for the remote host, or as the program was started.
    void actForRemoteHost(bool remoteHost)
    {
        client.run([&] {
            service::ExecuteServiceImpl::configure(
                builder->mServiceRepository->instance(service::ExecuteService::cServiceName).get(),
                remoteHost ? tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE : tavolux::STARTED_BY_USER_AS_INTERACTIVE);
        });
    }
    // The port the SFTP server listens on at the loopback address.
    std::string sftpPort()
    {
        std::string port;
        client.run([&] {
            auto const sftp = hx::smart_ptr::dynamic_pointer_cast<service::SFTP_ServerServiceImpl>(
                builder->mServiceRepository->instance(service::SFTP_ServerService::cServiceName));
            port = sftp ? sftp->localUrl().port() : "";
        });
        return port;
    }
    void controlledBy(std::string const& home)
    {
        client.run([&] { membership->controller = home; });
    }
    // The machine's settings name this computer `name`, and the users it publishes follow.
    void nameComputer(std::string const& name)
    {
        client.run([&] {
            facade().instance<application::dm::Configuration>()->setComputerIdentity(
                application::dm::ComputerIdentity(name));
        });
    }

    std::shared_ptr<LogindRecorder> logind = std::make_shared<LogindRecorder>();
    SmartPtr<service::OS_AbstractionServiceImpl> os;
    SmartPtr<LoggedOnUser> user;
    SmartPtr<ControlledMembership> membership;
    SmartPtr<WindowsSessionResource> resource;
};

// Hears the answer of a remote call whose success carries a text, on the calling model's thread.
struct TextAnswer : hx::delegate::CallBack {
    TextAnswer(hx::test::Outcomes& outcomes, std::string tag)
        : out(outcomes)
        , tag(std::move(tag))
    {
    }
    ~TextAnswer() override { disconnect_all(); }
    void onText(std::string text) { out.add(tag + " result " + text); }
    hx::delegate::signal<void(std::string)> answered() { return hx::delegate::bind(this, &TextAnswer::onText); }
    hx::test::Outcomes& out;
    std::string tag;
};

// The bit count and MD5 fingerprint of the RSA host key OpenSSH's own tools read at `host`:`port`,
// in the form the resource publishes ("ssh-rsa <bits> xx:xx:..."); their output when it is not that.
// The key exchange outlasts ssh-keyscan's own 5 s under a sanitizer and load.
std::string fingerprintSeenBySsh(std::string const& host, std::string const& port)
{
    hx::test::ToolResult const scan = hx::test::runTool(
        { "ssh-keyscan", "-T", "25", "-t", "rsa", "-p", port, host }, { .deadline = std::chrono::seconds(30) });
    hx::test::ToolResult const print
        = hx::test::runTool({ "ssh-keygen", "-l", "-E", "md5", "-f", "-" }, { .input = scan.out });
    std::smatch match;
    return std::regex_search(print.out, match, std::regex("^(\\d+) MD5:([0-9a-f:]+) "))
        ? "ssh-rsa " + match[1].str() + " " + match[2].str()
        : scan.out + print.out;
}

// The download layer the server check uses, for the test's length.
struct SerializationScope {
    SerializationScope() { sl::InitializeSerialization(); }
    ~SerializationScope() { sl::ReleaseSerialization(); }
    SerializationScope(SerializationScope const&) = delete;
    SerializationScope& operator=(SerializationScope const&) = delete;
};

std::string runAsParams(std::string const& executable, std::string const& arguments, uint32_t waitMs)
{
    ExecutableOptions options;
    options.executable = executable;
    options.arguments = arguments;
    options.account.mPassword = "Kennwort#42";
    return service::middleware::encodeArgs(options, waitMs);
}

struct SessionResourceOverStandIn : testing::Test, application::test::CustomerMachine {
    SessionResourceOverStandIn()
    {
        console.logind = true;
        console.display = true;
        console.caller = "3";
        console.active = "3";
    }
    // This process's session 3 has the screen, or session 5 as the machine set it up. The probe is
    // swapped whole: the model's threads read it while the test runs.
    void onConsole(bool inConsole) { hx::threading::setSessionProbe(inConsole ? &console : &probe); }
    std::string call(TestPeer& peer, std::string const& function, std::string const& params)
    {
        return peerCall(peer, address, function, params);
    }
    std::string runAs(TestPeer& peer, std::string const& params) { return call(peer, "runAs", params); }
    // The resource as the peer's copy of it reads the published record.
    bool peerReads(TestPeer& peer, WindowsSessionResourceImpl& copy)
    {
        std::string const reply = peer.call("record " + TestPeer::encode(address));
        if (reply.rfind("ok WindowsSessionResource 7 ", 0) != 0)
            return false;
        return copy.fromJsonString(TestPeer::decode(reply.substr(reply.rfind(' ') + 1)), "1.3");
    }

    hx::test::FakeSessionProbe console;
    // The tunnel's local ports start at fixed numbers too; the stand-in takes free ports, so it
    // starts before this lock.
    hx::test::CrossProcessLock tunnelPorts { "ssh-tunnel-ports" };
    // The gateway connection's server check downloads through the tunnel.
    SerializationScope serialization;
    std::string address;
};

TEST_F(SessionResourceOverStandIn, TheControllerReadsTheScreensUrlAndRunsProgramsOthersCannot)
{
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(gateway.mServer.started()) << gateway.mServer.startOutput();
    ASSERT_EQ(hx::test::runTool(hx::test::words("xsetroot -display " + display.name() + " -mod 5 3 -fg green -bg red"))
                  .status,
        0);
    std::string const screen = (folder.path() / "screen.xwd").string();
    ASSERT_EQ(hx::test::runTool({ "xwd", "-display", display.name(), "-root", "-silent", "-out", screen }).status, 0);

    std::string vncPassword;
    hx::test::LogCapture capture;
    std::string const logged = capture.loggedBy([&] {
        hx::test::Outcomes gatewayConnected;
        CustomerModel customer(gateway);
        ASSERT_TRUE(customer.connected);
        address = customer.publish();
        ASSERT_FALSE(address.empty());
        TestPeer supporter(std::vector<std::string> { "--alone" });
        std::string const controller = startAloneModel(supporter);
        ASSERT_FALSE(controller.empty());
        customer.controlledBy(controller);

        // The peer's copy: one URL pair for the screen, app sharing, remote control, clipboard and
        // pointer, the server URL the gateway's forward; the SFTP server's URL is its forward too,
        // and the published fingerprint that of the key ssh-keyscan reads there and at the local
        // port.
        customer.connectGateway(gateway.mServer, gatewayConnected);
        WindowsSessionResourceImpl copy;
        ASSERT_TRUE(hx::test::eventually(
            [&] {
                return peerReads(supporter, copy) && !copy.vncUrl().local().server().empty()
                    && !copy.vncUrl().remote().server().empty() && !copy.sftpServerUrl().server().empty()
                    && !copy.sftpServerUrl().hostKeyFingerprint().empty();
            },
            cWaitMs))
            << supporter.call("record " + TestPeer::encode(address));
        EXPECT_EQ(gatewayConnected.lines(), std::vector<std::string> { "connect ok" });
        sl::Url const local = copy.vncUrl().local();
        vncPassword = local.passphrase();
        EXPECT_EQ(local.server(), "127.0.0.1");
        sl::Url const forwarded = copy.vncUrl().remote();
        EXPECT_FALSE(forwarded.port().empty());
        EXPECT_NE(forwarded.port(), local.port());
        for (application::dm::LocalAndServerUrl const& pair :
            { copy.appSharingUrl(), copy.remoteControlUrl(), copy.systemClipboardUrl(), copy.pointerMouseUrl() })
            EXPECT_TRUE(pair.equals(copy.vncUrl())) << pair.local().toString() << " " << pair.remote().toString();
        EXPECT_EQ(copy.ownProcessId(), long(getpid()));
        sl::Url const files(copy.sftpServerUrl());
        EXPECT_NE(files.port(), customer.sftpPort());
        EXPECT_EQ(fingerprintSeenBySsh(files.server(), files.port()), copy.sftpServerUrl().hostKeyFingerprint());
        EXPECT_EQ(fingerprintSeenBySsh("127.0.0.1", customer.sftpPort()), copy.sftpServerUrl().hostKeyFingerprint());

        // vncsnapshot fetches the virtual screen with the published passphrase, at the local URL
        // and through the gateway's forward.
        ASSERT_EQ(vncPassword.size(), 8u);
        std::string const passwordFile = (folder.path() / "password").string();
        ASSERT_EQ(hx::test::runTool({ "x11vnc", "-storepasswd", vncPassword, passwordFile }).status, 0);
        for (sl::Url const& at : { local, forwarded }) {
            std::string const snapshot = (folder.path() / ("snapshot-" + at.port() + ".jpg")).string();
            hx::test::ToolResult const fetched = hx::test::runTool({ "vncsnapshot", "-quality", "100", "-passwd",
                passwordFile, at.server() + "::" + at.port(), snapshot });
            ASSERT_EQ(fetched.status, 0) << at.toString() << ": " << fetched.out;
            hx::test::ToolRun how;
            how.errorsToOut = true;
            EXPECT_EQ(hx::test::runTool(
                          { "compare", "-metric", "AE", "-fuzz", "25%", snapshot, "xwd:" + screen, "null:" }, how)
                          .out,
                "0")
                << at.toString();
        }

        // The controller: the pid, or the time-out of a program that outlasts the wait.
        std::string const started = runAs(supporter, runAsParams("/bin/true", "", service::cNoTimeLimit));
        EXPECT_EQ(started.rfind("result [", 0), 0u) << started;
        EXPECT_EQ(runAs(supporter, runAsParams("/bin/sleep", "5", 1000)), "error 100001");

        // Another process is refused and starts nothing; the controller's next program runs.
        TestPeer stranger(std::vector<std::string> { "--alone" });
        std::string const strangerHome = startAloneModel(stranger);
        ASSERT_FALSE(strangerHome.empty());
        EXPECT_NE(strangerHome, controller);
        fs::path const refused = folder.path() / "refused";
        fs::path const accepted = folder.path() / "accepted";
        EXPECT_EQ(
            runAs(stranger, runAsParams("/usr/bin/touch", refused.string(), service::cNoTimeLimit)), "error 100560");
        EXPECT_EQ(runAs(supporter, runAsParams("/usr/bin/touch", accepted.string(), service::cNoTimeLimit))
                      .rfind("result [", 0),
            0u);
        EXPECT_TRUE(hx::test::eventually([&] { return fs::exists(accepted); }, cWaitMs));
        EXPECT_FALSE(fs::exists(refused));
        // Restarting: refused to the stranger, outside the console impossible; logind is not asked.
        std::string const restart = service::middleware::encodeArgs(std::string("Neustart"), uint32_t(3));
        EXPECT_EQ(call(stranger, "reboot", restart), "error 100560");
        EXPECT_EQ(call(supporter, "reboot", restart), "error 100003");
        // In the console session and acting for the remote host a restart reaches logind: still
        // not the stranger's, only the controller's, once.
        ASSERT_TRUE(customer.asksTheRecorder());
        EXPECT_EQ(customer.logind->count(), 0u);
        onConsole(true);
        customer.actForRemoteHost(true);
        EXPECT_EQ(call(stranger, "reboot", restart), "error 100560");
        EXPECT_EQ(customer.logind->count(), 0u) << "the stranger's restart reached logind";
        EXPECT_EQ(call(supporter, "reboot", restart), "result [\"\"]");
        customer.actForRemoteHost(false);
        onConsole(false);
        EXPECT_EQ(customer.logind->seen(), std::vector<std::vector<std::string>> { service::rebootCommand() });

        // A controller that leaves while its program runs gets no answer; the resource answers the
        // next one, also after the left call's program ended.
        std::string const sent = supporter.call("send " + TestPeer::encode(address) + " runAs "
            + TestPeer::encode(runAsParams("/bin/sleep", "2", service::cNoTimeLimit)));
        ASSERT_EQ(sent.rfind("ok ", 0), 0u) << sent;
        EXPECT_EQ(application::test::peerOutcome(supporter.call("model-stop")), "result");
        std::string const next = startModel(supporter);
        ASSERT_FALSE(next.empty());
        customer.controlledBy(next);
        EXPECT_EQ(runAs(supporter, runAsParams("/bin/sleep", "3", service::cNoTimeLimit)).rfind("result [", 0), 0u);
        fs::path const after = folder.path() / "after";
        EXPECT_EQ(
            runAs(supporter, runAsParams("/usr/bin/touch", after.string(), service::cNoTimeLimit)).rfind("result [", 0),
            0u);
        EXPECT_TRUE(hx::test::eventually([&] { return fs::exists(after); }, cWaitMs));
        EXPECT_EQ(customer.logind->count(), 1u);
        EXPECT_EQ(application::test::peerOutcome(supporter.call("model-stop")), "result");
        EXPECT_EQ(application::test::peerOutcome(stranger.call("model-stop")), "result");
    });
    if (HasFailure())
        ADD_FAILURE() << "what this process logged:\n" << logged;
    // The passphrase travels in the record only; the account's password in the call only.
    ASSERT_FALSE(vncPassword.empty());
    EXPECT_EQ(logged.find(vncPassword), std::string::npos);
    EXPECT_EQ(logged.find("Kennwort#42"), std::string::npos);
    EXPECT_NE(logged.find("runAs"), std::string::npos) << "the calls were logged";
}

// The URL every service of the viewer answers: "local" or "server" when all four are that URL of
// the resource, "none" when all are empty, else the first.
std::string nearestOf(application::dm::ResourceOfShowingUser const& viewer, WindowsSessionResource const& resource)
{
    sl::Url const local = resource.vncUrl().local();
    sl::Url const server = resource.vncUrl().remote();
    std::vector<sl::Url> const answers { viewer.appSharingUrl(), viewer.remoteControlUrl(), viewer.systemClipboardUrl(),
        viewer.pointerMouseUrl() };
    auto all = [&](sl::Url const& url) {
        return std::all_of(answers.begin(), answers.end(), [&](sl::Url const& each) { return each.equals(url); });
    };
    if (all(local))
        return "local";
    if (all(server))
        return "server";
    if (all(sl::Url()))
        return "none";
    return "other " + answers[0].toString();
}

// Established TCP connections whose local end is `port`: the VNC server's side of its viewers'.
size_t connectionsAt(std::string const& port)
{
    std::string const listed
        = hx::test::runTool({ "ss", "-Htn", "state", "established", "( sport = :" + port + " )" }).out;
    return size_t(std::count(listed.begin(), listed.end(), '\n'));
}

// The supporter's view: the peer owns the session of the customer's request, and the current
// resource this process makes for the session and the owner's user follows the customer presenting
// to his resource; its VNC viewer shows the virtual screen through the server URL while the computers
// have other names, through the local URL once both are named alike, and lets go once the customer
// has left; the owner reads the server URL meanwhile, and none once he has left, and fetches a file
// the customer offers it over SFTP. The typed look-up it uses refuses an entry of another type.
TEST_F(SessionResourceOverStandIn, TheSupportersViewFollowsThePresenterToTheNearestUrl)
{
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(gateway.mServer.started()) << gateway.mServer.startOutput();
    std::string const rpc = gateway.mServer.settings["DEVSERVER_RPC"];
    std::string const screen = (folder.path() / "screen.xwd").string();
    auto paint = [&](char const* colour) {
        return hx::test::runTool({ "xsetroot", "-display", display.name(), "-solid", colour }).status == 0
            && hx::test::runTool({ "xwd", "-display", display.name(), "-root", "-silent", "-out", screen }).status == 0;
    };
    ASSERT_TRUE(paint("red"));

    std::string vncPassword;
    hx::test::LogCapture capture;
    std::string const logged = capture.loggedBy([&] {
        std::string const account = "CompanyAccount~company-1";
        application::test::FacadeSide login(gateway);
        ASSERT_TRUE(login.connected);
        std::string const number = application::test::seedCompanyAccount(login, gateway.mServer, account);
        ASSERT_FALSE(number.empty());

        // The customer at "pc7", this computer named "pcC", publishes his resource with the
        // gateway's forwards and signs on at the computer's entry.
        CustomerModel customer(gateway);
        ASSERT_TRUE(customer.connected);
        customer.nameComputer("pcC");
        address = customer.publish();
        ASSERT_FALSE(address.empty());
        hx::test::Outcomes gatewayConnected;
        customer.connectGateway(gateway.mServer, gatewayConnected);
        ASSERT_TRUE(gatewayConnected.reach(1));
        ASSERT_EQ(gatewayConnected.lines(), std::vector<std::string> { "connect ok" });
        ASSERT_EQ(application::test::jqOutput(".result",
                      application::test::standInCall(
                          rpc, "kvs::combine", R"(["Computer~pc7",[["$type","Computer"],["$version","1.0"]]])")),
            "[]\n");
        hx::test::Outcomes signedOn;
        customer.client.run([&] {
            customer.facade().findComputer(
                application::dm::Identity("Computer~pc7"),
                [&](SmartPtr<application::dm::Computer> const& computer) {
                    customer.kept.push_back(computer);
                    computer->signOn(customer.user);
                    signedOn.add("signed on");
                },
                signedOn.failure("computer"));
        });
        ASSERT_TRUE(signedOn.reach(1));
        ASSERT_EQ(signedOn.lines(), std::vector<std::string> { "signed on" });

        // The resource the peer's supporter publishes has an SFTP server of its own: it gets this
        // installation's host key, once there, instead of making one, which takes long on a busy
        // machine.
        fs::path const peerKey = machine.path() / "data" / tavolux::DefaultCompanyName / "sftp_host_rsa_key";
        if (hx::test::eventually([&] { return fs::exists(service::ftp::sftpHostKeyFile()); }, cWaitMs)) {
            fs::create_directories(peerKey.parent_path());
            fs::copy_file(service::ftp::sftpHostKeyFile(), peerKey);
            fs::permissions(peerKey, fs::perms::owner_read | fs::perms::owner_write);
        }

        // The peer's supporter at "pcS" owns the session of the customer's request, which grants
        // without asking and stays when he leaves.
        TestPeer supporter(std::vector<std::string> { "--alone" });
        ASSERT_FALSE(startAloneModel(supporter).empty());
        ASSERT_EQ(application::test::peerOutcome(supporter.call("computer-name pcS")), "result");
        std::string const published = application::test::peerOutcome(
            supporter.call("supporter-publish " + TestPeer::encode(account) + " " + TestPeer::encode(number)));
        ASSERT_EQ(published.rfind("result ", 0), 0u) << published;
        std::string const owner = published.substr(7);
        std::string const request = customer.fileRequest(number, [&] { return customer.user; });
        ASSERT_FALSE(request.empty());
        auto const inquiry = customer.on<SmartPtr<application::dm::Inquiry>>(
            [&] { return hx::smart_ptr::dynamic_pointer_cast<application::dm::Inquiry>(customer.kept.back()); });
        ASSERT_TRUE(inquiry);
        std::string const session = startSession(supporter, request);
        ASSERT_FALSE(session.empty());
        ASSERT_TRUE(hx::test::eventually(
            [&] { return customer.on<std::string>([&] { return inquiry->assignedSession(); }) == session; }, cWaitMs));

        // This process's copies of the session and the owner's user; the current resource of both.
        hx::test::Outcomes found;
        customer.client.run([&] {
            customer.facade().findSessionByInquiry(
                inquiry,
                [&](SmartPtr<application::dm::Session> const& copy) {
                    customer.kept.push_back(copy);
                    customer.facade().findUser(
                        application::dm::UserIdentity(owner),
                        [&, copy](SmartPtr<User> const& ownerCopy) {
                            customer.kept.push_back(customer.facade().instanceOfCurrentResource(copy, ownerCopy));
                            found.add("viewer");
                        },
                        found.failure("owner"));
                },
                found.failure("session"));
        });
        ASSERT_TRUE(found.reach(1, cWaitMs));
        ASSERT_EQ(found.lines(), std::vector<std::string> { "viewer" });
        auto const viewer = customer.on<SmartPtr<application::dm::ResourceOfShowingUser>>([&] {
            return hx::smart_ptr::dynamic_pointer_cast<application::dm::ResourceOfShowingUser>(customer.kept.back());
        });
        ASSERT_TRUE(viewer);
        auto const nearest
            = [&] { return customer.on<std::string>([&] { return nearestOf(*viewer, *customer.resource); }); };
        // What the viewer's endpoint shows equals the virtual screen but for the pointer, which the
        // server draws into the picture of a viewer that takes no cursor of its own and xwd leaves
        // out: at most one pointer's box (16 x 16) differs.
        std::string const picture = (folder.path() / "viewer.png").string();
        std::string seen;
        auto const showsScreen = [&] {
            bool const saved = customer.on<bool>([&] {
                std::shared_ptr<QImage> const image = viewer->remoteAccessEndpoint()->image();
                return image && !image->isNull() && image->save(QString::fromStdString(picture), "PNG");
            });
            hx::test::ToolRun how;
            how.errorsToOut = true;
            seen = saved ? hx::test::runTool(
                       { "compare", "-metric", "AE", "-fuzz", "25%", picture, "xwd:" + screen, "null:" }, how)
                               .out
                         : "no picture";
            return seen.find_first_not_of("0123456789") == std::string::npos && !seen.empty()
                && std::stoi(seen) <= 16 * 16;
        };

        // Other computers: the server URL, once the gateway forwards the server.
        ASSERT_TRUE(hx::test::eventually(
            [&] { return customer.on<bool>([&] { return !customer.resource->vncUrl().remote().port().empty(); }); },
            cWaitMs));
        sl::Url const local = customer.on<sl::Url>([&] { return sl::Url(customer.resource->vncUrl().local()); });
        sl::Url const server = customer.on<sl::Url>([&] { return sl::Url(customer.resource->vncUrl().remote()); });
        vncPassword = local.passphrase();
        // The owner reads the presenter's server URL and password, as its VNC viewer takes them.
        EXPECT_EQ(application::test::peerOutcome(supporter.call("session-screen " + TestPeer::encode(session))),
            "result " + server.server() + " " + server.port() + " " + vncPassword);

        // A file the customer offers, as a drop onto his session window offers it: the owner's
        // "downloadFrom" fetches it from his SFTP server through the gateway's forward.
        ASSERT_EQ(supporter.call("downloads-take"), "ok");
        fs::path const offered = folder.path() / "Angebot 1.txt";
        hx::test::writeFile(offered, "Zeilen f\xc3\xbcr den Support\n");
        std::string const ftpPath = customer.on<std::string>([&] {
            auto const sftp = hx::smart_ptr::dynamic_pointer_cast<service::SFTP_ServerServiceImpl>(
                customer.builder->mServiceRepository->instance(service::SFTP_ServerService::cServiceName));
            return sftp ? sftp->convertLocalInFTPPath(offered.string()) : "";
        });
        ASSERT_FALSE(ftpPath.empty());
        hx::test::Outcomes handed;
        TextAnswer download(handed, "download");
        customer.client.run([&] {
            customer.facade().findUser(
                application::dm::UserIdentity(owner),
                [&](SmartPtr<User> const& ownerCopy) {
                    customer.kept.push_back(ownerCopy);
                    ownerCopy->invoke("downloadFrom", &User::downloadFrom, customer.user->userIdentity(),
                        application::dm::SessionIdentity(session), std::vector<std::string> { ftpPath },
                        download.answered(), handed.failure("download"));
                },
                handed.failure("owner"));
        });
        ASSERT_TRUE(handed.reach(1, cWaitMs));
        EXPECT_EQ(handed.lines(), std::vector<std::string> { "download result started" });
        hx::test::TempDir fetched;
        std::string const userWord = customer.on<std::string>([&] { return customer.user->userIdentity(); });
        EXPECT_EQ(supporter.call("downloads-next " + TestPeer::encode(fetched.path().string())),
            "ok " + TestPeer::encode(userWord) + " " + TestPeer::encode(session) + " " + TestPeer::encode(ftpPath) + " "
                + hx::test::runTool({ "sha256sum", offered.string() }).out.substr(0, 64));
        EXPECT_EQ(hx::test::readFile(fetched.path() / "Angebot 1.txt"), hx::test::readFile(offered));
        EXPECT_TRUE(hx::test::eventually([&] { return nearest() == "server"; }, cWaitMs)) << nearest();
        EXPECT_TRUE(customer.on<bool>([&] { return viewer->presenterIsAvailable() && !viewer->iAmShower(); }));
        EXPECT_TRUE(capture.waitForLine("Connection to server " + server.toString() + " established", cWaitMs));
        EXPECT_TRUE(hx::test::eventually(showsScreen, cWaitMs)) << "the viewer did not show the red screen: " << seen;

        // One computer: the local URL, and the screen as it is now.
        customer.nameComputer("pcS");
        EXPECT_TRUE(hx::test::eventually([&] { return nearest() == "local"; }, cWaitMs)) << nearest();
        EXPECT_TRUE(capture.waitForLine("Connection to server " + local.toString() + " established", cWaitMs));
        ASSERT_TRUE(paint("blue"));
        EXPECT_TRUE(hx::test::eventually(showsScreen, cWaitMs)) << "the viewer did not show the blue screen: " << seen;
        EXPECT_TRUE(hx::test::eventually([&] { return connectionsAt(local.port()) == 1; }, cWaitMs))
            << connectionsAt(local.port());

        // The customer leaves: no presenter, no URL, no viewer at the VNC server.
        hx::test::Outcomes left;
        customer.client.run([&] {
            inquiry->pauseAttendance(
                customer.user, application::dm::LeavedByUser, [&left] { left.add("left"); }, left.failure("leave"));
        });
        ASSERT_TRUE(left.reach(1));
        EXPECT_EQ(left.lines(), std::vector<std::string> { "left" });
        EXPECT_TRUE(hx::test::eventually([&] { return nearest() == "none"; }, cWaitMs)) << nearest();
        EXPECT_FALSE(customer.on<bool>([&] { return viewer->presenterIsAvailable(); }));
        EXPECT_EQ(application::test::peerOutcome(supporter.call("session-screen " + TestPeer::encode(session))),
            "error " + std::to_string(int(hx::hx_DoesNotExists)));
        EXPECT_TRUE(hx::test::eventually([&] { return connectionsAt(local.port()) == 0; }, cWaitMs))
            << connectionsAt(local.port());

        // The typed look-up of a resource refuses the session's entry.
        hx::test::Outcomes refused;
        customer.client.run([&] {
            customer.facade().findWindowsResource(
                application::dm::Identity(session),
                [&refused](SmartPtr<WindowsSessionResource> const&) { refused.add("found"); },
                refused.failure("resource"));
        });
        ASSERT_TRUE(refused.reach(1));
        EXPECT_EQ(refused.lines(), std::vector<std::string> { "resource error 100131" });
        EXPECT_EQ(application::test::peerOutcome(supporter.call("model-stop")), "result");
    });
    if (HasFailure())
        ADD_FAILURE() << "what this process logged:\n" << logged;
    ASSERT_FALSE(vncPassword.empty());
    EXPECT_EQ(logged.find(vncPassword), std::string::npos);
}

} // namespace
} // namespace session_resource_over_stand_in
