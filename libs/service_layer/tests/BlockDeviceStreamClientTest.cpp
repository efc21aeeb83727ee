// The file stream client on a caller's RPC server joined in process to the home's: a master that
// subscribes to the home and a user's slave. The home here is scripted by each test: it notes the
// requests that reach it and sends the events a test gives it, well-formed or not, the way a peer
// may. Every object works on its side's worker thread.
#include "StreamClientTestClasses.h"

#include "hx_test/AtomBytes.h"
#include "hx_test/Eventually.h"
#include "hx_test/Workers.h"

#include "block_device/BlockDeviceStreamClient.h"
#include "presentation/RPC_Server.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace stream_client_test {

using hx::mem::MemoryAtomList;
using hx::test::eventually;
using service::block_device::BlockDeviceStreamClient;
using service::block_device::BlockDeviceStreamRMI;
namespace events = service::events;
using Note = Receiver::Note;

// The home of the stream: notes what is asked of it and answers only what a test sends.
class ScriptedHome : public BlockDeviceStreamRMI {
    SL_REMOTE_REFLECTION(ScriptedHome, BlockDeviceStreamRMI)

public:
    struct Request {
        std::string what;
        int transaction;
        unsigned int value; // access bits, block number
    };

    ScriptedHome()
        : BlockDeviceStreamRMI(SmartPtr<hx::threading::ThreadInfo>())
    {
    }
    explicit ScriptedHome(hx::threading::ThreadObj* thread)
        : BlockDeviceStreamRMI(thread->getInfo())
    {
    }

    void openAsyncRequest(int transaction, AccessMode mode) override { note({ "open", transaction, unsigned(mode) }); }
    void closeRequest(int transaction) override { note({ "close", transaction, 0 }); }
    void readBlockRequest(int transaction, unsigned int block) override { note({ "read", transaction, block }); }
    void truncateRequest(int transaction, unsigned int length) override { note({ "truncate", transaction, length }); }
    void writeBytesRequest(int transaction, unsigned int, MemoryAtomList const& data, bool) override
    {
        note({ "write", transaction, data.size() });
    }
    void abortRequest(int transaction, std::set<int> const&, bool) override { note({ "abort", transaction, 0 }); }

    std::vector<Request> requests(std::string const& what) const
    {
        std::lock_guard lock(mMutex);
        std::vector<Request> found;
        for (Request const& r : mRequests)
            if (r.what == what)
                found.push_back(r);
        return found;
    }

private:
    void note(Request r)
    {
        std::lock_guard lock(mMutex);
        mRequests.push_back(std::move(r));
    }

    mutable std::mutex mMutex;
    std::vector<Request> mRequests;
};

void ScriptedHome::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
}

constexpr uint32_t cBlock = 65536;
constexpr auto cWhole = events::EVENT_PROPERTIES(events::EVENT_FIRST_PART | events::EVENT_LAST_PART);

class StreamClient : public ::testing::Test {
protected:
    StreamClient()
        : mHomeWork("stream home")
        , mCallerWork("stream caller")
        , mHomeServer("home", false, false)
        , mCallerServer("caller", false, false)
        , mFile(documentBytes(300000, 7))
        , mReceiver(new Receiver())
    {
        mHome = new ScriptedHome(&mHomeWork);
        mHome->setUrpPath("stream");
        EXPECT_TRUE(mHomeServer->assignObject(mHome.get()));
        sl::SourceSinkConnector::connect(*mHomeServer.get(), *mCallerServer.get());
        onCaller([&] {
            mUser = new StreamUser("user", &mCallerWork);
            EXPECT_TRUE(mCallerServer->assignObject(mUser.get()));
            mMaster = new BlockDeviceStreamClient(*mUser, "file-a");
            mMaster->setUrpPath("stream");
            mSlave = new BlockDeviceStreamClient(*mUser, "file-a");
        });
        EXPECT_TRUE(mMaster->isMaster());
        EXPECT_TRUE(mSlave->isSlave());
        // As the clipboard pairs them: the home takes the caller's channel as its root subscriber
        // when it is made, and the master, subscribed as root when it was made, has it as home.
        hx::test::runOn(mHomeWork, [&] { mHome->setRootSubscribedBy(mCallerServer->connectorId()); });
        onCaller([&] {
            mMaster->setSubscribtionState(sl::IExternizable::ROOT | sl::IExternizable::SYNCHRONIZED,
                mHomeServer->connectorId(), true, hx::NoError);
        });
        mSlave->setEventReceiver(mReceiver.get());
    }
    ~StreamClient() override
    {
        mSlave->setEventReceiver(nullptr);
        onCaller([&] {
            mSlave = nullptr;
            mMaster = nullptr;
            mUser = nullptr;
        });
    }

