// This computer's logged-on user at the local stand-in, called by name by the test peer, which plays
// the controller of the session in which the user presents: the peer builds a domain model of its
// own and calls through the stand-in, which hands each call to our user with the peer's home as
// its caller. The local computer takes part in no request yet, so its request membership is
// replaced, through the local repository's type registry, by one that names this user and the
// peer's home; nothing else is faked. Raising rights reaches pkexec (a recording one) only from a
// process without them: the owner of the user is this binary run again, as nobody when the test
// runs as root, with its folders, the stand-in's SOCKS5 forward and its JSON-RPC address from the
// test. It checks everything itself; the test reads its verdict.
#include "StandInFixtures.h"

#include "hx_test/Processes.h"
#include "hx_test/TestPeer.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/LogEventService.h"
#include "domainmodel/factories/DM_Builder.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/SupporterConfig.h"
#include "domainmodel/user/User.h"
#include "network/SupporterDescriptionValue.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Named apart from the other stand-in tests' helpers, which a unity batch puts beside these.
namespace users_over_stand_in {
namespace {

using application::dm::LoggedOnUser;
using application::dm::User;
using hx::test::TestPeer;
namespace fs = std::filesystem;

int const cWaitMs = 60000;
char const* const cSuite = "UsersOverStandIn";

// What the local computer will know once it takes part in requests: the user presenting in this
// computer's session and the home of that session's controller.
class PresentedMembership : public application::dm::LocalComputerInquiryImpl {
public:
    SmartPtr<User> myselfWithinInquiry() const override { return member; }
    std::string sessionControllerHome() const override { return controller; }

    SmartPtr<User> member;
    std::string controller;
};

// Session-log event numbers and change notifications as they come, on the model's thread.
struct Heard : hx::delegate::CallBack {
    ~Heard() override { disconnect_all(); }
    void onEvent(application::dm::LogEvent const& event) { events.push_back(int(event.id)); }
    void onChange() { ++changes; }
    std::vector<int> events;
    int changes = 0;
};

// The model as the client builds it, on the thread of an endpoint that reaches the stand-in
// through the gateway's forward, with this computer's logged-on user published.
struct OwnerModel {
    OwnerModel()
    {
        client.run([&] {
            builder = std::make_unique<application::dm::DM_Builder>();
            builder->build(client.mEndpoint.get(), tavolux::STARTED_BY_USER_AS_INTERACTIVE);
            facade().localRepo()->creator().registerType<PresentedMembership>();
            builder->mServiceRepository->instance<::service::RpcService>();
        });
        connected = client.connect() && hx::test::eventually([&] { return !home().empty(); }, cWaitMs);
    }
    ~OwnerModel()
    {
        client.run([&] {
            heard.disconnect_all();
            if (membership)
                membership->member = nullptr;
            user = nullptr;
            membership = nullptr;
            builder->demolish({});
            builder.reset();
        });
    }
    application::service::DO_Repository& facade() { return *builder->mObjectRepository; }
    std::string home()
    {
        std::string name;
        client.run([&] {
            SmartPtr<::service::RpcService> const rpc = builder->mServiceRepository->instance<::service::RpcService>();
            name = rpc->isConnected() ? rpc->home() : "";
        });
        return name;
    }
    // The user, published, presenting in this computer's session; its hooks answer `answer` and
    // count the installations started.
    bool publishUser(std::string const& transferFolder)
    {
        client.run([&] {
            SmartPtr<application::dm::Configuration> const settings
                = facade().instance<application::dm::Configuration>();
            settings->setLocalFileTransferTarget(transferFolder);
            facade().instance<application::dm::LogEventService>()->mLogEvent.connect(&heard, &Heard::onEvent);
            user = facade().createDistributed<LoggedOnUser>(application::dm::ComputerIdentity("pc7"));
            membership = hx::smart_ptr::dynamic_pointer_cast<PresentedMembership>(
                facade().instance<application::dm::LocalComputerInquiryImpl>());
            if (!user || !membership)
                return;
            membership->member = user;
            auto const ask
                = [this](LoggedOnUser::Answer const& give, application::dm::UserIdentity const&) { give(answer); };
            user->hookAskForAllowRemoteSupport(ask);
            user->hookAskForAllowInstall([this](LoggedOnUser::Answer const& give) { give(answer); });
            user->hookStartDownloadAndInstallRH([this](application::dm::CompanyAccountNameIdentity const&,
                                                    User::OnResult const& onSuccess, User::OnFailure const&) {
                ++installs;
                onSuccess(application::dm::UserImpl::oneEmptyString());
            });
        });
        return user && hx::test::eventually([&] { return on<uint32_t>([&] { return user->syncState(); }) == 7u; });
    }
    template <class R> R on(std::function<R()> const& body)
    {
        R result {};
        client.run([&] { result = body(); });
        return result;
    }

