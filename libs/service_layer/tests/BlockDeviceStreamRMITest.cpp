// The file stream object between a caller's RPC server and the home's, joined in process: the
// caller's master subscribes, the slaves send through it, and each event comes back to each
// requester under its own id. Opens, closes, aborts, shared and cached reads, and writes that the
// home reports in several events.
#include "FileStreamTestClasses.h"

#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include "block_device/ObjectCache.h"
#include "block_device/StreamBlock.h"
#include "presentation/RPC_Server.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace stream_object_test {

using file_stream_test::FileStreamCaller;
using file_stream_test::FileStreamHome;
using file_stream_test::Note;
using file_stream_test::placedStream;
using service::block_device::BlockDeviceStreamRMI;
namespace events = service::events;

namespace {

constexpr auto cRead = BlockDeviceStreamRMI::AccessMode(BlockDeviceStreamRMI::cReadAccess);
constexpr auto cReadWrite
    = BlockDeviceStreamRMI::AccessMode(BlockDeviceStreamRMI::cReadAccess | BlockDeviceStreamRMI::cWriteAccess);

class FileStreams : public ::testing::Test {
protected:
    FileStreams()
        : mHomeWork("stream home")
        , mCallerWork("stream caller")
        , mHomeServer("home", false, false)
        , mCallerServer("caller", false, false)
    {
        mHome = placedStream(mHomeServer.get(), new FileStreamHome(mHomeWork), "stream");
        sl::SourceSinkConnector::connect(*mHomeServer.get(), *mCallerServer.get());
        mMaster = caller("stream");
        mA = caller("a");
        mB = caller("b");
        subscribeAll();
    }

    SmartPtr<FileStreamCaller> caller(std::string const& path)
    {
        return placedStream(mCallerServer.get(), new FileStreamCaller("file-a", mCallerWork), path);
    }
    void onCaller(std::function<void()> const& work) { hx::test::runOn(mCallerWork, work); }
    void subscribeAll()
    {
        int const channel = mHomeServer->connectorId();
        onCaller([&] { ASSERT_EQ(mMaster->subscribe(channel, sl::LifeCycleCfg()), hx::NoError); });
        ASSERT_TRUE(eventually([&] { return mMaster->subscribedAndAnswered(); }));
        for (FileStreamCaller* slave : { mA.get(), mB.get() }) {
            onCaller([&] { ASSERT_EQ(slave->subscribe(channel, sl::LifeCycleCfg()), hx::NoError); });
            ASSERT_TRUE(slave->isSlave());
        }
    }
    // Opens on the slave with a fresh id and waits for the answer.
    int open(FileStreamCaller& slave, BlockDeviceStreamRMI::AccessMode mode)
    {
        int const id = int(sl::AddressLabel::CreateTransactionId());
        onCaller([&] { slave.callOpen(id, mode); });
        EXPECT_TRUE(eventually([&] {
            for (Note const& n : slave.notes())
                if (n.id == id)
                    return true;
            return false;
        }));
        return id;
    }
    int freshId() { return int(sl::AddressLabel::CreateTransactionId()); }
    static bool eventually(std::function<bool()> const& condition) { return hx::test::eventually(condition, 10000); }
    // The transaction the master holds for a kind.
    int pending(unsigned int kind)
    {
        unsigned int transaction = 0;
        EXPECT_TRUE(mMaster->hasPending(kind, transaction));
        return int(transaction);
    }

    hx::test::Worker mHomeWork;
    hx::test::Worker mCallerWork;
    sl::RPC_Server::Holder mHomeServer;
    sl::RPC_Server::Holder mCallerServer;
    SmartPtr<FileStreamHome> mHome;
    SmartPtr<FileStreamCaller> mMaster;
    SmartPtr<FileStreamCaller> mA;
    SmartPtr<FileStreamCaller> mB;
};

} // namespace

