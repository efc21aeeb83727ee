// The root service's local IPC server: every call learns its caller from the kernel, only the
// registered calls are offered, and the number of connections any user can hold open is bounded.
#include "process/IPC_ServiceServer.h"
#include "process/ServiceSocket.h"

#include "rpc/ArgCoding.h"
#include "service/ServiceRepository.h"

#include "hx_test/Eventually.h"
#include "hx_test/FakeSessionProbe.h"
#include "hx_test/LocalIpcPeers.h"
#include "hx_test/LogCapture.h"
#include "hx_test/MustRun.h"
#include "hx_test/TestSupport.h"
#include "hx_test/TransportPeers.h"
#include "hx_test/Workers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using namespace hx::test;

namespace {

// The server on a thread of its own, its socket below a temporary runtime folder, with one call
// that answers the caller's user id and the text it was given.
struct ServiceServerFixture {
    ServiceServerFixture()
    {
        std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
        QCoreApplication::setOrganizationName("ServiceMaker");
        runOn(serverThread, [&] {
            repository = std::make_unique<service::ServiceRepository>();
            repository->registerType<service::IPC_ServiceServer>();
            server = repository->instance<service::IPC_ServiceServer>();
            server->registerCall<std::string>("probe::whoami",
                [](uint32_t uid, std::string const& text, service::middleware::OnResult const& onResult,
                    service::middleware::OnFailure const&) {
                    onResult(service::middleware::encodeArgs(std::to_string(uid) + text));
                });
            // Never answered: a call that stays under way as long as its connection.
            server->registerCall<>("probe::hold",
                [](uint32_t, service::middleware::OnResult const&, service::middleware::OnFailure const&) {});
            server->registerCall<std::string>(
                "probe::secret",
                [](uint32_t, std::string const&, service::middleware::OnResult const& onResult,
                    service::middleware::OnFailure const&) { onResult(service::middleware::encodeArgs()); },
                true);
        });
    }
    ~ServiceServerFixture()
    {
        runOn(serverThread, [&] {
            server = nullptr;
            repository->shutdownServices();
            repository.reset();
        });
    }
    size_t connections()
    {
        size_t count = 0;
        runOn(serverThread, [&] { count = server->connectionCount(); });
        return count;
    }
    size_t connectionsOf(uint32_t uid)
    {
        size_t count = 0;
        runOn(serverThread, [&] { count = server->connectionCount(uid); });
        return count;
    }
    // The console's user as the server finds it when a connection comes, on a machine without logind;
    // set on the server's thread, which reads it there.
    void consoleUser(uint32_t uid)
    {
        runOn(serverThread, [&] { setenv("HX_CONSOLE_UID", std::to_string(uid).c_str(), 1); });
    }

    // Callers of another user must reach the socket: below /tmp, not the caller's temporary folder.
    TempDir folder { "/tmp" };
    ScopedEnv runtime { "HX_RUNTIME_DIR", folder.path().c_str() };
    ScopedEnv console { "HX_CONSOLE_UID", nullptr };
    FakeSessionProbe probe;
    ScopedSessionProbe probeInUse { &probe };
    Worker serverThread { "service-server" };
    std::unique_ptr<service::ServiceRepository> repository;
    SmartPtr<service::IPC_ServiceServer> server;
};

// One raw JSON-RPC call through socat as the given user (empty: as we are); what came back. The
// sending side stays open, so the server answers before the end of the stream reaches it.
std::string callAs(std::string const& user, std::string const& request)
{
    std::vector<std::string> command;
    if (!user.empty())
        command = { "setpriv", "--reuid=" + user, "--regid=nogroup", "--clear-groups" };
    for (std::string const& word : { std::string("socat"), std::string("-t1"), std::string("-"),
             "UNIX-CONNECT:" + hx::test::socatPath(service::serviceSocketPath()) + ",shut-none" })
        command.push_back(word);
    ToolRun how;
    how.input = request;
    how.deadline = std::chrono::milliseconds(10000);
    return runTool(command, how).out;
}

// A new connection to the server's socket as this process's user; -1 when it was refused.
int connectToServiceSocket()
{
    int const fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::string const path = service::serviceSocketPath();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address) == 0)
        return fd;
    ::close(fd);
    return -1;
}

// What one call on a connection of its own got back, and after how many ms.
struct TimedAnswer {
    std::string text;
    int64_t ms = -1;
};