    void onCaller(std::function<void()> const& work) { hx::test::runOn(mCallerWork, work); }
    // Sends an event from the home to its subscribers.
    template <class F, class... A> void fromHome(F event, A const&... args)
    {
        hx::test::runOn(mHomeWork, [&] { mHome->remoteInvoke(sl::AddressLabel(), event, args...); });
    }
    // The slave's stream opened for reading, as the home answers it.
    void openForReading()
    {
        int id = -1;
        onCaller([&] { id = mSlave->open("read"); });
        ASSERT_NE(id, -1);
        ASSERT_TRUE(eventually([&] { return mHome->requests("open").size() == 1; }));
        fromHome(&BlockDeviceStreamRMI::onIOResultEvent, mHome->requests("open")[0].transaction,
            std::string("open4read"), hx::NoError);
        ASSERT_TRUE(eventually([&] { return !mReceiver->notes().empty(); }));
        ASSERT_EQ(mReceiver->notes()[0], (Note { "result", id, "open4read", 0 }));
    }
    int read(uint32_t offset, uint32_t length)
    {
        int id = -1;
        onCaller([&] { id = mSlave->read(offset, length); });
        return id;
    }
    // The transaction under which the home was asked for `block`, once asked.
    int transactionOf(uint32_t block)
    {
        int transaction = -1;
        EXPECT_TRUE(eventually([&] {
            for (ScriptedHome::Request const& r : mHome->requests("read"))
                if (r.value == block)
                    transaction = r.transaction;
            return transaction != -1;
        })) << "block "
            << block;
        return transaction;
    }
    MemoryAtomList blockOfFile(uint32_t block) const
    {
        size_t const from = std::min(mFile.size(), size_t(block) * cBlock);
        size_t const to = std::min(mFile.size(), from + cBlock);
        Bytes const bytes = deflated(mFile.data() + from, to - from);
        return MemoryAtomList(bytes.data(), uint32_t(bytes.size()));
    }
    void sendBlock(uint32_t block, MemoryAtomList const& data, bool compressed = true,
        events::EVENT_PROPERTIES properties = cWhole, int transaction = -2)
    {
        fromHome(&BlockDeviceStreamRMI::onReadBytesEvent, transaction == -2 ? transactionOf(block) : transaction,
            int(block), data, compressed, properties);
    }
    bool finished(int id) const { return mSlave->getFinishedReadRequest(id).second != hx::hx_FileDoesNotExists; }
    // The finished read's bytes and error.
    std::pair<Bytes, hx::ErrorID> result(int id)
    {
        EXPECT_TRUE(eventually([&] { return finished(id); })) << "read " << id;
        auto [data, error] = mSlave->getFinishedReadRequest(id);
        return { data ? hx::test::bytesOf(*data) : Bytes(), error };
    }
    // A read is finished before the receiver hears of the event that ended it: the client calls
    // the receiver outside its lock.
    void expectLastNote(Note const& expected)
    {
        EXPECT_TRUE(eventually([&] { return mReceiver->notes().back() == expected; }))
            << testing::PrintToString(mReceiver->notes().back());
    }
    Bytes fileRange(uint64_t offset, uint64_t length) const
    {
        uint64_t const from = std::min<uint64_t>(offset, mFile.size());
        uint64_t const to = std::min<uint64_t>(offset + length, mFile.size());
        return Bytes(mFile.begin() + long(from), mFile.begin() + long(to));
    }

