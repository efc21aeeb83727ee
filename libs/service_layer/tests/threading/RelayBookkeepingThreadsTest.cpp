// The relaying manager's client bookkeeping between the manager's thread and the thread that
// delivers a bitmap content's updates: on the manager's thread the passes add, remove and move
// subscribers, refill their credit, let the content re-serve and write the statistics, round after
// round, while another thread hands the content region updates, palette updates and output locks,
// which read the subscriber sets and count what they received. The ThreadSanitizer build reports
// any access of the two that nothing orders.
#include "../BmpContentSender.h"
#include "../RelayThreadRelease.h"
#include "../RelayTreeTestClasses.h"

#include "hx_test/LogCapture.h"
#include "hx_test/Workers.h"

#include "applicationsharing/WindowBmpContentProxy.h"
#include "presentation/RPC_Server.h"
#include "time/LayerTimer.h"

#include <gtest/gtest.h>

#include <thread>

namespace relay_bookkeeping_test {

using namespace bmp_content_test;
using relay_tree_test::RelayManager;

class QuietContent;

struct QuietStore {
    using WindowBmpContent = QuietContent;
};

// Receives and re-serves as the live content does; what it sends goes nowhere, since no
// subscriber has a channel here.
class QuietContent : public service::WindowBmpContentProxy<QuietStore> {
    SL_REMOTE_REFLECTION(QuietContent, service::WindowBmpContentProxy<QuietStore>)

public:
    template <class F, class... Args> void remoteInvoke(sl::AddressLabel const&, F, Args const&...) { }
};

inline void QuietContent::reflectionSetup(sl::TypeInfo*)
{
}

constexpr int cRounds = 150;
constexpr int cSubscribers = 40;
Point const cTiles { 9, 6 };

TEST(RelayBookkeepingThreads, PassesOnTheManagersThreadBesideUpdatesOnTheDeliveringThread)
{
    hx::test::Worker managerThread("relay manager");
    sl::RPC_Server::Holder server("bookkeeping", false, false);
    SmartPtr<RelayManager> manager;
    hx::test::runOn(managerThread, [&] { manager = SmartPtr<RelayManager>(new RelayManager()); });
    manager->setUrpPath("urpWndMngr");
    ASSERT_TRUE(server.get()->assignObject(manager.get()));
    hx::time::LayerTimer::get().KillTimer(manager->mSpeedGroupTimerId);
    hx::time::LayerTimer::get().KillTimer(manager->mLayerTimerId);

    // The content is made where its updates are delivered, as a replica's contents are.
    SmartPtr<QuietContent> content;
    hx::test::Latch made;
    hx::test::Latch start;
    std::thread delivering([&] {
        content = SmartPtr<QuietContent>(new QuietContent());
        PaletteUpdate palette = wholePalette();
        content->OnUpdatePaletteEvent(palette);
        Sender sender(cTiles);
        made.open();
        start.wait();
        for (int round = 0; round < cRounds; ++round) {
            Rect const band { 0, 3 * (round % 2), cTiles.x, 3 * (round % 2) + 3 };
            sender.paint(band);
            sender.update(1, hx::Region(band)).sendTo(*content);
            PaletteUpdate change;
            change.mSingleEntries[uint8_t(round)] = 0x010203u * unsigned(round);
            content->OnUpdatePaletteEvent(change);
            bool locked = round % 3 == 0;
            content->OnLockOutputEvent(locked);
        }
    });
    made.wait();
    SmartPtr<relay_tree_test::RelayNode> root = relay_tree_test::relayWindow(0, 0, 16 * cTiles.x, 16 * cTiles.y);
    SmartPtr<service::WindowContentRMI> held(content.get());
    root->OnSetContentEvent(held);
    bool automatic = false;
    unsigned int colour = 0;
    manager->OnAddDesktopEvent("main", root, automatic, colour);
    manager->OnSelectDesktopEvent("main");

    hx::test::LogCapture capture;
    hx::test::runOn(managerThread, [&] {
        start.open();
        for (int round = 0; round < cRounds; ++round) {
            int const index = round % cSubscribers;
            manager->onSubscriberConnected(index);
            if (round % 5 == 4)
                manager->onSubscriberDisconnected((index + 17) % cSubscribers, hx::NoError);
            manager->mRequestedGroups[(index + 3) % cSubscribers] = round % 5;
            // Every budget pass is the eighth: group moves follow it and a full period comes next.
            manager->mSpeedGroupPasses = 7;
            manager->updateSpeedGroupAssignmentEx(manager->mNextSpeedGroupPass);
            manager->mNextStatisticsTime = 0;
            manager->onLayerTimer(hx::time::time_qs());
        }
    });
    delivering.join();
    // The rounds did what they say: every update was counted, subscribers came, went and moved.
    hx::test::runOn(managerThread, [&] {
        service::SharedClientControl const& control = *manager->mSharedClientControl;
        EXPECT_EQ(control.receivedSingleRows(), cRounds);
        EXPECT_GT(control.clientsAdded(), cSubscribers);
        EXPECT_GT(control.clientsRemoved(), 0);
        EXPECT_GT(control.speedGroupChanges(), 0);
    });
    server.get()->removeObject(manager.get());
    hx::test::runOn(managerThread, [&] { manager = SmartPtr<RelayManager>(); });
}

} // namespace relay_bookkeeping_test
