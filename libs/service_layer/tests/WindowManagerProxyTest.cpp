// The relaying window manager without a network: the thread of its passes, sizing of the subscriber sets,
// the subscriber hooks and the full period that makes subscribers active or removes them, the
// budget and credit passes of the five speed groups, the short periods, and the statistics lines,
// whose schema part xmllint must accept. The timers that entering the server started are stopped,
// so each pass runs when the test calls it, on the test's thread, which the manager owns.
#include "RelayThreadRelease.h"
#include "RelayTreeTestClasses.h"

#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Workers.h"

#include "applicationsharing/WindowRelayThread.h"
#include "presentation/RPC_Server.h"
#include "threading/ReaderWriterLockable.h"
#include "threading/ThreadObj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

namespace relay_tree_test {
namespace {

using NodePtr = SmartPtr<RelayNode>;
using Log = std::shared_ptr<std::vector<Broadcast>>;

// The test's thread as a thread object while it lives: a manager made there takes it as its owner.
struct TestThreadObj {
    TestThreadObj() { thread.AssignCurrentForeignThread(); }
    ~TestThreadObj() { thread.EndForAssignedThread(); }
    TestThreadObj(TestThreadObj const&) = delete;
    TestThreadObj& operator=(TestThreadObj const&) = delete;

    hx::threading::ThreadObj thread { "relay test", false, true };
};

class RelayManagerTest : public ::testing::Test {
protected:
    RelayManagerTest()
        : mServer("relay", false, false)
    {
        mManager = SmartPtr<RelayManager>(new RelayManager());
        mManager->setUrpPath("urpWndMngr");
        EXPECT_TRUE(mServer.get()->assignObject(mManager.get()));
        EXPECT_NE(mManager->mLayerTimerId, hx::time::LayerTimer::INVALID_HANDLE);
        hx::time::LayerTimer::get().KillTimer(mManager->mSpeedGroupTimerId);
        hx::time::LayerTimer::get().KillTimer(mManager->mLayerTimerId);
    }

    // A desktop whose root content notes the broadcasts it gets.
    void addDesktop(std::string const& name)
    {
        NodePtr root = relayWindow(0, 0, 100, 100);
        SmartPtr<service::WindowContentRMI> content(new NotingContent(name, mLog));
        root->OnSetContentEvent(content);
        bool automatic = false;
        unsigned int colour = 0;
        mManager->OnAddDesktopEvent(name, root, automatic, colour);
    }

    // The next pass of the manager's clock, at the given count of budget passes.
    void sendingPass(uint32_t passes)
    {
        mManager->mSpeedGroupPasses = passes;
        mLog->clear();
        mManager->onLayerTimer(hx::time::time_qs());
    }

    service::SharedClientControl& control() { return *mManager->mSharedClientControl; }

    // Subscriber 0 connects and a full period makes it active, in group 0.
    void activateFirstSubscriber()
    {
        mManager->onSubscriberConnected(0);
        sendingPass(0);
        ASSERT_NE(control().client(0), nullptr);
    }
    // The subscriber's record moves to `group` at once, as eight passes of group moves would.
    void placeInGroup(int index, int group) { control().moveToGroup(index, group); }

