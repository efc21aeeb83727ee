// The clipboard object between RPC servers joined in process: a home, a replica of it in the
// middle (a relaying proxy or a client, as each test makes it), and two replicas of the middle
// one, "left" and "right". Requests travel up under the ids each hop records, responses come
// back down under the requester's ids, events go to every subscriber. No object has a working
// thread, so every call has run through all servers when it returns.
#include "ClipboardRMITestClasses.h"

#include "hx_test/LogCapture.h"
#include "hx_test/RelayServers.h"
#include "hx_test/TestSupport.h"

#include "clipboard/ClipboardClient.h"
#include "presentation/RPC_Server.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace clipboard_rmi_test {

using service::ClipboardClient;
using service::ClipboardFormats;

namespace {

constexpr uint32_t cSynchronized = sl::IExternizable::ROOT | sl::IExternizable::SYNCHRONIZED;
char const cUnregistered[] = "received an unregistered  transactionId: ";

class ClipboardRouting : public ::testing::Test, protected hx::test::RelayServers {
protected:
    ClipboardRouting()
    {
        mHome = placedClipboard(
            mHomeServer.get(), new TestHome(ClipboardRMI::cSystemClipboardName), ClipboardRMI::cSystemClipboardName);
        mHome->mContent = { { ClipboardFormats::TEXT_FORMAT, "peer text" }, { ClipboardFormats::HTML_FORMAT, "<b/>" } };
        mHome->subscribeClipboardEvents(mHomeHeard.get());
    }
    ~ClipboardRouting() override
    {
        for (auto const& [clipboard, heard] : mListened)
            clipboard->unsubscribeClipboardEvents(heard);
    }

    // The middle replica with the behaviour, then left and right as clients of it, each listened to.
    void join(sl::BehaviourTraitsConstants middleBehaviour)
    {
        mMiddle = new ClipboardRMI();
        mMiddle->configure(ClipboardRMI::cSystemClipboardName, middleBehaviour, false, 0, 0);
        ASSERT_TRUE(mMiddleServer->assignObject(mMiddle.get()));
        ASSERT_EQ(mMiddle->subscribe(mHomeServer->connectorId(), sl::LifeCycleCfg()), hx::NoError);
        ASSERT_EQ(mMiddle->mSubscribtionState.load(), cSynchronized);
        mLeft = client(mLeftServer.get());
        mRight = client(mRightServer.get());
        listen(mMiddle.get(), mMiddleHeard.get());
        listen(mLeft.get(), mLeftHeard.get());
        listen(mRight.get(), mRightHeard.get());
    }
    SmartPtr<ClipboardClient> client(sl::RPC_Server* server)
    {
        SmartPtr<ClipboardClient> made(new ClipboardClient());
        made->configure(ClipboardRMI::cSystemClipboardName, sl::IS_CLIENT, false, 0, 0);
        EXPECT_TRUE(server->assignObject(made.get()));
        EXPECT_EQ(made->subscribe(mMiddleServer->connectorId(), sl::LifeCycleCfg()), hx::NoError);
        EXPECT_EQ(made->mSubscribtionState.load(), cSynchronized);
        return made;
    }
    void listen(ClipboardRMI* clipboard, Heard* heard)
    {
        clipboard->subscribeClipboardEvents(heard);
        mListened.emplace_back(clipboard, heard);
    }
    // The channel on which the middle server reaches the named server.
    int channelAtMiddle(sl::RPC_Server* server) const { return server->connectorId(); }
    std::vector<unsigned int> recordedIds(ClipboardRMI const& clipboard) const
    {
        std::vector<unsigned int> ids;
        for (auto const& request : clipboard.mRequests)
            ids.push_back(request.first);
        return ids;
    }

