// The root service's local IPC server: every call learns its caller from the kernel, only the
// registered calls are offered, and the number of connections any user can hold open is bounded.
#include "process/IPC_ServiceServer.h"
#include "process/ServiceSocket.h"

#include "rpc/ArgCoding.h"
#include "service/ServiceRepository.h"

#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"
#include "hx_test/TransportPeers.h"
#include "hx_test/Workers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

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

    // Callers of another user must reach the socket: below /tmp, not the caller's temporary folder.
    TempDir folder { "/tmp" };
    ScopedEnv runtime { "HX_RUNTIME_DIR", folder.path().c_str() };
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

TEST(ServiceServer, HoldsABoundedNumberOfConnections)
{
    ServiceServerFixture fixture;
    OwnerThread owner;
    SmartPtr<sl::UnixSocketEndpointFactory> clients;
    owner.run([&] { clients = new sl::UnixSocketEndpointFactory(); });
    std::mutex mutex;
    std::vector<SmartPtr<sl::JSON2TransportLayerAdapter>> channels;
    size_t ended = 0;
    auto open = [&] {
        owner.run([&] {
            clients->connect(
                service::serviceSocketPath(),
                [&](SmartPtr<sl::JSON2TransportLayerAdapter> const& channel, uint32_t) {
                    channel->registerReceiver([&](hx::ErrorID error, std::shared_ptr<std::string>) {
                        std::lock_guard lock(mutex);
                        if (error != hx::NoError)
                            ++ended;
                    });
                    std::lock_guard lock(mutex);
                    channels.push_back(channel);
                },
                nullptr);
        });
    };
    for (size_t i = 0; i < service::IPC_ServiceServer::cMaxConnections; ++i)
        open();
    ASSERT_TRUE(eventually([&] { return fixture.connections() == service::IPC_ServiceServer::cMaxConnections; }));
    open();
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return ended == 1;
    })) << "the one beyond the bound is closed";
    EXPECT_EQ(fixture.connections(), service::IPC_ServiceServer::cMaxConnections);
    {
        std::lock_guard lock(mutex);
        for (auto const& channel : channels)
            channel->close(hx::sl_DisconnectByUser);
        channels.clear();
    }
    EXPECT_TRUE(eventually([&] { return fixture.connections() == 0; }));
    owner.run([&] { clients = nullptr; });
}