    hx::test::Worker mHomeWork;
    hx::test::Worker mCallerWork;
    sl::RPC_Server::Holder mHomeServer;
    sl::RPC_Server::Holder mCallerServer;
    Bytes const mFile;
    SmartPtr<Receiver> mReceiver;
    SmartPtr<ScriptedHome> mHome;
    SmartPtr<StreamUser> mUser;
    SmartPtr<BlockDeviceStreamClient> mMaster;
    SmartPtr<BlockDeviceStreamClient> mSlave;
};

TEST_F(StreamClient, AModeNameOpensWithItsAccessBits)
{
    struct Case {
        char const* mode;
        unsigned int bits;
    };
    Case const cases[] = { { "read", 1 }, { "write", 14 }, { "update", 7 }, { "append", 6 }, { "APPEND", 0 },
        { "read ", 0 }, { "", 0 } };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(BlockDeviceStreamClient::accessBitsOf(c.mode), int(c.bits));
    }
    int id = -1;
    onCaller([&] { id = mSlave->open("append"); });
    ASSERT_NE(id, -1);
    ASSERT_TRUE(eventually([&] { return mHome->requests("open").size() == 1; }));
    EXPECT_EQ(mHome->requests("open")[0].value, 6u);
    onCaller([&] { EXPECT_EQ(mSlave->open("read"), -1) << "already open"; });
}

// Every request but open refuses a closed stream, and a read refuses a range it cannot make.
TEST_F(StreamClient, RequestsInTheWrongStateAreRefusedAndSendNothing)
{
    MemoryAtomList const bytes(mFile.data(), 10);
    struct Case {
        char const* name;
        std::function<int(BlockDeviceStreamClient&)> request;
        bool opened;
    };
    Case const cases[] = {
        { "read when closed", [](auto& c) { return c.read(0, 10); }, false },
        { "write when closed", [&](auto& c) { return c.write(0, bytes, false); }, false },
        { "truncate when closed", [](auto& c) { return c.truncate(0); }, false },
        { "close when closed", [](auto& c) { return c.close(); }, false },
        { "abort when closed", [](auto& c) { return c.abort(); }, false },
        { "an empty read", [](auto& c) { return c.read(70000, 0); }, true },
        { "a read ending past 4294901760", [](auto& c) { return c.read(4294901760u, 1); }, true },
        { "a read of 2^32 - 1 bytes", [](auto& c) { return c.read(1, 0xFFFFFFFFu); }, true },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.opened && mHome->requests("open").empty())
            openForReading();
        onCaller([&] { EXPECT_EQ(c.request(*mSlave), -1); });
    }
    // The last block a read may reach is asked.
    int const last = read(4294901759u, 1);
    EXPECT_NE(last, -1);
    EXPECT_NE(transactionOf(65534), -1);
    hx::test::runOn(mHomeWork, [] {});
    EXPECT_EQ(mHome->requests("read").size(), 1u) << "only the read that fits";
    EXPECT_TRUE(mHome->requests("write").empty());
    EXPECT_TRUE(mHome->requests("truncate").empty());
    EXPECT_TRUE(mHome->requests("close").empty());
}

