// The clipboard copy job against a clipboard server that holds its content by value on one RPC
// server, read through the replica the job makes of it on a second RPC server joined in process.
// No object has a thread of its own, so every call runs through on the calling thread: a run ends
// inside start, and a test sees its outcome as soon as start returns.
#include "CopyClipboardTestClasses.h"
#include "DeflatedBlock.h"

#include "hx_test/LogCapture.h"

#include "block_device/StreamBlock.h"
#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardServer.h"
#include "clipboard/CopyClipboard.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "presentation/WeakReferenceData.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace copy_clipboard_test {

// A copy job that keeps every block as the stream brought it, before it takes it in.
class BlockKeepingCopy : public CopyClipboard {
public:
    struct Block {
        int number;
        bool compressed;
        std::vector<uint8_t> bytes;
    };

    // Keeping the block and handling it are separate steps: the inner scope gives mKeptMutex back
    // before the base class runs, so whatever the job does with the block, ending the run and
    // telling the listener included, happens without that lock.
    void onReadBytesEvent(int id, int block, hx::mem::MemoryAtomList const& data, bool compressed,
        service::events::EVENT_PROPERTIES properties) override
    {
        {
            std::lock_guard lock(mKeptMutex);
            // The bytes are copied out into a plain vector, so a kept block does not depend on the
            // list once the call is over.
            std::vector<uint8_t> bytes(data.size());
            data.copy_front(bytes.data(), unsigned(bytes.size()));
            mKept.push_back({ block, compressed, std::move(bytes) });
        }
        CopyClipboard::onReadBytesEvent(id, block, data, compressed, properties);
    }
    // The blocks kept since the last call.
    std::vector<Block> takeBlocks()
    {
        std::lock_guard lock(mKeptMutex);
        // The exchange leaves an empty vector behind, so a test that copies several times sees
        // only the blocks of its latest run.
        return std::exchange(mKept, {});
    }

private:
    std::mutex mKeptMutex;
    std::vector<Block> mKept;
};

class CopyJob : public ::testing::Test {
protected:
    CopyJob()
        : mHomeServer("home", false, false)
        , mCallerServer("caller", false, false)
        , mJob(new BlockKeepingCopy())
    {
        // Each server learns the types of its own side: the home server those of the clipboard
        // server, the caller's server those of the client that stands in for it. Both are set up
        // before the two are connected and before the source exists.
        ClipboardServer::configureTypeRepository(*mHomeServer->getTypeRepository());
        service::ClipboardClient::configureTypeRepository(*mCallerServer->getTypeRepository());
        sl::SourceSinkConnector::connect(*mHomeServer.get(), *mCallerServer.get());
        mSource = new ScriptedSource(*mHomeServer.get(), "source");
        mJob->setListener(mEnds.get());
    }
    ~CopyJob() override
    {
        // The listener is taken off before the job is dropped, so letting go of the job cannot
        // report another end to mEnds.
        mJob->setListener(nullptr);
        mJob = nullptr;
    }

    // The source holds `content` under a new content id.
    void hold(ClipboardContentList const& content) { mSource->setClipboardData(content); }
    void holdText(std::string const& bytes) { hold({ { ClipboardFormats::TEXT_FORMAT, atomsOf(bytes) } }); }
    // Without `from` the job runs on the caller's server and has to reach the source through a
    // replica; with the home server it finds the source itself. The content id is read at the time
    // of the call, so the content must be set with hold before.
    hx::ErrorID copy(std::string const& format, sl::RPC_Server* from = nullptr)
    {
        return mJob->start(
            from ? from : mCallerServer.get(), mSource->createWeakReference(), format, mSource->mContentId);
    }
    // The replica the job made of the source on the caller's server.
    SmartPtr<service::ClipboardClient> replica() const
    {
        // `hold` lives until the returned SmartPtr has been built, so the raw pointer is covered
        // for the whole conversion. If there is no instance, or one of another type, the cast
        // gives null and the result is empty.
        hx::smart_ptr::HoldAlive hold;
        return SmartPtr<service::ClipboardClient>(dynamic_cast<service::ClipboardClient*>(
            mCallerServer->getIExternizableInstance(hold, mSource->createWeakReference())));
    }