// Each case opens some slaves, lets slave A read a block that the home holds back, closes A, and
// checks whether the close reached the home and when A heard "close".
TEST_F(FileStreams, AClosesDeferredOrAtTheHomeAsTheOthersHoldTheFile)
{
    struct Case {
        char const* name;
        bool bOpen; // B holds the file open
        bool aReads; // A's read is pending when it closes
        bool closeReachesHome;
        bool closedBeforeTheBlock; // A hears "close" before the block comes
    };
    Case const cases[] = {
        { "last close reaches the home", false, false, true, true },
        { "last close with a read pending reaches the home", false, true, true, true },
        { "B holds the file: answered at once", true, false, false, true },
        { "B holds the file, A's read pending: deferred until the block", true, true, false, false },
    };
    int round = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        SmartPtr<FileStreamCaller> a = caller(std::string(1, 'a').append(std::to_string(round)));
        SmartPtr<FileStreamCaller> b = caller(std::string(1, 'b').append(std::to_string(round)));
        int const channel = mHomeServer->connectorId();
        onCaller([&] {
            ASSERT_EQ(a->subscribe(channel, sl::LifeCycleCfg()), hx::NoError);
            ASSERT_EQ(b->subscribe(channel, sl::LifeCycleCfg()), hx::NoError);
        });
        open(*a, cRead);
        if (c.bOpen)
            open(*b, cRead);
        mHome->mHoldReads = true;
        int const readId = freshId();
        // A block of its own each round: the master keeps the blocks it got.
        unsigned int const block = 10 + unsigned(round);
        if (c.aReads)
            onCaller([&] { a->callReadBlockRequest(readId, block); });
        size_t const homeCloses = mHome->notes("closeRequest").size();
        int closeId = -1;
        int const id = freshId();
        onCaller([&] { closeId = a->callCloseRequest(id); });
        ASSERT_EQ(closeId, id);
        EXPECT_FALSE(a->isOpen()) << "closed for A at once";
        if (c.closedBeforeTheBlock) {
            ASSERT_TRUE(eventually([&] { return !a->notes(events::closeEvent).empty(); }));
        } else {
            EXPECT_TRUE(a->notes(events::closeEvent).empty());
            EXPECT_TRUE(a->outstanding(closeId));
        }
        if (c.aReads) {
            int const transaction = pending(BlockDeviceStreamRMI::readBlockKind(block));
            hx::test::runOn(mHomeWork, [&] {
                mHome->sendBlock(
                    transaction, block, events::EVENT_PROPERTIES(events::EVENT_FIRST_PART | events::EVENT_LAST_PART));
            });
            ASSERT_TRUE(eventually([&] { return !a->notes(events::closeEvent).empty(); }));
        }
        if (!c.closedBeforeTheBlock) {
            std::vector<Note> heard;
            for (Note const& n : a->notes())
                if (n.what == "read" || n.what == events::closeEvent)
                    heard.push_back(n);
            EXPECT_EQ(
                heard, (std::vector<Note> { { "read", readId, long(block) }, { events::closeEvent, closeId, 0 } }));
        }
        EXPECT_EQ(a->notes(events::closeEvent), (std::vector<Note> { { events::closeEvent, closeId, 0 } }));
        EXPECT_EQ(mHome->notes("closeRequest").size(), homeCloses + (c.closeReachesHome ? 1 : 0));
        EXPECT_EQ(a->mOpenMode, BlockDeviceStreamRMI::cFileClosed);
        EXPECT_FALSE(a->outstanding(closeId));
        int again = 0;
        onCaller([&] { again = a->callCloseRequest(freshId()); });
        EXPECT_EQ(again, -1) << "a closed stream is not closed again";
        mHome->mHoldReads = false;
        if (c.bOpen) {
            onCaller([&] { b->callCloseRequest(freshId()); });
            ASSERT_TRUE(eventually([&] { return !b->notes(events::closeEvent).empty(); }));
        }
    }
}

// A and B wait for one read of block 3; A aborts all: nothing goes to the home, A hears "cancel"
// under its abort id, B still gets the block.
TEST_F(FileStreams, AnAbortLeavesABlockAnotherSlaveWaitsFor)
{
    open(*mA, cRead);
    open(*mB, cRead);
    mHome->mHoldReads = true;
    int const readA = freshId();
    int const readB = freshId();
    onCaller([&] {
        mA->callReadBlockRequest(readA, 3);
        mB->callReadBlockRequest(readB, 3);
    });
    ASSERT_TRUE(eventually([&] { return mHome->notes("readBlockRequest").size() == 1; }));
    int const transaction = pending(BlockDeviceStreamRMI::readBlockKind(3));
    int const abortId = freshId();
    onCaller([&] { mA->callAbortRequest(mA.get(), abortId, {}, true); });
    EXPECT_EQ(mA->notes(events::cancelEvent), (std::vector<Note> { { events::cancelEvent, abortId, 100540 } }));
    EXPECT_FALSE(mA->outstanding(readA));
    hx::test::runOn(mHomeWork, [&] {
        mHome->sendBlock(transaction, 3, events::EVENT_PROPERTIES(events::EVENT_FIRST_PART | events::EVENT_LAST_PART));
    });
    ASSERT_TRUE(eventually([&] { return !mB->notes("read").empty(); }));
    EXPECT_EQ(mB->notes("read"), (std::vector<Note> { { "read", readB, 3 } }));
    EXPECT_TRUE(mA->notes("read").empty());
    EXPECT_TRUE(mHome->notes("abortRequest").empty());
}