// One JSON-RPC call as this process's user: connects, sends `request`, with `endSending` shuts its
// sending side down as `nc -N` does, and reads until the answer's line is whole, the server closes,
// or 10 s passed.
TimedAnswer timedServiceCall(std::string const& request, bool endSending)
{
    auto const started = std::chrono::steady_clock::now();
    auto const elapsedMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    };
    TimedAnswer answer;
    int const fd = connectToServiceSocket();
    bool sent = fd >= 0 && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
    if (sent && endSending)
        sent = ::shutdown(fd, SHUT_WR) == 0;
    while (sent && elapsedMs() < 10000) {
        pollfd readable { fd, POLLIN, 0 };
        if (::poll(&readable, 1, int(10000 - elapsedMs())) <= 0)
            break;
        char buffer[4096];
        ssize_t const got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        answer.text.append(buffer, size_t(got));
        // The answer is one line.
        if (answer.text.find(R"("id")") != std::string::npos && answer.text.back() == '\n')
            break;
    }
    answer.ms = elapsedMs();
    if (fd >= 0)
        ::close(fd);
    return answer;
}

size_t ownDescriptors()
{
    return size_t(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

std::string const cWhoamiCall = R"({"method":"probe::whoami","params":["!"],"id":["peer",1]})";

} // namespace

TEST(ServiceServer, EveryCallGetsItsCallersUserFromTheKernel)
{
    ServiceServerFixture fixture;
    std::string const path = service::serviceSocketPath();
    EXPECT_EQ(path, fixture.folder.path().string() + "/ServiceMaker/service.sock");
    runOn(fixture.serverThread, [&] { EXPECT_TRUE(fixture.server->isListening()); });
    EXPECT_EQ(modeOf(std::filesystem::path(path).parent_path()), 0755u);

    std::string const whoami = R"({"method":"probe::whoami","params":["!"],"id":["peer",1]})";
    // The caller's own word for itself ("id") does not count.
    EXPECT_NE(callAs("", whoami).find(R"("result":["0!"])"), std::string::npos);
    std::string const other = R"({"method":"probe::other","params":[],"id":["peer",2]})";
    EXPECT_NE(callAs("", other).find(R"("error")"), std::string::npos) << "only registered calls are offered";
    if (::geteuid() != 0)
        return;
    std::string const nobody = runTool({ "id", "-u", "nobody" }).out;
    std::string const expected = R"("result":[")" + nobody.substr(0, nobody.find('\n')) + R"(!"])";
    EXPECT_NE(callAs("nobody", whoami).find(expected), std::string::npos);
    // Each connection's endpoint goes with its connection.
    EXPECT_TRUE(eventually([&] { return fixture.connections() == 0; }));
}

// A call that carries a password and does not decode is refused and logged without its text.
TEST(ServiceServer, AnUndecodableCallCarryingASecretIsLoggedWithoutItsText)
{
    ServiceServerFixture fixture;
    struct Row {
        char const* method;
        bool textLogged;
    } const rows[] = { { "probe::whoami", true }, { "probe::secret", false } };
    for (Row const& row : rows) {
        std::string const request
            = std::string(R"({"method":")") + row.method + R"(","params":[["Geheim-42"]],"id":["peer",1]})";
        std::string answer;
        std::string const logged = hx::test::LogCapture::loggedBy([&] {
            answer = callAs("", request);
            EXPECT_TRUE(hx::test::LogCapture::waitForLine("could not decode", 10000)) << row.method;
        });
        EXPECT_NE(answer.find(R"("error")"), std::string::npos) << row.method << ": " << answer;
        EXPECT_EQ(logged.find("Geheim-42") != std::string::npos, row.textLogged) << row.method << ": " << logged;
    }
}

// Peers of the local IPC as other users, each in a process of its own with a status file in a
// folder that user may write.
class IpcPeers {
public:
    explicit IpcPeers(std::filesystem::path const& folder)
        : mFolder(folder)
    {
    }
    // Starts a peer as `uid` (0: root) with `count` connections that each send `text` once; its name
    // is `name`.
    void start(
        std::string const& name, uint32_t uid, int count, std::string const& text, IpcPeerMode mode = IpcPeerMode::Hold)
    {
        std::filesystem::path const home = mFolder / name;
        std::filesystem::create_directories(home);
        std::vector<std::string> asUser;
        if (uid != 0) {
            runTool({ "chown", std::to_string(uid) + ":" + std::to_string(uid), home.string() });
            asUser
                = { "setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid), "--clear-groups" };
        }
        mPeers[name] = std::make_unique<Peer>(
            localIpcPeer(asUser, service::serviceSocketPath(), mode, count, text, home / "status"));
        ASSERT_TRUE(mPeers[name]->started()) << name;
    }
    void stop(std::string const& name) { mPeers.erase(name); }
    // Its status line, once it is `expected` (within `ms`), else the last one seen.
    std::string statusOf(std::string const& name, std::string const& expected, int ms = 20000)
    {
        std::string status;
        eventually(
            [&] {
                status = localIpcPeerStatus(mFolder / name / "status");
                return status == expected;
            },
            ms);
        return status;
    }

private:
    std::filesystem::path mFolder;
    std::map<std::string, std::unique_ptr<Peer>> mPeers;
};

std::string const cHoldCall = R"({"method":"probe::hold","params":[],"id":["peer",1]})";

// No user takes more than its share of the connections, and whatever the others hold, root and the
// console's user always find room.
TEST(ServiceServer, HoldsABoundedNumberOfConnectionsPerUserAndForAllOthers)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to connect as other users");
    ServiceServerFixture fixture;
    fixture.consoleUser(4247);
    IpcPeers peers(fixture.folder.path() / "peers");
    size_t const perUser = service::IPC_ServiceServer::cMaxConnectionsPerUser;
    size_t const others = service::IPC_ServiceServer::cMaxConnections;
    ASSERT_EQ(others % perUser, 0u);
    std::string const log = LogCapture::loggedBy([&] {
        struct Step {
            char const* peer;
            uint32_t uid;
            int opens;
            int held;
        };
        std::vector<Step> steps = { { "greedy", 4242, int(perUser) + 2, int(perUser) } };
        // Other users fill the room of all but root and the console's user.
        for (uint32_t i = 1; i < others / perUser; ++i)
            steps.push_back({ "filler", 4242 + i, int(perUser), int(perUser) });
        steps.push_back({ "late", 4246, 2, 0 });
        steps.push_back({ "root", 0, int(perUser) + 1, int(perUser) });
        steps.push_back({ "console", 4247, 2, 2 });
        for (Step& step : steps) {
            std::string const name = std::string(step.peer) + std::to_string(step.uid);
            peers.start(name, step.uid, step.opens, cHoldCall);
            std::string const expected = "open " + std::to_string(step.held) + " closed "
                + std::to_string(step.opens - step.held) + " answers 0";
            EXPECT_EQ(peers.statusOf(name, expected), expected) << name;
            // The peer sees its connections made before the server has taken them all.
            EXPECT_TRUE(eventually([&] { return fixture.connectionsOf(step.uid) == size_t(step.held); })) << name;
        }
        // Room that a user gives back is there for another.
        peers.stop("greedy4242");
        EXPECT_TRUE(eventually([&] { return fixture.connectionsOf(4242) == 0; }));
        peers.start("second", 4246, 1, cHoldCall);
        EXPECT_TRUE(eventually([&] { return fixture.connectionsOf(4246) == 1; }));
    });
    // One line per user at first; further refusals within the minute are only counted.
    EXPECT_EQ(occurrences(log, "refused a connection of user 4242, 8 of that user are open"), 1u) << log;
    EXPECT_EQ(occurrences(log, "refused a connection of user 4246, 32 of other users are open"), 1u) << log;
    EXPECT_EQ(occurrences(log, "refused a connection of user 0,"), 1u) << log;
    EXPECT_EQ(occurrences(log, "refused a connection"), 3u) << log;
}

// A connection of another user that makes no call is closed after the idle time, whether it sends
// nothing, half a text or texts that are no call; one with a call under way stays, and so do those
// of root and of the console's user, however quiet.
TEST(ServiceServer, ClosesTheIdleConnectionsOfOtherUsers)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to connect as other users");
    ServiceServerFixture fixture;
    fixture.consoleUser(4247);
    IpcPeers peers(fixture.folder.path() / "peers");
    struct Case {
        char const* name;
        uint32_t uid;
        std::string text;
        bool closed;
    } const cases[] = {
        { "silent", 4242, "", true },
        { "unfinished", 4242, R"({"method":"probe::who)", true },
        { "no call", 4243, "[1,2,3] {\"a\":1} ", true },
        { "call under way", 4243, cHoldCall, false },
        { "root, silent", 0, "", false },
        { "console, silent", 4247, "", false },
    };
    auto const started = std::chrono::steady_clock::now();
    for (Case const& c : cases)
        peers.start(c.name, c.uid, 1, c.text);
    for (Case const& c : cases)
        EXPECT_EQ(peers.statusOf(c.name, "open 1 closed 0 answers 0"), "open 1 closed 0 answers 0") << c.name;
    EXPECT_TRUE(eventually([&] { return fixture.connections() == std::size(cases); }));
    int const idleMs = int(service::IPC_ServiceServer::cIdleMs);
    for (Case const& c : cases) {
        if (!c.closed)
            continue;
        EXPECT_EQ(peers.statusOf(c.name, "open 0 closed 1 answers 0", idleMs * 4), "open 0 closed 1 answers 0")
            << c.name;
    }
    auto const took
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GE(took, idleMs) << "not closed before the idle time";
    for (Case const& c : cases) {
        if (!c.closed) {
            EXPECT_EQ(peers.statusOf(c.name, "open 1 closed 0 answers 0", 0), "open 1 closed 0 answers 0") << c.name;
        }
    }
    EXPECT_EQ(fixture.connections(), 3u);
}

// However many connections a user holds without a call (silent, or half a text), that user's
// callers are answered, the user's held connections refused or ended are logged once, and every
// descriptor comes back when they close.
TEST(ServiceServer, ConnectionsHeldWithoutACallNeverKeepTheirUsersNextCallerOut)
{
    size_t const perUser = service::IPC_ServiceServer::cMaxConnectionsPerUser;
    int const held = 200;
    struct Case {
        char const* name;
        std::string text;
    } const cases[] = { { "silent", "" }, { "unfinished", R"({"method":"probe::who)" } };
    for (Case const& c : cases) {
        // A server of its own: its log lines about a user are once a minute.
        ServiceServerFixture fixture;
        IpcPeers peers(fixture.folder.path() / "peers");
        size_t const descriptors = ownDescriptors();
        std::string const log = LogCapture::loggedBy([&] {
            peers.start(c.name, 0, held, c.text);
            std::string const expected
                = "open " + std::to_string(perUser) + " closed " + std::to_string(held - int(perUser)) + " answers 0";
            EXPECT_EQ(peers.statusOf(c.name, expected), expected) << c.name;
            EXPECT_TRUE(eventually([&] { return fixture.connectionsOf(0) == perUser; })) << c.name;
            // A new connection has a while to make its call before it counts as idle: the first
            // caller is answered once that has passed for the oldest held one, each one after at
            // once when it has for all (on a busy machine they are taken over a second or more).
            auto const heldSince = std::chrono::steady_clock::now();
            EXPECT_TRUE(eventually([&] {
                return timedServiceCall(cWhoamiCall, false).text.find(R"("result":["0!"])") != std::string::npos;
            })) << c.name;
            EXPECT_LT(std::chrono::steady_clock::now() - heldSince,
                std::chrono::milliseconds(service::IPC_ServiceServer::cFirstCallMs + 5000))
                << c.name;
            std::this_thread::sleep_until(
                heldSince + std::chrono::milliseconds(service::IPC_ServiceServer::cFirstCallMs));
            for (int call = 0; call < 3; ++call) {
                TimedAnswer const answer = timedServiceCall(cWhoamiCall, false);
                EXPECT_NE(answer.text.find(R"("result":["0!"])"), std::string::npos)
                    << c.name << ", after " << answer.ms << " ms: " << answer.text;
                EXPECT_LT(answer.ms, 5000) << c.name;
            }
            peers.stop(c.name);
            EXPECT_TRUE(eventually([&] { return fixture.connectionsOf(0) == 0; })) << c.name;
        });
        EXPECT_EQ(occurrences(log, "connection of user 0"), 1u) << c.name << ": " << log;
        EXPECT_TRUE(eventually([&] { return ownDescriptors() <= descriptors; }))
            << c.name << ": " << ownDescriptors() << " descriptors, " << descriptors << " before";
    }
}

// Connections that end at once, before the server has looked at them (closed straight after their
// call, or with nothing sent), are forgotten: they never fill their user's room.
TEST(ServiceServer, ConnectionsThatEndAtOnceAreForgotten)
{
    ServiceServerFixture fixture;
    for (std::string const& text : { cWhoamiCall, std::string() }) {
        for (size_t i = 0; i < 3 * service::IPC_ServiceServer::cMaxConnectionsPerUser; ++i) {
            int const fd = connectToServiceSocket();
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
            ::close(fd);
        }
        auto const ended = std::chrono::steady_clock::now();
        EXPECT_TRUE(eventually([&] {
            return timedServiceCall(cWhoamiCall, false).text.find(R"("result":["0!"])") != std::string::npos;
        })) << "after \""
            << text << "\"";
        EXPECT_LT(std::chrono::steady_clock::now() - ended, std::chrono::milliseconds(5000)) << text;
        EXPECT_TRUE(eventually([&] { return fixture.connections() == 0; }))
            << fixture.connections() << " connections left after \"" << text << "\"";
    }
}

// A caller that ends its sending side after its call, as `nc -N` or socat do, still reads the
// whole answer before the end of the stream.
TEST(ServiceServer, ACallerThatEndsItsSendingSideGetsItsAnswerFirst)
{
    ServiceServerFixture fixture;
    for (bool const endSending : { false, true }) {
        TimedAnswer const answer = timedServiceCall(cWhoamiCall, endSending);
        EXPECT_NE(answer.text.find(R"("result":["0!"])"), std::string::npos)
            << "sending side ended: " << endSending << ", after " << answer.ms << " ms: " << answer.text;
        EXPECT_LT(answer.ms, 5000) << "sending side ended: " << endSending;
    }
    EXPECT_TRUE(eventually([&] { return fixture.connections() == 0; }));
}
