// The clipboard between our program and the supporter's, played by the test peer in a process of
// its own over loopback TCP. Our RPC server holds the "SystemClipboard" server; the peer holds a
// plain store with text and a 5 MB file list by value and offers it to our clipboard by reference.
// A paste of the file list on our side (raised by the test, as the platform clipboard would) has the
// render job copy it through a clipboard client and a file stream: our bytes equal the peer's, and
// the peer's replica of our clipboard sees the progress end with (0, 0). A peer lost during the
// copy, or stopped so that it answers nothing more, ends no paste late. Our client of the peer's
// clipboard fetches text and is refused an unlisted format; a response to an id we never sent is
// logged once and passes no proxy. Stream requests naming an object that is not a plain name or
// that another object holds are refused and move nothing. The ThreadSanitizer build runs these too.
#include "../LocalClipboardCallbacks.h"

#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/RpcChannels.h"
#include "hx_test/TestPeer.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include "block_device/StreamBlock.h"
#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardServer.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Named, so that its helpers meet no other file's in a unity batch.
namespace clipboard_peer_test {

using hx::test::TestPeer;
using service::ClipboardClient;
using service::ClipboardFormatList;
using service::ClipboardFormats;
using service::ClipboardRMI;
using service::ClipboardServer;

constexpr size_t cFileListBytes = 5 * 1024 * 1024;
constexpr auto cBound = std::chrono::seconds(60);
char const cUnregistered[] = "received an unregistered  transactionId: ";

std::string textOf(hx::mem::MemoryAtomList const& list)
{
    std::string text(list.size(), '\0');
    list.copy(text.data());
    return text;
}

std::string sha256Of(std::filesystem::path const& path)
{
    hx::test::ToolResult const run = hx::test::runTool({ "sha256sum", path.string() });
    EXPECT_EQ(run.status, 0) << run.out;
    return run.out.substr(0, run.out.find(' '));
}

// The responses a clipboard object of ours hands its listeners, on whichever thread delivers them.
class Answers : public ClipboardRMI::IClipboardEvent {
public:
    void onResultResponse(unsigned int id, hx::ErrorID error) override
    {
        std::lock_guard lock(mMutex);
        mResults[id] = error;
        mChanged.notify_all();
    }
    void onDataResponse(unsigned int id, ClipboardRMI::FormatData const& data) override
    {
        std::lock_guard lock(mMutex);
        mData[id] = textOf(data.second);
        mChanged.notify_all();
    }

    std::optional<hx::ErrorID> result(unsigned int id)
    {
        std::unique_lock lock(mMutex);
        if (!mChanged.wait_for(lock, cBound, [&] { return mResults.count(id) != 0; }))
            return std::nullopt;
        return mResults[id];
    }
    std::optional<std::string> data(unsigned int id)
    {
        std::unique_lock lock(mMutex);
        if (!mChanged.wait_for(lock, cBound, [&] { return mData.count(id) != 0; }))
            return std::nullopt;
        return mData[id];
    }
    size_t heard() const
    {
        std::lock_guard lock(mMutex);
        return mResults.size() + mData.size();
    }

private:
    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    std::map<unsigned int, hx::ErrorID> mResults;
    std::map<unsigned int, std::string> mData;
};

class ClipboardWithPeer : public ::testing::Test {
protected:
    ClipboardWithPeer()
        : mServer("client", false, false)
        , mChannels(*mServer.get(), "our transport")
        , mPort(mChannels.listen())
    {
        ClipboardServer::configureTypeRepository(*mServer->getTypeRepository());
        ClipboardClient::configureTypeRepository(*mServer->getTypeRepository());
        mClipboard = new ClipboardServer(*mServer.get(), ClipboardRMI::cSystemClipboardName);

        std::mt19937_64 random(20261215);
        std::string bytes(cFileListBytes, '\0');
        for (size_t at = 0; at < bytes.size(); at += sizeof(uint64_t)) {
            uint64_t const word = random();
            std::memcpy(bytes.data() + at, &word, std::min(sizeof word, bytes.size() - at));
        }
        hx::test::writeFile(mFileList, bytes);
        hx::test::writeFile(mText, "text of the peer, \xc3\xa4 and 100%");
    }
    ~ClipboardWithPeer() override
    {
        mPeer.reset();
        mChannels.end();
        mServer->removeObject(mClipboard.get());
    }

