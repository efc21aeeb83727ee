#include "MessageTestSupport.h"
#include "PersistableTestClasses.h"
#include "RemoteTestClasses.h"

#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using sl::ObjectCfg;
using sl::RPC_Server;
using test_classes::Keeper;
using test_classes::ScopedFakeDesktop;
using testing_support::bytesOf;

namespace {

using Keys = std::vector<std::string>;

// A server whose type repository knows the keeper and the box, reached through root "hub/root/".
class ConfigurationServer : public ::testing::Test {
protected:
    ConfigurationServer()
        : mServer("srv", types(), false, false, { sl::ConnectorBehaviour(1), "srv", {} })
    {
        mServer->getNameResolution()->setDefaultRootPath("hub/root/");
    }

    static SmartPtr<sl::TypeRepository> types()
    {
        SmartPtr<sl::TypeRepository> repository(new sl::TypeRepository());
        repository->SetType(Keeper::getStaticTypeInfo());
        repository->SetType(test_classes::Box::getStaticTypeInfo());
        return repository;
    }

    ObjectCfg record(std::string const& name, sl::BehaviourTraitsConstants behaviour) const
    {
        ObjectCfg made;
        made.mUrpName = name;
        made.mTypeName = "Keeper";
        made.mBehaviour = behaviour;
        made.mIsUsingAutoLifeCycle = false;
        return made;
    }

    bool has(std::string const& path) const
    {
        hx::smart_ptr::HoldAlive hold;
        return mServer->getObjectRepository()->getIExternizableInstance(hold, path) != nullptr;
    }

    ScopedFakeDesktop mFake;
    RPC_Server::Holder mServer;
};

} // namespace

TEST(ObjectCfg, DescribesItselfWithNinePropertiesInOrder)
{
    sl::TypeInfo const* type = ObjectCfg::getStaticTypeInfo();
    EXPECT_EQ(type->mXmlName, "ObjectCfg");
    EXPECT_EQ(type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 64u);
    std::vector<std::string> names;
    std::vector<std::string> wire;
    for (sl::PropertyInfo const* property : type->mProperties) {
        names.push_back(property->mName);
        wire.push_back(property->mType->mXmlName);
    }
    EXPECT_EQ(names,
        (std::vector<std::string> { "mUrpName", "mTypeName", "mIsUsingAutoLifeCycle", "mBehaviour", "mPersistence",
            "mAutoPublishLocationUrpName", "mAutoPublishLocationKey",
            "mLifeCycle_mShutDownDelayAfterClientDisconnectMs", "mLifeCycle_mReTryConnectDelay" }));
    EXPECT_EQ(wire,
        (std::vector<std::string> { "xs:string", "xs:string", "xs:boolean", "xs:int", "xs:boolean", "xs:string",
            "sl:array[xs:string]", "xs:int", "xs:int" }));
    // The factory makes an empty record.
    SmartPtr<sl::ISerializable> made(type->Create("ignored", sl::IS_SERVER, true, { 5, 6 }));
    auto* empty = dynamic_cast<ObjectCfg*>(made.get());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->mUrpName, "");
    EXPECT_TRUE(empty->mAutoPublishLocationKey.empty());
    EXPECT_EQ(empty->mLifeCycle.mShutDownDelayAfterClientDisconnectMs, 0u);
    EXPECT_EQ(empty->mLifeCycle.mReTryConnectDelay, 0u);
}

TEST(ObjectCfg, RecordsRoundTripThroughTheMessageForm)
{
    ObjectCfg given;
    given.mUrpName = "board <1>";
    given.mTypeName = "Keeper";
    given.mIsUsingAutoLifeCycle = true;
    given.mBehaviour = sl::IS_SERVER;
    given.mPersistence = true;
    given.mAutoPublishLocationUrpName = "root/lists";
    given.mAutoPublishLocationKey = { "k&1", "k2" };
    given.mLifeCycle = { 4000, 250 };

    sl::XmlMessage message;
    given.serialize(message);
    std::string const text = bytesOf(message.GetBinaryPackage()->mXmlPart);
    EXPECT_EQ(hx::test::runTool({ "xmllint", "--noout", "-" }, { .input = text }).status, 0) << text;
    // The properties in table order: the behaviour as an integer, the keys as an array of strings.
    std::vector<std::string> const order { "board &lt;1&gt;", "\"Keeper\"", "\"8\"", "root/lists",
        "sl:array[xs:string]", "k&amp;1", "\"4000\"", "\"250\"" };
    size_t at = 0;
    for (std::string const& piece : order) {
        size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << " in " << text;
        at = found + piece.size();
    }

    ObjectCfg back;
    sl::XmlMessage reader;
    reader.Initialize(*message.GetBinaryPackage(), {});
    EXPECT_EQ(back.deserialize(reader), &back);
    EXPECT_EQ(reader.GetReadError(), hx::NoError);
    EXPECT_EQ(back.mUrpName, given.mUrpName);
    EXPECT_EQ(back.mTypeName, given.mTypeName);
    EXPECT_TRUE(back.mIsUsingAutoLifeCycle);
    EXPECT_EQ(back.mBehaviour, sl::IS_SERVER);
    EXPECT_TRUE(back.mPersistence);
    EXPECT_EQ(back.mAutoPublishLocationUrpName, given.mAutoPublishLocationUrpName);
    EXPECT_EQ(back.mAutoPublishLocationKey, given.mAutoPublishLocationKey);
    EXPECT_EQ(back.mLifeCycle.mShutDownDelayAfterClientDisconnectMs, 4000u);
    EXPECT_EQ(back.mLifeCycle.mReTryConnectDelay, 250u);
    EXPECT_TRUE(back.equals(given));
}

