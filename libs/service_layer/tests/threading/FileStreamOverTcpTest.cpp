// A file read end to end: a file stream server over a block device holding a 10 MiB fixture, on
// one RPC server, and on another, joined to it over loopback TCP by the product's channel stack,
// a client master with two users' slaves. Ranges read through both slaves equal the fixture (the
// whole file compared by sha256sum); two slaves reading one block at once cost the server one
// request and a block cached complete none; a change the device reports empties the caches on
// both sides and reaches both slaves. The ThreadSanitizer build runs these too.
#include "../StreamClientTestClasses.h"
#include "../TestBlockDevice.h"

#include "hx_test/AtomBytes.h"
#include "hx_test/Eventually.h"
#include "hx_test/TcpRpcLink.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include "block_device/BlockDeviceStreamClient.h"
#include "block_device/BlockDeviceStreamServer.h"
#include "presentation/RPC_Server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace stream_client_test {

using hx::mem::MemoryAtomList;
using hx::test::eventually;
using service::block_device::BlockDeviceStreamClient;
using service::block_device::BlockDeviceStreamRMI;
using service::block_device::BlockDeviceStreamServer;

// The server's parent: servers are made from it and live on its thread, with its server role.
class StreamOwner : public sl::IExternizable {
    SL_REMOTE_REFLECTION(StreamOwner, sl::IExternizable)

public:
    StreamOwner() = default;
    StreamOwner(std::string const& path, hx::threading::ThreadObj* thread)
        : sl::IExternizable(path, thread)
    {
    }
};

void StreamOwner::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
}

// Counts the block requests that reach it, on its thread, before serving them.
class CountedServer : public BlockDeviceStreamServer {
public:
    using BlockDeviceStreamServer::BlockDeviceStreamServer;
    void readBlockRequest(int sequence, unsigned int block) override
    {
        ++mReadRequests;
        BlockDeviceStreamServer::readBlockRequest(sequence, block);
    }
    std::atomic<int> mReadRequests { 0 };
};

constexpr uint32_t cBlock = 65536;
constexpr uint32_t cFixtureBytes = 10 * 1024 * 1024;
constexpr int cWaitMs = 120000;

std::string sha256Of(std::filesystem::path const& path)
{
    hx::test::ToolResult const run = hx::test::runTool({ "sha256sum", path.string() });
    EXPECT_EQ(run.status, 0) << run.out;
    return run.out.substr(0, run.out.find(' '));
}

class FileStreamOverTcp : public ::testing::Test {
protected:
    FileStreamOverTcp()
        : mOwnerWork("stream owner")
        , mCallerWork("stream caller")
        , mOwnerServer("owner", false, false)
        , mCallerServer("caller", false, false)
        , mFixture(documentBytes(cFixtureBytes, 11))
        , mFixtureFile(".fixture")
    {
        mFixtureFile.write(mFixture.data(), mFixture.size());
        mLink = std::make_unique<hx::test::TcpRpcLink>(*mOwnerServer.get(), *mCallerServer.get());
        mDevice = new file_stream_test::TestBlockDevice(mFixture);
        hx::test::runOn(mOwnerWork, [&] {
            mOwner = new StreamOwner("files", &mOwnerWork);
            EXPECT_TRUE(mOwnerServer->assignObject(mOwner.get()));
            mServer
                = new CountedServer(*mOwner, "fixture", SmartPtr<service::block_device::BlockDeviceLCI>(mDevice.get()),
                    service::block_device::SHARE_PROPERTIES(1), false, "stream", false);
            // As the clipboard server makes it on a peer's request: that peer is its root subscriber.
            mServer->setRootSubscribedBy(mLink->listeningChannel());
        });
        hx::test::runOn(mCallerWork, [&] {
            mUser = new StreamUser("user", &mCallerWork);
            EXPECT_TRUE(mCallerServer->assignObject(mUser.get()));
            mMaster = new BlockDeviceStreamClient(*mUser, "fixture");
            mMaster->setUrpPath(mServer->getUrpPath());
            // As the clipboard client pairs it: subscribed as root from the server's channel.
            mMaster->setSubscribtionState(sl::IExternizable::ROOT | sl::IExternizable::SYNCHRONIZED,
                mLink->connectingChannel(), true, hx::NoError);
            for (Slave& slave : mSlaves) {
                slave.client = new BlockDeviceStreamClient(*mUser, "fixture");
                slave.receiver = new Receiver();
                slave.client->setEventReceiver(slave.receiver.get());
            }
        });
    }
    ~FileStreamOverTcp() override
    {
        hx::test::runOn(mCallerWork, [&] {
            for (Slave& slave : mSlaves) {
                slave.client->setEventReceiver(nullptr);
                slave.client = nullptr;
            }
            mMaster = nullptr;
            mUser = nullptr;
        });
        hx::test::runOn(mOwnerWork, [&] {
            mServer = nullptr;
            mOwner = nullptr;
        });
        mLink.reset();
    }

