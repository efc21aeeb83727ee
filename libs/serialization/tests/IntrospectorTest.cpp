#include "LoopbackChannel.h"
#include "PersistableTestClasses.h"
#include "RemoteTestClasses.h"
#include "RpcTestSupport.h"

#include "hx_test/Eventually.h"

#include "command_line/commandLineInterface.h"
#include "presentation/IntrospectorRMI.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "presentation/WeakReferenceData.h"
#include "time/LayerTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using hx::test::eventually;
using rpc_test::CaptureConnector;
using sl::RPC_Server;
using sl::SerializableObjectInfo;
using sl::presentation::IntrospectorRMI;
using sl::presentation::IntrospectorServer;
using test_classes::Box;
using test_classes::Calc;

namespace diagnostic {

// The diagnostic peer's own replica of a server's introspector: the peer's type repository makes it
// for the type "Introspector" when the peer subscribes.
class IntrospectorClient : public IntrospectorRMI {
    SL_REMOTE_REFLECTION(IntrospectorClient, IntrospectorRMI)

public:
    IntrospectorClient() = default;

    // The tree as the peer holds it now, one object a line, indented by depth.
    std::string printed()
    {
        hx::threading::ScopedReadLock lock(this);
        std::ostringstream out;
        if (mObjectRepository)
            print(out, *mObjectRepository, 0);
        return out.str();
    }

private:
    static void print(std::ostream& out, SerializableObjectInfo const& node, int depth)
    {
        for (auto const& [name, child] : node.mChilds) {
            out << std::string(2 * depth, ' ') << name;
            if (child && child->mTypeDescr && child->mTypeDescr->mType)
                out << " (" << child->mTypeDescr->mType->mXmlName << ")";
            out << "\n";
            if (child)
                print(out, *child, depth + 1);
        }
    }
};

void IntrospectorClient::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_CLIENT);
}

} // namespace diagnostic

namespace {

using diagnostic::IntrospectorClient;

// The diagnostic option is process-wide: a test gives it and takes it back.
class IntrospectionOffered {
public:
    IntrospectionOffered() { hx::commandLineInterface::globalInstance("--enableIntrospection 1"); }
    ~IntrospectionOffered() { hx::commandLineInterface::globalInstance(""); }
};

IntrospectorServer* introspectorOf(RPC_Server* server)
{
    return dynamic_cast<IntrospectorServer*>(server->getObjectRepository().get());
}

using rpc_test::keys;
using rpc_test::placed;

// Closes both ends and waits until their readers have stopped, so that the peer's replica, which
// its reader changed, is not released while a change is still being made.
void closeIntrospectionPair(rpc_test::SocketPairChannels const& channels)
{
    channels.mFirst->close(hx::sl_ConnectionClosed);
    channels.mSecond->close(hx::sl_ConnectionClosed);
    EXPECT_TRUE(eventually([&] { return !channels.mFirst->isConnected() && !channels.mSecond->isConnected(); }));
}

class Introspection : public ::testing::Test {
protected:
    Introspection()
        : mServer("running", false, false)
        , mIntrospector(introspectorOf(mServer.get()))
    {
    }

    ~Introspection() override
    {
        if (mPeer)
            closeIntrospectionPair(mChannels);
    }

    SerializableObjectInfo& root() { return *mIntrospector->mObjectRepository; }

    // A diagnostic peer joined to the server over a pair of sockets, its replica of the server's
    // introspector made from a weak reference and subscribed through the name resolution.
    IntrospectorClient* subscribeDiagnosticPeer()
    {
        SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
        types->SetType({ SerializableObjectInfo::getStaticTypeInfo(), sl::SerializablePropertyInfo::getStaticTypeInfo(),
            sl::SerializableTypeInfo::getStaticTypeInfo(), IntrospectorClient::getStaticTypeInfo() });
        mPeer = std::make_unique<RPC_Server::Holder>(
            "diagnostic", types, false, false, sl::ChannelAttributes { sl::ConnectorBehaviour(1), "RPC_Server", {} });
        RPC_Server* peer = mPeer->get();
        mChannels = rpc_test::joinOverSocketPair(*mServer.get(), *peer);
        EXPECT_TRUE(
            eventually([&] { return peer->channelState(mChannels.mSecond->connectorId()) == sl::CHANNEL_GRANTED; }));
        SmartPtr<sl::presentation::WeakReferenceData> home(new sl::presentation::WeakReferenceData());
        home->mResourcePath = "running/" + IntrospectorRMI::IntrospectorSingletonInstanceName;
        home->mType = IntrospectorRMI::getStaticTypeInfo()->mXmlName;
        hx::ErrorID error = hx::sl_WrongState;
        SmartPtr<sl::IExternizable> made = peer->CreateAndSubscribe(&error, home, {});
        EXPECT_EQ(error, hx::NoError);
        mView = SmartPtr<IntrospectorClient>(dynamic_cast<IntrospectorClient*>(made.get()));
        return mView.get();
    }

