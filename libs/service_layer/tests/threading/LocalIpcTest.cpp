// The local IPC between the program's processes: a server that answers only its own user, and a
// client that finds the server through the published settings entry.
#include "peer_owner/PeerOwner.h"
#include "process/IPC_ClientService.h"
#include "process/IPC_ServerService.h"
#include "process/IPC_Settings.h"

#include "SettingsPersister.h"
#include "rpc/ArgCoding.h"
#include "service/ServiceRepository.h"

#include "hx_test/Eventually.h"
#include "hx_test/MustRun.h"
#include "hx_test/Peers.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>

using namespace hx::test;
using boost::asio::ip::address_v4;
using boost::asio::ip::tcp;

namespace {

// The server and the client services, each on a thread of its own, with a settings store of
// their own.
struct LocalIpcFixture {
    ~LocalIpcFixture()
    {
        runOn(serverThread, [&] { serverRepository.reset(); });
        runOn(clientThread, [&] { clientRepository.reset(); });
    }
    void startServer(tavolux::PrivilegeOfProcess privilege)
    {
        runOn(serverThread, [&] {
            serverRepository = std::make_unique<service::ServiceRepository>();
            serverRepository->registerType<service::IPC_ServerService>();
            server = serverRepository->instance<service::IPC_ServerService>();
            server->endpoint()->rcv().registerReceiver<std::string>("probe::echo",
                [](std::string const&, std::string const& text, service::middleware::OnResult const& onResult,
                    service::middleware::OnFailure const&) { onResult(service::middleware::encodeArgs(text)); });
            server->listen(privilege);
        });
    }
    int serverPort()
    {
        int port = 0;
        eventually([&] {
            runOn(serverThread, [&] { port = std::atoi(server->listeningAddress().port().c_str()); });
            return port > 0;
        });
        return port;
    }

