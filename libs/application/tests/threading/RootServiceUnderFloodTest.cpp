// The root service while another user floods its socket: that user opens far more connections
// than it may hold and sends wrong settings passwords through every call that takes one, as fast
// as the socket takes them; root and the console's user are answered about as quickly as on the
// quiet socket before it. The service runs here as root; the flood is a python peer as nobody, the
// console's user this binary run again as another user.
#include "RootServiceCallers.h"

#include "domainmodel/impl/private/RemoteHostSettings.h"
#include "domainmodel/impl/private/RemoteHostSettingsCalls.h"
#include "domainmodel/impl/private/SettingsPasswordGate.h"
#include "domainmodel/impl/private/SharedSettingsCalls.h"

#include "process/ServiceSocket.h"
#include "rpc/ArgCoding.h"

#include "hx_test/LocalIpcPeers.h"
#include "hx_test/MustRun.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <sstream>

namespace {

using application::dm::RemoteHostSettings;
namespace floodedCalls = application::dm::RemoteHostSettingsCalls;
namespace fs = std::filesystem;

constexpr int cFloodConnections = 100;
constexpr int cTimedCalls = 40;
// A call that waited behind the flood would take seconds. Below that, the middle call under the
// flood is compared with the same calls on the quiet socket in the same run, so that a busy machine
// slows both alike.
constexpr int64_t cAnsweredWithinMs = 1000;
constexpr int64_t cQuietFactor = 8;
constexpr int64_t cQuietSlackMs = 30;

void nameTheFloodedProduct()
{
    QCoreApplication::setOrganizationName("FloodMaker");
    QCoreApplication::setApplicationName("FloodApp");
}

// The round trip of each of cTimedCalls calls of the remote host's values, one after the other,
// in ms; -1 for one that failed. A first call goes before, untimed: it sets up the caller's own
// side (its first answer's decoding), which is no matter of the service.
std::vector<int64_t> timedValueCalls(application::test::ServiceCaller& caller)
{
    caller.call(floodedCalls::cValues, "[]");
    std::vector<int64_t> took;
    for (int i = 0; i < cTimedCalls; ++i) {
        auto const start = std::chrono::steady_clock::now();
        std::string const answer = caller.call(floodedCalls::cValues, "[]");
        auto const ms
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        took.push_back(answer.rfind("[[", 0) == 0 ? int64_t(ms) : -1);
    }
    return took;
}

int64_t middleOf(std::vector<int64_t> took)
{
    std::nth_element(took.begin(), took.begin() + took.size() / 2, took.end());
    return took[took.size() / 2];
}

std::string joinedTimes(std::vector<int64_t> const& took)
{
    std::ostringstream text;
    for (int64_t const ms : took)
        text << ms << " ";
    return text.str();
}

// Run by the test below as the console's user: prints "OUTCOME times <ms of each call>".
TEST(RootServiceUnderFlood, DISABLED_ConsoleUsersCalls)
{
    ASSERT_NE(::geteuid(), 0u);
    nameTheFloodedProduct();
    application::test::ServiceCaller caller;
    ASSERT_TRUE(caller.reachesService());
    std::cout << "OUTCOME times " << joinedTimes(timedValueCalls(caller)) << std::endl;
}

class RootServiceUnderFloodTest : public application::test::RootServiceTest {
protected:
    RootServiceUnderFloodTest()
        : RootServiceTest(nameTheFloodedProduct)
    {
    }
};

TEST_F(RootServiceUnderFloodTest, RootAndTheConsolesUserAreAnsweredAtOnceWhileAnotherUserFloodsTheSocket)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to serve and to run the callers as other users");
    SmartPtr<RemoteHostSettings> store;
    onServer([&](::service::IPC_ServiceServer& server) {
        store = RemoteHostSettings::createWithoutIPC_Support();
        auto const gate = std::make_shared<application::dm::SettingsPasswordGate>(store);
        floodedCalls::serve(server, store, gate);
        application::dm::SharedSettings::serve(server, store, gate);
        store->setValue("remotehost/allowRemoteAccess", false);
        store->setValue("remotehost/settingsPasswordRequested", true);
        store->setValue(RemoteHostSettings::cSettingsPasswordKey, QString("s3cret"));
    });
    consoleUser(4247, false);