    TestThreadObj mThread;
    sl::RPC_Server::Holder mServer;
    SmartPtr<RelayManager> mManager;
    Log mLog = std::make_shared<std::vector<Broadcast>>();
};

// Notes the thread that each broadcast reaches it on.
class ThreadNotingContent : public NotingContent {
public:
    using NotingContent::NotingContent;
    bool BroadcastDelta(hx::StatBitArray const&, hx::StatBitArray const*, hx::StatBitArray const&) override
    {
        std::lock_guard guard(mMutex);
        mThreads.push_back(pthread_self());
        return true;
    }
    std::vector<pthread_t> threads()
    {
        std::lock_guard guard(mMutex);
        return mThreads;
    }

private:
    std::mutex mMutex;
    std::vector<pthread_t> mThreads;
};

TEST_F(RelayManagerTest, ThePassesRunOnTheOwnerThreadElseOnTheRelayThread)
{
    EXPECT_TRUE(pthread_equal(mManager->managerThread()->getSystemId(), mThread.thread.getSystemId()));
    EXPECT_EQ(control().getThreadObj(), &mThread.thread);

    SmartPtr<RelayManager> loose;
    std::thread([&] { loose = SmartPtr<RelayManager>(new RelayManager()); }).join();
    service::WindowRelayThread* const relay = service::WindowRelayThread::instance();
    ASSERT_NE(relay, nullptr);
    EXPECT_TRUE(pthread_equal(loose->managerThread()->getSystemId(), relay->getSystemId()));
    EXPECT_EQ(loose->mSharedClientControl->getThreadObj(), relay);

    // Its timers' passes run there, not on the layer timer's thread.
    loose->setUrpPath("urpLoose");
    ASSERT_TRUE(mServer.get()->assignObject(loose.get()));
    NodePtr root = relayWindow(0, 0, 100, 100);
    SmartPtr<ThreadNotingContent> const noting(new ThreadNotingContent("loose", mLog));
    SmartPtr<service::WindowContentRMI> content(noting.get());
    root->OnSetContentEvent(content);
    bool automatic = false;
    unsigned int colour = 0;
    loose->OnAddDesktopEvent("a", root, automatic, colour);
    loose->OnSelectDesktopEvent("a");
    EXPECT_TRUE(hx::test::eventually([&] { return !noting->threads().empty(); }));
    for (pthread_t const thread : noting->threads())
        EXPECT_TRUE(pthread_equal(thread, relay->getSystemId()));
    mServer.get()->removeObject(loose.get());
}

// The budget pass reads nothing that the object's handlers write, so a reader of the object
// (a painting, a comparison) does not hold it up.
TEST_F(RelayManagerTest, SpeedGroupPassRunsBesideAReaderOfTheObject)
{
    activateFirstSubscriber();
    hx::test::Latch held;
    hx::test::Latch release;
    std::thread reader([&] {
        hx::threading::ScopedReadLock lock(mManager.get());
        held.open();
        release.wait();
    });
    held.wait();
    uint32_t const passes = mManager->mSpeedGroupPasses;
    hx::test::returnsWithin(20000, "the speed-group pass beside a reader",
        [&] { mManager->updateSpeedGroupAssignmentEx(mManager->mNextSpeedGroupPass); });
    release.open();
    reader.join();
    EXPECT_EQ(mManager->mSpeedGroupPasses, passes + 1);
    EXPECT_EQ(control().client(0)->mCredit, 6553);
}

TEST_F(RelayManagerTest, CapacityGrowsInStepsOf32AndNeverShrinks)
{
    struct Step {
        uint32_t count;
        int capacity;
    };
    Step const steps[] = { { 1, 32 }, { 32, 32 }, { 33, 64 }, { 5, 64 }, { 100, 128 } };
    for (Step const& step : steps) {
        {
            // The hooks call it under the object's write lock.
            hx::threading::ScopedWriteLock lock(mManager.get());
            EXPECT_EQ(mManager->AdjustManagmentStructs(step.count), step.capacity) << step.count;
        }
        EXPECT_EQ(mManager->mNewClients.size().x, step.capacity);
        EXPECT_EQ(mManager->mRemovedClients.size().x, step.capacity);
        // The owner's sets and the control follow at the next pass.
        sendingPass(1);
        EXPECT_EQ(mManager->mLeftGroup[4].size().x, step.capacity);
        EXPECT_EQ(mManager->mNoClients[0].size().x, step.capacity);
        EXPECT_EQ(control().groupClients(3).size().x, step.capacity);
        EXPECT_EQ(control().capacity(), uint32_t(step.capacity));
        EXPECT_EQ(control().view()->capacity, uint32_t(step.capacity));
    }
}

TEST_F(RelayManagerTest, SubscriberIndexSizesTheSets)
{
    struct Row {
        int index;
        int capacity;
    };
    for (Row const row : { Row { 0, 32 }, Row { 31, 32 }, Row { 32, 64 }, Row { 3, 64 } }) {
        mManager->onSubscriberConnected(row.index);
        EXPECT_EQ(mManager->mClientCapacity, row.capacity) << row.index;
        EXPECT_TRUE(mManager->mNewClients.get(unsigned(row.index), 0u)) << row.index;
    }
    mManager->onSubscriberConnected(-1);
    mManager->onSubscriberDisconnected(-1, hx::NoError);
    EXPECT_EQ(mManager->mNewClients.sum(), 4);
    EXPECT_EQ(mManager->mRemovedClients.sum(), 0);
}

TEST_F(RelayManagerTest, NewSubscriberJoinsGroupZeroAtTheNextFullPeriodOnEveryDesktop)
{
    addDesktop("a");
    addDesktop("b");
    mManager->onSubscriberConnected(2);
    // A short period leaves it pending.
    sendingPass(3);
    EXPECT_EQ(control().currentClients().sum(), 0);
    EXPECT_EQ(control().client(2), nullptr);
    sendingPass(8);
    EXPECT_EQ(control().currentClients().sum(), 1);
    EXPECT_TRUE(control().groupClients(0).get(2u, 0u));
    ASSERT_NE(control().client(2), nullptr);
    EXPECT_EQ(control().client(2)->mClientIndex, 2);
    EXPECT_EQ(control().client(2)->mSpeedGroup, 0);
    // The receiving side sees it from this pass on.
    EXPECT_TRUE(control().view()->currentClients.get(2u, 0u));
    EXPECT_TRUE(control().view()->groupClients[0].get(2u, 0u));
    ASSERT_EQ(mLog->size(), 2u);
    for (Broadcast const& b : *mLog)
        EXPECT_EQ(b.joined, 1) << b.content;
    EXPECT_EQ(mManager->mNewClients.sum(), 0);
    EXPECT_EQ(control().clientsAdded(), 1);
}

TEST_F(RelayManagerTest, SubscriberGoneBeforeTheFullPeriodNeverBecomesActive)
{
    addDesktop("a");
    mManager->onSubscriberConnected(4);
    mManager->onSubscriberDisconnected(4, hx::NoError);
    EXPECT_EQ(mManager->mNewClients.sum(), 0);
    sendingPass(16);
    // The removal alone is work for the full period.
    ASSERT_EQ(mLog->size(), 1u);
    EXPECT_EQ(mLog->front().joined, 0);
    EXPECT_EQ(mLog->front().left, 1);
    EXPECT_EQ(control().clientsAdded(), 0);
    EXPECT_EQ(control().clientsRemoved(), 1);
    EXPECT_EQ(control().client(4), nullptr);
    for (int group = 0; group < 5; ++group)
        EXPECT_EQ(control().groupClients(group).sum(), 0);
    EXPECT_EQ(mManager->mRemovedClients.sum(), 0);
}

TEST_F(RelayManagerTest, ShortPeriodsSendOnlyTheActiveDesktopAndOnlyWithChanges)
{
    // No active desktop: a region change still counts as a content change, nothing is sent.
    mManager->mServerExport.RequestRegionUpdate();
    sendingPass(1);
    EXPECT_TRUE(mLog->empty());
    EXPECT_GE(mManager->mServerCollector.mContentChanges, 1u);

    addDesktop("a");
    addDesktop("b");
    mManager->OnSelectDesktopEvent("b");
    sendingPass(1);
    ASSERT_EQ(mLog->size(), 1u);
    EXPECT_EQ(mLog->front().content, "b");
    // Nothing changed since: nothing sent.
    sendingPass(2);
    EXPECT_TRUE(mLog->empty());
    // Nor in a full period without subscribers coming, going or moving.
    sendingPass(8);
    EXPECT_TRUE(mLog->empty());
}

// Counts the region passes that reach it; in the first, plays an event of its window that another
// thread delivers while the pass runs.
class ReportingContent : public NotingContent {
public:
    using NotingContent::NotingContent;
    void UpdateServerRegion(hx::Point const&, hx::Region const&, hx::Rectlist&, hx::Region const&, unsigned int,
        service::applicationsharing::ColorFilterUrpAdapter const&, bool) override
    {
        if (++mRegionPasses == 1 && mDuringFirst)
            mDuringFirst();
    }

