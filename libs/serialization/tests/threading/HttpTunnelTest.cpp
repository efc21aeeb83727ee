// The HTTP tunnel host with the real tunnelclient program as its child: an ssh login to the local
// stand-in's gateway through the entry it reports, stops and their results, the entry port moving
// past a taken one and stopping at the top, refused starts, exit leaving no process behind, an
// empty user agent, and proxy logins of any bytes through squid with Basic authentication.
#include "hx_test/DevServer.h"
#include "hx_test/Eventually.h"
#include "hx_test/Peers.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/TransportPeers.h"
#include "hx_test/WakeUps.h"

#include "io/Path.h"
#include "time/LayerTimer.h"
#include "transport/HTTP_Tunnel.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using hx::test::eventually;
using hx::test::OwnerThread;
using sl::HTTP_Tunnel;
using sl::Url;

namespace {

// What the host reported to one start, for any thread to read. The callbacks share what they
// write: one that comes after a test body has ended (a failed wait) writes to nothing freed.
class Reports {
public:
    // The lambda holds its own reference to Seen, not to this object.
    HTTP_Tunnel::Started started()
    {
        return [seen = mSeen](Url const& entry) {
            std::lock_guard lock(seen->mutex);
            seen->entries.push_back(entry.toStringAsIP());
        };
    }
    HTTP_Tunnel::Stopped stopped()
    {
        return [seen = mSeen](hx::ErrorID error) {
            std::lock_guard lock(seen->mutex);
            seen->errors.push_back(error);
        };
    }
    // Returns a copy taken under the lock, so a test can look through it while a callback adds
    // more.
    std::vector<std::string> entriesNow()
    {
        std::lock_guard lock(mSeen->mutex);
        return mSeen->entries;
    }
    std::vector<hx::ErrorID> errorsNow()
    {
        std::lock_guard lock(mSeen->mutex);
        return mSeen->errors;
    }

private:
    // Lists rather than single values, so a callback that comes twice shows: the tests compare
    // against a list of exactly one element.
    struct Seen {
        std::mutex mutex;
        std::vector<std::string> entries;
        std::vector<hx::ErrorID> errors;
    };
    std::shared_ptr<Seen> mSeen = std::make_shared<Seen>();
};

// A host made, used and ended on its own owner thread; tunnelclient and watchrun come from the
// program folder of the build.
class HttpTunnel : public ::testing::Test {
protected:
    // The program folder is set before the host exists, and the host is both made and initialised
    // on the owner thread, where all its later calls must come from.
    void SetUp() override
    {
        hx::io::Path::mApplicationDirectory = HX_PROGRAM_DIR;
        owner.run([this] {
            host = std::make_unique<HTTP_Tunnel>();
            host->init();
        });
    }
    // The order matters: the host may be destroyed only after exit has reported its end, and only
    // then can the check for unreaped children say something about the host. The wait is an EXPECT
    // so that the remaining clean-up runs even when it fails. The flag is shared because a late
    // callback may outlive this function.
    void TearDown() override
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        owner.run([this, done] { host->exit([done] { *done = true; }); });
        EXPECT_TRUE(eventually([&] { return done->load(); }, 20000)) << "exit's done";
        owner.run([this] { host.reset(); });
        EXPECT_TRUE(hx::test::zombieChildren(getpid()).empty());
        hx::time::LayerTimer::releaseSingleton();
        hx::io::Path::mApplicationDirectory = mSavedDirectory;
    }

    // Only the gateway and the entry port differ between tests. The entry port is where the host
    // begins to look for a free one, so the port it reports can be higher.
    SmartPtr<HTTP_Tunnel::TunnelProperties> propertiesFor(std::string const& gateway, unsigned entryPort)
    {
        SmartPtr<HTTP_Tunnel::TunnelProperties> p(new HTTP_Tunnel::TunnelProperties);
        p->gatewayUrl = Url(gateway);
        p->destinationUrl = Url::createFromServerAndPort("127.0.0.1", 443);
        p->entryUrl.setPort(entryPort);
        return p;
    }
    // Captures by reference, which relies on run() returning only after the lambda has run;
    // lastError() below reads its result the same way.
    void start(SmartPtr<HTTP_Tunnel::TunnelProperties> const& p, Reports& reports)
    {
        owner.run([&] { host->start(p, reports.started(), reports.stopped()); });
    }
    hx::ErrorID lastError()
    {
        hx::ErrorID error = hx::NoError;
        owner.run([&] { error = host->lastError(); });
        return error;
    }