    SmartPtr<TestHome> mHome;
    SmartPtr<ClipboardRMI> mMiddle;
    SmartPtr<ClipboardClient> mLeft;
    SmartPtr<ClipboardClient> mRight;
    SmartPtr<Heard> mHomeHeard { new Heard() };
    SmartPtr<Heard> mMiddleHeard { new Heard() };
    SmartPtr<Heard> mLeftHeard { new Heard() };
    SmartPtr<Heard> mRightHeard { new Heard() };
    std::vector<std::pair<ClipboardRMI*, Heard*>> mListened;
};

} // namespace

TEST_F(ClipboardRouting, TheHomeAnswersTheRequestersChannelUnderItsId)
{
    join(sl::IS_PROXY);
    mHome->mAnswer = false;
    mLeft->getDataAsyncRequest(7, ClipboardFormats::TEXT_FORMAT);
    ASSERT_EQ(mHome->mRequestsSeen.size(), 1u);
    unsigned int const relayed = mHome->mRequestsSeen[0].id;
    ASSERT_EQ(mHome->mRequests.count(relayed), 1u);
    EXPECT_EQ(mHome->mRequests.at(relayed)->mChannel, mMiddleServer->connectorId());
    EXPECT_EQ(mHome->mRequests.at(relayed)->mRequesterId, relayed);

    mHome->onDataResponse(relayed, ClipboardRMI::FormatData(ClipboardFormats::TEXT_FORMAT, atoms("peer text")));
    EXPECT_EQ(mHomeHeard->mNotes, (std::vector<Note> { { "data", relayed, "air:text=peer text" } }));
    EXPECT_EQ(mLeftHeard->mNotes, (std::vector<Note> { { "data", 7, "air:text=peer text" } }));
    EXPECT_TRUE(mRightHeard->mNotes.empty());
    for (ClipboardRMI* clipboard :
        { static_cast<ClipboardRMI*>(mHome.get()), mMiddle.get(), static_cast<ClipboardRMI*>(mLeft.get()) })
        EXPECT_TRUE(clipboard->mRequests.empty());
}

// Both replicas of the proxy use the id 7: each request goes up under an id of the proxy's own and
// each answer comes back to its own channel under 7.
TEST_F(ClipboardRouting, AProxyRelaysOneIdFromTwoChannelsUnderFreshIds)
{
    join(sl::IS_PROXY);
    mHome->mAnswer = false;
    // Fresh ids come from the process's counter, which the tests before this one may have left
    // just below 7: past it, an id passed on unchanged shows.
    while (sl::AddressLabel::CreateTransactionId() <= 7u) { }
    mLeft->getDataAsyncRequest(7, ClipboardFormats::TEXT_FORMAT);
    mRight->getDataAsyncRequest(7, ClipboardFormats::HTML_FORMAT);
    ASSERT_EQ(mHome->mRequestsSeen.size(), 2u);
    unsigned int const forLeft = mHome->mRequestsSeen[0].id;
    unsigned int const forRight = mHome->mRequestsSeen[1].id;
    EXPECT_NE(forLeft, 7u);
    EXPECT_NE(forRight, 7u);
    EXPECT_NE(forLeft, forRight);
    ASSERT_EQ(recordedIds(*mMiddle), (std::vector<unsigned int> { forLeft, forRight }));
    EXPECT_EQ(mMiddle->mRequests.at(forLeft)->mChannel, channelAtMiddle(mLeftServer.get()));
    EXPECT_EQ(mMiddle->mRequests.at(forRight)->mChannel, channelAtMiddle(mRightServer.get()));

    // Answered in the other order.
    mHome->onDataResponse(forRight, ClipboardRMI::FormatData(ClipboardFormats::HTML_FORMAT, atoms("<b/>")));
    mHome->onResultResponse(forLeft, hx::hx_WrongFormat);
    EXPECT_EQ(mRightHeard->mNotes, (std::vector<Note> { { "data", 7, "air:html=<b/>" } }));
    EXPECT_EQ(mLeftHeard->mNotes, (std::vector<Note> { { "result", 7, std::to_string(int(hx::hx_WrongFormat)) } }));
    EXPECT_EQ(mMiddleHeard->mNotes,
        (std::vector<Note> {
            { "data", forRight, "air:html=<b/>" }, { "result", forLeft, std::to_string(int(hx::hx_WrongFormat)) } }));
    EXPECT_TRUE(mMiddle->mRequests.empty());
    EXPECT_EQ(mLeft->mLastResult, hx::hx_WrongFormat);
    EXPECT_EQ(mRight->mLastResult, hx::NoError);
}