    // The refresh runs on the layer timer, whose thread keeps the desktop it first got.
    test_classes::ScopedFakeDesktop mDesktop;
    IntrospectionOffered mOffered;
    RPC_Server::Holder mServer;
    IntrospectorServer* mIntrospector;
    std::unique_ptr<RPC_Server::Holder> mPeer;
    rpc_test::SocketPairChannels mChannels;
    SmartPtr<IntrospectorClient> mView;
};

} // namespace

TEST(IntrospectionOption, WithoutTheOptionNoServerOffersIntrospection)
{
    RPC_Server::Holder server("plain", false, false);
    EXPECT_EQ(introspectorOf(server.get()), nullptr);
    hx::smart_ptr::HoldAlive hold;
    EXPECT_EQ(server->getObjectRepository()->getIExternizableInstance(hold, "IntrospectorRMI"), nullptr);
}

TEST_F(Introspection, TheOptionMakesTheIntrospectorTheServersRepository)
{
    ASSERT_NE(mIntrospector, nullptr);
    hx::smart_ptr::HoldAlive hold;
    EXPECT_EQ(mServer->getObjectRepository()->getIExternizableInstance(hold, "IntrospectorRMI"), mIntrospector);
    EXPECT_EQ(mIntrospector->getTypeInfo(), IntrospectorRMI::getStaticTypeInfo());
    EXPECT_EQ(mIntrospector->getTypeInfo()->mXmlName, "Introspector");
    EXPECT_FALSE(mIntrospector->isActive());
}

TEST_F(Introspection, WithoutClientsOnlyTheRepositoryChanges)
{
    SmartPtr<Calc> calc = placed(mServer.get(), new Calc(), "calc");
    calc->setUrpPath("renamed");
    SmartPtr<Box> box = placed(mServer.get(), new Box(), "box");
    mServer->removeObject(box.get());
    EXPECT_TRUE(root().mChilds.empty());
    hx::smart_ptr::HoldAlive hold;
    EXPECT_EQ(mIntrospector->getIExternizableInstance(hold, "renamed"), calc.get());
    EXPECT_EQ(mIntrospector->getIExternizableInstance(hold, "box"), nullptr);
}

TEST_F(Introspection, TheFirstClientGetsEveryTopLevelObjectAndTheLastTakesTheTreeAway)
{
    SmartPtr<Calc> board = placed(mServer.get(), new Calc(), "board");
    SmartPtr<Box> piece(new Box("piece"));
    piece->setRootObj(board.get());
    board->RegisterChild(piece.get());
    mIntrospector->onClientsChangingSubscribtion(true);
    EXPECT_TRUE(mIntrospector->isActive());
    EXPECT_EQ(keys(root()), (std::vector<std::string> { "NameResolution", "RpcServerBios", "board" }));
    EXPECT_EQ(keys(*root().mChilds["board"]), (std::vector<std::string> { "piece" }));
    EXPECT_NE(mIntrospector->refreshTimer(), hx::time::LayerTimer::INVALID_HANDLE);

    // While a client is there, the tree follows the server.
    SmartPtr<Box> loose = placed(mServer.get(), new Box(), "loose");
    SmartPtr<Box> owned(new Box());
    owned->setRootObj(board.get());
    board->RegisterChild(owned.get());
    owned->setUrpPath("owned");
    ASSERT_TRUE(mServer->assignObject(owned.get()));
    EXPECT_EQ(keys(root()), (std::vector<std::string> { "NameResolution", "RpcServerBios", "board", "loose" }));
    EXPECT_EQ(keys(*root().mChilds["board"]), (std::vector<std::string> { "owned", "piece" }));
    loose->setUrpPath("moved");
    EXPECT_EQ(keys(root()), (std::vector<std::string> { "NameResolution", "RpcServerBios", "board", "moved" }));
    mServer->removeObject(owned.get());
    EXPECT_EQ(keys(*root().mChilds["board"]), (std::vector<std::string> { "piece" }));

    mIntrospector->onClientsChangingSubscribtion(false);
    EXPECT_FALSE(mIntrospector->isActive());
    EXPECT_TRUE(root().mChilds.empty());
    EXPECT_EQ(mIntrospector->refreshTimer(), hx::time::LayerTimer::INVALID_HANDLE);
}

