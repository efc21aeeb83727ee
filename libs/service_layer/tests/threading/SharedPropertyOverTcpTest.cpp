// A shared-property home, a relaying proxy and clients, each in an RPC server of its own, joined
// over loopback TCP as processes are. The clients batch their changes on the servers' timers with
// the default period of 200 ms; what reaches the home is counted there, on the wire's far end.
// A test holds a client's write lock across two changes so that both fall within one period
// however busy the machine is. The ThreadSanitizer build runs these too.
#include "../SharedPropertyTestClasses.h"

#include "hx_test/Eventually.h"
#include "hx_test/TcpRpcLink.h"

#include "depreciated/messaging/SharedPropertyClientProxy.h"
#include "presentation/LocalMessage.h"
#include "presentation/TypeRepository.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace shared_property_test {
namespace {

using service::messaging::SharedPropertyClientProxy;

constexpr uint32_t cSynchronized = sl::IExternizable::ROOT | sl::IExternizable::SYNCHRONIZED;
char const cPath[] = "Recording";

// Counts the sync messages that reach it.
class CountingProxy : public SharedPropertyClientProxy {
    SL_REMOTE_REFLECTION(CountingProxy, SharedPropertyClientProxy)

public:
    using SharedPropertyClientProxy::SharedPropertyClientProxy;
    void onLocalMessage(SmartPtr<sl::LocalMessage> const& message) override
    {
        if (message && message->mMessageId == cSyncMessageId)
            ++mSyncMessages;
        SharedPropertyClientProxy::onLocalMessage(message);
    }
    std::atomic<int> mSyncMessages { 0 };
};

void CountingProxy::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "SharedPropertyProxy");
}

struct Ended {
    sl::RPC_Server const* server;
    SharedPropertyRMI* object;
    int channel;
    hx::ErrorID reason;
};

class SharedPropertyOverTcp : public ::testing::Test, public hx::delegate::CallBack {
protected:
    SharedPropertyOverTcp()
        : mHomeServer("home", false, false)
        , mMiddleServer("middle", false, false)
        , mLeftServer("left", false, false)
        , mRightServer("right", false, false)
    {
        for (sl::RPC_Server* server : { mHomeServer.get(), mMiddleServer.get(), mLeftServer.get(), mRightServer.get() })
            server->getTypeRepository()->SetType({ TestHome::getStaticTypeInfo(),
                SharedPropertyClientProxy::getStaticTypeInfo(), CountingProxy::getStaticTypeInfo() });
        mUpLink = std::make_unique<hx::test::TcpRpcLink>(*mHomeServer.get(), *mMiddleServer.get());
        mLeftLink = std::make_unique<hx::test::TcpRpcLink>(*mMiddleServer.get(), *mLeftServer.get());
        mRightLink = std::make_unique<hx::test::TcpRpcLink>(*mMiddleServer.get(), *mRightServer.get());
        mHome = placed(mHomeServer.get(), new TestHome(), cPath);
        mMiddle = follow(mMiddleServer.get(), sl::IS_PROXY, mUpLink->connectingChannel(), true);
        SharedPropertyRMI::gSusbcribtionChanged.connect(this, &SharedPropertyOverTcp::onEnded);
    }
    ~SharedPropertyOverTcp() override
    {
        disconnect_all();
        mRightLink.reset();
        mLeftLink.reset();
        mUpLink.reset();
    }

    // A replica of `behaviour` on `server`, subscribed to its home over `channel` and waited for.
    SmartPtr<CountingProxy> follow(
        sl::RPC_Server* server, sl::BehaviourTraitsConstants behaviour, int channel, bool stayAlive)
    {
        SmartPtr<CountingProxy> made(new CountingProxy(cPath, stayAlive, SharedPropertyRMI::cDefaultSyncPeriodMs));
        made->configure(cPath, behaviour, false, 0, 0);
        EXPECT_TRUE(server->assignObject(made.get()));
        EXPECT_EQ(made->subscribe(channel, sl::LifeCycleCfg()), hx::NoError);
        EXPECT_TRUE(hx::test::eventually([&] { return made->mSubscribtionState.load() == cSynchronized; }))
            << made->mSubscribtionState.load();
        return made;
    }
    SmartPtr<CountingProxy> left(bool stayAlive = true)
    {
        return follow(mLeftServer.get(), sl::IS_CLIENT, mLeftLink->connectingChannel(), stayAlive);
    }
    SmartPtr<CountingProxy> right()
    {
        return follow(mRightServer.get(), sl::IS_CLIENT, mRightLink->connectingChannel(), true);
    }

    std::vector<std::string> seenAtHome() const
    {
        std::vector<std::string> seen;
        for (Request const& r : mHome->requests())
            seen.push_back(r.what + ":" + r.detail);
        return seen;
    }