// Every request kind, answered by the home at once, reaches the requester under its own id.
TEST_F(ClipboardRouting, EveryRequestIsAnsweredThroughTheProxy)
{
    join(sl::IS_PROXY);
    std::string const ok = std::to_string(int(hx::NoError));
    struct Case {
        char const* name;
        std::function<void(ClipboardRMI&, unsigned int)> request;
        Note heard;
    };
    std::vector<Case> const cases = {
        { "data", [](ClipboardRMI& c, unsigned int id) { c.getDataAsyncRequest(id, "air:text"); },
            { "data", 21, "air:text=peer text" } },
        { "unlisted format", [](ClipboardRMI& c, unsigned int id) { c.getDataAsyncRequest(id, "air:rtf"); },
            { "result", 22, std::to_string(int(hx::hx_WrongFormat)) } },
        { "render",
            [](ClipboardRMI& c, unsigned int id) {
                c.renderDataAsyncRequest(id, { "air:html", "air:url" });
            },
            { "render", 23, "air:html=4;" } },
        { "by value",
            [](ClipboardRMI& c, unsigned int id) {
                c.setDataByValueRequest(id, { { "air:text", atoms("x") } });
            },
            { "result", 24, ok } },
        { "by reference",
            [](ClipboardRMI& c, unsigned int id) { c.setDataByReferenceRequest(id, { "air:text" }, 5, nullptr); },
            { "result", 25, ok } },
        { "clear", [](ClipboardRMI& c, unsigned int id) { c.clearAsyncRequest(id); }, { "result", 26, ok } },
        { "stream", [](ClipboardRMI& c, unsigned int id) { c.createStreamRequest(id, "s1", "air:text", 5); },
            { "result", 27, ok } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        mLeftHeard->mNotes.clear();
        c.request(*mLeft, c.heard.id);
        EXPECT_EQ(mLeftHeard->mNotes, (std::vector<Note> { c.heard }));
        EXPECT_TRUE(mRightHeard->mNotes.empty());
        EXPECT_TRUE(mMiddle->mRequests.empty());
        EXPECT_TRUE(mLeft->mRequests.empty());
    }
    ASSERT_EQ(mHome->mRequestsSeen.size(), cases.size());
    EXPECT_EQ(mHome->mRequestsSeen[3].detail, "air:text=x;");
    EXPECT_EQ(mHome->mRequestsSeen[4].detail, "air:text#5");
    EXPECT_EQ(mHome->mRequestsSeen[6].detail, "s1|air:text|5");
}

// A response whose id the receiving object never sent is logged once and goes no further, on a
// proxy (from its home) and on a client; 0xFFFFFFFF goes out but is never recorded, so its answer
// is one of them.
TEST_F(ClipboardRouting, UnknownResponsesAreLoggedOnceAndNotPassedOn)
{
    join(sl::IS_PROXY);
    hx::test::LogCapture capture;
    int const middle = mMiddleServer->connectorId();
    std::string const error = std::to_string(int(hx::sl_ConnectionClosed));

    std::string log = hx::test::LogCapture::loggedBy([&] {
        mHome->remoteInvoke(sl::AddressLabel(middle), &ClipboardRMI::onResultResponse, 4242u, hx::sl_ConnectionClosed);
    });
    EXPECT_EQ(hx::test::occurrences(log, std::string(cUnregistered) + "4242\n"), 1u) << log;
    EXPECT_EQ(mMiddleHeard->mNotes, (std::vector<Note> { { "result", 4242, error } }));
    EXPECT_EQ(mMiddle->mLastResult, hx::sl_ConnectionClosed);
    EXPECT_TRUE(mLeftHeard->mNotes.empty());
    EXPECT_TRUE(mRightHeard->mNotes.empty());

    mMiddleHeard->mNotes.clear();
    mHome->mAnswer = false;
    log = hx::test::LogCapture::loggedBy([&] { mLeft->clearAsyncRequest(ClipboardRMI::cNoTransaction); });
    ASSERT_EQ(mHome->mRequestsSeen.size(), 1u);
    EXPECT_EQ(mHome->mRequestsSeen[0].id, ClipboardRMI::cNoTransaction);
    EXPECT_TRUE(mLeft->mRequests.empty());
    EXPECT_TRUE(mMiddle->mRequests.empty());
    EXPECT_TRUE(mHome->mRequests.empty());
    log = hx::test::LogCapture::loggedBy([&] {
        mHome->remoteInvoke(
            sl::AddressLabel(middle), &ClipboardRMI::onResultResponse, ClipboardRMI::cNoTransaction, hx::NoError);
    });
    EXPECT_EQ(hx::test::occurrences(log, std::string(cUnregistered) + "4294967295\n"), 1u) << log;
    EXPECT_TRUE(mLeftHeard->mNotes.empty());

    // A client's subscriber that answers it is no home: the client logs it and keeps it.
    log = hx::test::LogCapture::loggedBy([&] {
        mMiddle->remoteInvoke(sl::AddressLabel(channelAtMiddle(mLeftServer.get())), &ClipboardRMI::onRenderResponse,
            99u, ClipboardSizeList { { "air:text", 3 } });
    });
    EXPECT_EQ(hx::test::occurrences(log, std::string(cUnregistered) + "99\n"), 1u) << log;
    EXPECT_EQ(mLeftHeard->mNotes, (std::vector<Note> { { "render", 99, "air:text=3;" } }));
}

TEST_F(ClipboardRouting, ASecondResponseForOneIdIsLoggedAndNotPassedOn)
{
    join(sl::IS_PROXY);
    hx::test::LogCapture capture;
    mHome->mAnswer = false;
    mLeft->clearAsyncRequest(31);
    ASSERT_EQ(mHome->mRequestsSeen.size(), 1u);
    unsigned int const relayed = mHome->mRequestsSeen[0].id;
    mHome->onResultResponse(relayed, hx::NoError);
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        mHome->remoteInvoke(
            sl::AddressLabel(mMiddleServer->connectorId()), &ClipboardRMI::onResultResponse, relayed, hx::NoError);
    });
    EXPECT_EQ(hx::test::occurrences(log, cUnregistered), 1u) << log;
    EXPECT_EQ(hx::test::occurrences(log, std::string(cUnregistered) + std::to_string(relayed) + "\n"), 1u) << log;
    EXPECT_EQ(mLeftHeard->mNotes, (std::vector<Note> { { "result", 31, "0" } }));
}

