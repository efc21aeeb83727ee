// Objects made and found through the RPC server by path: the raw and counted creation forms, the
// subscription the subscribing forms start, the look-ups, and GetObjectPtr while a message is read.
#include "RemoteTestClasses.h"
#include "RpcTestSupport.h"

#include "hx_test/Eventually.h"
#include "hx_test/Workers.h"

#include "Reflection.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>

using hx::test::eventually;
using rpc_test::CaptureConnector;
using rpc_test::Worker;
using sl::IExternizable;
using sl::RPC_Server;
using test_classes::Box;
using test_classes::Calc;
using test_classes::CounterClient;
using test_classes::CounterRMI;
using test_classes::cSynchronized;
using test_classes::cUnsubscribed;

namespace server_creation_test {

// Counts how often it is told of a server.
class ServerCounted : public IExternizable {
    SL_REMOTE_REFLECTION(ServerCounted, IExternizable)

public:
    void onRPC_ServerAdded(SmartPtr<RPC_Server> server) override
    {
        ++mAdded;
        IExternizable::onRPC_ServerAdded(server);
    }
    std::atomic<int> mAdded { 0 };
};

void ServerCounted::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
}

} // namespace server_creation_test

namespace {

using server_creation_test::ServerCounted;

SmartPtr<sl::TypeRepository> creationTypes()
{
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
    for (sl::TypeInfo const* type : { Box::getStaticTypeInfo(), Calc::getStaticTypeInfo(),
             CounterRMI::getStaticTypeInfo(), CounterClient::getStaticTypeInfo(), ServerCounted::getStaticTypeInfo() })
        types->SetType(type);
    return types;
}

class ServerCreation : public ::testing::Test {
protected:
    ServerCreation()
        : mServer("maker", creationTypes(), false, false, { sl::ConnectorBehaviour(1), "maker", {} })
    {
    }

    size_t objectCount() const
    {
        std::set<std::string> names;
        mServer->getObjectRepository()->getObjects(names);
        return names.size();
    }