    hx::test::Client client { hx::test::loopback(std::atoi(std::getenv("HX_ROLE_SOCKS"))),
        [target = sl::Url(std::getenv("HX_ROLE_RPC"))](SmartPtr<::service::middleware::NetworkLink> const& link) {
            return new ::service::middleware::ConnectionOverSocks5Factory(target, link);
        } };
    std::unique_ptr<application::dm::DM_Builder> builder;
    bool connected = false;
    SmartPtr<LoggedOnUser> user;
    SmartPtr<PresentedMembership> membership;
    Heard heard;
    User::UserAnswer answer = User::cAnswerYes;
    int installs = 0;
};

// The home the RPC service of process `pid` binds first.
std::string homeOf(pid_t pid)
{
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::ostringstream home;
    home << host << ".$" << std::hex << pid;
    return home.str();
}

TEST(UsersOverStandIn, TheControllerCallsThisComputersUserByName)
{
    hx::test::GatewaySocks gateway;
    ASSERT_TRUE(gateway.mServer.started()) << gateway.mServer.startOutput();
    // Below /tmp and open to every user: the owner may run as nobody.
    hx::test::TempDir temp("/tmp");
    std::vector<std::string> environment { "HX_ROLE_SOCKS=" + std::to_string(gateway.mPort),
        "HX_ROLE_RPC=" + gateway.mServer.settings["DEVSERVER_RPC"] };
    for (char const* name : { "HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "HX_SHARED_DATA_DIR" }) {
        fs::path const folder = temp.path() / name;
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::all);
        environment.push_back(std::string(name) + "=" + folder.string());
    }
    fs::permissions(temp.path(), fs::perms::all);
    std::vector<std::string> command;
    if (::geteuid() == 0)
        command = { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups" };
    for (std::string const& word : hx::test::disabledTestCommand(cSuite, "Owner", environment))
        command.push_back(word);
    hx::test::ToolRun how;
    how.errorsToOut = true;
    how.deadline = std::chrono::milliseconds(4 * cWaitMs);
    hx::test::ToolResult const owner = hx::test::runTool(command, how);
    EXPECT_EQ(owner.status, 0) << owner.out;
    EXPECT_NE(owner.out.find("[  PASSED  ] 1 test"), std::string::npos) << owner.out;
}

// The owner of the user, run by the test above.
TEST(UsersOverStandIn, DISABLED_Owner)
{
    ASSERT_NE(std::getenv("HX_ROLE_SOCKS"), nullptr)
        << "run by UsersOverStandIn.TheControllerCallsThisComputersUserByName";
    fs::path const transfer = fs::path(std::getenv("HOME")) / "transfer";
    fs::create_directories(transfer);
    hx::test::writeFile(transfer / "x.txt", "x");
    std::string const target = transfer.string() + "/";
    hx::test::RecordingPkexec pkexec;

    OwnerModel model;
    ASSERT_TRUE(model.connected);
    ASSERT_TRUE(model.publishUser(target));
    std::string const address = model.on<std::string>([&] { return model.user->getAddr(); });
    EXPECT_TRUE(hx::test::eventually(
        [&] { return !application::test::standInEntry(std::getenv("HX_ROLE_RPC"), address).empty(); }, cWaitMs));

    TestPeer peer(std::vector<std::string> { "--alone" });
    ASSERT_EQ(peer.firstLine(), "alone");
    std::string const controller
        = application::test::startPeerModel(peer, std::atoi(std::getenv("HX_ROLE_SOCKS")), std::getenv("HX_ROLE_RPC"));
    ASSERT_EQ(controller, homeOf(peer.pid()));
    model.client.run([&] { model.membership->controller = controller; });
    auto const call = [&](std::string const& function, std::string const& params) {
        return application::test::peerOutcome(peer.call(
            "call " + TestPeer::encode(address) + " " + TestPeer::encode(function) + " " + TestPeer::encode(params)));
    };

    // The peer's copy reads what this process published.
    std::string const record = peer.call("record " + TestPeer::encode(address));
    std::string const published = model.on<std::string>([&] { return model.user->asJsonString(); });
    EXPECT_EQ(record.substr(0, record.rfind(' ')), "ok LoggedOnUser 7") << record;
    EXPECT_EQ(TestPeer::decode(record.substr(record.rfind(' ') + 1)), published);

    // Existing files: each name in the transfer folder, the caller's path beside it.
    std::string const files = call("checkForExistingFiles", R"([["a/x.txt","y.txt"]])");
    ASSERT_EQ(files.rfind("result ", 0), 0u) << files;
    EXPECT_EQ(hx::test::runTool({ "jq", "-e", "--arg", "t", target,
                                    R"(. == [[[$t+"x.txt","a/x.txt",true,true],[$t+"y.txt","y.txt",true,false]]])" },
                  { .input = files.substr(7) })
                  .status,
        0)
        << files;
    EXPECT_EQ(call("checkForExistingFiles", R"([["a/.."]])"), "error 100526");
    EXPECT_EQ(call("checkForExistingFiles", R"([["x.txt",".."]])"), "error 100526");
    model.client.run([&] { model.membership->controller = "elsewhere.$1"; });
    EXPECT_EQ(call("checkForExistingFiles", R"([["x.txt"]])"), "error 100560");
    EXPECT_EQ(call("obtainRootRights", R"([["","",""],15000])"), "error 100560");
    model.client.run([&] { model.membership->controller = controller; });

    // The person's answers to the access question, each request logged.
    struct Asked {
        User::UserAnswer answer;
        std::string reply;
    };
    for (Asked const& row : { Asked { User::cAnswerYes, "result []" }, Asked { User::cAnswerNo, "error 100540" },
             Asked { User::cAnswerTimeOut, "error 100001" }, Asked { User::cAnswerWrongState, "error 100003" } }) {
        SCOPED_TRACE(int(row.answer));
        model.client.run([&] {
            model.answer = row.answer;
            model.heard.events.clear();
        });
        EXPECT_EQ(
            call("askForAllowRemoteSupport", "[[" + application::test::jsonText(controller + "/Supporter~1") + "]]"),
            row.reply);
        EXPECT_EQ(model.on<std::vector<int>>([&] { return model.heard.events; }), std::vector<int> { 16 });
    }

    // No answer in time installs nothing.
    model.client.run([&] { model.answer = User::cAnswerTimeOut; });
    EXPECT_EQ(call("installRemoteHost", R"([["","",""],["CompanyAccountName~A1"]])"), "error 100001");
    EXPECT_EQ(model.on<int>([&] { return model.installs; }), 0);

    // Raising rights: pkexec is held at its answer (a FIFO) while a second request comes.
    fs::path const held = pkexec.reply();
    fs::remove(held);
    ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);
    std::string const sent = peer.call(
        "send " + TestPeer::encode(address) + " obtainRootRights " + TestPeer::encode(R"([["","",""],15000])"));
    ASSERT_EQ(sent.rfind("ok ", 0), 0u) << sent;
    if (!hx::test::eventually([&] { return pkexec.calls().size() == 1; }, cWaitMs)) {
        ADD_FAILURE() << "pkexec was not called; the request's answer: " << peer.call("answer " + sent.substr(3));
        return;
    }
    EXPECT_EQ(call("obtainRootRights", R"([["","",""],15000])"), "error 100565");
    // Opened and closed once its reader is there: pkexec reads an empty answer and ends with 0.
    EXPECT_TRUE(hx::test::eventually([&] {
        int const writer = ::open(held.c_str(), O_WRONLY | O_NONBLOCK);
        return writer >= 0 && ::close(writer) == 0;
    }));
    EXPECT_EQ(application::test::peerOutcome(peer.call("answer " + sent.substr(3))), R"(result [""])");
    std::vector<std::vector<std::string>> const raised = pkexec.calls();
    ASSERT_EQ(raised.size(), 1u);
    std::string elevated;
    for (std::string const& word : raised[0])
        elevated.append(word).append(" ");
    EXPECT_NE(elevated.find(fs::read_symlink("/proc/self/exe").string() + " "), std::string::npos) << elevated;
    EXPECT_NE(elevated.find("AsLiftRightsForClient"), std::string::npos) << elevated;

    // The supporter's configuration: the server's for every role set but exactly the local
    // administrator's.
    for (int32_t roles : { 0, 1, 2, 3, 4, 5 }) {
        SCOPED_TRACE(roles);
        bool const local = model.on<bool>([&] {
            SmartPtr<application::dm::Supporter> const supporter(new application::dm::Supporter());
            SmartPtr<::service::SupporterDescriptionValue> const description(new ::service::SupporterDescriptionValue(
                "Rita", "r@acme.example", "", ::service::SupporterRole(roles)));
            SmartPtr<application::dm::SupporterConfig> const config
                = model.facade().createSupporterConfig(description, *supporter);
            return bool(hx::smart_ptr::dynamic_pointer_cast<application::dm::SupporterConfigLocal>(config));
        });
        EXPECT_EQ(local, roles == ::service::localAdmin);
    }
    // The local one writes the person's store under XDG_CONFIG_HOME, and a value it has already
    // notifies nothing.
    SmartPtr<application::dm::SupporterConfig> config;
    model.client.run([&] {
        config = model.facade().createSupporterConfig(nullptr, application::dm::Supporter());
        config->changeSignal().connect(&model.heard, &Heard::onChange);
        model.heard.changes = 0;
        config->email("ann@acme.example");
    });
    EXPECT_TRUE(hx::test::eventually([&] { return model.on<int>([&] { return model.heard.changes; }) > 0; }));
    std::string stored;
    for (fs::directory_entry const& file : fs::recursive_directory_iterator(std::getenv("XDG_CONFIG_HOME")))
        if (file.is_regular_file())
            stored += hx::test::runTool({ "crudini", "--get", file.path().string(), "General", "SupporterEmail" }).out;
    EXPECT_EQ(stored, "ann@acme.example\n");
    int const before = model.on<int>([&] { return model.heard.changes; });
    model.client.run([&] { config->email("ann@acme.example"); });
    for (int hop = 0; hop < 5; ++hop)
        model.client.run([] {});
    EXPECT_EQ(model.on<int>([&] { return model.heard.changes; }), before);
    model.client.run([&] { config = nullptr; });

    EXPECT_EQ(application::test::peerOutcome(peer.call("model-stop")), "result");
}

} // namespace
} // namespace users_over_stand_in