// The middle object as a client: it keeps what its home sends, even with replicas of its own.
TEST_F(ClipboardRouting, AClientPassesNeitherEventsNorResponsesOn)
{
    join(sl::IS_CLIENT);
    mHome->mAnswer = false;
    mLeft->getDataAsyncRequest(7, ClipboardFormats::TEXT_FORMAT);
    ASSERT_EQ(mHome->mRequestsSeen.size(), 1u);
    EXPECT_EQ(mHome->mRequestsSeen[0].id, 7u) << "a client relays under the id it was given";
    mHome->onDataResponse(7, ClipboardRMI::FormatData(ClipboardFormats::TEXT_FORMAT, atoms("peer text")));
    mHome->onDataProgressEvent(10, 20);
    mHome->onChangedContentEvent({ "air:text" }, 77, mHome->createWeakReference());

    EXPECT_EQ(mMiddleHeard->mNotes,
        (std::vector<Note> { { "data", 7, "air:text=peer text" }, { "progress", 10, "20" },
            { "changed", 77, "air:text@" + mHome->createWeakReference()->mResourcePath } }));
    EXPECT_TRUE(mLeftHeard->mNotes.empty());
    EXPECT_TRUE(mRightHeard->mNotes.empty());
    EXPECT_EQ(mLeft->mFormats, ClipboardFormatList {});
    EXPECT_EQ(mMiddle->mFormats, ClipboardFormatList { "air:text" });
}

