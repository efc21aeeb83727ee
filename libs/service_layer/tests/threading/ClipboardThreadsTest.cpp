// The clipboard client used from several threads at once, as the copy job, the endpoint and the
// arriving calls use it: stream clients of one name made concurrently share one master and one
// request to the peer, requests and their answers cross without losing a record, and listeners
// come and go while events are delivered.
#include "../ClipboardRMITestClasses.h"

#include "block_device/BlockDeviceStreamClient.h"
#include "clipboard/ClipboardClient.h"
#include "presentation/RPC_Server.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace clipboard_rmi_test {

using service::ClipboardClient;
using service::block_device::BlockDeviceStreamClient;

namespace {

constexpr int cThreads = 4;

class ClipboardThreads : public ClipboardPair {
protected:
    ClipboardThreads()
        : ClipboardPair("threads peer", "threads local")
    {
        mPeer->mContent = { { "air:text", "peer text" } };
    }

    template <class F> static void onThreads(F const& work)
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < cThreads; ++t)
            threads.emplace_back([&work, t] { work(t); });
        for (std::thread& thread : threads)
            thread.join();
    }
};

} // namespace

TEST_F(ClipboardThreads, StreamsOfOneNameMadeAtOnceShareOneMasterAndRequest)
{
    constexpr unsigned int cVersions = 5;
    std::vector<std::vector<std::pair<unsigned int, SmartPtr<BlockDeviceStreamClient>>>> made(cThreads);
    onThreads([&](int t) {
        for (unsigned int version = 0; version < cVersions; ++version) {
            auto [stream, id] = mClient->createStream("air:file list", version);
            made[t].emplace_back(version, stream);
        }
    });
    std::map<unsigned int, std::set<sl::IExternizable*>> masters;
    for (auto const& streams : made) {
        for (auto const& [version, stream] : streams) {
            ASSERT_TRUE(stream->isSlave());
            masters[version].insert(stream->getMaster()->getIExternizable());
        }
    }
    ASSERT_EQ(masters.size(), cVersions);
    std::multiset<std::string> asked;
    for (Note const& note : mPeer->mRequestsSeen)
        asked.insert(note.detail);
    EXPECT_EQ(asked.size(), cVersions);
    for (auto const& [version, shared] : masters) {
        ASSERT_EQ(shared.size(), 1u) << version;
        std::string const detail = (*shared.begin())->getInstanceName() + "|air:file list|" + std::to_string(version);
        EXPECT_EQ(asked.count(detail), 1u) << detail;
    }
}

// Every thread asks and is answered on its own thread; each answer finds its record once.
TEST_F(ClipboardThreads, RequestsAndAnswersCrossWithoutLosingARecord)
{
    constexpr int cRequests = 50;
    std::vector<std::vector<unsigned int>> ids(cThreads);
    onThreads([&](int t) {
        for (int i = 0; i < cRequests; ++i)
            ids[t].push_back(
                i % 2 ? mClient->getClipboardDataAsync("air:text") : mClient->renderDataAsync({ "air:text" }));
    });
    EXPECT_TRUE(mClient->mRequests.empty());
    std::multiset<unsigned int> heard;
    for (Note const& note : mHeard->mNotes)
        heard.insert(note.id);
    ASSERT_EQ(heard.size(), size_t(cThreads * cRequests));
    for (auto const& own : ids)
        for (unsigned int id : own)
            EXPECT_EQ(heard.count(id), 1u) << id;
}

// One thread announces changes on the peer while others subscribe and unsubscribe listeners: the
// listener that stays hears every change in order.
TEST_F(ClipboardThreads, ListenersComeAndGoWhileEventsAreDelivered)
{
    constexpr unsigned int cChanges = 100;
    onThreads([&](int t) {
        if (t == 0) {
            for (unsigned int change = 1; change <= cChanges; ++change)
                mPeer->onChangedContentEvent({ "air:text" }, change, nullptr);
            return;
        }
        for (unsigned int round = 0; round < cChanges; ++round) {
            SmartPtr<Heard> passing(new Heard());
            mClient->subscribeClipboardEvents(passing.get());
            mClient->unsubscribeClipboardEvents(passing.get());
        }
    });
    ASSERT_EQ(mHeard->mNotes.size(), cChanges);
    for (unsigned int change = 1; change <= cChanges; ++change)
        EXPECT_EQ(mHeard->mNotes[change - 1], (Note { "changed", change, "air:text@none" }));
    EXPECT_EQ(mClient->mContentId, cChanges);
    EXPECT_EQ(mClient->mListeners.size(), 1u);
}

} // namespace clipboard_rmi_test