// An abort of a read only A waits for names that transaction to the home.
TEST_F(FileStreams, AnAbortNamesTheTransactionsNobodyWaitsFor)
{
    open(*mA, cRead);
    mHome->mHoldReads = true;
    onCaller([&] { mA->callReadBlockRequest(freshId(), 4); });
    ASSERT_TRUE(eventually([&] { return mHome->notes("readBlockRequest").size() == 1; }));
    int const abortId = freshId();
    onCaller([&] { mA->callAbortRequest(mA.get(), abortId, {}, true); });
    ASSERT_TRUE(eventually([&] { return !mA->notes(events::cancelEvent).empty(); }));
    ASSERT_EQ(mHome->notes("abortRequest").size(), 1u);
    EXPECT_EQ(mHome->notes("abortRequest")[0].value, 1) << "one transaction named, not all";
    EXPECT_EQ(mA->notes(events::cancelEvent), (std::vector<Note> { { events::cancelEvent, abortId, 100540 } }));
}

// A slave that leaves while it reads: the home is told to stop the read only when no other object
// of the file waits for it. An abort naming nothing would stop nothing there, and its "cancel"
// would come back to the master as if its own work had been cancelled.
TEST_F(FileStreams, ASlaveThatLeavesAbortsOnlyWhatNobodyElseWaitsFor)
{
    struct Case {
        char const* name;
        bool shared; // B waits for the same block
        size_t homeAborts;
    };
    Case const cases[] = {
        { "A alone waits for the block", false, 1 },
        { "B waits for the block too", true, 0 },
    };
    int round = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        SmartPtr<FileStreamCaller> a = caller("leaving" + std::to_string(round));
        SmartPtr<FileStreamCaller> b = caller("staying" + std::to_string(round));
        int const channel = mHomeServer->connectorId();
        onCaller([&] {
            ASSERT_EQ(a->subscribe(channel, sl::LifeCycleCfg()), hx::NoError);
            ASSERT_EQ(b->subscribe(channel, sl::LifeCycleCfg()), hx::NoError);
        });
        open(*a, cRead);
        open(*b, cRead);
        mHome->mHoldReads = true;
        unsigned int const block = 20 + unsigned(round);
        int const readB = freshId();
        onCaller([&] {
            a->callReadBlockRequest(freshId(), block);
            if (c.shared)
                b->callReadBlockRequest(readB, block);
        });
        int const transaction = pending(BlockDeviceStreamRMI::readBlockKind(block));
        size_t const aborts = mHome->notes("abortRequest").size();
        size_t const masterCancels = mMaster->notes(events::cancelEvent).size();
        onCaller([&] { a->callUnsubscribeRequest(hx::sl_RemovedLastClient); });
        EXPECT_FALSE(a->isSlave());
        // B's truncate goes to the home behind an abort of A's leaving: once it is there, so is that.
        size_t const truncates = mHome->notes("truncateRequest").size();
        onCaller([&] { b->callTruncateRequest(freshId(), 0); });
        ASSERT_TRUE(eventually([&] { return mHome->notes("truncateRequest").size() == truncates + 1; }));
        std::vector<Note> const homeAborts = mHome->notes("abortRequest");
        ASSERT_EQ(homeAborts.size(), aborts + c.homeAborts);
        if (c.homeAborts != 0) {
            EXPECT_EQ(homeAborts.back().value, 1) << "A's read named, not all";
            continue;
        }
        hx::test::runOn(mHomeWork, [&] {
            mHome->sendBlock(
                transaction, block, events::EVENT_PROPERTIES(events::EVENT_FIRST_PART | events::EVENT_LAST_PART));
        });
        ASSERT_TRUE(eventually([&] { return !b->notes("read").empty(); }));
        EXPECT_EQ(b->notes("read"), (std::vector<Note> { { "read", readB, long(block) } }));
        EXPECT_EQ(mMaster->notes(events::cancelEvent).size(), masterCancels);
    }
}