    sl::RPC_Server::Holder mHomeServer;
    sl::RPC_Server::Holder mCallerServer;
    SmartPtr<ScriptedSource> mSource;
    SmartPtr<Ends> mEnds { new Ends() };
    SmartPtr<BlockKeepingCopy> mJob;
};

TEST_F(CopyJob, StartsIdleAsAClipboardCopy)
{
    EXPECT_TRUE(mJob->isIdle());
    EXPECT_FALSE(mJob->isDone());
    EXPECT_EQ(mJob->kind(), "CopyClipboard");
    EXPECT_EQ(mJob->getLastError(), hx::NoError);
}

TEST_F(CopyJob, CopiesEverySizeThroughAStream)
{
    struct Case {
        char const* name;
        size_t size;
    };
    // A multiple of the block size ends with a read of empty blocks; a short one ends with its first.
    for (Case const& c : { Case { "empty", 0 }, Case { "ten bytes", 10 }, Case { "one whole block", cBlock },
             Case { "two blocks and five bytes", cBlock * 2 + 5 }, Case { "five megabytes", 5u << 20 } }) {
        SCOPED_TRACE(c.name);
        // The size doubles as the seed, so each case has bytes of its own that are the same on
        // every run.
        std::string const bytes = randomBytes(c.size, uint32_t(c.size));
        holdText(bytes);
        // mEnds gathers the ends of all the cases in this loop, so each case is measured against
        // the count before it.
        size_t const endsBefore = mEnds->ends().size();

        EXPECT_EQ(copy(ClipboardFormats::TEXT_FORMAT), hx::NoError);

        // Every block went out as one zlib stream that zlib inflates alone, the empty ones behind
        // the end too, and the blocks in order are the bytes.
        std::vector<BlockKeepingCopy::Block> blocks = mJob->takeBlocks();
        // Sorting by number keeps the joined bytes independent of the order in which the blocks
        // came in.
        std::sort(blocks.begin(), blocks.end(), [](auto const& a, auto const& b) { return a.number < b.number; });
        // Strictly more, because the end has to show itself in a block as well: an empty content
        // gives 0 / cBlockBytes = 0 and still needs one block, and an exact multiple needs one
        // past its last full block.
        EXPECT_GT(blocks.size(), c.size / service::block_device::cBlockBytes);
        std::string joined;
        for (BlockKeepingCopy::Block const& block : blocks) {
            SCOPED_TRACE(block.number);
            EXPECT_TRUE(block.compressed);
            std::optional<std::vector<uint8_t>> const inflated = file_stream_test::inflatedAlone(block.bytes);
            EXPECT_TRUE(inflated) << "no whole zlib stream";
            // A block that does not inflate is recorded as a failure and skipped, so the remaining
            // blocks are still checked.
            if (!inflated)
                continue;
            if (inflated->empty()) {
                EXPECT_EQ(block.bytes, file_stream_test::cEmptyDeflatedBlock);
            }
            joined.append(inflated->begin(), inflated->end());
        }
        // Comparing inside EXPECT_TRUE keeps up to five megabytes of random bytes out of the
        // failure message, which EXPECT_EQ would print.
        EXPECT_TRUE(joined == bytes);

        ASSERT_TRUE(mJob->isDone());
        EXPECT_EQ(mJob->getLastError(), hx::NoError);
        EXPECT_TRUE(textOf(mJob->data()) == bytes) << "copied " << mJob->data().size() << " bytes";
        std::vector<Ends::End> const ends = mEnds->ends();
        ASSERT_EQ(ends.size(), endsBefore + 1);
        EXPECT_EQ(ends.back().code, hx::NoError);
        EXPECT_TRUE(ends.back().data == bytes);
        // doneYet was recorded inside the listener's callback, while isDone above is asked after
        // start has returned. Together they fix the order: first the listener, then the done
        // state.
        EXPECT_FALSE(ends.back().doneYet) << "the listener is told before the job reports done";
        Progress const p = progressOf(*mJob);
        EXPECT_EQ(p.a, 0u);
        EXPECT_EQ(p.b, 1u);
        EXPECT_EQ(p.c, c.size);
        EXPECT_EQ(p.d, c.size);
        EXPECT_EQ(mJob->format(), ClipboardFormats::TEXT_FORMAT);
        EXPECT_EQ(mJob->contentId(), mSource->mContentId);
    }
}