    RPC_Server::Holder mServer;
};

TEST_F(ServerCreation, CreateMakesAnObjectOnceAndFindsItAfterwards)
{
    hx::ErrorID error = hx::sl_GeneralException;
    SmartPtr<IExternizable> made = mServer->Create(&error, "room/box", "Box", sl::IS_SERVER, sl::LifeCycleCfg());
    ASSERT_TRUE(made);
    EXPECT_EQ(error, hx::NoError);
    EXPECT_NE(dynamic_cast<Box*>(made.get()), nullptr);
    EXPECT_EQ(made->getUrpPath(), "room/box");
    EXPECT_EQ(made->getRpcServer().get(), mServer.get());
    EXPECT_TRUE(made->mAutoLifeCycle.load());
    SmartPtr<IExternizable> again = mServer->Create(nullptr, "room/box", "Box", sl::IS_SERVER, sl::LifeCycleCfg());
    EXPECT_EQ(again.get(), made.get());

    hx::smart_ptr::HoldAlive hold;
    EXPECT_EQ(mServer->getIExternizableInstance(hold, "room/box"), made.get());
    EXPECT_TRUE(mServer->hasObject("room/box"));
    EXPECT_EQ(mServer->getXmlTypeOfObject("room/box"), "Box");
    EXPECT_FALSE(mServer->hasObject("room/ghost"));
    EXPECT_EQ(mServer->getXmlTypeOfObject("room/ghost"), "unknown object");
    EXPECT_TRUE(mServer->hasObject(sl::cNullObjectName));
}

TEST_F(ServerCreation, RefusalsWriteTheirCodeAndReturnNothing)
{
    SmartPtr<Calc> calc(new Calc());
    calc->setUrpPath("calc");
    ASSERT_TRUE(mServer->assignObject(calc.get()));
    SmartPtr<CounterClient> client(new CounterClient());
    client->setUrpPath("client");
    ASSERT_TRUE(mServer->assignObject(client.get()));
    struct Row {
        char const* what;
        char const* path;
        char const* type;
        sl::BehaviourTraitsConstants behaviour;
        hx::ErrorID error;
        IExternizable* existing; // what the raw form hands out
    };
    Row const rows[] = {
        { "empty path", "", "Box", sl::IS_SERVER, hx::sl_CannotResolveRoute, nullptr },
        { "unknown behaviour", "new", "Box", sl::IS_UNKNOWN, hx::sl_WrongBehaviour, nullptr },
        { "another type there", "calc", "Box", sl::IS_SERVER, hx::sl_WrongType, calc.get() },
        { "another role there", "client", "Counter", sl::IS_SERVER, hx::sl_WrongBehaviour, client.get() },
        { "both wrong: the type wins", "client", "Box", sl::IS_SERVER, hx::sl_WrongType, client.get() },
        { "a type nobody registered", "new", "Nothing", sl::IS_SERVER, hx::sl_UnknownType, nullptr },
    };
    for (Row const& row : rows) {
        size_t const before = objectCount();
        hx::ErrorID error = hx::NoError;
        EXPECT_FALSE(mServer->Create(&error, row.path, row.type, row.behaviour, sl::LifeCycleCfg())) << row.what;
        EXPECT_EQ(error, row.error) << row.what;
        EXPECT_FALSE(mServer->CreateAndSubscribe(&error, row.path, row.type, row.behaviour, sl::LifeCycleCfg()))
            << row.what;
        EXPECT_EQ(error, row.error) << row.what;
        hx::smart_ptr::HoldAlive hold;
        auto [rawError, object]
            = mServer->createRawPtr(hold, row.path, row.type, row.behaviour, true, sl::LifeCycleCfg());
        EXPECT_EQ(rawError, row.error) << row.what;
        EXPECT_EQ(object, row.existing) << row.what;
        EXPECT_EQ(objectCount(), before) << row.what;
    }
}

TEST_F(ServerCreation, AnObjectIsToldOfItsServerOnce)
{
    hx::smart_ptr::HoldAlive hold;
    auto [error, object] = mServer->createRawPtr(hold, "counted", "ServerCounted", sl::IS_SERVER, false, {});
    ASSERT_EQ(error, hx::NoError);
    // The raw form's caller takes its own reference; the hold only bridges until then.
    SmartPtr<IExternizable> kept(object);
    auto* counted = dynamic_cast<ServerCounted*>(object);
    ASSERT_NE(counted, nullptr);
    EXPECT_FALSE(counted->mAutoLifeCycle.load());
    EXPECT_EQ(counted->mAdded.load(), 1);
    hx::smart_ptr::HoldAlive again;
    EXPECT_EQ(mServer->createRawPtr(again, "counted", "ServerCounted", sl::IS_SERVER, false, {}).second, counted);
    EXPECT_EQ(counted->mAdded.load(), 1);
}

TEST_F(ServerCreation, OnlyTheCodesOfASubscriptionThatCanStillCompleteYieldTheObject)
{
    SmartPtr<Box> box(new Box());
    struct Row {
        hx::ErrorID error;
        IExternizable* object;
        bool yields;
    };
    for (Row row : { Row { hx::NoError, box.get(), true }, Row { hx::sl_WrongState, box.get(), true },
             Row { hx::sl_InsufficientRights, box.get(), true }, Row { hx::sl_ServerNotFound, box.get(), true },
             Row { hx::sl_WrongType, box.get(), false }, Row { hx::sl_WrongBehaviour, box.get(), false },
             Row { hx::sl_TimeOut, box.get(), false }, Row { hx::NoError, nullptr, false } }) {
        hx::ErrorID written = hx::sl_GeneralException;
        SmartPtr<IExternizable> result = mServer->EvualuateCreateRawResult(&written, { row.error, row.object });
        EXPECT_EQ(bool(result), row.yields) << row.error;
        EXPECT_EQ(written, row.error);
        EXPECT_EQ(bool(mServer->EvualuateCreateRawResult(nullptr, { row.error, row.object })), row.yields);
    }
}

TEST_F(ServerCreation, TheSubscribingFormsSubscribeOnlyWhatIsUnsubscribed)
{
    // A home object cannot subscribe; a client whose first name no peer has fails to; both are
    // handed out.
    hx::ErrorID error = hx::NoError;
    SmartPtr<IExternizable> home
        = mServer->CreateAndSubscribe(&error, "home", "Counter", sl::IS_SERVER, sl::LifeCycleCfg());
    EXPECT_TRUE(home);
    EXPECT_EQ(error, hx::sl_InsufficientRights);
    SmartPtr<IExternizable> lost
        = mServer->CreateAndSubscribe(&error, "nowhere/lost", "Counter", sl::IS_CLIENT, sl::LifeCycleCfg());
    ASSERT_TRUE(lost);
    EXPECT_EQ(error, hx::sl_ServerNotFound);
    EXPECT_EQ(lost->mSubscribtionState.load(), cUnsubscribed);

    // No direct connection possible: a code that no caller can go on with.
    hx::smart_ptr::HoldAlive blockedHold;
    auto* blocked = dynamic_cast<CounterClient*>(
        mServer->createRawPtr(blockedHold, "blocked", "Counter", sl::IS_CLIENT, true, {}).second);
    ASSERT_NE(blocked, nullptr);
    SmartPtr<IExternizable> keptBlocked(blocked);
    blocked->mUpstream = -3;
    EXPECT_FALSE(mServer->CreateAndSubscribe(&error, "blocked", "Counter", sl::IS_CLIENT, sl::LifeCycleCfg()));
    EXPECT_EQ(error, hx::sl_NoDirectConnectionPossible);

    // Already subscribed: nothing is sent, nothing changes.
    SmartPtr<CaptureConnector> peer(new CaptureConnector("peer"));
    sl::SourceSinkConnector::connect(*mServer.get(), *peer);
    hx::smart_ptr::HoldAlive syncedHold;
    auto* synced = dynamic_cast<CounterClient*>(
        mServer->createRawPtr(syncedHold, "synced", "Counter", sl::IS_CLIENT, true, {}).second);
    ASSERT_NE(synced, nullptr);
    SmartPtr<IExternizable> keptSynced(synced);
    synced->setSubscribtionState(cSynchronized, peer->connectorId(), false, hx::NoError);
    synced->mUpstream = peer->connectorId();
    hx::smart_ptr::HoldAlive again;
    auto [subscribeError, same]
        = mServer->createAndSubscribeRawPtr(again, "synced", "Counter", sl::IS_CLIENT, true, sl::LifeCycleCfg());
    EXPECT_EQ(subscribeError, hx::NoError);
    EXPECT_EQ(same, synced);
    EXPECT_EQ(synced->mSubscribtionState.load(), cSynchronized);
    EXPECT_EQ(peer->count("SubscribeRequest"), 0);
}

TEST(ServerCreationReplica, CreateAndSubscribeFollowsTheHome)
{
    Worker homeWork("creation home work");
    RPC_Server::Holder homeServer("home", false, false);
    RPC_Server::Holder clientServer(
        "client", creationTypes(), false, false, { sl::ConnectorBehaviour(1), "client", {} });
    SmartPtr<CounterRMI> home(new CounterRMI("counter", homeWork.get()));
    ASSERT_TRUE(homeServer->assignObject(home.get()));
    home->change(41);
    sl::SourceSinkConnector::connect(*homeServer.get(), *clientServer.get());
    // The route to the home stands ready before the subscribing form finds the object.
    hx::smart_ptr::HoldAlive hold;
    auto* replica = dynamic_cast<CounterClient*>(
        clientServer->createRawPtr(hold, "counter", "Counter", sl::IS_CLIENT, true, {}).second);
    ASSERT_NE(replica, nullptr);
    SmartPtr<IExternizable> kept(replica);
    replica->mUpstream = homeServer->connectorId();
    hx::ErrorID error = hx::sl_GeneralException;
    SmartPtr<IExternizable> made
        = clientServer->CreateAndSubscribe(&error, "counter", "Counter", sl::IS_CLIENT, sl::LifeCycleCfg());
    ASSERT_EQ(made.get(), replica);
    EXPECT_EQ(error, hx::NoError);
    EXPECT_TRUE(eventually(
        [&] { return replica->mSubscribtionState.load() == cSynchronized && replica->value() == 41; }, 10000));
}

TEST_F(ServerCreation, GetObjectPtrFindsObjectsOfTheCurrentServerOnly)
{
    SmartPtr<Box> piece(new Box());
    piece->setUrpPath("room/piece");
    ASSERT_TRUE(mServer->assignObject(piece.get()));
    SmartPtr<Box> reader(new Box());
    reader->setUrpPath("room/reader");
    hx::smart_ptr::HoldAlive hold;
    // No current server on this thread.
    EXPECT_EQ(sl::GetObjectPtr(hold, "room/piece"), nullptr);
    sl::RPC_ServerContext current(SmartPtr<RPC_Server>(mServer.get()), false);
    EXPECT_EQ(sl::GetObjectPtr(hold, "room/piece"), piece.get());
    EXPECT_EQ(sl::GetObjectPtr(hold, sl::cNullObjectName), nullptr);
    EXPECT_EQ(sl::GetObjectPtr(hold, "piece"), nullptr);
    // A bare name is taken in the location of the object being read.
    sl::CurrentObjectContext reading(reader.get());
    EXPECT_EQ(sl::GetObjectPtr(hold, "piece"), piece.get());
}

} // namespace