    struct Slave {
        SmartPtr<BlockDeviceStreamClient> client;
        SmartPtr<Receiver> receiver;
    };

    void openBoth()
    {
        for (Slave& slave : mSlaves) {
            int id = -1;
            hx::test::runOn(mCallerWork, [&] { id = slave.client->open("read"); });
            ASSERT_NE(id, -1);
            ASSERT_TRUE(eventually(
                [&] {
                    for (Receiver::Note const& n : slave.receiver->notes())
                        if (n.id == id)
                            return true;
                    return false;
                },
                cWaitMs));
            EXPECT_EQ(slave.receiver->notes().back(), (Receiver::Note { "result", id, "open4read", 0 }));
        }
    }
    // The finished read's bytes, once finished without error.
    Bytes readThrough(Slave& slave, int id)
    {
        EXPECT_NE(id, -1);
        EXPECT_TRUE(eventually([&] { return slave.client->getFinishedReadRequest(id).first != nullptr; }, cWaitMs))
            << "read " << id << " progress " << slave.client->getRequestProgress(id).first;
        auto const [data, error] = slave.client->getFinishedReadRequest(id);
        EXPECT_EQ(error, hx::NoError);
        Bytes bytes = data ? hx::test::bytesOf(*data) : Bytes();
        slave.client->removeFinishedReadRequest(id);
        return bytes;
    }
    Bytes range(uint64_t offset, uint64_t length) const
    {
        uint64_t const from = std::min<uint64_t>(offset, mFixture.size());
        uint64_t const to = std::min<uint64_t>(offset + length, mFixture.size());
        return Bytes(mFixture.begin() + long(from), mFixture.begin() + long(to));
    }
    static BlockDeviceStreamRMI::StreamOperationConstants lastEventKind(BlockDeviceStreamClient& client)
    {
        hx::threading::ScopedReadLock lock(&client);
        return client.mLastEventKind;
    }

    hx::test::Worker mOwnerWork;
    hx::test::Worker mCallerWork;
    sl::RPC_Server::Holder mOwnerServer;
    sl::RPC_Server::Holder mCallerServer;
    Bytes const mFixture;
    hx::test::TempFile mFixtureFile;
    std::unique_ptr<hx::test::TcpRpcLink> mLink;
    SmartPtr<file_stream_test::TestBlockDevice> mDevice;
    SmartPtr<StreamOwner> mOwner;
    SmartPtr<CountedServer> mServer;
    SmartPtr<StreamUser> mUser;
    SmartPtr<BlockDeviceStreamClient> mMaster;
    Slave mSlaves[2];
};