    TempDir folder;
    ScopedEnv configHome { "XDG_CONFIG_HOME", folder.path().c_str() };
    Worker serverThread { "ipc-server" };
    Worker clientThread { "ipc-client" };
    std::unique_ptr<service::ServiceRepository> serverRepository;
    std::unique_ptr<service::ServiceRepository> clientRepository;
    SmartPtr<service::IPC_ServerService> server;
};

// A raw JSON-RPC call over bash's TCP redirection, as the given user (empty: as we are); the
// first line that came back. The socket is not half-closed after the call, so the server still
// answers; the call ends with the answer's line, or at once when the server closes.
std::string localIpcCallAs(std::string const& user, int port)
{
    std::vector<std::string> command;
    if (!user.empty())
        command = { "setpriv", "--reuid=" + user, "--regid=nogroup", "--clear-groups" };
    for (std::string const& word : { std::string("bash"), std::string("-c"),
             "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port) + " && cat >&3 && head -n 1 <&3" })
        command.push_back(word);
    ToolRun how;
    how.input = R"({"method":"probe::echo","params":["hi"],"id":["peer",1]})"
                "\n";
    how.deadline = std::chrono::milliseconds(10000);
    return runTool(command, how).out;
}

} // namespace

TEST(LoopbackPeerTable, FindsTheOwnerOfThePeersSocket)
{
    tcp::endpoint const peer(address_v4::loopback(), 40000);
    tcp::endpoint const self(address_v4::loopback(), 18701);
    std::string const header = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
                               "timeout inode\n";
    struct Case {
        char const* row;
        std::optional<uint32_t> owner;
    };
    Case const cases[] = {
        { "   0: 0100007F:9C40 0100007F:490D 01 00000000:00000000 00:00000000 00000000  1000        0 1", 1000u },
        // The server's own end of the same connection is not the peer's.
        { "   0: 0100007F:490D 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1000        0 1", {} },
        { "   0: 0100007F:9C40 0100007F:490E 01 00000000:00000000 00:00000000 00000000  1000        0 1", {} },
        { "   0: 0100007F:9C40 0100007F:490D 01 00000000:00000000 00:00000000 00000000  -5        0 1", {} },
        { "   0: 0100007F:9C40 0100007F:490D 01 00000000:00000000 00:00000000 00000000  99999999999 0 1", {} },
        { "   0: 0100007F:9C40 0100007F:490D 01", {} },
    };
    for (Case const& row : cases)
        EXPECT_EQ(sl::socketOwnerIn(header + row.row + "\n", peer, self), row.owner) << row.row;
}

TEST(LocalIpc, AnswersAProcessOfItsOwnUserAndRefusesAnyOther)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to run the peer as another user");
    LocalIpcFixture fixture;
    fixture.startServer(tavolux::STARTED_BY_USER_AS_INTERACTIVE);
    int const port = fixture.serverPort();
    ASSERT_GT(port, 0);
    EXPECT_NE(localIpcCallAs("", port).find(R"("result":["hi"])"), std::string::npos);
    EXPECT_EQ(localIpcCallAs("nobody", port), "");
    // The refusal leaves the server serving its own user.
    EXPECT_NE(localIpcCallAs("", port).find(R"("result":["hi"])"), std::string::npos);
}

TEST(LocalIpc, AClientFindsThePublishedServerCallsItAndFailsWithoutOne)
{
    LocalIpcFixture fixture;
    fixture.startServer(tavolux::STARTED_BY_USER_AS_INTERACTIVE);
    int const port = fixture.serverPort();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(eventually([&] {
        return service::readFromSettings(tavolux::STARTED_BY_USER_AS_INTERACTIVE).port() == std::to_string(port);
    }));

    SmartPtr<service::IPC_ClientService> client;
    std::mutex mutex;
    std::vector<std::string> outcomes;
    auto note = [&](std::string const& line) {
        std::lock_guard lock(mutex);
        outcomes.push_back(line);
    };
    auto count = [&] {
        std::lock_guard lock(mutex);
        return outcomes.size();
    };
    runOn(fixture.clientThread, [&] {
        fixture.clientRepository = std::make_unique<service::ServiceRepository>();
        fixture.clientRepository->registerType<service::IPC_ClientService>();
        client = fixture.clientRepository->instance<service::IPC_ClientService>();
        client->rpc2Service(service::middleware::Addr("probe::echo"), R"(["x"])", nullptr,
            [&](hx::ErrorID error) { note("service " + std::to_string(int(error))); });
        client->connect(tavolux::STARTED_BY_USER_AS_INTERACTIVE);
    });
    ASSERT_TRUE(eventually([&] {
        bool connected = false;
        runOn(fixture.clientThread, [&] { connected = client->isConnected(tavolux::STARTED_BY_USER_AS_INTERACTIVE); });
        return connected;
    }));
    runOn(fixture.clientThread, [&] {
        client->rpc(
            tavolux::STARTED_BY_USER_AS_INTERACTIVE, service::middleware::Addr("probe::echo"), R"(["hello"])",
            [&](std::string const& result) { note("user " + result); },
            [&](hx::ErrorID error) { note("user error " + std::to_string(int(error))); });
    });
    ASSERT_TRUE(eventually([&] { return count() >= 2; }));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(outcomes, (std::vector<std::string> { "service 100209", R"(user ["hello"])" }));
    }
    // The server clears its entry when it shuts down.
    runOn(fixture.serverThread, [&] { fixture.serverRepository->shutdownServices(); });
    EXPECT_EQ(SettingsPersister::createUserSettingsInRegistry()->valueAsString(
                  service::configNameFrom(tavolux::STARTED_BY_USER_AS_INTERACTIVE), "unset"),
        "/");
    EXPECT_TRUE(service::readFromSettings(tavolux::STARTED_BY_USER_AS_INTERACTIVE).server().empty());
    runOn(fixture.clientThread, [&] { fixture.clientRepository->shutdownServices(); });
    client = nullptr;
}

// The client looks at its target every 1500 ms: a server that publishes its address only after
// the connect is found, and one that goes (its entry cleared) takes the client's endpoint along.
TEST(LocalIpc, TheClientsCheckFindsALateServerAndDropsAGoneOne)
{
    LocalIpcFixture fixture;
    auto const privilege = tavolux::STARTED_BY_USER_AS_INTERACTIVE;
    SmartPtr<service::IPC_ClientService> client;
    runOn(fixture.clientThread, [&] {
        fixture.clientRepository = std::make_unique<service::ServiceRepository>();
        fixture.clientRepository->registerType<service::IPC_ClientService>();
        client = fixture.clientRepository->instance<service::IPC_ClientService>();
        client->connect(privilege);
        EXPECT_FALSE(client->hasEndpoint(privilege)) << "nothing is published yet";
    });
    auto connected = [&] {
        bool is = false;
        runOn(fixture.clientThread, [&] { is = client->isConnected(privilege); });
        return is;
    };
    auto hasEndpoint = [&] {
        bool has = false;
        runOn(fixture.clientThread, [&] { has = client->hasEndpoint(privilege); });
        return has;
    };

    fixture.startServer(privilege);
    ASSERT_GT(fixture.serverPort(), 0);
    EXPECT_TRUE(eventually(connected, 20000)) << "the late server was not found";
    runOn(fixture.serverThread, [&] { fixture.serverRepository->shutdownServices(); });
    EXPECT_TRUE(eventually([&] { return !hasEndpoint(); }, 20000)) << "the endpoint outlived its server";
    runOn(fixture.clientThread, [&] { fixture.clientRepository->shutdownServices(); });
    client = nullptr;
}