// A close deferred behind a read, then an abort of all: the abort ends the close too. A hears
// the "cancel" alone, nothing is delivered later for the dropped close (which would reach the
// master as a transaction it no longer knows), and A opens again as before.
TEST_F(FileStreams, AnAbortTakesBackADeferredClose)
{
    hx::test::LogCapture capture;
    open(*mA, cRead);
    open(*mB, cRead);
    mHome->mHoldReads = true;
    int const readId = freshId();
    int const closeId = freshId();
    int const abortId = freshId();
    int reopenId = -1;
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        onCaller([&] {
            mA->callReadBlockRequest(readId, 8);
            mA->callCloseRequest(closeId);
        });
        ASSERT_TRUE(mA->outstanding(closeId)) << "the close waits for the read";
        onCaller([&] { mA->callAbortRequest(mA.get(), abortId, {}, true); });
        ASSERT_TRUE(eventually([&] { return !mA->notes(events::cancelEvent).empty(); }));
        reopenId = open(*mA, cRead);
    });
    EXPECT_EQ(hx::test::occurrences(log, "received an unregistered"), 0u) << log;
    EXPECT_TRUE(mA->notes(events::closeEvent).empty());
    EXPECT_EQ(mA->notes(events::cancelEvent), (std::vector<Note> { { events::cancelEvent, abortId, 100540 } }));
    EXPECT_EQ(mA->notes().back(), (Note { events::openRdEvent, reopenId, 0 }));
    EXPECT_TRUE(mA->isOpen());
}

// Reads of one block: shared, answered from the master's cache, or passed on from the home's.
TEST_F(FileStreams, ReadsShareOneTransactionAndCompleteBlocksComeFromTheCache)
{
    open(*mA, cRead);
    open(*mB, cRead);
    int const readA = freshId();
    int const readB = freshId();
    mHome->mHoldReads = true;
    onCaller([&] {
        mA->callReadBlockRequest(readA, 3);
        mB->callReadBlockRequest(readB, 3);
    });
    int const transaction = pending(BlockDeviceStreamRMI::readBlockKind(3));
    hx::test::runOn(mHomeWork, [&] {
        mHome->sendBlock(transaction, 3, events::EVENT_PROPERTIES(events::EVENT_FIRST_PART | events::EVENT_LAST_PART));
    });
    ASSERT_TRUE(eventually([&] { return !mA->notes("read").empty() && !mB->notes("read").empty(); }));
    EXPECT_EQ(mHome->notes("readBlockRequest").size(), 1u);
    EXPECT_EQ(mA->notes("read"), (std::vector<Note> { { "read", readA, 3 } }));
    EXPECT_EQ(mB->notes("read"), (std::vector<Note> { { "read", readB, 3 } }));
    EXPECT_EQ(mMaster->cachedBytes(), 64u);

    int const again = freshId();
    onCaller([&] { mA->callReadBlockRequest(again, 3); });
    EXPECT_EQ(mA->notes("properties").back(), (Note { "properties", again, 3 })) << "bit 8 taken off";
    EXPECT_EQ(mHome->notes("readBlockRequest").size(), 1u);
    EXPECT_EQ(mMaster->mCacheHits, 1u);

    // The home's own cache answered block 6: the caller's master does not keep it.
    int const fromHomeCache = freshId();
    onCaller([&] { mB->callReadBlockRequest(fromHomeCache, 6); });
    int const six = pending(BlockDeviceStreamRMI::readBlockKind(6));
    hx::test::runOn(mHomeWork, [&] {
        mHome->sendBlock(six, 6,
            events::EVENT_PROPERTIES(events::EVENT_FIRST_PART | events::EVENT_LAST_PART | events::EVENT_FROM_CACHE));
    });
    ASSERT_TRUE(eventually([&] { return mB->notes("read").size() == 2; }));
    EXPECT_EQ(mB->notes("read").back(), (Note { "read", fromHomeCache, 6 }));
    EXPECT_EQ(mMaster->cachedBytes(), 64u);
}