    // The peer up, its replica of our clipboard "ours" and its store "store" offered to it.
    void offered()
    {
        mPeer = std::make_unique<TestPeer>(mPort);
        ASSERT_TRUE(mPeer->ready());
        ASSERT_EQ(mPeer->call("subscribe UrpClipboard " + TestPeer::encode("client/SystemClipboard") + " ours"), "ok");
        // The peer reads and stores the whole file list first; under a sanitizer on a busy machine a
        // large one takes longer than a plain command's bound.
        std::string const stored = mPeer->call("clipboard-store store "
                + TestPeer::encode(ClipboardFormats::TEXT_FORMAT) + " " + TestPeer::encode(mText.string()) + " "
                + TestPeer::encode(ClipboardFormats::FILE_LIST_FORMAT) + " " + TestPeer::encode(mFileList.string()),
            std::chrono::seconds(240));
        ASSERT_EQ(stored.substr(0, 3), "ok ") << stored;
        mContentId = unsigned(std::stoul(stored.substr(3)));
        ASSERT_EQ(mPeer->call("clipboard-offer ours store"), "ok 0");
        ClipboardFormatList formats;
        mClipboard->getClipboardFormats(formats, mSource);
        EXPECT_EQ(formats, (ClipboardFormatList { ClipboardFormats::TEXT_FORMAT, ClipboardFormats::FILE_LIST_FORMAT }));
        ASSERT_TRUE(mSource);
        EXPECT_EQ(mSource->mResourcePath, "testpeer/store");
    }

    // The platform clipboard's thread asks its listeners for the file list and waits while the job
    // copies it.
    void paste()
    {
        SmartPtr<service::ClipboardLCI> local = service::ClipboardLCI::create();
        hx::test::runOn(mPlatform, [&] {
            clipboard_server_test::LocalClipboard::raise(*local, [&](service::ClipboardLCI::IClipboardEvent& listener) {
                listener.onClipboardRendering(local, { ClipboardFormats::FILE_LIST_FORMAT }, false);
            });
        });
    }
    bool holdsFileList() const
    {
        for (auto const& entry : mClipboard->content())
            if (entry.first == ClipboardFormats::FILE_LIST_FORMAT)
                return true;
        return false;
    }

    // Our replica of the peer's store, as a reference to it makes one.
    SmartPtr<ClipboardClient> clientOfThePeer()
    {
        hx::smart_ptr::HoldAlive hold;
        auto const [error, object] = mServer->createAndSubscribeRawPtr(hold, mSource, sl::LifeCycleCfg());
        EXPECT_EQ(error, hx::NoError);
        SmartPtr<ClipboardClient> client(dynamic_cast<ClipboardClient*>(object));
        EXPECT_TRUE(client);
        EXPECT_TRUE(client && hx::test::eventually([&] {
            return (client->mSubscribtionState.load() & sl::IExternizable::SYNCHRONIZED) != 0;
        }));
        return client;
    }

    hx::test::Worker mPlatform { "platform clipboard" };
    hx::test::TempDir mFolder;
    std::filesystem::path const mFileList = mFolder.path() / "file list";
    std::filesystem::path const mText = mFolder.path() / "text";
    sl::RPC_Server::Holder mServer;
    hx::test::RpcChannels mChannels;
    int const mPort;
    SmartPtr<ClipboardServer> mClipboard;
    std::unique_ptr<TestPeer> mPeer;
    unsigned int mContentId = 0;
    ClipboardRMI::Reference mSource;
};

TEST_F(ClipboardWithPeer, APasteCopiesThePeersFileListThroughAStream)
{
    ASSERT_NO_FATAL_FAILURE(offered());
    paste();

    hx::mem::MemoryAtomList copied;
    for (auto const& [format, bytes] : mClipboard->content())
        if (format == ClipboardFormats::FILE_LIST_FORMAT)
            copied = bytes;
    ASSERT_EQ(copied.size(), cFileListBytes);
    std::filesystem::path const ours = mFolder.path() / "ours";
    hx::test::writeFile(ours, textOf(copied));
    EXPECT_EQ(sha256Of(ours), sha256Of(mFileList));

    std::string const progress = mPeer->call("clipboard-progress ours");
    ASSERT_EQ(progress.substr(0, 3), "ok ") << progress;
    std::string const total = "/" + std::to_string(cFileListBytes);
    EXPECT_NE(progress.find(total), std::string::npos) << progress;
    EXPECT_EQ(progress.substr(progress.size() - 4), " 0/0") << progress;
    EXPECT_EQ(hx::test::occurrences(progress, "0/0"), 1u) << progress;
    EXPECT_EQ(mPeer->end(), 0);
}

// The lost connection ends the copy with an error and the paste with what there is, long before
// the paste's own bound; the next paste finds no peer and returns as soon. The peer's process is
// stopped as soon as our side has taken in a block, before it is killed: it answers only the reads
// we asked for, two ahead, so the copy is under way when it goes, whatever the machine's speed.
TEST_F(ClipboardWithPeer, APeerLostDuringTheCopyEndsThePasteWithoutTheFormat)
{
    ASSERT_NO_FATAL_FAILURE(offered());
    uint64_t const before = mServer->mStatistics.mBytesReceived.load();
    auto const started = std::chrono::steady_clock::now();
    std::thread pasting([this] { paste(); });
    EXPECT_TRUE(hx::test::eventually(
        [&] { return mServer->mStatistics.mBytesReceived.load() > before + service::block_device::cBlockBytes; },
        60000));
    ASSERT_EQ(::kill(mPeer->pid(), SIGSTOP), 0);
    mPeer->kill();
    pasting.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_FALSE(holdsFileList());

    auto const again = std::chrono::steady_clock::now();
    paste();
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(30));
    EXPECT_FALSE(holdsFileList());
}