    OwnerThread owner;
    std::unique_ptr<HTTP_Tunnel> host;

private:
    // Initialised when the fixture is constructed, before SetUp() overwrites the global value that
    // TearDown() puts back.
    std::string mSavedDirectory = hx::io::Path::mApplicationDirectory;
};

// A listening socket on 127.0.0.1:port held for the scope; false when the port could not be had.
struct TakenPort {
    // The socket already exists here, since the initialiser of fd runs before the constructor
    // body. When bind or listen fails, taken stays false and the destructor still closes the
    // socket.
    explicit TakenPort(int port)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        taken = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
    }
    ~TakenPort() { ::close(fd); }
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    bool taken = false;
};

hx::test::ToolResult sshThrough(hx::test::DevServer const& server, std::string const& entry)
{
    std::string port = entry.substr(entry.find(':') + 1);
    return hx::test::runTool(
        { "ssh", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes", "-o",
            "UserKnownHostsFile=" + server["KNOWN_HOSTS"], "-o",
            "HostKeyAlias=[" + server["HOST"] + "]:" + server["SSH_PORT"], "-o", "ConnectTimeout=20", "-i",
            server["SSH_KEY"], "-p", port, server["SSH_USER"] + "@127.0.0.1", "echo", "through-the-host" },
        { .errorsToOut = true, .deadline = std::chrono::milliseconds(60000) });
}

TEST_F(HttpTunnel, CarriesAnSshLoginAndStopsWithTheReasonsResult)
{
    hx::test::DevServer server;
    ASSERT_TRUE(server.started()) << server.startOutput();
    std::string gateway = "http://" + server["HOST"] + ":" + server["HTTP_PORT"];
    // A stop by the user is reported as it was given, whereas a stop for a time-out is reported as
    // a tunnel connect error. Both cases use the same host, so the second also shows that it can
    // start again after a stop.
    struct Case {
        hx::ErrorID reason;
        hx::ErrorID result;
    };
    for (Case const c : { Case { hx::sl_DisconnectByUser, hx::sl_DisconnectByUser },
             Case { hx::sl_TimeOut, hx::sl_HTTP_TunnelConnectError } }) {
        SCOPED_TRACE(c.reason);
        Reports reports;
        int first = hx::test::freePort();
        start(propertiesFor(gateway, unsigned(first)), reports);
        // Waiting for an entry or an error lets a failed start show up at once in the next
        // assertion, with its error, rather than after the full 20 seconds.
        ASSERT_TRUE(eventually([&] { return !reports.entriesNow().empty() || !reports.errorsNow().empty(); }, 20000));
        ASSERT_EQ(reports.errorsNow(), std::vector<hx::ErrorID> {});
        ASSERT_EQ(reports.entriesNow(), std::vector<std::string> { "127.0.0.1:" + std::to_string(first) });
        hx::test::ToolResult login = sshThrough(server, reports.entriesNow()[0]);
        EXPECT_EQ(login.status, 0) << login.out;
        EXPECT_NE(login.out.find("through-the-host"), std::string::npos) << login.out;

        int32_t state = -1;
        // State and both stops are taken in one task, so no other task of the owner thread comes
        // between them. The second case is the one that proves the later stop is ignored: had it
        // replaced the time-out, the result would be sl_DisconnectByUser.
        owner.run([&] {
            state = host->state();
            host->stop(c.reason);
            host->stop(hx::sl_DisconnectByUser); // ignored while the first is pending
        });
        EXPECT_EQ(state, HTTP_Tunnel::Running);
        ASSERT_TRUE(eventually([&] { return !reports.errorsNow().empty(); }, 10000));
        EXPECT_EQ(reports.errorsNow(), std::vector<hx::ErrorID> { c.result });
        EXPECT_EQ(lastError(), c.result);
        // The stopped callback may come only after the client has let go of its port, so this is
        // checked once, without waiting.
        EXPECT_FALSE(hx::test::portAccepts(first)) << "the client has ended";
    }
}