TEST_F(CopyJob, ALocalSourceIsCopiedWithinStart)
{
    // Three bytes more than a block, so the local route too has to put together more than one
    // block's worth of content.
    std::string const bytes = randomBytes(cBlock + 3, 5);
    holdText(bytes);

    EXPECT_EQ(copy(ClipboardFormats::TEXT_FORMAT, mHomeServer.get()), hx::NoError);

    ASSERT_TRUE(mJob->isDone());
    EXPECT_EQ(mJob->getLastError(), hx::NoError);
    EXPECT_TRUE(textOf(mJob->data()) == bytes);
    ASSERT_EQ(mEnds->ends().size(), 1u);
    EXPECT_TRUE(mEnds->ends()[0].data == bytes);
    // Not read through a replica: the caller's server made none.
    EXPECT_FALSE(replica());
}

TEST_F(CopyJob, AFormatTheSourceDoesNotHoldEndsWithItsErrorAndNoData)
{
    holdText("some text");
    // The same request is made through the replica and directly at the source, and both routes
    // must end alike: one further end, the same error, no data.
    for (sl::RPC_Server* from : { mCallerServer.get(), mHomeServer.get() }) {
        SCOPED_TRACE(from->getName());
        size_t const endsBefore = mEnds->ends().size();

        copy(ClipboardFormats::HTML_FORMAT, from);

        ASSERT_TRUE(mJob->isDone());
        EXPECT_EQ(mJob->getLastError(), hx::hx_WrongFormat);
        EXPECT_TRUE(mJob->data().empty());
        ASSERT_EQ(mEnds->ends().size(), endsBefore + 1);
        EXPECT_EQ(mEnds->ends().back().code, hx::hx_WrongFormat);
        EXPECT_EQ(progressOf(*mJob).b, 0u);
    }
}

TEST_F(CopyJob, TheAnnouncedSizeBoundsTheCopy)
{
    std::string const bytes = randomBytes(cBlock + 100, 9);
    std::string const text = ClipboardFormats::TEXT_FORMAT;
    struct Case {
        char const* name;
        ClipboardSizeList announced;
        hx::ErrorID error;
        unsigned long total;
    };
    // The content is always cBlock + 100 bytes, so announcing cBlock + 99 is exceeded by a single
    // byte. In that case another format with size 1 stands first in the list, which shows that the
    // size is looked up by format and not taken from the first entry.
    for (Case const& c : {
             Case { "the size held", { { text, cBlock + 100 } }, hx::NoError, cBlock + 100 },
             Case { "a byte less than it sends", { { "air:html", 1 }, { text, cBlock + 99 } }, hx::hx_OutOfRessource,
                 cBlock + 99 },
             Case { "nothing, and sends a block", { { text, 0 } }, hx::hx_OutOfRessource, 0 },
             // Without the format the total stays unknown and only the owner's limit counts.
             Case { "only other formats", { { "air:html", 4 } }, hx::NoError, 0 },
             Case { "no format", {}, hx::NoError, 0 },
         }) {
        SCOPED_TRACE(c.name);
        holdText(bytes);
        mSource->announce(c.announced);

        copy(text);

        ASSERT_TRUE(mJob->isDone());
        EXPECT_EQ(mJob->getLastError(), c.error);
        EXPECT_EQ(mEnds->ends().back().code, c.error);
        // A run that exceeds its bound gives up everything, including a first block that would
        // still have fitted.
        EXPECT_TRUE(textOf(mJob->data()) == (c.error == hx::NoError ? bytes : std::string()));
        EXPECT_EQ(progressOf(*mJob).d, c.total);
    }
}