// A peer that stays connected but answers nothing more (its process stopped before the paste): the
// paste waits for the copy until a change of our clipboard cancels it, which ends the copy and the
// wait at once; a later paste does not wait for that copy either.
TEST_F(ClipboardWithPeer, ACancelEndsTheWaitForAPeerThatNoLongerAnswers)
{
    ASSERT_NO_FATAL_FAILURE(offered());
    ASSERT_EQ(::kill(mPeer->pid(), SIGSTOP), 0);
    std::atomic<bool> pasted { false };
    std::thread pasting([&] {
        paste();
        pasted = true;
    });
    // The render job has made its replica of the peer's store: the copy is under way, and waits.
    EXPECT_TRUE(hx::test::eventually([&] {
        hx::smart_ptr::HoldAlive hold;
        return mServer->getIExternizableInstance(hold, mSource) != nullptr;
    }));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_FALSE(pasted.load());
    auto const cancelled = std::chrono::steady_clock::now();
    SmartPtr<service::ClipboardLCI> local = service::ClipboardLCI::create();
    mClipboard->onClipboardChanged(local, { ClipboardFormats::TEXT_FORMAT }, 0);
    pasting.join();
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(10));
    EXPECT_FALSE(holdsFileList());

    auto const again = std::chrono::steady_clock::now();
    paste();
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(10));
    EXPECT_FALSE(holdsFileList());
    ::kill(mPeer->pid(), SIGCONT);
    EXPECT_EQ(mPeer->end(), 0);
}

TEST_F(ClipboardWithPeer, OurClientFetchesThePeersFormatsAndLogsAStrayResponseOnce)
{
    ASSERT_NO_FATAL_FAILURE(offered());
    SmartPtr<ClipboardClient> client = clientOfThePeer();
    ASSERT_TRUE(client);
    SmartPtr<Answers> answers(new Answers());
    client->subscribeClipboardEvents(answers.get());

    unsigned int const text = client->getClipboardDataAsync(ClipboardFormats::TEXT_FORMAT);
    EXPECT_EQ(answers->data(text), hx::test::readFile(mText));
    unsigned int const rtf = client->getClipboardDataAsync(ClipboardFormats::RICH_TEXT_FORMAT);
    EXPECT_EQ(answers->result(rtf), hx::hx_WrongFormat);

    size_t const heardBefore = answers->heard();
    hx::test::LogCapture capture;
    std::string const logged = hx::test::LogCapture::loggedBy([&] {
        ASSERT_EQ(mPeer->call("clipboard-respond store " + std::to_string(mPeer->channel()) + " 4242"), "ok");
        EXPECT_TRUE(hx::test::LogCapture::waitForLine(std::string(cUnregistered) + "4242", 60000));
        // A request answered after it: the stray response has been handled by then.
        unsigned int const again = client->getClipboardDataAsync(ClipboardFormats::TEXT_FORMAT);
        EXPECT_TRUE(answers->data(again));
    });
    EXPECT_EQ(hx::test::occurrences(logged, std::string(cUnregistered) + "4242"), 1u) << logged;
    // The listeners see it under its id, but no request of ours is answered by it.
    EXPECT_EQ(answers->result(4242), hx::NoError);
    EXPECT_EQ(answers->heard(), heardBefore + 2);
    client->unsubscribeClipboardEvents(answers.get());
    EXPECT_EQ(mPeer->end(), 0);
}