    int mRegionPasses = 0;
    std::function<void()> mDuringFirst;
};

TEST_F(RelayManagerTest, RegionChangeReportedDuringAPassIsLeftForTheNext)
{
    NodePtr root = relayWindow(0, 0, 100, 100);
    SmartPtr<ReportingContent> const reporting(new ReportingContent("a", mLog));
    SmartPtr<service::WindowContentRMI> content(reporting.get());
    root->OnSetContentEvent(content);
    bool automatic = false;
    unsigned int colour = 0;
    mManager->OnAddDesktopEvent("a", root, automatic, colour);
    mManager->OnSelectDesktopEvent("a");
    for (uint32_t const passes : { 1u, 8u }) {
        SCOPED_TRACE(passes);
        sendingPass(passes);
        reporting->mRegionPasses = 0;
        // A window content set while the pass runs asks its window for a region update.
        reporting->mDuringFirst = [&] { root->mServerExport.RequestRegionUpdate(); };
        root->mServerExport.RequestRegionUpdate();
        sendingPass(passes);
        EXPECT_EQ(reporting->mRegionPasses, 1);
        EXPECT_EQ(mLog->size(), 1u);
        sendingPass(passes);
        EXPECT_EQ(reporting->mRegionPasses, 2);
        // Taken once, as any other.
        sendingPass(passes);
        EXPECT_EQ(reporting->mRegionPasses, 2);
        EXPECT_TRUE(mLog->empty());
    }
}

TEST_F(RelayManagerTest, DesktopEventsAskForARegionUpdateOnlyWhenTheyChangeSomething)
{
    addDesktop("a");
    EXPECT_EQ(mManager->mServerCollector.GetAndResetRegionChange(), 1u);
    mManager->OnSelectDesktopEvent("a");
    EXPECT_EQ(mManager->mServerCollector.GetAndResetRegionChange(), 1u);
    mManager->OnSelectDesktopEvent("a");
    EXPECT_EQ(mManager->mServerCollector.GetAndResetRegionChange(), 0u);
    NodePtr none;
    bool automatic = false;
    unsigned int colour = 0;
    mManager->OnAddDesktopEvent("empty", none, automatic, colour);
    EXPECT_EQ(mManager->mServerCollector.GetAndResetRegionChange(), 0u);
    EXPECT_EQ(mManager->desktops().count("empty"), 0u);
    // The root of an added desktop reports into the manager's collector.
    NodePtr root = mManager->desktops().at("a").mRootWindow;
    EXPECT_EQ(root->mServerExport.mCollector, &mManager->mServerCollector);
}

TEST_F(RelayManagerTest, BudgetOfEachGroupIsHalvedFromGroupZero)
{
    int32_t const budgets[] = { 6553, 3276, 1638, 819, 409 };
    activateFirstSubscriber();
    for (int group = 0; group < 5; ++group) {
        placeInGroup(0, group);
        auto& record = *control().client(0);
        record.mCredit = -5;
        control().readyClients().Reset();
        mManager->updateSpeedGroupAssignmentEx(mManager->mNextSpeedGroupPass);
        EXPECT_EQ(record.mCredit, budgets[group] - 5) << group;
        EXPECT_EQ(control().speedGroup(group).mGroupCredit, budgets[group]) << group;
        EXPECT_TRUE(control().readyClients().get(0u, 0u)) << group;
        // A second pass refills only up to the budget.
        mManager->updateSpeedGroupAssignmentEx(mManager->mNextSpeedGroupPass);
        EXPECT_EQ(record.mCredit, budgets[group]) << group;
    }
    EXPECT_TRUE(control().checkConsistency());
}

TEST_F(RelayManagerTest, QueueBeyondTheBudgetCountsBacklogUnits)
{
    struct Row {
        uint64_t pending;
        int units;
    };
    activateFirstSubscriber();
    for (Row const row : { Row { 6553, 0 }, Row { 6554, 1 }, Row { 13107, 2 }, Row { 0, 0 } }) {
        auto& record = *control().client(0);
        record.mBacklogUnits = 0;
        control().speedGroup(0).mGroupCredit = 0;
        mManager->setPending(0, row.pending);
        mManager->updateSpeedGroupAssignmentEx(mManager->mNextSpeedGroupPass);
        EXPECT_EQ(record.mBacklogUnits, row.units) << row.pending;
        EXPECT_EQ(record.mPendingAtPass, row.pending);
    }
    EXPECT_EQ(control().client(0)->mMaxPending, 13107u);
    // The group's allowance shrinks by what its slowest subscriber holds beyond the budget.
    mManager->setPending(0, 6553 + 1000);
    control().speedGroup(0).mGroupCredit = 0;
    mManager->updateSpeedGroupAssignmentEx(mManager->mNextSpeedGroupPass);
    EXPECT_EQ(control().speedGroup(0).mGroupCredit, 6553 - 1000);
}

TEST_F(RelayManagerTest, CreditPassCountsDrainedUnitsOfGroupsOneToFour)
{
    struct Row {
        int group;
        uint64_t groupSent;
        uint64_t pendingBefore;
        uint64_t pendingNow;
        int units;
    };
    Row const rows[] = {
        { 1, 3276, 0, 0, 1 },
        { 1, 3275, 10000, 0, 0 }, // the group sent less than a unit: not looked at
        { 2, 1638, 5000, 1724, 3 },
        { 3, 819, 0, 819, 0 },
        { 4, 0, 818, 0, 2 },
    };
    activateFirstSubscriber();
    for (Row const& row : rows) {
        placeInGroup(0, row.group);
        auto& record = *control().client(0);
        record.mDrainedUnits = 0;
        record.mPendingAtPass = row.pendingBefore;
        auto& group = control().speedGroup(row.group);
        group.mGroupBytesSentAtPass = group.mGroupBytesSent;
        group.mGroupBytesSent += row.groupSent;
        mManager->setPending(0, row.pendingNow);
        mManager->mNextSpeedGroupPass = UINT64_MAX;
        mManager->updateSpeedGroupAssignmentEx(mManager->mNextCreditPass);
        EXPECT_EQ(record.mDrainedUnits, row.units) << row.group << " " << row.groupSent;
    }
}

TEST_F(RelayManagerTest, RequestedGroupIsReachedOneStepPerEightPasses)
{
    activateFirstSubscriber();
    mManager->mRequestedGroups[0] = 2;
    std::vector<int> groups;
    for (int pass = 0; pass < 24; ++pass) {
        mManager->updateSpeedGroupAssignmentEx(mManager->mNextSpeedGroupPass);
        groups.push_back(control().client(0)->mSpeedGroup);
        // A full period applies the move, so the next step may follow.
        if ((mManager->mSpeedGroupPasses & 7) == 0)
            sendingPass(mManager->mSpeedGroupPasses);
    }
    EXPECT_EQ(groups[6], 0);
    EXPECT_EQ(groups[7], 1);
    EXPECT_EQ(groups[15], 2);
    EXPECT_TRUE(mManager->mRequestedGroups.empty());
    EXPECT_EQ(control().client(0)->mGroupSwitches, 2);
    EXPECT_EQ(control().speedGroupChanges(), 2);
    EXPECT_TRUE(control().groupClients(2).get(0u, 0u));
    EXPECT_TRUE(control().view()->groupClients[2].get(0u, 0u));
}

TEST_F(RelayManagerTest, LeavingGroupFourAloneWaitsForOtherWork)
{
    addDesktop("a");
    activateFirstSubscriber();
    mManager->mLeftGroup[4].Set(0u, 0u);
    sendingPass(8);
    EXPECT_TRUE(mLog->empty());
    EXPECT_TRUE(mManager->mLeftGroup[4].get(0u, 0u));
    mManager->onSubscriberConnected(1);
    sendingPass(16);
    ASSERT_EQ(mLog->size(), 1u);
    EXPECT_EQ(mLog->front().joined, 1);
    EXPECT_EQ(control().speedGroupChanges(), 1);
    EXPECT_EQ(mManager->mLeftGroup[4].sum(), 0);
}

TEST_F(RelayManagerTest, RequestedGroupOutsideTheGroupsStopsAtTheLast)
{
    activateFirstSubscriber();
    mManager->mRequestedGroups[0] = 40;
    for (int pass = 0; pass < 48; ++pass) {
        mManager->updateSpeedGroupAssignmentEx(mManager->mNextSpeedGroupPass);
        if ((mManager->mSpeedGroupPasses & 7) == 0)
            sendingPass(mManager->mSpeedGroupPasses);
    }
    EXPECT_EQ(control().client(0)->mSpeedGroup, 4);
    EXPECT_TRUE(mManager->mRequestedGroups.empty());
}

TEST_F(RelayManagerTest, WithoutServerTheSpeedGroupPassDoesNothing)
{
    SmartPtr<RelayManager> loose(new RelayManager());
    // Only an object in a server runs the passes on its own.
    EXPECT_EQ(loose->mLayerTimerId, hx::time::LayerTimer::INVALID_HANDLE);
    uint64_t const due = loose->mNextSpeedGroupPass;
    loose->updateSpeedGroupAssignmentEx(due);
    EXPECT_EQ(loose->mSpeedGroupPasses, 0u);
    EXPECT_EQ(loose->mNextSpeedGroupPass, due);
}

TEST_F(RelayManagerTest, StatisticsRecordLines)
{
    activateFirstSubscriber();
    control().countDataIn(5000000000u);
    control().effort(7).add(2500);
    hx::test::LogCapture capture;
    std::string const logged
        = hx::test::LogCapture::loggedBy([&] { mManager->onLayerTimer(mManager->mNextStatisticsTime); });
    std::string const effort = "\"" + mManager->mEffortStatName + "\" 0 0 0 0 0 0 0 2\n";
    std::string const clients = "\"" + mManager->mClientsStatName + "\" 1 1 0 0 0 0 0 5000000000 0 0\n";
    EXPECT_NE(logged.find(effort), std::string::npos) << logged;
    EXPECT_NE(logged.find(clients), std::string::npos) << logged;
    // The next lines are due ten seconds later.
    std::string const again
        = hx::test::LogCapture::loggedBy([&] { mManager->onLayerTimer(mManager->mNextStatisticsTime - 1); });
    EXPECT_EQ(again.find(mManager->mEffortStatName), std::string::npos);
}

// The schema lines come once per process: a fresh process constructs a manager and writes every
// line that holds XML into a file.
void writeSchemaLines(std::string const& path)
{
    hx::test::LogCapture capture;
    std::string const logged
        = hx::test::LogCapture::loggedBy([] { SmartPtr<RelayManager> manager(new RelayManager()); });
    std::ofstream out(path);
    std::istringstream lines(logged);
    for (std::string line; std::getline(lines, line);) {
        size_t const start = line.find("<xs:");
        if (start != std::string::npos)
            out << line.substr(start) << "\n";
    }
    out.close();
    std::_Exit(out ? 0 : 1);
}

TEST(RelayManagerStatistics, SchemaLinesAreValidXml)
{
    std::string const path = ::testing::TempDir() + "relay_schema_lines.xml";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(writeSchemaLines(path), testing::ExitedWithCode(0), "");
    std::ifstream in(path);
    std::string const lines((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 6) << lines;
    EXPECT_NE(lines.find("<xs:complexType name=\"WindowManagerServer_Clients\"><xs:attribute name=\"NumberClients\" "
                         "type=\"xs:int\" use=\"required\"/>"),
        std::string::npos)
        << lines;
    EXPECT_NE(lines.find("name=\"CompressorOutBytes7\" type=\"xs:int\" use=\"required\"/></xs:complexType>"),
        std::string::npos);
    std::string const wrapped = ::testing::TempDir() + "relay_schema.xml";
    {
        std::ofstream out(wrapped);
        out << "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n" << lines << "</xs:schema>\n";
    }
    FILE* pipe = popen(("xmllint --noout '" + wrapped + "' 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << output;
    EXPECT_EQ(output, "");
}

} // namespace
} // namespace relay_tree_test