// A write the home reports in pieces: every event reaches the writer, the id stays outstanding
// until the last, and a close deferred behind the write completes right after it.
TEST_F(FileStreams, EveryProgressEventOfAWriteReachesTheWriter)
{
    open(*mA, cReadWrite);
    open(*mB, cRead);
    int const writeId = freshId();
    std::vector<uint8_t> const bytes(10, 1);
    onCaller([&] { mA->callWriteBytesRequest(writeId, 0, hx::mem::MemoryAtomList(bytes.data(), 10u), false); });
    ASSERT_TRUE(eventually([&] { return !mHome->notes("writeBytesRequest").empty(); }));
    int const transaction = pending(BlockDeviceStreamRMI::cWriteOp);
    int const closeId = freshId();
    onCaller([&] { mA->callCloseRequest(closeId); });
    auto progress = [&](unsigned long written, int properties) {
        hx::test::runOn(mHomeWork, [&] {
            mHome->send(&BlockDeviceStreamRMI::onOutputProgressEvent, transaction, events::outputProgressEvent,
                10ul - written, written, events::EVENT_PROPERTIES(properties));
        });
    };
    progress(4, 0);
    progress(8, 0);
    ASSERT_TRUE(eventually([&] { return mA->notes("progress").size() == 2; }));
    EXPECT_TRUE(mA->outstanding(writeId));
    EXPECT_TRUE(mA->notes(events::closeEvent).empty());
    progress(10, events::EVENT_LAST_PART);
    ASSERT_TRUE(eventually([&] { return !mA->notes(events::closeEvent).empty(); }));
    EXPECT_EQ(mA->notes("progress"),
        (std::vector<Note> { { "progress", writeId, 40 }, { "progress", writeId, 80 }, { "progress", writeId, 102 } }));
    EXPECT_EQ(mA->notes().back(), (Note { events::closeEvent, closeId, 0 }));
    EXPECT_FALSE(mA->outstanding(writeId));
    EXPECT_TRUE(mHome->notes("closeRequest").empty());
}

// Opens answered on this side from the access the file already has.
TEST_F(FileStreams, OpensOfAFileHeldOpenAreAnsweredLocally)
{
    struct Case {
        char const* name;
        int mode;
        std::string answer;
        long error;
    };
    Case const cases[] = {
        { "read within read and write", BlockDeviceStreamRMI::cReadAccess, events::openRdWrEvent, 0 },
        { "truncating a file held open",
            BlockDeviceStreamRMI::cWriteAccess | BlockDeviceStreamRMI::cTruncateUponOpening, "error:sl_ObjectInUse",
            100255 },
    };
    open(*mA, cReadWrite);
    size_t const homeOpens = mHome->notes("openAsyncRequest").size();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        SmartPtr<FileStreamCaller> b = caller("opener" + std::to_string(c.mode));
        onCaller([&] { ASSERT_EQ(b->subscribe(mHomeServer->connectorId(), sl::LifeCycleCfg()), hx::NoError); });
        int const id = freshId();
        onCaller([&] { b->callOpen(id, BlockDeviceStreamRMI::AccessMode(c.mode)); });
        EXPECT_EQ(b->notes(), (std::vector<Note> { { c.answer, id, c.error } }));
    }
    EXPECT_EQ(mHome->notes("openAsyncRequest").size(), homeOpens);
}

// The home gone: "close" with -1 reaches the master and every slave, and each forgets its state.
TEST_F(FileStreams, LosingTheHomeClosesEveryObjectOfTheFile)
{
    open(*mA, cRead);
    mHome->mHoldReads = true;
    onCaller([&] { mA->callReadBlockRequest(freshId(), 2); });
    ASSERT_TRUE(eventually([&] { return !mHome->notes("readBlockRequest").empty(); }));
    onCaller([&] { mMaster->onObjectHomeDisconnected(hx::sl_ConnectionClosed); });
    for (FileStreamCaller* object : { mMaster.get(), mA.get(), mB.get() }) {
        EXPECT_EQ(object->notes(events::closeEvent), (std::vector<Note> { { events::closeEvent, -1, 100200 } }));
        EXPECT_FALSE(object->isOpen());
        EXPECT_EQ(object->mOpenMode, BlockDeviceStreamRMI::cFileClosed);
    }
    unsigned int transaction = 0;
    EXPECT_FALSE(mMaster->hasPending(BlockDeviceStreamRMI::readBlockKind(2), transaction));
}

TEST_F(FileStreams, ClearingTheCacheEmptiesTheMasterAndReachesEverySlave)
{
    open(*mA, cRead);
    onCaller([&] { mA->callReadBlockRequest(freshId(), 1); });
    // The cache takes the block before the master counts it: wait for both.
    ASSERT_TRUE(eventually([&] { return mMaster->cachedBytes() == 64u && mMaster->getInstanceSize() == 64u; }));
    hx::test::runOn(mHomeWork, [&] { mHome->send(&BlockDeviceStreamRMI::onClearCacheEvent); });
    ASSERT_TRUE(eventually([&] { return !mB->notes("clearCache").empty(); }));
    EXPECT_EQ(mA->notes("clearCache").size(), 1u);
    EXPECT_EQ(mMaster->cachedBytes(), 0u);
    EXPECT_EQ(mMaster->getInstanceSize(), 0u);
}