    void onEnded(sl::RPC_Server const* server, SharedPropertyRMI* object, int channel, hx::ErrorID reason)
    {
        std::lock_guard lock(mMutex);
        mEnded.push_back({ server, object, channel, reason });
        mChanged.notify_all();
    }
    bool waitForEnded(size_t count)
    {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(60), [&] { return mEnded.size() >= count; });
    }

    sl::RPC_Server::Holder mHomeServer;
    sl::RPC_Server::Holder mMiddleServer;
    sl::RPC_Server::Holder mLeftServer;
    sl::RPC_Server::Holder mRightServer;
    std::unique_ptr<hx::test::TcpRpcLink> mUpLink;
    std::unique_ptr<hx::test::TcpRpcLink> mLeftLink;
    std::unique_ptr<hx::test::TcpRpcLink> mRightLink;
    SmartPtr<TestHome> mHome;
    SmartPtr<CountingProxy> mMiddle;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<Ended> mEnded;
};

} // namespace

TEST_F(SharedPropertyOverTcp, TwoChangesWithinAPeriodReachTheHomeAsOneRequestWithTheLaterValue)
{
    SmartPtr<CountingProxy> client = left();
    SmartPtr<CountingProxy> other = right();
    std::string const z(1, '\0');
    {
        // The sync message, due 200 ms after the first change, waits for the lock.
        hx::threading::ScopedWriteLock hold(client.get());
        client->setSlot("a", std::string("first"));
        client->setSlot("a", std::string("second"));
    }
    ASSERT_TRUE(mHome->waitForRequests(1));
    // Anything the proxy still sends travels in order ahead of the save.
    client->save(service::messaging::SHARED);
    ASSERT_TRUE(mHome->waitForRequests(2));
    EXPECT_EQ(seenAtHome(), (std::vector<std::string> { "set:a=3:second" + z + "|;", "save:2" }));
    EXPECT_EQ(client->mSyncMessages.load(), 1);
    EXPECT_TRUE(hx::test::eventually([&] { return client->getSlotAsString("a") == "second"; }));
    EXPECT_TRUE(hx::test::eventually([&] { return other->getSlotAsString("a") == "second"; }));
    EXPECT_EQ(mMiddle->getSlotAsString("a"), "second");
}

// save sends the pending changes first and cancels the sync message: the next change's message is
// the first to arrive, though the cancelled one was due before it.
TEST_F(SharedPropertyOverTcp, SaveRightAfterAChangeSendsTheChangeFirstAndCancelsItsSync)
{
    SmartPtr<CountingProxy> client = left();
    std::string const z(1, '\0');
    client->setSlot("a", std::string("1"));
    client->save(service::messaging::USER);
    ASSERT_TRUE(mHome->waitForRequests(2));
    EXPECT_EQ(seenAtHome(), (std::vector<std::string> { "set:a=3:1" + z + "|;", "save:0" }));

    client->setSlot("b", std::string("2"));
    ASSERT_TRUE(mHome->waitForRequests(3));
    EXPECT_EQ(seenAtHome().back(), "set:b=3:2" + z + "|;");
    EXPECT_EQ(client->mSyncMessages.load(), 1);
    EXPECT_TRUE(hx::test::eventually([&] { return client->getSlotAsString("b") == "2"; }));
}

// The client that switched the flag off owns the proxy, and the proxy, which passed the flag up,
// owns the home. When the client's connection ends, the proxy ends the other client's
// subscription; having no client left it leaves its home, which then ends its own subscriptions.
TEST_F(SharedPropertyOverTcp, TheOwnersDisconnectEndsEverySubscriptionAndRaisesTheSignal)
{
    SmartPtr<CountingProxy> owner = left(false);
    SmartPtr<CountingProxy> other = right();
    int const ownerChannel = mLeftLink->listeningChannel();
    int const middleChannel = mUpLink->listeningChannel();
    EXPECT_TRUE(hx::test::eventually([&] { return mHome->lifeTimeOwnerChannel() == middleChannel; }));
    EXPECT_TRUE(hx::test::eventually([&] { return mMiddle->lifeTimeOwnerChannel() == ownerChannel; }));
    EXPECT_FALSE(mHome->isStayingAliveAfterDisconnect());

    mLeftLink.reset();
    ASSERT_TRUE(waitForEnded(2));
    {
        std::lock_guard lock(mMutex);
        ASSERT_EQ(mEnded.size(), 2u);
        EXPECT_EQ(mEnded[0].server, mMiddleServer.get());
        EXPECT_EQ(mEnded[0].object, mMiddle.get());
        EXPECT_EQ(mEnded[0].channel, ownerChannel);
        EXPECT_EQ(mEnded[0].reason, hx::sl_ConnectionClosed);
        EXPECT_EQ(mEnded[1].server, mHomeServer.get());
        EXPECT_EQ(mEnded[1].object, mHome.get());
        EXPECT_EQ(mEnded[1].channel, middleChannel);
        EXPECT_EQ(mEnded[1].reason, hx::sl_DisconnectByOtherUsersRequest);
    }
    EXPECT_TRUE(hx::test::eventually(
        [&] { return (other->mSubscribtionState.load() & sl::IExternizable::UNSUBSCRIBED) != 0; }));
    EXPECT_EQ(other->mStateChangeReason.load(), hx::sl_DisconnectByOtherUsersRequest);
    // The owner is gone: a later peer on a channel of the same number owns nothing.
    EXPECT_EQ(mMiddle->lifeTimeOwnerChannel(), -2);
}

} // namespace shared_property_test