TEST_F(ConfigurationServer, LeachThenApplyMakesTheSameObjectAgain)
{
    SmartPtr<Keeper> original(new Keeper());
    original->configure("board", sl::IS_SERVER, true, 3000, 120);
    original->configureCfgPersistence(true, "root/lists", Keys { "x", "y" });
    SmartPtr<ObjectCfg> saved = original->getConfiguration();
    EXPECT_EQ(saved->mUrpName, "board");
    EXPECT_EQ(saved->mTypeName, "Keeper");
    original = SmartPtr<Keeper>();

    hx::smart_ptr::HoldAlive hold;
    hx::ErrorID error = hx::sl_GeneralException;
    // The caller owns what apply makes; the hold only bridges until it takes its reference.
    SmartPtr<sl::IPersistable> again(saved->apply(mServer.get(), hold, error));
    ASSERT_TRUE(again);
    EXPECT_EQ(error, hx::NoError);
    EXPECT_NE(dynamic_cast<Keeper*>(again.get()), nullptr);
    EXPECT_EQ(again->getUrpPath(), "board");
    EXPECT_EQ(again->getWorkBehaviour(), sl::IS_SERVER);
    EXPECT_TRUE(again->mAutoLifeCycle);
    EXPECT_EQ(again->mShutDownDelayMs, 3000u);
    EXPECT_EQ(again->mReTryConnectDelayMs, 120u);
    EXPECT_EQ(again->getRpcServer().get(), mServer.get());
    sl::IPersistable::PersistenceSettings settings = again->getPersistenceSettings();
    EXPECT_TRUE(settings.mPersistence);
    EXPECT_EQ(settings.mAutoPublishLocationUrpName, "root/lists");
    EXPECT_EQ(settings.mAutoPublishLocationKey, (Keys { "x", "y" }));
    // The re-made object describes itself as the first one did.
    EXPECT_TRUE(again->getConfiguration()->equals(*saved));
}

TEST_F(ConfigurationServer, OnlyServerObjectsKeepTheirNameAsPath)
{
    hx::smart_ptr::HoldAlive hold;
    hx::ErrorID error;
    SmartPtr<sl::IPersistable> server(record("board", sl::IS_SERVER).apply(mServer.get(), hold, error));
    ASSERT_TRUE(server);
    EXPECT_EQ(server->getUrpPath(), "board");
    hx::smart_ptr::HoldAlive clientHold;
    SmartPtr<sl::IPersistable> client(record("board", sl::IS_CLIENT).apply(mServer.get(), clientHold, error));
    ASSERT_TRUE(client);
    EXPECT_EQ(error, hx::NoError);
    EXPECT_EQ(client->getUrpPath(), "hub/root/board");
}

TEST_F(ConfigurationServer, FailuresLeaveTheServerAndTheSettingsAlone)
{
    struct Case {
        char const* name;
        char const* type;
        sl::BehaviourTraitsConstants behaviour;
        hx::ErrorID error;
        char const* registered; // a path that must not be there afterwards
    };
    for (Case const& c : {
             Case { "", "Keeper", sl::IS_SERVER, hx::sl_UnknownObject, "" },
             Case { "ghost", "Nobody", sl::IS_SERVER, hx::sl_UnknownType, "ghost" },
             Case { "ghost", "Keeper", sl::IS_UNKNOWN, hx::sl_WrongBehaviour, "ghost" },
         }) {
        ObjectCfg made = record(c.name, c.behaviour);
        made.mTypeName = c.type;
        made.mPersistence = true;
        hx::smart_ptr::HoldAlive hold;
        hx::ErrorID error = hx::NoError;
        EXPECT_EQ(made.apply(mServer.get(), hold, error), nullptr) << c.name << " " << c.type;
        EXPECT_EQ(error, c.error) << c.name << " " << c.type;
        EXPECT_FALSE(has(c.registered)) << c.registered;
    }
}

TEST_F(ConfigurationServer, AnExistingObjectOfAnotherRoleIsReturnedWithTheError)
{
    SmartPtr<Keeper> present(new Keeper());
    present->setUrpPath("hub/root/board");
    ASSERT_TRUE(mServer->assignObject(present.get()));
    ObjectCfg made = record("board", sl::IS_PROXY);
    made.mAutoPublishLocationUrpName = "root/lists";
    hx::smart_ptr::HoldAlive hold;
    hx::ErrorID error;
    EXPECT_EQ(made.apply(mServer.get(), hold, error), present.get());
    EXPECT_EQ(error, hx::sl_WrongBehaviour);
    EXPECT_EQ(present->getPersistenceSettings().mAutoPublishLocationUrpName, "root/lists");

    // A box under the name: another type, and not persistable.
    SmartPtr<test_classes::Box> box(new test_classes::Box());
    box->setUrpPath("box");
    ASSERT_TRUE(mServer->assignObject(box.get()));
    ObjectCfg boxRecord = record("box", sl::IS_SERVER);
    EXPECT_EQ(boxRecord.apply(mServer.get(), hold, error), nullptr);
    EXPECT_EQ(error, hx::sl_WrongType);
}