TEST_F(CopyJob, TheOwnersLimitBoundsTheCopyFromTheNextRun)
{
    std::string const bytes = randomBytes(cBlock * 2 + 5, 3);
    struct Case {
        uint64_t limit;
        hx::ErrorID error;
    };
    // The limit is inclusive: for a content of cBlock * 2 + 5 bytes, exactly that many pass and
    // one less is refused. A limit of 0 allows nothing; it does not mean unlimited.
    for (Case const& c : { Case { bytes.size() - 1, hx::hx_OutOfRessource }, Case { bytes.size(), hx::NoError },
             Case { 0, hx::hx_OutOfRessource } }) {
        SCOPED_TRACE(c.limit);
        holdText(bytes);
        mJob->setMaxBytes(c.limit);
        // The source says nothing of its size: only the limit stops a peer that keeps sending.
        mSource->announce(ClipboardSizeList());

        for (sl::RPC_Server* from : { mCallerServer.get(), mHomeServer.get() }) {
            SCOPED_TRACE(from->getName());
            copy(ClipboardFormats::TEXT_FORMAT, from);

            ASSERT_TRUE(mJob->isDone());
            EXPECT_EQ(mJob->getLastError(), c.error);
            EXPECT_TRUE(textOf(mJob->data()) == (c.error == hx::NoError ? bytes : std::string()));
        }
    }
}

TEST_F(CopyJob, ALimitSetDuringARunCountsFromTheNext)
{
    std::string const bytes = randomBytes(cBlock * 2, 4);
    holdText(bytes);
    // The step runs inside the source's render request, when start is already under way and no
    // block has been read. A limit of 10 taking effect at once would stop this copy of two whole
    // blocks.
    mSource->whileRendering([&] { mJob->setMaxBytes(10); });

    copy(ClipboardFormats::TEXT_FORMAT);
    ASSERT_TRUE(mJob->isDone());
    EXPECT_EQ(mJob->getLastError(), hx::NoError);
    EXPECT_TRUE(textOf(mJob->data()) == bytes);

    // With the step removed nobody sets the limit again, so the refusal of the second run shows
    // that the 10 from the first run was kept.
    mSource->whileRendering(nullptr);
    copy(ClipboardFormats::TEXT_FORMAT);
    ASSERT_TRUE(mJob->isDone());
    EXPECT_EQ(mJob->getLastError(), hx::hx_OutOfRessource);
    EXPECT_TRUE(mJob->data().empty());
}

TEST_F(CopyJob, ASecondStartDuringARunIsRefusedAndLeavesTheRunAlone)
{
    std::string const bytes = randomBytes(cBlock * 2 + 1, 6);
    holdText(bytes);
    // Collecting the results in a vector also proves that the step ran exactly once.
    std::vector<hx::ErrorID> secondStarts;
    mSource->whileRendering([&] {
        // This start is nested in the first one on the same thread. It asks for HTML, so if any of
        // it leaked into the run, the format checked below would change.
        secondStarts.push_back(mJob->start(
            mCallerServer.get(), mSource->createWeakReference(), ClipboardFormats::HTML_FORMAT, mSource->mContentId));
    });

    EXPECT_EQ(copy(ClipboardFormats::TEXT_FORMAT), hx::NoError);

    EXPECT_EQ(secondStarts, std::vector<hx::ErrorID> { hx::sl_WrongState });
    ASSERT_TRUE(mJob->isDone());
    EXPECT_EQ(mJob->getLastError(), hx::NoError);
    EXPECT_EQ(mJob->format(), ClipboardFormats::TEXT_FORMAT);
    EXPECT_TRUE(textOf(mJob->data()) == bytes);
    // A refused start tells the listener nothing; the single end belongs to the first run.
    EXPECT_EQ(mEnds->ends().size(), 1u);
}

TEST_F(CopyJob, ACancelDuringTheOpeningEndsWithoutData)
{
    holdText(randomBytes(cBlock * 3, 8));
    // The cancel falls while the source is still answering the render request, before a block can
    // arrive, so the end must come from the cancel itself and not from a finished stream.
    mSource->whileRendering([&] { mJob->cancel(); });

    copy(ClipboardFormats::TEXT_FORMAT);

    ASSERT_TRUE(mJob->isDone());
    EXPECT_TRUE(mJob->isCanceled());
    EXPECT_EQ(mJob->getLastError(), hx::hx_UserCanceldAction);
    EXPECT_TRUE(mJob->data().empty());
    ASSERT_EQ(mEnds->ends().size(), 1u);
    EXPECT_EQ(mEnds->ends()[0].code, hx::hx_UserCanceldAction);

    // The next run starts afresh.
    mSource->whileRendering(nullptr);
    // The step is gone by now, or it would cancel this run as well. Fresh content makes sure the
    // data seen afterwards comes from the new run.
    holdText("after");
    copy(ClipboardFormats::TEXT_FORMAT);
    EXPECT_FALSE(mJob->isCanceled());
    EXPECT_EQ(textOf(mJob->data()), "after");
}

