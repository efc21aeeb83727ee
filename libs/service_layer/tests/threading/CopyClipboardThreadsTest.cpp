// The clipboard copy job over loopback TCP, the way two processes meet: a plain-store clipboard
// server on one RPC server, and on the other the replica the job makes of it, read through a file
// stream while the responses and blocks arrive on the transport's threads and the test acts from
// its own. A job that pauses in one of its block events lets a test cancel it, start it again or
// hand its replica another transaction's response while it reads. The ThreadSanitizer build runs
// these too.
#include "../CopyClipboardTestClasses.h"

#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/TcpRpcLink.h"
#include "hx_test/Workers.h"

#include "clipboard/ClipboardClient.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "presentation/WeakReferenceData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace copy_clipboard_test {

// Pauses in its n-th block event, before it handles it, until the test lets it go on.
class PausingCopy : public CopyClipboard {
public:
    explicit PausingCopy(int pauseAt)
        : mPauseAt(pauseAt)
    {
    }

    void onReadBytesEvent(int id, int block, hx::mem::MemoryAtomList const& data, bool compressed,
        service::events::EVENT_PROPERTIES properties) override
    {
        if (++mEvents == mPauseAt) {
            mPaused.open();
            mResume.wait();
        }
        CopyClipboard::onReadBytesEvent(id, block, data, compressed, properties);
    }

    int const mPauseAt;
    std::atomic<int> mEvents { 0 };
    hx::test::Latch mPaused;
    hx::test::Latch mResume;
};

class CopyJobOverTcp : public ::testing::Test {
protected:
    CopyJobOverTcp()
        : mHomeServer("home", false, false)
        , mCallerServer("caller", false, false)
    {
        ClipboardServer::configureTypeRepository(*mHomeServer->getTypeRepository());
        service::ClipboardClient::configureTypeRepository(*mCallerServer->getTypeRepository());
        mLink = std::make_unique<hx::test::TcpRpcLink>(*mHomeServer.get(), *mCallerServer.get());
        mSource = new ScriptedSource(*mHomeServer.get(), "source");
    }
    ~CopyJobOverTcp() override
    {
        if (mJob)
            mJob->setListener(nullptr);
        mJob = nullptr;
        mLink.reset();
    }

    void use(CopyClipboard* job)
    {
        mJob = job;
        mJob->setListener(mEnds.get());
    }
    void holdText(std::string const& bytes)
    {
        mSource->setClipboardData({ { ClipboardFormats::TEXT_FORMAT, atomsOf(bytes) } });
    }
    hx::ErrorID copy(std::string const& format = ClipboardFormats::TEXT_FORMAT)
    {
        return mJob->start(mCallerServer.get(), mSource->createWeakReference(), format, mSource->mContentId);
    }
    SmartPtr<service::ClipboardClient> replica() const
    {
        hx::smart_ptr::HoldAlive hold;
        return SmartPtr<service::ClipboardClient>(dynamic_cast<service::ClipboardClient*>(
            mCallerServer->getIExternizableInstance(hold, mSource->createWeakReference())));
    }
    // The first end, once the job also reports done.
    Ends::End firstEnd()
    {
        std::optional<Ends::End> const end = mEnds->waitFor(1);
        EXPECT_TRUE(end) << "the job did not end";
        // isDone follows the listener's call on the job's thread.
        EXPECT_TRUE(hx::test::eventually([&] { return mJob->isDone(); }));
        return end.value_or(Ends::End { hx::sl_WrongState, {}, false });
    }

    sl::RPC_Server::Holder mHomeServer;
    sl::RPC_Server::Holder mCallerServer;
    std::unique_ptr<hx::test::TcpRpcLink> mLink;
    SmartPtr<ScriptedSource> mSource;
    SmartPtr<Ends> mEnds { new Ends() };
    SmartPtr<CopyClipboard> mJob;
};

TEST_F(CopyJobOverTcp, FiveMegabytesArriveWhole)
{
    use(new CopyClipboard());
    std::string const bytes = randomBytes(5u << 20, 17);
    holdText(bytes);

    EXPECT_EQ(copy(), hx::NoError);

    Ends::End const end = firstEnd();
    EXPECT_EQ(end.code, hx::NoError);
    EXPECT_TRUE(end.data == bytes) << "copied " << end.data.size() << " bytes";
    EXPECT_TRUE(textOf(mJob->data()) == bytes);
    Progress const p = progressOf(*mJob);
    EXPECT_EQ(p.b, 1u);
    EXPECT_EQ(p.c, bytes.size());
    EXPECT_EQ(p.d, bytes.size());
    EXPECT_EQ(mEnds->ends().size(), 1u);
}