    // Each wrong password through each call that takes one, back to back.
    using ::service::middleware::encodeArgs;
    auto request = [](char const* method, std::string const& params, int id) {
        return std::string(R"({"method":")") + method + R"(","params":)" + params + R"(,"id":["flood",)"
            + std::to_string(id) + "]}";
    };
    std::string const flood = request(floodedCalls::cCheckSettingsPassword, encodeArgs(std::string("wrong")), 1)
        + request(floodedCalls::cSetStringValue,
            encodeArgs(std::string("remotehost/allowRemoteAccess"), std::string("true"), std::string("wrong")), 2)
        + request(application::dm::SharedSettings::cSetValues,
            encodeArgs(application::dm::SharedSettings::Values { { "enableLog", "1" } }, std::string("wrong")), 3);
    application::test::ServiceCaller root;
    ASSERT_TRUE(root.reachesService());
    std::vector<int64_t> const quiet = timedValueCalls(root);
    ASSERT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](int64_t ms) { return ms >= 0; })) << joinedTimes(quiet);
    int64_t const quietMiddle = middleOf(quiet);

    fs::path const peerHome = mTemp.path() / "flood";
    fs::create_directories(peerHome);
    hx::test::runTool({ "chown", "nobody:nogroup", peerHome.string() });
    hx::test::Peer flooder(hx::test::localIpcPeer(application::test::cAsNobody, ::service::serviceSocketPath(),
        hx::test::IpcPeerMode::Flood, cFloodConnections, flood, peerHome / "status"));
    ASSERT_TRUE(flooder.started());
    // Under way: the connections beyond its share closed, hundreds of answers in.
    int held = 0;
    int answers = 0;
    std::string status;
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            status = hx::test::localIpcPeerStatus(peerHome / "status");
            int closed = 0;
            return std::sscanf(status.c_str(), "open %d closed %d answers %d", &held, &closed, &answers) == 3
                && held + closed == cFloodConnections
                && held <= int(::service::IPC_ServiceServer::cMaxConnectionsPerUser) && answers > 300;
        },
        60000))
        << status;

    std::vector<int64_t> const ofRoot = timedValueCalls(root);
    std::string log;
    auto const console = callAs({ "setpriv", "--reuid=4247", "--regid=4247", "--clear-groups" },
        "RootServiceUnderFlood", "ConsoleUsersCalls", {}, &log);
    std::vector<int64_t> ofConsole;
    std::istringstream times(console.count("times") ? console.at("times") : "");
    for (int64_t ms = 0; times >> ms;)
        ofConsole.push_back(ms);

    int still = 0;
    int closedSince = 0;
    int answersSince = 0;
    status = hx::test::localIpcPeerStatus(peerHome / "status");
    std::sscanf(status.c_str(), "open %d closed %d answers %d", &still, &closedSince, &answersSince);
    EXPECT_GT(answersSince, answers) << "the flood went on meanwhile: " << status;
    for (auto const& [who, took] : { std::pair { "root", ofRoot }, std::pair { "the console's user", ofConsole } }) {
        ASSERT_EQ(took.size(), size_t(cTimedCalls)) << who;
        EXPECT_TRUE(std::all_of(took.begin(), took.end(), [](int64_t ms) { return ms >= 0 && ms < cAnsweredWithinMs; }))
            << who << ": " << joinedTimes(took);
        EXPECT_LE(middleOf(took), cQuietFactor * quietMiddle + cQuietSlackMs)
            << who << ": " << joinedTimes(took) << "\nquiet: " << joinedTimes(quiet);
    }
    EXPECT_EQ(hx::test::runTool({ "crudini", "--get", (machine() / "FloodMaker" / "FloodApp.ini").string(),
                                    "remotehost", "allowRemoteAccess" })
                  .out,
        "false\n")
        << "no wrong password wrote";
    flooder.stop();
    onServer([&](::service::IPC_ServiceServer&) { store = nullptr; });
}

} // namespace