TEST_F(FileStreamOverTcp, RangesReadThroughBothSlavesEqualTheFixture)
{
    openBoth();
    Slave& a = mSlaves[0];
    Slave& b = mSlaves[1];
    int first = -1;
    int second = -1;
    uint32_t const half = cFixtureBytes / 2 + 12345;
    hx::test::runOn(mCallerWork, [&] {
        first = a.client->read(0, half);
        second = b.client->read(half, cFixtureBytes);
    });
    Bytes whole = readThrough(a, first);
    Bytes const rest = readThrough(b, second);
    EXPECT_EQ(whole.size(), half);
    EXPECT_EQ(rest.size(), cFixtureBytes - half) << "the file ended before the range";
    whole.insert(whole.end(), rest.begin(), rest.end());
    hx::test::TempFile copy(".copy");
    copy.write(whole.data(), whole.size());
    EXPECT_EQ(sha256Of(copy.path()), sha256Of(mFixtureFile.path()));

    struct Case {
        uint32_t offset;
        uint32_t length;
    };
    Case const cases[] = { { 70000, 100000 }, { cBlock - 1, 2 }, { 3 * cBlock, cBlock }, { cFixtureBytes - 10, 100 },
        { cFixtureBytes + cBlock, 10 } };
    for (Case const& c : cases) {
        for (Slave& slave : mSlaves) {
            int id = -1;
            hx::test::runOn(mCallerWork, [&] { id = slave.client->read(c.offset, c.length); });
            EXPECT_EQ(readThrough(slave, id), range(c.offset, c.length)) << c.offset << " + " << c.length;
        }
    }
}

// The users read from threads of their own, at once, while the server is held: the master sends
// one request for both. Once the block is cached complete, reading it again asks the server
// nothing, and a change of the device empties both sides' caches and reaches both slaves.
TEST_F(FileStreamOverTcp, TwoSlavesShareOneRequestAndTheCacheUntilTheDeviceChanges)
{
    openBoth();
    constexpr uint32_t cAt = 5 * cBlock + 100;
    hx::test::Latch serverHeld;
    mOwnerWork.post(hx::test::task([&] { serverHeld.wait(); }));
    hx::test::Latch go;
    int ids[2] = { -1, -1 };
    std::vector<std::thread> users;
    for (int i = 0; i < 2; ++i)
        users.emplace_back([&, i] {
            go.wait();
            ids[i] = mSlaves[i].client->read(cAt, 1000);
        });
    go.open();
    for (std::thread& user : users)
        user.join();
    serverHeld.open();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(readThrough(mSlaves[i], ids[i]), range(cAt, 1000));
    EXPECT_EQ(mServer->mReadRequests.load(), 1);

    int again = -1;
    hx::test::runOn(mCallerWork, [&] { again = mSlaves[1].client->read(cAt - 50, 10); });
    EXPECT_EQ(readThrough(mSlaves[1], again), range(cAt - 50, 10));
    EXPECT_EQ(mServer->mReadRequests.load(), 1) << "answered from the master's cache";
    EXPECT_EQ(mSlaves[1].receiver->notes().back(), (Receiver::Note { "block", again, "5", 3 }))
        << "without the cache mark, as a block from the server";
    EXPECT_GT(mMaster->mCache.totalBytes(), 0u);
    EXPECT_GT(mServer->mCache.totalBytes(), 0u);

    mDevice->changed();
    mServer->inspectChanges();
    ASSERT_TRUE(eventually(
        [&] {
            for (Slave& slave : mSlaves)
                if (lastEventKind(*slave.client) != BlockDeviceStreamRMI::cClearCacheEventOp)
                    return false;
            return true;
        },
        cWaitMs));
    EXPECT_EQ(mMaster->mCache.totalBytes(), 0u);
    EXPECT_EQ(mMaster->getInstanceSize(), 0u);
    EXPECT_EQ(mServer->mCache.totalBytes(), 0u);
    hx::test::runOn(mCallerWork, [&] { again = mSlaves[0].client->read(cAt, 10); });
    EXPECT_EQ(readThrough(mSlaves[0], again), range(cAt, 10));
    EXPECT_EQ(mServer->mReadRequests.load(), 2) << "the block is asked again";
}

} // namespace stream_client_test