// The home announces its own changes by calling the events on itself; a proxy passes them on, and
// each replica stores them. A replica that subscribes later starts with the reflected state.
TEST_F(ClipboardRouting, EventsReachEverySubscriberAndAreStored)
{
    join(sl::IS_PROXY);
    SmartPtr<sl::presentation::WeakReferenceData> const ref = mHome->createWeakReference();
    mHome->onChangedContentEvent({ "air:text", "air:file list" }, 1234, ref);
    mHome->onDataProgressEvent(65536, 5000000);
    std::vector<Note> const expected
        = { { "changed", 1234, "air:text,air:file list@" + ref->mResourcePath }, { "progress", 65536, "5000000" } };
    for (Heard* heard : { mHomeHeard.get(), mMiddleHeard.get(), mLeftHeard.get(), mRightHeard.get() })
        EXPECT_EQ(heard->mNotes, expected);
    for (ClipboardRMI* clipboard :
        { static_cast<ClipboardRMI*>(mHome.get()), mMiddle.get(), static_cast<ClipboardRMI*>(mLeft.get()) }) {
        ClipboardFormatList formats;
        ClipboardRMI::Reference reference;
        clipboard->getClipboardFormats(formats, reference);
        EXPECT_EQ(formats, (ClipboardFormatList { "air:text", "air:file list" }));
        ASSERT_TRUE(reference);
        EXPECT_EQ(reference->mResourcePath, ref->mResourcePath);
        EXPECT_EQ(reference->mType, ref->mType);
        EXPECT_EQ(clipboard->mContentId, 1234u);
        EXPECT_EQ(clipboard->mProgress, 65536u);
        EXPECT_EQ(clipboard->mTotal, 5000000u);
        EXPECT_TRUE(clipboard->mHostsSystemClipboard);
    }

    sl::RPC_Server::Holder lateServer("late", false, false);
    sl::SourceSinkConnector::connect(*mMiddleServer.get(), *lateServer.get());
    SmartPtr<ClipboardClient> late = client(lateServer.get());
    EXPECT_EQ(late->mFormats, (ClipboardFormatList { "air:text", "air:file list" }));
    ASSERT_TRUE(late->mRefSource);
    EXPECT_EQ(late->mRefSource->mResourcePath, ref->mResourcePath);
    EXPECT_EQ(late->mProgress, 65536u);
    EXPECT_EQ(late->mTotal, 5000000u);
    EXPECT_TRUE(late->mHostsSystemClipboard);
    EXPECT_EQ(late->mContentId, ClipboardRMI::cNoTransaction) << "the content id is not replicated";
}