TEST_F(HttpTunnel, TakenEntryPortsAreSkippedUpToTheLastPort)
{
    // The server is never contacted: only listening is needed.
    std::string gateway = "http://127.0.0.1:" + std::to_string(hx::test::freePort());
    {
        // The number of a free port is occupied by our own socket, so the host meets a taken port
        // at its very first try.
        int taken = hx::test::freePort();
        TakenPort other(taken);
        ASSERT_TRUE(other.taken);
        Reports reports;
        start(propertiesFor(gateway, unsigned(taken)), reports);
        ASSERT_TRUE(eventually([&] { return !reports.entriesNow().empty() || !reports.errorsNow().empty(); }, 20000));
        // One entry only: the ports that were skipped are not reported.
        ASSERT_EQ(reports.entriesNow().size(), 1u);
        std::string entry = reports.entriesNow()[0];
        int port = std::stoi(entry.substr(entry.find(':') + 1));
        // Not compared with taken + 1, because another process may hold that port too.
        EXPECT_GT(port, taken);
        EXPECT_TRUE(hx::test::portAccepts(port));
        owner.run([&] { host->stop(hx::sl_DisconnectByUser); });
        // Any error will do: the probe by portAccepts was itself a connection through an
        // unreachable gateway and may have ended the client before the stop did. The wait is still
        // needed, since a start during a run is refused.
        ASSERT_TRUE(eventually([&] { return !reports.errorsNow().empty(); }, 10000));
    }
    // The top port taken (by us, or by someone else): no entry, and the start ends in sl_AddrInUse.
    TakenPort top { int(HTTP_Tunnel::cLastEntryPort) };
    Reports atTop;
    // When our bind failed, somebody else must really be listening there; otherwise the port would
    // not count as taken and the expected error would prove nothing.
    if (!top.taken) {
        ASSERT_TRUE(hx::test::portAccepts(int(HTTP_Tunnel::cLastEntryPort)));
    }
    start(propertiesFor(gateway, HTTP_Tunnel::cLastEntryPort), atTop);
    ASSERT_TRUE(eventually([&] { return !atTop.errorsNow().empty(); }, 10000));
    EXPECT_EQ(atTop.errorsNow(), std::vector<hx::ErrorID> { hx::sl_AddrInUse });
    EXPECT_TRUE(atTop.entriesNow().empty());

    // A start that already begins past the last port gets the same error as one that runs out of
    // ports on the way.
    Reports beyond;
    start(propertiesFor(gateway, HTTP_Tunnel::cLastEntryPort + 1), beyond);
    ASSERT_TRUE(eventually([&] { return !beyond.errorsNow().empty(); }, 10000));
    EXPECT_EQ(beyond.errorsNow(), std::vector<hx::ErrorID> { hx::sl_AddrInUse });
}

TEST_F(HttpTunnel, ASecondStartWhileStartingIsRefusedAndMarksTheFirst)
{
    std::string gateway = "http://127.0.0.1:" + std::to_string(hx::test::freePort());
    Reports first;
    Reports second;
    // Both starts are in one owner task, so the second call follows directly on the first, while
    // that one is still starting.
    owner.run([&] {
        host->start(propertiesFor(gateway, unsigned(hx::test::freePort())), first.started(), first.stopped());
        host->start(propertiesFor(gateway, unsigned(hx::test::freePort())), second.started(), second.stopped());
    });
    // The refused start reports only an error, and the first still gets its entry: the refusal
    // does not end the run in progress.
    ASSERT_TRUE(eventually([&] { return !second.errorsNow().empty() && !first.entriesNow().empty(); }, 20000));
    EXPECT_EQ(second.errorsNow(), std::vector<hx::ErrorID> { hx::sl_WrongState });
    EXPECT_TRUE(second.entriesNow().empty());
    owner.run([&] { host->stop(hx::sl_DisconnectByUser); });
    ASSERT_TRUE(eventually([&] { return !first.errorsNow().empty(); }, 10000));
    // The stop asked for sl_DisconnectByUser, but the error that the refused start left on the
    // host came first and is the one reported.
    EXPECT_EQ(first.errorsNow(), std::vector<hx::ErrorID> { hx::sl_WrongState });
    EXPECT_EQ(lastError(), hx::sl_WrongState);
}