// Our replica of the peer's store relays for a client of a server behind ours: a response to an id
// the proxy never sent up stays with the proxy, while a real request through it is answered.
TEST_F(ClipboardWithPeer, AStrayResponseReachesNoChannelBehindAProxy)
{
    ASSERT_NO_FATAL_FAILURE(offered());
    SmartPtr<ClipboardRMI> proxy(new ClipboardRMI());
    proxy->configure(mSource->mResourcePath, sl::IS_PROXY, false, 0, 0);
    ASSERT_TRUE(mServer->assignObject(proxy.get()));
    ASSERT_EQ(proxy->subscribe(mChannels.channelId(), sl::LifeCycleCfg()), hx::NoError);
    ASSERT_TRUE(hx::test::eventually(
        [&] { return (proxy->mSubscribtionState.load() & sl::IExternizable::SYNCHRONIZED) != 0; }));

    sl::RPC_Server::Holder behind("behind", false, false);
    sl::SourceSinkConnector::connect(*mServer.get(), *behind.get());
    SmartPtr<ClipboardClient> downstream(new ClipboardClient());
    downstream->configure(mSource->mResourcePath, sl::IS_CLIENT, false, 0, 0);
    ASSERT_TRUE(behind->assignObject(downstream.get()));
    ASSERT_EQ(downstream->subscribe(mServer->connectorId(), sl::LifeCycleCfg()), hx::NoError);
    SmartPtr<Answers> answers(new Answers());
    downstream->subscribeClipboardEvents(answers.get());

    hx::test::LogCapture capture;
    std::string const logged = hx::test::LogCapture::loggedBy([&] {
        // The downstream client's own request travels up and back through the proxy...
        unsigned int const asked = downstream->getClipboardDataAsync(ClipboardFormats::TEXT_FORMAT);
        EXPECT_EQ(answers->data(asked), hx::test::readFile(mText));
        // ...and a response under the id it went up with, sent again, goes nowhere.
        ASSERT_EQ(
            mPeer->call("clipboard-respond store " + std::to_string(mPeer->channel()) + " " + std::to_string(asked)),
            "ok");
        ASSERT_EQ(mPeer->call("clipboard-respond store " + std::to_string(mPeer->channel()) + " 4343"), "ok");
        EXPECT_TRUE(hx::test::LogCapture::waitForLine(std::string(cUnregistered) + "4343", 60000));
        unsigned int const again = downstream->getClipboardDataAsync(ClipboardFormats::TEXT_FORMAT);
        EXPECT_TRUE(answers->data(again));
    });
    EXPECT_EQ(hx::test::occurrences(logged, std::string(cUnregistered) + "4343"), 1u) << logged;
    EXPECT_EQ(answers->heard(), 2u) << "only the two answers to the client's own requests";
    downstream->unsubscribeClipboardEvents(answers.get());
    downstream->unsubscribe(hx::hx_Quit);
    behind->removeObject(downstream.get());
    proxy->unsubscribe(hx::hx_Quit);
    mServer->removeObject(proxy.get());
    EXPECT_EQ(mPeer->end(), 0);
}

TEST_F(ClipboardWithPeer, AStreamRequestNamingNoFreeObjectIsRefusedAndMovesNothing)
{
    ASSERT_NO_FATAL_FAILURE(offered());
    SmartPtr<ClipboardClient> other(new ClipboardClient());
    other->configure("ClipboardClient", sl::IS_CLIENT, false, 0, 0);
    ASSERT_TRUE(mServer->assignObject(other.get()));
    std::vector<std::string> const names { ClipboardRMI::cSystemClipboardName, "ClipboardClient", "a/b",
        "/SystemClipboard", "../ClipboardClient", "client/ClipboardClient" };
    for (std::string const& name : names) {
        std::string const reply = mPeer->call("clipboard-create-stream ours " + TestPeer::encode(name) + " "
            + TestPeer::encode(ClipboardFormats::TEXT_FORMAT) + " " + std::to_string(mContentId));
        EXPECT_EQ(reply, "ok " + std::to_string(int(hx::sl_ObjectInUse))) << "'" << name << "'";
    }
    hx::smart_ptr::HoldAlive hold;
    EXPECT_EQ(mServer->getIExternizableInstance(hold, "SystemClipboard"), mClipboard.get());
    EXPECT_EQ(mServer->getIExternizableInstance(hold, "ClipboardClient"), other.get());
    for (char const* moved : { "SystemClipboard_m", "ClipboardClient_m" })
        EXPECT_EQ(mServer->getIExternizableInstance(hold, moved), nullptr) << moved;
    // A plain free name passes; the text is the peer's and was never copied here.
    EXPECT_EQ(mPeer->call("clipboard-create-stream ours stream " + TestPeer::encode(ClipboardFormats::TEXT_FORMAT) + " "
                  + std::to_string(mContentId)),
        "ok " + std::to_string(int(hx::sl_CannotResolveRoute)));
    mServer->removeObject(other.get());
    EXPECT_EQ(mPeer->end(), 0);
}

} // namespace clipboard_peer_test