TEST_F(StreamClient, ARangeIsJoinedFromItsBlocks)
{
    struct Case {
        char const* name;
        uint32_t offset;
        uint32_t length;
        std::vector<uint32_t> blocks;
    };
    Case const cases[] = {
        { "across two blocks", 70000, 100000, { 1, 2 } },
        { "inside a block", 10, 1000, { 0 } },
        { "past the end of the file", 250000, 100000, { 3, 4, 5 } },
    };
    openForReading();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        size_t const asked = mHome->requests("read").size();
        int const id = read(c.offset, c.length);
        ASSERT_NE(id, -1);
        std::vector<uint32_t> blocks;
        ASSERT_TRUE(eventually([&] { return mHome->requests("read").size() == asked + c.blocks.size(); }));
        for (size_t i = asked; i < mHome->requests("read").size(); ++i)
            blocks.push_back(mHome->requests("read")[i].value);
        EXPECT_EQ(blocks, c.blocks);
        // Last block first: the order of arrival does not matter.
        for (auto block = c.blocks.rbegin(); block != c.blocks.rend(); ++block)
            sendBlock(*block, blockOfFile(*block));
        auto const [data, error] = result(id);
        EXPECT_EQ(error, hx::NoError);
        EXPECT_EQ(data, fileRange(c.offset, c.length));
        EXPECT_EQ(mSlave->getRequestProgress(id), std::make_pair(uint32_t(data.size()), uint32_t(data.size())));
        onCaller([&] { mSlave->removeFinishedReadRequest(id); });
        EXPECT_FALSE(finished(id));
        EXPECT_EQ(mSlave->getRequestProgress(id), std::make_pair(0u, 0u));
    }
    auto const [data, error] = mSlave->getFinishedReadRequest(424242);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(error, hx::hx_FileDoesNotExists);
}

TEST_F(StreamClient, ProgressCountsTheBlocksThatCame)
{
    openForReading();
    int const id = read(0, 100000);
    EXPECT_EQ(mSlave->getRequestProgress(id), std::make_pair(0u, 131072u));
    sendBlock(0, blockOfFile(0));
    ASSERT_TRUE(eventually([&] { return mSlave->getRequestProgress(id).first == 65536; }));
    EXPECT_EQ(mSlave->getRequestProgress(id), std::make_pair(65536u, 131072u));
    sendBlock(1, blockOfFile(1));
    EXPECT_EQ(result(id).first.size(), 100000u);
    EXPECT_EQ(mSlave->getRequestProgress(id), std::make_pair(100000u, 100000u));
}

// What a peer sends beyond a block's bounds ends the read with no data; the receiver still sees it.
TEST_F(StreamClient, ABlockBeyondItsBoundsEndsTheReadWithoutData)
{
    Bytes const tooLong(cBlock + 1, 'x');
    Bytes const inflatesTooFar = deflated(tooLong.data(), tooLong.size());
    MemoryAtomList cut = blockOfFile(1);
    cut.pop_back(4);
    struct Case {
        char const* name;
        MemoryAtomList data;
        bool compressed;
    };
    Case const cases[] = {
        { "raw, one byte more than a block", MemoryAtomList(tooLong.data(), uint32_t(tooLong.size())), false },
        { "inflating one byte beyond a block", MemoryAtomList(inflatesTooFar.data(), uint32_t(inflatesTooFar.size())),
            true },
        { "deflated and cut short", cut, true },
        { "not deflated at all", MemoryAtomList(mFile.data(), 5000), true },
    };
    openForReading();
    // Blocks of their own per case: the master keeps what it was sent.
    uint32_t good = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        int const id = read(good * cBlock, 2 * cBlock);
        sendBlock(good, blockOfFile(good));
        sendBlock(good + 1, c.data, c.compressed);
        auto const [data, error] = result(id);
        EXPECT_EQ(error, hx::sl_DataContentError);
        EXPECT_TRUE(data.empty());
        expectLastNote({ "block", id, std::to_string(good + 1), cWhole });
        good += 2;
    }
}