// With "--dtuncon" the first connection through an unreachable tunnel server ends the client.
TEST_F(HttpTunnel, AnUnreachableTunnelServerEndsTheRun)
{
    // Nobody listens on the gateway's port. The entry is reported nevertheless, because the client
    // contacts the gateway only when a connection comes in.
    Reports reports;
    start(propertiesFor("http://127.0.0.1:" + std::to_string(hx::test::freePort()), unsigned(hx::test::freePort())),
        reports);
    ASSERT_TRUE(eventually([&] { return !reports.entriesNow().empty(); }, 20000));
    std::string entry = reports.entriesNow()[0];
    // Check and trigger in one: this probe is the first connection through the entry, and its
    // failure at the gateway ends the client. Without it the wait below would see no error.
    EXPECT_TRUE(hx::test::portAccepts(std::stoi(entry.substr(entry.find(':') + 1))));
    ASSERT_TRUE(eventually([&] { return !reports.errorsNow().empty(); }, 20000));
    EXPECT_EQ(reports.errorsNow(), std::vector<hx::ErrorID> { hx::sl_HTTP_TunnelConnectError });
}

// A gateway that takes the first request of a connection through the entry and then answers
// nothing, a byte every two seconds, or a header line of 400 KiB: each run ends with the tunnel
// connect error within the client's HTTP time-out (10 s), and the next start runs again.
TEST_F(HttpTunnel, AMisbehavingGatewayEndsTheRunInBoundedTime)
{
    // Holds the file in which the gateway script notes what it does; the last check of each round
    // reads it.
    hx::test::TempDir dir;
    int const gatewayPort = hx::test::freePort();
    hx::test::Peer gateway({ hx::test::cPython, HX_TEST_SOURCE_DIR "/../misbehaving_http.py",
        std::to_string(gatewayPort), (dir.path() / "events").string() });
    ASSERT_TRUE(eventually([&] { return hx::test::portAccepts(gatewayPort); }, 20000));
    // The path is part of the gateway URL and chooses how the script misbehaves. All rounds share
    // one host, so each round after the first also proves that the one before left it ready to
    // start.
    for (std::string const path : { "/no-answer", "/trickle", "/long-header" }) {
        SCOPED_TRACE(path);
        Reports reports;
        start(propertiesFor("http://127.0.0.1:" + std::to_string(gatewayPort) + path, unsigned(hx::test::freePort())),
            reports);
        ASSERT_TRUE(eventually([&] { return !reports.entriesNow().empty(); }, 20000));
        std::string const entry = reports.entriesNow()[0];
        // Stays open until the result is in, so that the run ends because of the gateway and not
        // because its client hung up.
        int const client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in const address = hx::test::loopbackAddress(uint16_t(std::stoi(entry.substr(entry.find(':') + 1))));
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
        // The time counts from the connection, since the client turns to the gateway only then.
        // The limit of 15 seconds leaves 5 beyond the client's own time-out.
        auto const connected = std::chrono::steady_clock::now();
        EXPECT_TRUE(eventually([&] { return !reports.errorsNow().empty(); }, 15000));
        EXPECT_LT(std::chrono::steady_clock::now() - connected, std::chrono::milliseconds(15000));
        EXPECT_EQ(reports.errorsNow(), std::vector<hx::ErrorID> { hx::sl_HTTP_TunnelConnectError });
        ::close(client);
        // Without this a run that failed before it reached the gateway would pass as well. The
        // file keeps the lines of earlier rounds, but each round looks for its own path.
        EXPECT_NE(hx::test::readFile(dir.path() / "events").find("sending " + path + "/connect.cgi"), std::string::npos)
            << "the request reached the gateway";
    }
}

TEST_F(HttpTunnel, ExitWhileRunningStopsTheClientAndLeavesNoProcess)
{
    Reports reports;
    int entry = hx::test::freePort();
    start(propertiesFor("http://127.0.0.1:" + std::to_string(hx::test::freePort()), unsigned(entry)), reports);
    ASSERT_TRUE(eventually([&] { return !reports.entriesNow().empty(); }, 20000));
    // The exit is called directly after the stop, most likely with the stop still pending, and has
    // to wait for the run to end.
    owner.run([&] { host->stop(hx::sl_DisconnectByUser); }); // stop while Idle later: nothing
    auto done = std::make_shared<std::atomic<bool>>(false);
    owner.run([&] { host->exit([done] { *done = true; }); });
    ASSERT_TRUE(eventually([&] { return done->load(); }, 20000));
    // Read without waiting: the stopped callback must have come before exit's done. A single
    // element also means that exit added no report of its own.
    EXPECT_EQ(reports.errorsNow(), std::vector<hx::ErrorID> { hx::sl_DisconnectByUser });
    EXPECT_FALSE(hx::test::portAccepts(entry));
    int32_t state = -1;
    // After exit the host still answers calls: it is Idle, and a stop has nothing to end.
    // TearDown() then calls exit a second time, which must report done again.
    owner.run([&] {
        state = host->state();
        host->stop(hx::sl_DisconnectByUser);
    });
    EXPECT_EQ(state, HTTP_Tunnel::Idle);
}

