/*
 * Runs sl::IPersistable objects inside RPC_Server holders and checks when they try to publish and
 * how their persistence settings change and travel. An attempt can be set off by assigning an
 * object to a server that knows a root path, by a new default root path, or by a change of the
 * interactive-desktop answer, which one shared timer polls. Keeper counts the attempts that reach
 * publishWeakReference() and records the answers sent to it. The instance count, the timer and the
 * last desktop answer are static, so each test installs ScopedFakeDesktop before it creates an
 * object.
 */
#include "PersistableTestClasses.h"

#include "hx_test/Eventually.h"

#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "time/LayerTimer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using hx::test::eventually;
using sl::AddressLabel;
using sl::IPersistable;
using sl::RPC_Server;
using test_classes::Keeper;
using test_classes::ScopedFakeDesktop;

namespace {

using Keys = std::vector<std::string>;

// pollingTimer() gives this value while no persistable object is alive.
constexpr uint32_t cNoTimer = hx::time::LayerTimer::INVALID_HANDLE;

// The path is set before the assignment, so the server takes the object in under that path. A
// failure is reported with EXPECT because gtest's ASSERT macros return without a value, which a
// function with a result cannot do. The keeper gets no location and no keys, so it never qualifies
// for publication.
SmartPtr<Keeper> placed(RPC_Server* server, std::string const& path)
{
    SmartPtr<Keeper> keeper(new Keeper());
    keeper->setUrpPath(path);
    EXPECT_TRUE(server->assignObject(keeper.get()));
    return keeper;
}

// A keeper that could publish as soon as it knows a root server.
SmartPtr<Keeper> readyToPublish()
{
    // Role, location and key are set here; the root path comes from the server the caller assigns
    // the object to. The caller also has to set the URP path.
    SmartPtr<Keeper> keeper(new Keeper());
    keeper->setWorkBehaviour(sl::IS_SERVER);
    keeper->configureCfgPersistence(true, "root/board", Keys { "a" });
    return keeper;
}

} // namespace

TEST(Persistable, OnePollerServesAllObjectsWhileAnyLives)
{
    ScopedFakeDesktop fake;
    // The count is static: a persistable object still alive from an earlier test in this process
    // would stop the test here.
    ASSERT_EQ(IPersistable::mInstances.load(), 0);
    // The fake starts with the opposite of the stored answer, so the first poll has a change to
    // show.
    fake.desktop().mResponsible = !IPersistable::withinInteractiveDesktop();
    bool const answer = fake.desktop().mResponsible;
    uint32_t firstTimer;
    {
        SmartPtr<Keeper> first(new Keeper());
        // The first object polls at once, on its own thread.
        EXPECT_EQ(IPersistable::withinInteractiveDesktop(), answer);
        firstTimer = IPersistable::pollingTimer();
        // Without a valid handle the comparisons below would only show that two missing timers are
        // equal.
        ASSERT_NE(firstTimer, cNoTimer);
        {
            SmartPtr<Keeper> second(new Keeper());
            EXPECT_EQ(IPersistable::pollingTimer(), firstTimer);
            EXPECT_EQ(IPersistable::mInstances.load(), 2);
        }
        // The second object is gone but the first still lives, so the timer must go on under the
        // same handle.
        EXPECT_EQ(IPersistable::pollingTimer(), firstTimer);
        // The timer polls by itself.
        fake.desktop().mResponsible = !answer;
        EXPECT_TRUE(eventually([&] { return IPersistable::withinInteractiveDesktop() == !answer; }, 5000));
    }
    // The inner scope released the last object, which also ends the timer.
    EXPECT_EQ(IPersistable::mInstances.load(), 0);
    EXPECT_EQ(IPersistable::pollingTimer(), cNoTimer);
    // The answer stays; a later first object compares its first poll with it.
    EXPECT_EQ(IPersistable::withinInteractiveDesktop(), !answer);
    // The stored answer is now !answer, so setting the fake back makes the poll of the new first
    // object visible at once, without waiting for the timer.
    fake.desktop().mResponsible = answer;
    SmartPtr<Keeper> later(new Keeper());
    EXPECT_EQ(IPersistable::withinInteractiveDesktop(), answer);
    EXPECT_NE(IPersistable::pollingTimer(), cNoTimer);
}