// Peers of the server beside a caller of its own user, in one python process: `count` connections
// that each send `text` once, or with `flood` for 5 s as fast as the server takes it, never
// reading; then the caller sends one call (with `endSending` it then shuts its sending side down, as
// `nc -N` does) and reads its answer's line. Prints "opened <ms to open
// them> sent <bytes> answer <ms, -1 for none within 10 s> <line>".
std::string localIpcBesideHostilePeers(int port, int count, std::string const& text, bool flood, bool endSending)
{
    std::string const script
        = "import socket, sys, time\n"
          "port, count, text, flood = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3].encode(), "
          "sys.argv[4] == '1'\n"
          "end = sys.argv[5] == '1'\n"
          "held, sent = [], 0\n"
          "begin = time.time()\n"
          "for _ in range(count):\n"
          "    s = socket.create_connection(('127.0.0.1', port))\n"
          "    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)\n"
          "    s.setblocking(False)\n"
          "    held.append(s)\n"
          "start = time.time()\n"
          "opened = int((start - begin) * 1000)\n"
          "while True:\n"
          "    for s in held:\n"
          "        try:\n"
          "            sent += s.send(text * (64 if flood else 1))\n"
          "        except (BlockingIOError, BrokenPipeError, ConnectionResetError):\n"
          "            pass\n"
          "    if not flood or time.time() - start > 5:\n"
          "        break\n"
          "    time.sleep(0.001)\n"
          "c = socket.create_connection(('127.0.0.1', port))\n"
          "begun = time.time()\n"
          "c.sendall(b'{\"method\":\"probe::echo\",\"params\":[\"hi\"],\"id\":[\"me\",1]}\\n')\n"
          "if end:\n"
          "    c.shutdown(socket.SHUT_WR)\n"
          "c.settimeout(10)\n"
          "got = b''\n"
          "try:\n"
          "    while not got.endswith(b'\\n'):\n"
          "        part = c.recv(4096)\n"
          "        if not part:\n"
          "            break\n"
          "        got += part\n"
          "except OSError:\n"
          "    pass\n"
          "ms = int((time.time() - begun) * 1000) if got.endswith(b'\\n') else -1\n"
          "print('opened %d sent %d answer %d %s' % (opened, sent, ms, got.decode(errors='replace').strip()))\n";
    ToolRun how;
    how.deadline = std::chrono::milliseconds(30000);
    how.errorsToOut = true;
    return runTool({ cPython, "-c", script, std::to_string(port), std::to_string(count), text, flood ? "1" : "0",
                       endSending ? "1" : "0" },
        how)
        .out;
}

// However its other peers of our own user behave (200 silent ones, 200 with half a text held, one
// that sends calls as fast as it can and never reads their answers), and when it ends its sending
// side after its call, a caller of our own user is answered in its normal time, and the flooding peer is read no
// further once its answers wait.
TEST(LocalIpc, ACallerIsAnsweredBesideSilentStalledAndFloodingPeers)
{
    LocalIpcFixture fixture;
    fixture.startServer(tavolux::STARTED_BY_USER_AS_INTERACTIVE);
    int const port = fixture.serverPort();
    ASSERT_GT(port, 0);
    std::string const call = R"({"method":"probe::echo","params":[")" + std::string(1000, 'x') + R"("],"id":["p",1]})";
    struct Case {
        char const* name;
        int count;
        std::string text;
        bool flood;
        bool endSending;
    } const cases[] = {
        { "200 silent", 200, "", false, false },
        { "200 with half a text", 200, R"({"method":"probe::ec)", false, false },
        { "a flood never read", 1, call, true, false },
        { "none, the caller ends its sending side", 0, "", false, true },
    };
    for (Case const& c : cases) {
        std::string const out = localIpcBesideHostilePeers(port, c.count, c.text, c.flood, c.endSending);
        long long opened = -1, sent = -1, ms = -1;
        ASSERT_EQ(std::sscanf(out.c_str(), "opened %lld sent %lld answer %lld", &opened, &sent, &ms), 3)
            << c.name << ": " << out;
        // 200 at once were 28 s, most of them waiting for their handshakes' retries.
        EXPECT_LT(opened, 5000) << c.name << ": " << out;
        EXPECT_NE(out.find(R"({"result":["hi"],"id":["me",1]})"), std::string::npos) << c.name << ": " << out;
        EXPECT_GE(ms, 0) << c.name << ": " << out;
        EXPECT_LT(ms, 5000) << c.name << ": " << out;
        // The kernel's buffers and the server's bounds: a few MB (an unbounded server took 26 MB).
        EXPECT_LT(sent, 16 << 20) << c.name << ": " << out;
    }
}