// Once the client listens the tunnel thread sleeps: the client's end wakes it, and so does a stop.
TEST_F(HttpTunnel, ARunningTunnelsThreadSleepsUntilItsClientEndsOrAStopComes)
{
    // A killed client may be reported with whatever error fits its end, so that case checks only
    // that an error comes; a stop must give back its exact reason.
    struct Case {
        char const* name;
        bool killTheClient; // else the host is told to stop
        hx::ErrorID reported; // NoError: any error
    } const cases[] = {
        { "the client is killed", true, hx::NoError },
        { "a stop comes", false, hx::sl_DisconnectByUser },
    };
    for (Case const& c : cases) {
        Reports reports;
        start(propertiesFor("http://127.0.0.1:" + std::to_string(hx::test::freePort()), unsigned(hx::test::freePort())),
            reports);
        ASSERT_TRUE(eventually([&] { return !reports.entriesNow().empty(); }, 20000)) << c.name;
        // The thread is found by its name. The comm file ends with a newline, hence the one in the
        // comparison, and Linux keeps at most 15 characters of a name, which both names looked for
        // in this test fit into.
        long thread = 0;
        std::error_code error;
        for (auto const& task : std::filesystem::directory_iterator("/proc/self/task", error))
            if (hx::test::procLine(task.path() / "comm") == "HTTP_Tunnel\n")
                thread = std::stol(task.path().filename());
        ASSERT_NE(thread, 0) << c.name;
        // The kernel counts how often a thread is switched in its status file, so a sleeping
        // thread can be told from a polling one without touching it.
        auto const switches = [thread] {
            return hx::test::contextSwitchesIn(
                hx::test::procFile("/proc/self/task/" + std::to_string(thread) + "/status"));
        };
        uint64_t const from = switches();
        // A span to count in, not a wait for anything.
        hx::test::sleepMs(1000);
        // Two switches are allowed for a thread that is only just going to sleep. One that polled
        // every 100 ms would make about ten in the second and fail.
        EXPECT_LE(switches() - from, 2u) << c.name << ": the tunnel thread woke while the client ran";
        if (c.killTheClient) {
            bool killed = false;
            // The kill stands before "|| killed" so that every matching process gets the signal,
            // even after one has been hit.
            for (long const pid : hx::test::descendantProcesses(getpid()))
                if (hx::test::procLine("/proc/" + std::to_string(pid) + "/comm") == "tunnelclient\n")
                    killed = ::kill(pid_t(pid), SIGKILL) == 0 || killed;
            ASSERT_TRUE(killed) << c.name;
        } else {
            owner.run([&] { host->stop(hx::sl_DisconnectByUser); });
        }
        ASSERT_TRUE(eventually([&] { return !reports.errorsNow().empty(); }, 10000)) << c.name;
        if (c.reported != hx::NoError) {
            EXPECT_EQ(reports.errorsNow(), std::vector<hx::ErrorID> { c.reported }) << c.name;
        }
        // The stopped callback can come a little before the host is Idle again. The next round
        // must not start earlier, or it would be refused with sl_WrongState.
        int32_t state = -1;
        EXPECT_TRUE(eventually([&] {
            owner.run([&] { state = host->state(); });
            return state == HTTP_Tunnel::Idle;
        })) << c.name;
    }
}