TEST_F(CopyJob, AReplicaThatCannotSubscribeEndsTheRun)
{
    holdText("text");
    SmartPtr<sl::presentation::WeakReferenceData> nowhere = mSource->createWeakReference();
    // Only the last "source" in the path is replaced, the object's own name of 6 characters, so an
    // equal word earlier in the path would stay. The result names an object that does not exist.
    // Were the name missing from the path, replace would throw std::out_of_range.
    nowhere->mResourcePath.replace(nowhere->mResourcePath.rfind("source"), 6, "nothing");

    // The failure is expected in three places: as the result of start, as the job's last error and
    // as the one end told to the listener.
    EXPECT_EQ(mJob->start(mCallerServer.get(), nowhere, ClipboardFormats::TEXT_FORMAT, mSource->mContentId),
        hx::sl_ConnectionClosed);

    ASSERT_TRUE(mJob->isDone());
    EXPECT_EQ(mJob->getLastError(), hx::sl_ConnectionClosed);
    ASSERT_EQ(mEnds->ends().size(), 1u);
    EXPECT_EQ(mEnds->ends()[0].code, hx::sl_ConnectionClosed);
}

TEST_F(CopyJob, AReferenceToAnObjectOfAnotherKindEndsTheRun)
{
    holdText("text");
    SmartPtr<sl::presentation::WeakReferenceData> other = mSource->createWeakReference();
    // The path still leads to the real source and only the type name differs, so the type alone
    // has to cause the refusal.
    other->mType = "FileStream";

    hx::ErrorID const started
        = mJob->start(mCallerServer.get(), other, ClipboardFormats::TEXT_FORMAT, mSource->mContentId);

    EXPECT_EQ(started, hx::sl_WrongType);
    ASSERT_TRUE(mJob->isDone());
    EXPECT_EQ(mJob->getLastError(), started);
    EXPECT_TRUE(mJob->data().empty());
    // Refused before anything was made for it.
    hx::smart_ptr::HoldAlive hold;
    EXPECT_EQ(mCallerServer->getIExternizableInstance(hold, other), nullptr);
}

TEST_F(CopyJob, TheListenerLeavesTheReplicaWithTheRun)
{
    holdText("text");
    copy(ClipboardFormats::TEXT_FORMAT);
    ASSERT_TRUE(mJob->isDone());
    // The replica is still there after the run; what must be gone is the entry in its listener
    // list. That list belongs to the replica, hence the read lock on it.
    SmartPtr<service::ClipboardClient> const made = replica();
    ASSERT_TRUE(made);
    hx::threading::ScopedReadLock lock(made.get());
    EXPECT_TRUE(made->mListeners.empty());
}

TEST_F(CopyJob, AnotherTransactionsResponseDoesNotReachTheRun)
{
    std::string const bytes = randomBytes(cBlock + 1, 12);
    holdText(bytes);
    mSource->whileRendering([&] {
        SmartPtr<service::ClipboardClient> const made = replica();
        // An ASSERT in a lambda leaves only the lambda, so the copy would go on and the failure
        // would still be recorded.
        ASSERT_TRUE(made);
        // The response carries a fresh transaction id and an error while the job's own request is
        // pending. If the job took any response for its own, the run would end with
        // hx_WrongFormat.
        made->onResultResponse(sl::AddressLabel::CreateTransactionId(), hx::hx_WrongFormat);
    });

    hx::test::LogCapture capture;
    std::string const logged = capture.loggedBy([&] { copy(ClipboardFormats::TEXT_FORMAT); });

    ASSERT_TRUE(mJob->isDone());
    EXPECT_EQ(mJob->getLastError(), hx::NoError);
    EXPECT_TRUE(textOf(mJob->data()) == bytes);
    // The two spaces before "transactionId" belong to the logged text and have to stay for the
    // search to match.
    EXPECT_NE(logged.find("received an unregistered  transactionId: "), std::string::npos) << logged;
}

} // namespace copy_clipboard_test
