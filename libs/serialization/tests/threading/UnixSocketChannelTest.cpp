// JSON channels over a Unix socket: texts both ways, the user on the other end as the kernel
// reports it, and the listening path's rights.
#include "hx_test/MustRun.h"
#include "hx_test/TestSupport.h"
#include "hx_test/TransportPeers.h"

#include "transport/Channels/UnixSocketEndpointFactory.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <optional>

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
            adapter->registerReceiver([this, held = mHeld](hx::ErrorID error, std::shared_ptr<std::string> text) {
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
    // Shared with every receiver: while more than this one is left, a channel still lives.
    std::shared_ptr<int> const mHeld = std::make_shared<int>(0);
};

// A server side listening at a socket in a folder of its own, and a client side.
struct ListeningPair {
    hx::ErrorID listen()
    {
        hx::ErrorID listened = hx::sl_WrongState;
        mServer.mOwner.run([&] { listened = mServer.mFactory->listen(mPath, mServer.opened()); });
        return listened;
    }

    hx::test::TempDir mFolder;
    std::string const mPath = mFolder.path().string() + "/ipc.sock";
    SocketSide mServer;
    SocketSide mClient;
};

} // namespace

TEST(UnixSocketChannel, CarriesTextsBothWaysAndNamesEachSidesUser)
{
    ListeningPair pair;
    ASSERT_EQ(pair.listen(), hx::NoError);
    std::string const& path = pair.mPath;
    SocketSide& server = pair.mServer;
    SocketSide& client = pair.mClient;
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
    // The listener and both ends stay out of child processes.
    EXPECT_EQ(hx::test::socketsChildrenInherit(), std::vector<int> {});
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

TEST(UnixSocketChannel, AnAcceptedSocketIsCloseOnExecFromTheMomentItExists)
{
    ListeningPair pair;
    ASSERT_EQ(pair.listen(), hx::NoError);
    std::string const& path = pair.mPath;
    SocketSide& server = pair.mServer;
    SocketSide& client = pair.mClient;
    size_t const clients = 50;
    hx::test::InheritableAcceptWatch watch(path);
    client.mOwner.run([&] {
        for (size_t each = 0; each < clients; ++each)
            client.mFactory->connect(path, client.opened(), [&](hx::ErrorID error) {
                std::lock_guard lock(client.mMutex);
                client.mFailures.push_back(error);
            });
    });
    ASSERT_TRUE(eventually([&] { return server.locked([&] { return server.mChannels.size(); }) == clients; }));
    EXPECT_EQ(watch.seen(), 0) << "between the accept and the server's channel";
    EXPECT_EQ(client.locked([&] { return client.mFailures; }), std::vector<hx::ErrorID> {});
    // Closed and awaited on both ends: a channel still open when its side goes is released off
    // the transport thread.
    ASSERT_TRUE(eventually([&] { return client.locked([&] { return client.mChannels.size(); }) == clients; }));
    for (Adapter const& channel : client.locked([&] { return client.mChannels; }))
        channel->close(hx::sl_DisconnectByUser);
    EXPECT_TRUE(eventually([&] {
        return server.locked([&] { return server.mClosures; }) == int(clients)
            && client.locked([&] { return client.mClosures; }) == int(clients);
    }));
}

TEST(UnixSocketChannel, TheServerLearnsAnotherUsersIdentityFromTheKernel)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to run the peer as another user");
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

namespace {

// A listening socket that takes connections into its backlog and never reads from them.
class DeafListener {
public:
    explicit DeafListener(std::string const& path)
        : mFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(mFd, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(mFd, 4), 0);
    }
    ~DeafListener() { ::close(mFd); }
    DeafListener(DeafListener const&) = delete;
    DeafListener& operator=(DeafListener const&) = delete;

private:
    int mFd;
};

} // namespace

// A close asked for just before the factory goes still completes: the closure reaches the
// receiver before the factory's thread ends, and nothing keeps the channel alive after it, also
// when the close first waits for output the peer does not take.
TEST(UnixSocketChannel, ACloseAskedForCompletesBeforeTheFactoryGoes)
{
    struct Case {
        char const* name;
        bool deafPeer;
        size_t unsent; // bytes written just before the close
    };
    for (Case const& c : { Case { "nothing left to send", false, 0 },
             Case { "output the peer does not take", true, size_t(1) << 20 } }) {
        SCOPED_TRACE(c.name);
        hx::test::TempDir folder;
        std::string const path = folder.path().string() + "/ipc.sock";
        SocketSide server;
        std::optional<DeafListener> deaf;
        if (c.deafPeer) {
            deaf.emplace(path);
        } else {
            hx::ErrorID listened = hx::sl_WrongState;
            server.mOwner.run([&] { listened = server.mFactory->listen(path, server.opened()); });
            ASSERT_EQ(listened, hx::NoError);
        }
        SocketSide client;
        client.mOwner.run([&] { client.mFactory->connect(path, client.opened(), [](hx::ErrorID) {}); });
        // Our server's end too, before anything goes: a stack opened later would outlive its factory.
        ASSERT_TRUE(eventually([&] {
            return client.locked([&] { return client.mChannels.size(); }) == 1
                && (c.deafPeer || server.locked([&] { return server.mChannels.size(); }) == 1);
        }));
        {
            // Let go at once, as the factory's rule asks: the close in progress holds the channel.
            Adapter channel = client.locked([&] {
                Adapter only = client.mChannels[0];
                client.mChannels.clear();
                return only;
            });
            if (c.unsent > 0)
                channel->writeJson(std::make_shared<std::string>("[\"" + std::string(c.unsent, 'x') + "\"]"));
            channel->close(hx::sl_DisconnectByUser);
        }
        client.mOwner.run([&] { client.mFactory = nullptr; });
        EXPECT_EQ(client.locked([&] { return client.mClosures; }), 1);
        EXPECT_EQ(client.mHeld.use_count(), 1) << "the channel outlived its factory";
    }
}