TEST_F(HttpTunnel, AnEmptyUserAgentStillStartsTheClient)
{
    Reports reports;
    SmartPtr<HTTP_Tunnel::TunnelProperties> p
        = propertiesFor("http://127.0.0.1:" + std::to_string(hx::test::freePort()), unsigned(hx::test::freePort()));
    // The only difference from an ordinary start, so an error here comes from the missing user
    // agent.
    p->proxyProperty.mUserAgent.clear();
    start(p, reports);
    ASSERT_TRUE(eventually([&] { return !reports.entriesNow().empty() || !reports.errorsNow().empty(); }, 20000));
    EXPECT_EQ(reports.errorsNow(), std::vector<hx::ErrorID> {});
    ASSERT_EQ(reports.entriesNow().size(), 1u);
    owner.run([&] { host->stop(hx::sl_DisconnectByUser); });
    ASSERT_TRUE(eventually([&] { return !reports.errorsNow().empty(); }, 10000));
    EXPECT_EQ(reports.errorsNow(), std::vector<hx::ErrorID> { hx::sl_DisconnectByUser });
}

struct ProxyLoginCase {
    std::string user;
    std::string password;
};

// squid on 127.0.0.1 with Basic authentication (user names kept as they are) through our own
// helper, basic_auth.py, which takes exactly the given pairs, byte for byte, and records every
// pair squid hands it.
class CheckingSquid {
public:
    // Writes the files, starts squid and waits for its port. A fatal gtest assertion cannot be
    // used in a constructor, so a squid that does not come up is only noted in mReady, which the
    // fixture's SetUp() checks before every test.
    explicit CheckingSquid(std::vector<ProxyLoginCase> const& logins)
        : mPort(hx::test::freePort())
    {
        // Hexadecimal keeps blanks, colons and line ends inside a login from being taken for
        // separators: user "%41" with password "%42%" becomes the line "253431 25343225".
        std::string pairs;
        for (ProxyLoginCase const& login : logins)
            pairs += hx::test::toHex(login.user) + " " + hx::test::toHex(login.password) + "\n";
        // squid started as root runs its helpers as the "proxy" user, which must read and write here.
        std::filesystem::copy_file(HX_TEST_SOURCE_DIR "/basic_auth.py", mDir.path() / "basic_auth.py");
        hx::test::writeFile(mDir.path() / "pairs", pairs);
        // Created empty in advance so that its owner can be changed below and record() has a file
        // to read before the first login.
        hx::test::writeFile(mDir.path() / "record", "");
        // Must come after the files are written, since only existing files can change owner. The
        // configuration is not among them, as the helper is not given it.
        if (::geteuid() == 0) {
            passwd const* user = ::getpwnam("proxy");
            EXPECT_TRUE(user != nullptr);
            for (char const* name : { "", "basic_auth.py", "pairs", "record" })
                EXPECT_EQ(::chown((mDir.path() / name).c_str(), user->pw_uid, user->pw_gid), 0) << name;
        }
        // Nothing is cached, logged or left as a pid file, and with a shutdown time of zero squid
        // does not linger for open connections. The access rules are tried in order and the first
        // match decides, so "allow authed" must stand before "deny all".
        hx::test::writeFile(mDir.path() / "squid.conf",
            "http_port 127.0.0.1:" + std::to_string(mPort)
                + "\npid_filename none\ncache deny all\ncache_log /dev/null\naccess_log none\n"
                  "shutdown_lifetime 0 seconds\nauth_param basic program /usr/bin/python3 "
                + (mDir.path() / "basic_auth.py").string() + " " + (mDir.path() / "pairs").string() + " "
                + (mDir.path() / "record").string()
                + "\nauth_param basic realm test\nauth_param basic casesensitive on\n"
                  "acl authed proxy_auth REQUIRED\nhttp_access allow authed\nhttp_access deny all\n");
        // -N keeps squid in the foreground; otherwise it would detach, and the child held by Peer
        // would not be the process that serves.
        mPeer = std::make_unique<hx::test::Peer>(
            std::vector<std::string> { "squid", "-N", "-f", (mDir.path() / "squid.conf").string() });
        mReady = hx::test::waitForPort(mPort, 20000);
    }
    bool ready() const { return mReady; }
    int port() const { return mPort; }
    // One line per pair squid asked about: "OK" or "ERR", the user and the password in hexadecimal.
    std::string record() const { return hx::test::readFile(mDir.path() / "record"); }

private:
    // Below /tmp whatever TMPDIR holds: squid's configuration splits its values at blanks.
    hx::test::TempDir mDir { "/tmp" };
    int mPort;
    // Declared after mDir and so destroyed before it: squid is ended while its folder still
    // exists.
    std::unique_ptr<hx::test::Peer> mPeer;
    bool mReady = false;
};