TEST(Persistable, DesktopChangeMakesEveryObjectTryToPublish)
{
    ScopedFakeDesktop fake;
    RPC_Server::Holder server("srv", false, false);
    server->getNameResolution()->setDefaultRootPath("hub/root/");
    SmartPtr<Keeper> ready = readyToPublish();
    ready->setUrpPath("ready");
    ASSERT_TRUE(server->assignObject(ready.get()));
    SmartPtr<Keeper> idle = placed(server.get(), "idle");
    // Assigning the object to a server with a root path has already caused attempts, so only the
    // difference from here on is compared.
    int const before = ready->mPublished;
    // The timer sees this change once. Later polls find the same answer, so the count stays at
    // before + 1 until the explicit trigger below.
    fake.desktop().mResponsible = !IPersistable::withinInteractiveDesktop();
    EXPECT_TRUE(eventually([&] { return ready->mPublished == before + 1; }, 5000));
    // The trigger runs the attempts before it returns, hence no waiting for the second one.
    IPersistable::triggerInteractiveDesktopEvent();
    EXPECT_EQ(ready->mPublished, before + 2);
    // Without location and keys the attempt is refused before it reaches publishWeakReference(),
    // where the counter is.
    EXPECT_EQ(idle->mPublished, 0);
}

TEST(Persistable, PublicationNeedsLocationKeysRootAndTheServerRole)
{
    ScopedFakeDesktop fake;
    struct Case {
        char const* urpName;
        Keys keys;
        char const* root;
        sl::BehaviourTraitsConstants behaviour;
        hx::ErrorID expected;
    };
    // Each of the first four rows spoils one condition: no location, no keys, no root path, the
    // client role. The last row meets them all, so its error can only come from
    // publishWeakReference().
    for (Case const& c : {
             Case { "", Keys { "a" }, "root/", sl::IS_SERVER, hx::sl_CannotResolveRoute },
             Case { "root/board", Keys {}, "root/", sl::IS_SERVER, hx::sl_CannotResolveRoute },
             Case { "root/board", Keys { "a" }, "", sl::IS_SERVER, hx::sl_CannotResolveRoute },
             Case { "root/board", Keys { "a" }, "root/", sl::IS_CLIENT, hx::sl_WrongBehaviour },
             Case { "root/board", Keys { "a" }, "root/", sl::IS_SERVER, hx::sl_WrongState },
         }) {
        RPC_Server::Holder server("srv", false, false);
        server->getNameResolution()->setDefaultRootPath(c.root);
        SmartPtr<Keeper> keeper(new Keeper());
        // An error that differs from those of the refused rows marks the call that got through to
        // the keeper.
        keeper->mPublishAnswer = hx::sl_WrongState;
        keeper->setWorkBehaviour(c.behaviour);
        keeper->configureCfgPersistence(false, c.urpName, c.keys);
        keeper->setUrpPath("k");
        ASSERT_TRUE(server->assignObject(keeper.get()));
        EXPECT_EQ(keeper->tryPublishWeakReference(), c.expected) << c.urpName << " " << c.root << " " << c.behaviour;
        server->removeObject(keeper.get());
    }
}

TEST(Persistable, TheBaseDoesNotPublish)
{
    // Overrides just the configuration getter, so publishWeakReference() is the base's own. Every
    // condition of the previous test is met below; otherwise the call would end with a routing or
    // role error instead of vorna_NotImplemented.
    struct Plain : IPersistable {
        SmartPtr<sl::ObjectCfg> getConfiguration() const override { return {}; }
    };
    ScopedFakeDesktop fake;
    RPC_Server::Holder server("srv", false, false);
    server->getNameResolution()->setDefaultRootPath("root/");
    SmartPtr<Plain> plain(new Plain());
    plain->setWorkBehaviour(sl::IS_SERVER);
    plain->configureCfgPersistence(false, "root/board", Keys { "a" });
    plain->setUrpPath("p");
    ASSERT_TRUE(server->assignObject(plain.get()));
    EXPECT_EQ(plain->tryPublishWeakReference(), hx::vorna_NotImplemented);
}

TEST(Persistable, FollowsTheRootServerOfItsServerUntilItLeaves)
{
    ScopedFakeDesktop fake;
    RPC_Server::Holder server("srv", false, false);
    server->getNameResolution()->setDefaultRootPath("hub/root/");
    SmartPtr<Keeper> keeper = readyToPublish();
    keeper->setUrpPath("k");
    ASSERT_TRUE(server->assignObject(keeper.get()));
    // One attempt inside the root-server update, one after it.
    EXPECT_EQ(keeper->mPublished, 2);
    EXPECT_EQ(keeper->getRootServerNetworkAddress(), "hub/root/");
    server->getNameResolution()->setDefaultRootPath("root/");
    // A change of the root path on an assigned object costs one attempt, not two as on assignment:
    // 2 becomes 3.
    EXPECT_EQ(keeper->mPublished, 3);
    EXPECT_EQ(keeper->getRootServerNetworkAddress(), "root/");
    // The same path again is no change.
    server->getNameResolution()->setDefaultRootPath("root/");
    EXPECT_EQ(keeper->mPublished, 3);

    ASSERT_TRUE(server->removeObject(keeper.get()));
    // Leaving the server clears the root address. The next root change therefore does not reach
    // the keeper, and a direct attempt fails for want of a root although role, location and keys
    // are still set.
    EXPECT_EQ(keeper->getRootServerNetworkAddress(), "");
    server->getNameResolution()->setDefaultRootPath("other/");
    EXPECT_EQ(keeper->mPublished, 3);
    EXPECT_EQ(keeper->tryPublishWeakReference(), hx::sl_CannotResolveRoute);
}

