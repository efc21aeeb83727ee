// JSON channels over a Unix socket: texts both ways, the user on the other end as the kernel
// reports it, and the listening path's rights.
#include "hx_test/TestSupport.h"
#include "hx_test/TransportPeers.h"

#include "transport/Channels/UnixSocketEndpointFactory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>

using hx::test::eventually;
using hx::test::OwnerThread;
using sl::JSON2TransportLayerAdapter;
using sl::UnixSocketEndpointFactory;
using Adapter = SmartPtr<JSON2TransportLayerAdapter>;

namespace {

// The channels one factory opened, each with the peer's user and the texts it received.
struct SocketSide {
    SocketSide()
    {
        mOwner.run([this] { mFactory = new UnixSocketEndpointFactory(); });
    }
    ~SocketSide()
    {
        {
            std::lock_guard lock(mMutex);
            mChannels.clear();
        }
        mOwner.run([this] { mFactory = nullptr; });
    }
    UnixSocketEndpointFactory::Opened opened()
    {
        return [this](Adapter const& adapter, uint32_t uid) {
            adapter->registerReceiver([this](hx::ErrorID error, std::shared_ptr<std::string> text) {
                std::lock_guard lock(mMutex);
                if (error == hx::NoError)
                    mTexts.push_back(*text);
                else
                    ++mClosures;
            });
            std::lock_guard lock(mMutex);
            mChannels.push_back(adapter);
            mPeers.push_back(uid);
        };
    }
    template <class F> auto locked(F read)
    {
        std::lock_guard lock(mMutex);
        return read();
    }

    OwnerThread mOwner;
    SmartPtr<UnixSocketEndpointFactory> mFactory;
    std::mutex mMutex;
    std::vector<Adapter> mChannels;
    std::vector<uint32_t> mPeers;
    std::vector<std::string> mTexts;
    int mClosures = 0;
    std::vector<hx::ErrorID> mFailures;
};

} // namespace

TEST(UnixSocketChannel, CarriesTextsBothWaysAndNamesEachSidesUser)
{
    hx::test::TempDir folder;
    std::string const path = folder.path().string() + "/ipc.sock";
    SocketSide server;
    SocketSide client;
    hx::ErrorID listened = hx::sl_WrongState;
    server.mOwner.run([&] { listened = server.mFactory->listen(path, server.opened()); });
    ASSERT_EQ(listened, hx::NoError);
    struct stat info { };
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0666u) << "every local user may connect; the server decides per call";

    client.mOwner.run([&] {
        client.mFactory->connect(path, client.opened(), [&](hx::ErrorID error) {
            std::lock_guard lock(client.mMutex);
            client.mFailures.push_back(error);
        });
    });
    ASSERT_TRUE(eventually([&] {
        return client.locked([&] { return client.mChannels.size(); }) == 1
            && server.locked([&] { return server.mChannels.size(); }) == 1;
    }));
    uint32_t const self = uint32_t(::geteuid());
    EXPECT_EQ(client.locked([&] { return client.mPeers; }), std::vector<uint32_t> { self });
    EXPECT_EQ(server.locked([&] { return server.mPeers; }), std::vector<uint32_t> { self });

    std::vector<std::string> const up = { R"({"id":1,"method":"a","params":["x ] y"]})", R"([1,[2,{}]])" };
    for (std::string const& text : up)
        client.locked([&] { return client.mChannels[0]; })->writeJson(std::make_shared<std::string>(text));
    server.locked([&] { return server.mChannels[0]; })->writeJson(std::make_shared<std::string>(R"({"r":2})"));
    ASSERT_TRUE(eventually([&] {
        return server.locked([&] { return server.mTexts.size(); }) == 2
            && client.locked([&] { return client.mTexts.size(); }) == 1;
    }));
    EXPECT_EQ(server.locked([&] { return server.mTexts; }), up);
    EXPECT_EQ(client.locked([&] { return client.mTexts; }), std::vector<std::string> { R"({"r":2})" });

    // A closed client is an end of channel on the server. The client's own end is awaited too: a
    // stack still closing when its factory goes keeps itself alive.
    client.locked([&] { return client.mChannels[0]; })->close(hx::sl_DisconnectByUser);
    EXPECT_TRUE(eventually([&] {
        return server.locked([&] { return server.mClosures; }) == 1
            && client.locked([&] { return client.mClosures; }) == 1;
    }));
}

TEST(UnixSocketChannel, TheServerLearnsAnotherUsersIdentityFromTheKernel)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the peer as another user";
    // Another user must reach it: below /tmp, not below the caller's own temporary folder.
    hx::test::TempDir folder("/tmp");
    ::chmod(folder.path().c_str(), 0755);
    std::string const path = folder.path().string() + "/ipc.sock";
    SocketSide server;
    server.mOwner.run([&] { ASSERT_EQ(server.mFactory->listen(path, server.opened()), hx::NoError); });
    hx::test::ToolRun how;
    how.input = R"({"from":"nobody"})";
    how.deadline = std::chrono::milliseconds(10000);
    hx::test::ToolResult const sent
        = hx::test::runTool({ "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "socat", "-",
                                "UNIX-CONNECT:" + hx::test::socatPath(path) },
            how);
    EXPECT_EQ(sent.status, 0);
    ASSERT_TRUE(eventually([&] { return server.locked([&] { return server.mTexts.size(); }) == 1; }));
    EXPECT_EQ(server.locked([&] { return server.mTexts; }), std::vector<std::string> { R"({"from":"nobody"})" });
    std::string const nobody = hx::test::runTool({ "id", "-u", "nobody" }).out;
    EXPECT_EQ(server.locked([&] { return server.mPeers; }), std::vector<uint32_t> { uint32_t(std::stoul(nobody)) });
}

TEST(UnixSocketChannel, NeitherListensOverAnotherFileNorConnectsToNothing)
{
    hx::test::TempDir folder;
    std::string const taken = folder.path().string() + "/taken";
    std::ofstream(taken) << "mine";
    SocketSide side;
    side.mOwner.run([&] {
        EXPECT_EQ(side.mFactory->listen(taken, side.opened()), hx::hx_AccessDenied);
        side.mFactory->connect(folder.path().string() + "/absent.sock", side.opened(), [&](hx::ErrorID error) {
            std::lock_guard lock(side.mMutex);
            side.mFailures.push_back(error);
        });
    });
    EXPECT_TRUE(eventually([&] { return side.locked([&] { return side.mFailures.size(); }) == 1; }));
    EXPECT_EQ(side.locked([&] { return side.mFailures; }), std::vector<hx::ErrorID> { hx::sl_ConnectionRefused });
    std::ifstream kept(taken);
    std::string content;
    kept >> content;
    EXPECT_EQ(content, "mine") << "the file at the path is left alone";
}