// What arrives first through the entry (the gateway's ssh server speaks first), up to its banner.
std::string greetingThrough(std::string const& entry)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Limits each recv, so a tunnel that stays silent ends the loop with whatever has arrived
    // instead of hanging the test.
    timeval limit { 30, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(std::stoi(entry.substr(entry.find(':') + 1))));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string got;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        char chunk[256];
        ssize_t n = 0;
        // The banner may come in several pieces, so it reads on until a line end, the end of the
        // stream or an error. What follows the line end in the last piece is kept too.
        while (got.find('\n') == std::string::npos && (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
            got.append(chunk, size_t(n));
    }
    ::close(fd);
    // Empty when the connection failed or closed without a byte, which the wrong password test
    // expects.
    return got;
}

// squid and the stand-in serve every case of a suite: each start costs seconds.
class HttpTunnelProxyLogins : public HttpTunnel {
public:
    // One list for both squid's accepted pairs and the test parameters, so a case added here is
    // known to both.
    static std::vector<ProxyLoginCase> const& logins()
    {
        // Each login has characters that one of the encodings on the way could spoil. "%41" must
        // travel as "%2541"; decoded once too often it would arrive as "A". Only passwords may
        // contain a colon, because Basic authentication splits user and password at the first one.
        static std::vector<ProxyLoginCase> const all = {
            { "j.doe@corp.example", "a:b" },
            { "x/y", "50%" },
            { "with space", "J\xC3\xBCrgen" },
            { "J\xC3\xBCrgen", "with space" },
            { "50%", "x/y@z\\\"'" },
            { "%41", "%42%" },
        };
        return all;
    }

protected:
    // Runs once for each suite built on this fixture. They share the static pointers, which works
    // because gtest runs suites one after the other and the tear-down clears both.
    static void SetUpTestSuite()
    {
        sSquid = std::make_unique<CheckingSquid>(logins());
        sServer = std::make_unique<hx::test::DevServer>();
    }
    static void TearDownTestSuite()
    {
        sSquid.reset();
        sServer.reset();
    }
    // The base comes first: when an assertion below fails, gtest skips the test body but still
    // calls TearDown(), which needs the host.
    void SetUp() override
    {
        HttpTunnel::SetUp();
        ASSERT_TRUE(sSquid->ready());
        ASSERT_TRUE(sServer->started()) << sServer->startOutput();
    }
    // The login is given as plain bytes; any encoding is left to the host, which is what these
    // tests are about.
    SmartPtr<HTTP_Tunnel::TunnelProperties> throughSquid(ProxyLoginCase const& login)
    {
        hx::test::DevServer const& server = *sServer;
        SmartPtr<HTTP_Tunnel::TunnelProperties> p
            = propertiesFor("http://" + server["HOST"] + ":" + server["HTTP_PORT"], unsigned(hx::test::freePort()));
        p->proxyProperty.mAddress.mData = { "127.0.0.1", std::to_string(sSquid->port()) };
        p->proxyProperty.mLogin.mData = sl::ProxyLogin(login.user, "", login.password);
        p->proxyProperty.mBehaviour = sl::HAS_PROXY;
        p->proxyProperty.mAuthType = sl::AUTH_BASIC;
        return p;
    }

    static inline std::unique_ptr<CheckingSquid> sSquid;
    static inline std::unique_ptr<hx::test::DevServer> sServer;
};

// Adding the parameter interface to the fixture, rather than making the fixture itself
// parameterised, leaves HttpTunnelProxyLogins usable for plain TEST_F tests.
class HttpTunnelProxyLogin : public HttpTunnelProxyLogins, public testing::WithParamInterface<ProxyLoginCase> { };