TEST(Persistable, ACopyStartsWithoutPersistenceSettings)
{
    ScopedFakeDesktop fake;
    SmartPtr<Keeper> original = readyToPublish();
    // The original has persistence on, location "root/board" and key "a", so a setting carried
    // over by the copy would show up below.
    SmartPtr<Keeper> copy(new Keeper(*original, "copy"));
    IPersistable::PersistenceSettings settings = copy->getPersistenceSettings();
    EXPECT_FALSE(settings.mPersistence);
    EXPECT_EQ(settings.mAutoPublishLocationUrpName, "");
    EXPECT_TRUE(settings.mAutoPublishLocationKey.empty());
}

TEST(Persistable, ConfigureReportsWhetherAnySettingChanged)
{
    ScopedFakeDesktop fake;
    SmartPtr<Keeper> keeper(new Keeper());
    // A new object already has these values, so nothing changes. Each later call changes one
    // setting, except the repeated one. Keys are compared in order: "b", "a" after "a", "b" counts
    // as a change.
    EXPECT_FALSE(keeper->configureCfgPersistence(false, "", Keys {}));
    EXPECT_TRUE(keeper->configureCfgPersistence(true, "", Keys {}));
    EXPECT_TRUE(keeper->configureCfgPersistence(true, "loc", Keys {}));
    EXPECT_TRUE(keeper->configureCfgPersistence(true, "loc", Keys { "a", "b" }));
    EXPECT_FALSE(keeper->configureCfgPersistence(true, "loc", Keys { "a", "b" }));
    EXPECT_TRUE(keeper->configureCfgPersistence(true, "loc", Keys { "b", "a" }));
}

TEST(Persistable, PersistenceRequestIsAnsweredToTheRequesterOnlyOnAChange)
{
    ScopedFakeDesktop fake;
    RPC_Server::Holder requester("requester", false, false);
    RPC_Server::Holder home("home", false, false);
    // Both keepers have the path "board" on their own servers, so the call made through one
    // arrives at the other.
    SmartPtr<Keeper> mine = placed(requester.get(), "board");
    SmartPtr<Keeper> theirs = placed(home.get(), "board");
    sl::SourceSinkConnector::connect(*requester.get(), *home.get());
    home->clearStatistic(); // the registration on the new channel
    AddressLabel toHome(home->connectorId());

    mine->remoteInvoke(toHome, &IPersistable::setCfgPersistenceRequest, true, std::string("root/x"), Keys { "a", "b" });
    // The answer comes back asynchronously, and it must be there before responses()[0] is read.
    ASSERT_TRUE(eventually([&] { return mine->responses().size() == 1; }, 5000));
    IPersistable::PersistenceSettings stored = theirs->getPersistenceSettings();
    EXPECT_TRUE(stored.mPersistence);
    EXPECT_EQ(stored.mAutoPublishLocationUrpName, "root/x");
    EXPECT_EQ(stored.mAutoPublishLocationKey, (Keys { "a", "b" }));
    EXPECT_EQ(mine->responses()[0].urpName, "root/x");
    EXPECT_EQ(mine->responses()[0].keys, (Keys { "a", "b" }));
    // The requester's own settings are not touched by the answer in the base.
    EXPECT_FALSE(mine->getPersistenceSettings().mPersistence);

    // The same values: silently accepted. The same keys in another order: a change, answered.
    mine->remoteInvoke(toHome, &IPersistable::setCfgPersistenceRequest, true, std::string("root/x"), Keys { "a", "b" });
    mine->remoteInvoke(toHome, &IPersistable::setCfgPersistenceRequest, true, std::string("root/x"), Keys { "b", "a" });
    // Three requests but two answers. Had the repeated request been answered too, entry 1 would
    // hold "a", "b" instead of the reordered keys.
    ASSERT_TRUE(eventually([&] { return mine->responses().size() == 2; }, 5000));
    EXPECT_EQ(mine->responses()[1].keys, (Keys { "b", "a" }));
    // All three requests ran at home, the silently accepted one included; the answers run at the
    // requester and do not count here.
    EXPECT_EQ(home->mStatistics.mExecutedCommands.load(), 3u);
}