TEST_F(Introspection, UpdatePeriodRequestsReachTheHomeAndEverySubscriber)
{
    SmartPtr<CaptureConnector> subscriber(new CaptureConnector());
    sl::SourceSinkConnector::connect(*mServer.get(), *subscriber);
    mIntrospector->mSubscribtionMatrix.Set(subscriber->connectorId(), sl::SubscribtionStateMatrix::SUBSCRIBER);
    subscriber->clear();

    mIntrospector->SetUpdatePeriodRequest(0);
    EXPECT_EQ(mIntrospector->mUpdatePeriod, 1u);
    std::vector<std::string> sent = subscriber->events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("foo=\"OnSetUpdatePeriodEvent\""), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("val=\"1\""), std::string::npos) << sent[0];
    // A changed period restarts the timer, also without clients; the same period leaves it.
    uint32_t const timer = mIntrospector->refreshTimer();
    EXPECT_NE(timer, hx::time::LayerTimer::INVALID_HANDLE);
    mIntrospector->OnSetUpdatePeriodEvent(1);
    EXPECT_EQ(mIntrospector->refreshTimer(), timer);
    mIntrospector->OnSetUpdatePeriodEvent(0);
    EXPECT_EQ(mIntrospector->mUpdatePeriod, 0u);
    EXPECT_NE(mIntrospector->refreshTimer(), timer);

    // A replica only stores the period.
    SmartPtr<IntrospectorRMI> replica(new IntrospectorRMI());
    replica->OnSetUpdatePeriodEvent(7);
    EXPECT_EQ(replica->mUpdatePeriod, 7u);
}

TEST_F(Introspection, RepositoriesCompareWithoutTheTreeTheyOwn)
{
    RPC_Server::Holder other("other", false, false);
    IntrospectorServer* theirs = introspectorOf(other.get());
    ASSERT_NE(theirs, nullptr);
    EXPECT_TRUE(mIntrospector->equals(*theirs));
    SmartPtr<Box> mine = placed(mServer.get(), new Box(), "box");
    EXPECT_FALSE(mIntrospector->equals(*theirs));
    // The paths differ; the objects, which carry only their names, do not.
    SmartPtr<Box> same = placed(other.get(), new Box(), "far/box");
    EXPECT_TRUE(mIntrospector->equals(*theirs));
    same->mValue = 5;
    EXPECT_FALSE(mIntrospector->equals(*theirs));
}

TEST_F(Introspection, AServerShowingItsTreeShutsDownPromptly)
{
    SmartPtr<Calc> board = placed(mServer.get(), new Calc(), "board");
    mIntrospector->onClientsChangingSubscribtion(true);
    auto start = std::chrono::steady_clock::now();
    mServer.Destroy();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The acceptance check: a diagnostic peer joined to a running server over a pair of sockets
// subscribes to the server's introspector through the name resolution, as any replica does, and
// prints the live object tree its replica holds.
TEST_F(Introspection, ADiagnosticSubscriberPrintsTheLiveObjectTree)
{
    SmartPtr<Calc> board = placed(mServer.get(), new Calc(), "board");
    SmartPtr<Box> piece(new Box("piece"));
    piece->setRootObj(board.get());
    board->RegisterChild(piece.get());
    ASSERT_TRUE(mServer->assignObject(piece.get()));
    EXPECT_FALSE(mIntrospector->isActive());
    IntrospectorClient* view = subscribeDiagnosticPeer();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(rpc_test::waitRunningTasks(
        [&] { return view->mSubscribtionState.load() == test_classes::cSynchronized; }, 20000))
        << "refused with " << int(view->mStateChangeReason.load());
    EXPECT_TRUE(mIntrospector->isActive());

    auto shows = [&](std::string const& expected) {
        bool const seen = rpc_test::waitRunningTasks([&] { return view->printed() == expected; }, 10000);
        EXPECT_TRUE(seen) << view->printed();
    };
    shows("NameResolution (NameResolution)\n"
          "RpcServerBios (RPCServerBios)\n"
          "board (Calc)\n"
          "  piece (Box)\n");

    // The tree is live: it follows what the server holds.
    SmartPtr<Box> arrived = placed(mServer.get(), new Box(), "arrived");
    board->setUrpPath("chessboard");
    mServer->removeObject(piece.get());
    shows("NameResolution (NameResolution)\n"
          "RpcServerBios (RPCServerBios)\n"
          "arrived (Box)\n"
          "chessboard (Calc)\n");
}

// The subscription machinery calls the introspector's hook with the introspector's lock held, while
// other threads register objects whose changes go out to a subscriber: neither may wait for the other.
TEST_F(Introspection, ChangesGoOutWhileASubscriptionHoldsTheIntrospector)
{
    ASSERT_NE(subscribeDiagnosticPeer(), nullptr);
    ASSERT_TRUE(rpc_test::waitRunningTasks([&] { return mIntrospector->isActive(); }, 20000));

    std::atomic<bool> stop { false };
    hx::test::returnsWithin(20000, "registrations beside a held introspector", [&] {
        std::thread registrations([&] {
            for (int round = 0; !stop; ++round) {
                // Owned before it is registered: its node's children join the server only when sent.
                SmartPtr<Calc> owner(new Calc());
                SmartPtr<Box> owned(new Box("owned"));
                owned->setRootObj(owner.get());
                owner->RegisterChild(owned.get());
                owner->setUrpPath("owner" + std::to_string(round % 4));
                EXPECT_TRUE(mServer->assignObject(owner.get()));
                mServer->removeObject(owner.get());
            }
        });
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end) {
            hx::threading::ScopedWriteLock held(static_cast<sl::IExternizable*>(mIntrospector));
            mIntrospector->onClientsChangingSubscribtion(true);
        }
        stop = true;
        registrations.join();
    });
}