// The host hands the login to the client percent-encoded; the proxy must get the bytes themselves.
TEST_P(HttpTunnelProxyLogin, ReachesTheProxyByteForByte)
{
    ProxyLoginCase const& login = GetParam();
    Reports reports;
    start(throughSquid(login), reports);
    ASSERT_TRUE(eventually([&] { return !reports.entriesNow().empty() || !reports.errorsNow().empty(); }, 20000));
    // The message is built only on failure. The wait has then ended without an entry, so there is
    // an error for at(0) to read.
    ASSERT_EQ(reports.entriesNow().size(), 1u) << "stopped with " << reports.errorsNow().at(0);
    std::string greeting = greetingThrough(reports.entriesNow()[0]);
    // rfind with position 0 looks only at the start, so this means "begins with". The greeting
    // comes from the ssh server behind the gateway, so it proves the whole way through the proxy.
    EXPECT_EQ(greeting.rfind("SSH-2.0-", 0), 0u) << greeting << "\n" << sSquid->record();
    // The greeting alone would not show which bytes squid received. The record also holds the
    // pairs of earlier cases, hence the search for this very pair.
    EXPECT_NE(sSquid->record().find("OK " + hx::test::toHex(login.user) + " " + hx::test::toHex(login.password)),
        std::string::npos)
        << sSquid->record();
    owner.run([&] { host->stop(hx::sl_DisconnectByUser); });
    ASSERT_TRUE(eventually([&] { return !reports.errorsNow().empty(); }, 10000));
    EXPECT_EQ(reports.errorsNow(), std::vector<hx::ErrorID> { hx::sl_DisconnectByUser });
}

// Named by index because gtest allows only letters, digits and underscores in these names, and the
// logins contain much else.
INSTANTIATE_TEST_SUITE_P(Logins, HttpTunnelProxyLogin, testing::ValuesIn(HttpTunnelProxyLogins::logins()),
    [](testing::TestParamInfo<ProxyLoginCase> const& info) { return "Login" + std::to_string(info.index); });

// A wrong password still ends the run as one.
TEST_F(HttpTunnelProxyLogins, AWrongPasswordEndsTheRunWithWrongCredentials)
{
    // Differs from an accepted login only behind the colon in the password, so the password has to
    // arrive whole to be refused.
    Reports refused;
    start(throughSquid({ "j.doe@corp.example", "a:c" }), refused);
    ASSERT_TRUE(eventually([&] { return !refused.entriesNow().empty() || !refused.errorsNow().empty(); }, 20000));
    // Even with a wrong password the entry comes first: the client logs in to the proxy only for a
    // connection, which greetingThrough() makes in the next step.
    ASSERT_EQ(refused.entriesNow().size(), 1u);
    EXPECT_EQ(greetingThrough(refused.entriesNow()[0]), "");
    ASSERT_TRUE(eventually([&] { return !refused.errorsNow().empty(); }, 20000));
    EXPECT_EQ(refused.errorsNow(), std::vector<hx::ErrorID> { hx::sl_WrongProxyCredentials });
}

} // namespace

namespace {

#ifndef NDEBUG

// Every entry belongs to the owner thread; the test's own thread is the intruder.
class HttpTunnelThreadRule : public testing::TestWithParam<hx::test::EntryCall<HTTP_Tunnel>> { };

// Built only without NDEBUG, so a release build of the tests has no such cases.
TEST_P(HttpTunnelThreadRule, AnEntryOffTheOwnerThreadEndsTheProcess)
{
    hx::test::expectEntryOwnedByItsThread(GetParam());
}

// The arguments are placeholders, empty addresses and null callbacks, as the call should end at
// the thread check before they matter. A new entry of the host is covered only once it has a row
// here.
INSTANTIATE_TEST_SUITE_P(Entries, HttpTunnelThreadRule,
    testing::ValuesIn(std::vector<hx::test::EntryCall<HTTP_Tunnel>> {
        { "HTTP_Tunnel::init", [](HTTP_Tunnel& host) { host.init(); } },
        { "HTTP_Tunnel::start",
            [](HTTP_Tunnel& host) { host.start(Url(), Url(), sl::ProxyProperty(), nullptr, nullptr); } },
        { "HTTP_Tunnel::stop", [](HTTP_Tunnel& host) { host.stop(hx::sl_DisconnectByUser); } },
        { "HTTP_Tunnel::exit", [](HTTP_Tunnel& host) { host.exit(nullptr); } },
        { "HTTP_Tunnel::setCAFile", [](HTTP_Tunnel& host) { host.setCAFile("/etc/ssl/ca.pem"); } },
        { "HTTP_Tunnel::state", [](HTTP_Tunnel& host) { host.state(); } },
        { "HTTP_Tunnel::lastError", [](HTTP_Tunnel& host) { host.lastError(); } },
    }),
    hx::test::entryTestName<HTTP_Tunnel>);

#endif

} // namespace