// A peer's piece larger than a block can be is not kept; the reader still hears of it.
TEST_F(FileStreams, APieceBeyondABlocksBoundIsNotCached)
{
    open(*mA, cRead);
    mHome->mHoldReads = true;
    int const id = freshId();
    onCaller([&] { mA->callReadBlockRequest(id, 7); });
    int const transaction = pending(BlockDeviceStreamRMI::readBlockKind(7));
    std::vector<uint8_t> const huge(service::block_device::maxDeflatedBlockBytes() + 1, 0);
    hx::test::runOn(mHomeWork, [&] {
        mHome->send(&BlockDeviceStreamRMI::onReadBytesEvent, transaction, 7,
            hx::mem::MemoryAtomList(huge.data(), unsigned(huge.size())), true,
            events::EVENT_PROPERTIES(events::EVENT_FIRST_PART | events::EVENT_LAST_PART));
    });
    ASSERT_TRUE(eventually([&] { return !mA->notes("read").empty(); }));
    EXPECT_EQ(mMaster->cachedBytes(), 0u);
    EXPECT_EQ(mMaster->getInstanceSize(), 0u);
}

// A block the home sends afresh replaces its bytes in the master's totals, and a piece the block
// cannot take drops it with its bytes: the counts follow what the cache holds.
TEST_F(FileStreams, ABlockSentAgainLeavesOnlyItsNewBytesCounted)
{
    open(*mA, cRead);
    mHome->mHoldReads = true;
    onCaller([&] { mA->callReadBlockRequest(freshId(), 7); });
    int const transaction = pending(BlockDeviceStreamRMI::readBlockKind(7));
    size_t reads = 0;
    auto piece = [&](bool compressed, int properties) {
        std::vector<uint8_t> const bytes(64, 7);
        hx::test::runOn(mHomeWork, [&] {
            mHome->send(&BlockDeviceStreamRMI::onReadBytesEvent, transaction, 7,
                hx::mem::MemoryAtomList(bytes.data(), 64u), compressed, events::EVENT_PROPERTIES(properties));
        });
        ++reads;
        ASSERT_TRUE(eventually([&] { return mA->notes("read").size() == reads; }));
    };
    auto counted = [&] {
        return std::vector<uint64_t> { mMaster->cachedBytes(), mMaster->getInstanceSize(),
            service::block_device::ObjectCache::dataSize(mMaster.get()) };
    };
    for (int round = 0; round < 3; ++round)
        piece(false, events::EVENT_FIRST_PART);
    EXPECT_EQ(counted(), (std::vector<uint64_t> { 64, 64, 64 })) << "a block started afresh three times";
    piece(true, 0);
    EXPECT_EQ(counted(), (std::vector<uint64_t> { 0, 0, 0 })) << "a deflated piece behind raw bytes";
    piece(false, events::EVENT_FIRST_PART | events::EVENT_LAST_PART);
    EXPECT_EQ(counted(), (std::vector<uint64_t> { 64, 64, 64 }));
}

TEST(FileStreamType, DescribesTheWireTypeAndItsConstants)
{
    sl::TypeInfo const* type = BlockDeviceStreamRMI::getStaticTypeInfo();
    EXPECT_EQ(type->mXmlName, "FileStream");
    ASSERT_NE(type->GetMethod("abortRequest"), nullptr);
    EXPECT_EQ(type->GetMethod("abortRequest")->mAttributes, sl::HOME_CHANNEL | sl::ANY_THREAD);
    EXPECT_EQ(type->GetMethod("onClearCacheEvent")->mAttributes, sl::ALL_SUBSCRIBERS);
    EXPECT_EQ(BlockDeviceStreamRMI::readBlockKind(3), 0x10000003u);
    EXPECT_EQ(BlockDeviceStreamRMI::readBlockKind(0xF0000003u), BlockDeviceStreamRMI::readBlockKind(0x10000u))
        << "a block number never reaches another operation's kind";
    EXPECT_EQ(BlockDeviceStreamRMI::getOpenRequestEnum(BlockDeviceStreamRMI::AccessMode(6)),
        BlockDeviceStreamRMI::cOpenWriteOp);
    EXPECT_EQ(BlockDeviceStreamRMI::getOpenEventType(BlockDeviceStreamRMI::AccessMode(0)), events::closeEvent);
}

} // namespace stream_object_test