// Requests 5, 9 and 12 outstanding (asked out of order) when the home goes: a client ends them in
// ascending order with the reason; a proxy or the home keeps its records.
TEST_F(ClipboardRouting, HomeLostEndsAClientsOutstandingRequestsInOrder)
{
    join(sl::IS_PROXY);
    mHome->mAnswer = false;
    mLeft->clearAsyncRequest(12);
    mLeft->getDataAsyncRequest(5, ClipboardFormats::TEXT_FORMAT);
    mLeft->renderDataAsyncRequest(9, { ClipboardFormats::TEXT_FORMAT });
    ASSERT_EQ(recordedIds(*mLeft), (std::vector<unsigned int> { 5, 9, 12 }));
    ASSERT_EQ(mMiddle->mRequests.size(), 3u);
    ASSERT_EQ(mHome->mRequests.size(), 3u);

    struct Case {
        char const* name;
        ClipboardRMI* clipboard;
        Heard* heard;
        size_t recordsAfter;
    };
    for (Case const& c :
        { Case { "home", mHome.get(), mHomeHeard.get(), 3 }, Case { "proxy", mMiddle.get(), mMiddleHeard.get(), 3 } }) {
        SCOPED_TRACE(c.name);
        c.clipboard->onObjectHomeDisconnected(hx::sl_ConnectionClosed);
        EXPECT_EQ(c.clipboard->mRequests.size(), c.recordsAfter);
        EXPECT_TRUE(c.heard->mNotes.empty());
        EXPECT_EQ(c.clipboard->mLastResult, hx::NoError);
    }

    // The left server loses its channel to the middle one.
    sl::SourceSinkConnector::disconnect(*mMiddleServer.get(), *mLeftServer.get());
    ASSERT_TRUE(mLeft->mSubscribtionState.load() & sl::IExternizable::UNSUBSCRIBED);
    hx::ErrorID const reason = mLeft->mStateChangeReason.load();
    EXPECT_NE(reason, hx::NoError);
    std::string const code = std::to_string(int(reason));
    EXPECT_EQ(mLeftHeard->mNotes,
        (std::vector<Note> { { "result", 5, code }, { "result", 9, code }, { "result", 12, code } }));
    EXPECT_TRUE(mLeft->mRequests.empty());
    EXPECT_EQ(mLeft->mLastResult, reason);
    EXPECT_TRUE(mRightHeard->mNotes.empty());
}

// Each caller-side operation clears the last result, draws a fresh id and sends its request under
// it; the home hears the request under that id.
TEST_F(ClipboardRouting, CallerSideOperationsClearTheResultAndSend)
{
    join(sl::IS_PROXY);
    mHome->mAnswer = false;
    struct Case {
        char const* what;
        std::function<unsigned int(ClipboardRMI&)> operation;
        char const* detail;
    };
    std::vector<Case> const cases = {
        { "setValue",
            [](ClipboardRMI& c) {
                return c.setClipboardData({ { "air:text", atoms("hi") } });
            },
            "air:text=hi;" },
        { "setRef", [](ClipboardRMI& c) { return c.setClipboardRef({ "air:url" }, 3, nullptr); }, "air:url#3" },
        { "clear", [](ClipboardRMI& c) { return c.clearAsync(); }, "" },
        { "render",
            [](ClipboardRMI& c) {
                return c.renderDataAsync({ "air:text", "air:rtf" });
            },
            "air:text,air:rtf" },
        { "get", [](ClipboardRMI& c) { return c.getClipboardDataAsync("air:html"); }, "air:html" },
    };
    std::vector<unsigned int> ids;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        mLeft->mLastResult = hx::sl_ConnectionClosed;
        unsigned int const id = c.operation(*mLeft);
        EXPECT_EQ(mLeft->mLastResult, hx::NoError);
        EXPECT_NE(id, ClipboardRMI::cNoTransaction);
        for (unsigned int earlier : ids)
            EXPECT_NE(id, earlier);
        ids.push_back(id);
        EXPECT_EQ(mLeft->mRequests.count(id), 1u);
        ASSERT_EQ(mHome->mRequestsSeen.size(), ids.size());
        EXPECT_EQ(mHome->mRequestsSeen.back().what, c.what);
        EXPECT_EQ(mHome->mRequestsSeen.back().detail, c.detail);
    }
}