TEST_F(CopyJobOverTcp, RefusalsAndBoundsEndTheRunWithoutData)
{
    std::string const bytes = randomBytes(cBlock * 3 + 7, 21);
    struct Case {
        char const* name;
        std::string format;
        uint64_t limit;
        std::optional<ClipboardSizeList> announced;
        hx::ErrorID error;
    };
    for (Case const& c : {
             Case { "a format not held", ClipboardFormats::HTML_FORMAT, CopyClipboard::cDefaultMaxBytes, std::nullopt,
                 hx::hx_WrongFormat },
             Case { "more than the owner allows", ClipboardFormats::TEXT_FORMAT, cBlock * 2, ClipboardSizeList(),
                 hx::hx_OutOfRessource },
             Case { "more than announced", ClipboardFormats::TEXT_FORMAT, CopyClipboard::cDefaultMaxBytes,
                 ClipboardSizeList { { ClipboardFormats::TEXT_FORMAT, cBlock } }, hx::hx_OutOfRessource },
         }) {
        SCOPED_TRACE(c.name);
        mEnds = new Ends();
        use(new CopyClipboard());
        mJob->setMaxBytes(c.limit);
        mSource->announce(c.announced);
        holdText(bytes);

        copy(c.format);

        Ends::End const end = firstEnd();
        EXPECT_EQ(end.code, c.error);
        EXPECT_TRUE(end.data.empty());
        EXPECT_EQ(mJob->getLastError(), c.error);
        EXPECT_TRUE(mJob->data().empty());
        mJob->setListener(nullptr);
    }
}

TEST_F(CopyJobOverTcp, ACancelWhileReadingEndsWithoutData)
{
    auto* job = new PausingCopy(3);
    use(job);
    holdText(randomBytes(5u << 20, 23));

    EXPECT_EQ(copy(), hx::NoError);
    job->mPaused.wait();
    mJob->cancel();
    job->mResume.open();

    Ends::End const end = firstEnd();
    EXPECT_EQ(end.code, hx::hx_UserCanceldAction);
    EXPECT_TRUE(end.data.empty());
    EXPECT_TRUE(mJob->data().empty());
    EXPECT_EQ(progressOf(*mJob).b, 0u);
    EXPECT_EQ(mEnds->ends().size(), 1u);
}

TEST_F(CopyJobOverTcp, ASecondStartAndAStrangeResponseLeaveAReadingRunAlone)
{
    auto* job = new PausingCopy(3);
    use(job);
    std::string const bytes = randomBytes(cBlock * 5 + 11, 29);
    holdText(bytes);
    hx::test::LogCapture capture;

    std::string const logged = capture.loggedBy([&] {
        EXPECT_EQ(copy(), hx::NoError);
        job->mPaused.wait();
        EXPECT_EQ(copy(ClipboardFormats::HTML_FORMAT), hx::sl_WrongState);
        SmartPtr<service::ClipboardClient> const made = replica();
        if (made)
            made->onResultResponse(sl::AddressLabel::CreateTransactionId(), hx::hx_WrongFormat);
        job->mResume.open();
        EXPECT_TRUE(made);
        firstEnd();
    });

    std::vector<Ends::End> const ends = mEnds->ends();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].code, hx::NoError);
    EXPECT_TRUE(ends[0].data == bytes);
    EXPECT_EQ(mJob->format(), ClipboardFormats::TEXT_FORMAT);
    EXPECT_NE(logged.find("received an unregistered  transactionId: "), std::string::npos) << logged;
}

TEST_F(CopyJobOverTcp, ADoneJobCopiesAgain)
{
    use(new CopyClipboard());
    holdText(randomBytes(cBlock + 1, 31));
    copy();
    ASSERT_EQ(firstEnd().code, hx::NoError);

    std::string const next = randomBytes(cBlock * 2, 37);
    holdText(next);
    EXPECT_EQ(copy(), hx::NoError);

    std::optional<Ends::End> const end = mEnds->waitFor(2);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->code, hx::NoError);
    EXPECT_TRUE(end->data == next);
}

TEST_F(CopyJobOverTcp, AJobDroppedWhileReadingLeavesTheReplica)
{
    SmartPtr<PausingCopy> job(new PausingCopy(3));
    use(job.get());
    holdText(randomBytes(5u << 20, 41));
    EXPECT_EQ(copy(), hx::NoError);
    job->mPaused.wait();
    SmartPtr<service::ClipboardClient> const made = replica();
    ASSERT_TRUE(made);

    // The paused event holds the job; it goes when that event is handled.
    PausingCopy* const paused = job.get();
    mJob->setListener(nullptr);
    mJob = nullptr;
    job = nullptr;
    paused->mResume.open();

    EXPECT_TRUE(hx::test::eventually([&] {
        hx::threading::ScopedReadLock lock(made.get());
        return made->mListeners.empty();
    }));
    EXPECT_TRUE(mEnds->ends().empty());
}

} // namespace copy_clipboard_test