// A peer cannot end a read early: a block outside the range, or one that came already, does not
// count as one of its blocks.
TEST_F(StreamClient, OnlyTheBlocksOfTheRangeCountEachOnce)
{
    openForReading();
    int const id = read(70000, 100000);
    int const first = transactionOf(1);
    int const second = transactionOf(2);
    // Under the transaction of block 1, pieces that do not end it.
    sendBlock(7, blockOfFile(7), true, events::EVENT_FIRST_PART, first);
    sendBlock(0, blockOfFile(0), true, events::EVENT_FIRST_PART, first);
    sendBlock(1, blockOfFile(1), true, cWhole, first);
    ASSERT_TRUE(eventually([&] { return mReceiver->notes().size() == 4; }));
    EXPECT_EQ(mSlave->getRequestProgress(id), std::make_pair(65536u, 131072u));
    // Block 1 again, under the transaction of block 2.
    sendBlock(1, blockOfFile(1), true, cWhole, second);
    ASSERT_TRUE(eventually([&] { return mReceiver->notes().size() == 5; }));
    EXPECT_FALSE(finished(id));
    EXPECT_EQ(mSlave->getRequestProgress(id), std::make_pair(65536u, 131072u));
    EXPECT_EQ(mReceiver->notes().back(), (Note { "block", id, "1", cWhole }));
}

TEST_F(StreamClient, AnErrorForTheReadEndsItWithThatError)
{
    openForReading();
    int const id = read(0, 2 * cBlock);
    sendBlock(0, blockOfFile(0));
    fromHome(&BlockDeviceStreamRMI::onIOErrorEvent, transactionOf(1), std::string("ioError"),
        std::string("hx_CouldNotReadFile"), int(hx::hx_CouldNotReadFile), events::EVENT_PROPERTIES(0));
    auto const [data, error] = result(id);
    EXPECT_EQ(error, hx::hx_CouldNotReadFile);
    EXPECT_TRUE(data.empty());
    expectLastNote({ "error", id, "ioError", int(hx::hx_CouldNotReadFile) });
}

// A close that succeeds ends the reads asked before it without data; the home going away ends
// them all with its reason.
TEST_F(StreamClient, AClosedStreamEndsThePendingReads)
{
    openForReading();
    int const before = read(0, 10);
    transactionOf(0);
    int close = -1;
    onCaller([&] { close = mSlave->close(); });
    ASSERT_NE(close, -1);
    ASSERT_TRUE(eventually([&] { return mHome->requests("close").size() == 1; }));
    fromHome(&BlockDeviceStreamRMI::onIOResultEvent, mHome->requests("close")[0].transaction, std::string("close"),
        hx::NoError);
    auto const [data, error] = result(before);
    EXPECT_EQ(error, hx::sl_ConnectionClosed);
    EXPECT_TRUE(data.empty());
    expectLastNote({ "result", close, "close", 0 });

    size_t const opens = mHome->requests("open").size();
    int reopened = -1;
    onCaller([&] { reopened = mSlave->open("read"); });
    ASSERT_NE(reopened, -1);
    ASSERT_TRUE(eventually([&] { return mHome->requests("open").size() == opens + 1; }));
    int const pending = read(cBlock, 10);
    transactionOf(1);
    hx::test::runOn(mHomeWork, [&] { mHome->disconnectSubscribers(); });
    auto const [lost, reason] = result(pending);
    EXPECT_EQ(reason, hx::sl_DisconnectByOtherUsersRequest);
    EXPECT_TRUE(lost.empty());
}

TEST_F(StreamClient, AbortAnswersTheIdOfTheCloseThatFollows)
{
    openForReading();
    read(0, 10);
    transactionOf(0);
    int close = -1;
    onCaller([&] { close = mSlave->abort(); });
    ASSERT_NE(close, -1);
    ASSERT_TRUE(eventually([&] { return mHome->requests("close").size() == 1; }));
    fromHome(&BlockDeviceStreamRMI::onIOResultEvent, mHome->requests("close")[0].transaction, std::string("close"),
        hx::NoError);
    ASSERT_TRUE(eventually([&] { return mReceiver->notes().size() >= 2 && mReceiver->notes().back().id == close; }));
    EXPECT_EQ(mReceiver->notes().back(), (Note { "result", close, "close", 0 }));
    onCaller([&] { EXPECT_EQ(mSlave->close(), -1) << "closed already"; });
}

} // namespace stream_client_test