// On the home a caller-side operation reaches its own implementation; its answer goes to no
// channel and reaches its listeners.
TEST_F(ClipboardRouting, TheHomesOwnOperationsAreAnsweredLocally)
{
    join(sl::IS_PROXY);
    unsigned int const id = mHome->getClipboardDataAsync(ClipboardFormats::TEXT_FORMAT);
    EXPECT_EQ(mHome->mRequestsSeen, (std::vector<Note> { { "get", id, "air:text" } }));
    EXPECT_EQ(mHomeHeard->mNotes, (std::vector<Note> { { "data", id, "air:text=peer text" } }));
    EXPECT_TRUE(mHome->mRequests.empty());
    EXPECT_TRUE(mMiddleHeard->mNotes.empty());
    EXPECT_TRUE(mLeftHeard->mNotes.empty());
}

TEST(ClipboardObject, HostsTheSystemClipboardOnlyUnderThatExactName)
{
    struct Case {
        char const* path;
        bool hosts;
    };
    for (Case const& c :
        { Case { "SystemClipboard", true }, Case { "peer/SystemClipboard", true }, Case { "a/b/SystemClipboard", true },
            Case { "systemclipboard", false }, Case { "SYSTEMCLIPBOARD", false }, Case { "SystemClipboard2", false },
            Case { "SystemClipboard/", false }, Case { "SystemClipboard/x", false }, Case { "XSystemClipboard", false },
            Case { "DragAndDropClipboard", false }, Case { "", false } }) {
        SCOPED_TRACE(c.path);
        SmartPtr<ClipboardRMI> constructed(new ClipboardRMI(c.path));
        EXPECT_EQ(constructed->mHostsSystemClipboard, c.hosts);
        SmartPtr<ClipboardClient> configured(new ClipboardClient());
        configured->configure("SystemClipboard", sl::IS_CLIENT, false, 0, 0);
        if (*c.path != '\0')
            configured->configure(c.path, sl::IS_CLIENT, false, 0, 0);
        EXPECT_EQ(configured->mHostsSystemClipboard, c.hosts || *c.path == '\0');
    }
}

TEST(ClipboardObject, StreamNamesCarryFormatContentIdAndLocation)
{
    std::string const longFormat(300, 'f');
    struct Case {
        std::string path;
        std::string format;
        unsigned int contentId;
        std::string hash;
    };
    std::vector<Case> const cases = {
        { "SystemClipboard", "air:text", 31, "air:text-$1f@" },
        { "peer/SystemClipboard", "air:text", 31, "air:text-$1f@peer/" },
        { "a/b/ClipboardClient", "air:file list", 0, "air:file list-$0@a/b/" },
        { "SystemClipboard", "air:html", 0xFFFFFFFF, "air:html-$ffffffff@" },
        { "SystemClipboard", "", 0xABC, "-$abc@" },
        { "SystemClipboard", std::string(244, 'g'), 1, std::string(244, 'g') + "-$1@" }, // 248: whole
        { "SystemClipboard", std::string(250, 'g'), 0x1f, std::string(250, 'g') + "-$1f" }, // 255: cut
        { "peer/SystemClipboard", longFormat, 7, longFormat.substr(0, 254) },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.path + " " + c.format.substr(0, 20));
        SmartPtr<ClipboardRMI> clipboard(new ClipboardRMI(c.path));
        std::string const hash = clipboard->createHash(c.format, c.contentId);
        EXPECT_EQ(hash, c.hash);
        EXPECT_LE(hash.size(), ClipboardRMI::cMaxHashLength);
    }
}

// A listener subscribed twice hears each delivery once; one unsubscribed from a callback still
// hears the delivery under way, since delivery runs over a copy, and none after it.
TEST(ClipboardObject, ListenersAreASetAndDeliveryRunsOverACopy)
{
    class Unsubscriber : public Heard {
    public:
        void onDataProgressEvent(unsigned int progress, unsigned int total) override
        {
            Heard::onDataProgressEvent(progress, total);
            mClipboard->unsubscribeClipboardEvents(mOther);
        }
        ClipboardRMI* mClipboard = nullptr;
        Heard* mOther = nullptr;
    };
    SmartPtr<ClipboardRMI> clipboard(new ClipboardRMI("SystemClipboard"));
    SmartPtr<Heard> twice(new Heard());
    SmartPtr<Heard> other(new Heard());
    SmartPtr<Unsubscriber> first(new Unsubscriber());
    first->mClipboard = clipboard.get();
    first->mOther = other.get();
    clipboard->subscribeClipboardEvents(twice.get());
    clipboard->subscribeClipboardEvents(twice.get());
    SmartPtr<Heard> stranger(new Heard());
    clipboard->unsubscribeClipboardEvents(stranger.get());
    clipboard->subscribeClipboardEvents(first.get());
    clipboard->subscribeClipboardEvents(other.get());
    ASSERT_EQ(clipboard->mListeners.size(), 3u);

    clipboard->onDataProgressEvent(1, 2);
    clipboard->onDataProgressEvent(2, 2);
    EXPECT_EQ(twice->mNotes, (std::vector<Note> { { "progress", 1, "2" }, { "progress", 2, "2" } }));
    EXPECT_EQ(other->mNotes, (std::vector<Note> { { "progress", 1, "2" } }));
    clipboard->unsubscribeClipboardEvents(twice.get());
    clipboard->unsubscribeClipboardEvents(first.get());
    clipboard->onDataProgressEvent(3, 3);
    EXPECT_EQ(twice->mNotes.size(), 2u);
    EXPECT_TRUE(clipboard->mListeners.empty());
}

TEST(ClipboardObject, TypeDescriptionUnderTheSharedWireName)
{
    sl::TypeInfo const* type = ClipboardRMI::getStaticTypeInfo();
    EXPECT_EQ(type->mXmlName, "UrpClipboard");
    EXPECT_EQ(type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), uint64_t(sl::IS_INTERFACE));
    EXPECT_EQ(ClipboardClient::getStaticTypeInfo()->mXmlName, "UrpClipboard");
    EXPECT_EQ(ClipboardClient::getStaticTypeInfo()->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT),
        uint64_t(sl::IS_CLIENT));

    std::vector<std::pair<std::string, int>> methods;
    for (sl::MethodInfo const* method : type->mMethods)
        methods.emplace_back(method->mName, method->mAttributes);
    std::vector<std::pair<std::string, int>> const expectedMethods
        = { { "getDataAsyncRequest", 2 }, { "setDataByReferenceRequest", 2 }, { "setDataByValueRequest", 2 },
              { "clearAsyncRequest", 2 }, { "createStreamRequest", 2 }, { "renderDataAsyncRequest", 2 },
              { "onDataResponse", 4 }, { "onRenderResponse", 4 }, { "onResultResponse", 4 },
              { "onDataProgressEvent", 1 }, { "onChangedContentEvent", 1 } };
    EXPECT_EQ(methods, expectedMethods);

    std::vector<std::string> properties;
    for (sl::PropertyInfo const* property : type->mProperties)
        properties.push_back(property->mName);
    std::vector<std::string> const expectedProperties = { "mHostsSystemClipboard", "mFormats", "mRefSource",
        "mProgress", "mTotal", "cSystemClipboardName", "cDragAndDropClipboardName", "BITMAP_FORMAT", "FILE_LIST_FORMAT",
        "HTML_FORMAT", "RICH_TEXT_FORMAT", "TEXT_FORMAT", "URL_FORMAT" };
    EXPECT_EQ(properties, expectedProperties);
    sl::PropertyInfo const* text = type->mPropertiesByName.at("TEXT_FORMAT");
    EXPECT_EQ(*reinterpret_cast<std::string const*>(text->mOffset), "air:text");
    EXPECT_EQ(type->mPropertiesByName.at("mFormats")->mType->mXmlName, "sl:array[xs:string]");
}

} // namespace clipboard_rmi_test
