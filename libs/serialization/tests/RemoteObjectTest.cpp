#include "RemoteTestClasses.h"
#include "RpcTestSupport.h"

#include "presentation/RPC_Server.h"
#include "presentation/XmlMessage.h"

#include "hx_test/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using sl::IExternizable;
using sl::RPC_Server;
using test_classes::Box;
using test_classes::Calc;

namespace test_classes {

// Both role endings go: the wire name is "Probe".
class ProbeClientProxy : public sl::IExternizable {
    SL_REMOTE_REFLECTION(ProbeClientProxy, sl::IExternizable)
};

void ProbeClientProxy::reflectionSetup(sl::TypeInfo*)
{
}

// A method that takes as long as it is told.
class Lingering : public sl::IExternizable {
    SL_REMOTE_REFLECTION(Lingering, sl::IExternizable)

public:
    void Linger() { std::this_thread::sleep_for(mFor); }
    std::chrono::milliseconds mFor { 0 };
};

void Lingering::reflectionSetup(sl::TypeInfo* type)
{
    SL_METHOD(type, Lingering, Linger, sl::ALL_CHANNELS);
}

// Takes every unknown method.
class Tolerant : public Calc {
public:
    bool onFailedLocalInvoke(std::string const&, sl::Message&) override { return true; }
};

} // namespace test_classes

TEST(RemoteObject, PathsOfUnplacedObjects)
{
    struct Case {
        char const* path;
        char const* location;
        char const* name;
    };
    for (Case const& c : { Case { "abc", "", "abc" }, Case { "/x/y/abc", "/x/y/", "abc" } }) {
        SmartPtr<Box> box(new Box());
        EXPECT_TRUE(box->setUrpPath(c.path));
        EXPECT_EQ(box->getLocation(), c.location);
        EXPECT_EQ(box->getInstanceName(), c.name);
        EXPECT_EQ(box->getUrpPath(), c.path);
        EXPECT_EQ(box->getRessourcePath(), c.path); // no server
    }
    SmartPtr<Box> lonely(new Box());
    EXPECT_FALSE(lonely->registerAs("nowhere")); // no server of its own, none on the thread
    EXPECT_EQ(lonely->getUrpPath(), "nowhere");
}

TEST(RemoteObject, RegistrationAndTheOwnershipTree)
{
    RPC_Server::Holder server("tree", true, false);
    SmartPtr<Box> root(new Box());
    root->setUrpPath("dir/root");
    ASSERT_TRUE(server->assignObject(root.get()));
    EXPECT_TRUE(root->registerAs("dir/", "root")); // unchanged: no second placement
    EXPECT_EQ(root->getRessourcePath(), "dir/root");

    SmartPtr<Box> child(new Box());
    {
        // Registered while the root is being invoked: it becomes the root's child, beside it.
        sl::IExternizableAndRpcServerContext invoking(SmartPtr<RPC_Server>(server.get()), root.get(), true);
        EXPECT_TRUE(child->registerAs("", "kid"));
    }
    EXPECT_EQ(child->getUrpPath(), "dir/kid");
    EXPECT_EQ(child->getRootObj(), root.get());
    EXPECT_TRUE(child->isOwnedByObject("root"));
    EXPECT_TRUE(child->isOwnedByType("test_classes::Box"));
    EXPECT_FALSE(child->isOwnedByType("test_classes::Calc"));

    SmartPtr<Box> top(new Box());
    top->setUrpPath("abc");
    server->assignObject(top.get());
    EXPECT_EQ(top->getRessourcePath(), "tree/abc"); // the root server's name in front

    root->localUnlink();
    EXPECT_TRUE(root->getRpcServer().isNull());
    EXPECT_TRUE(child->getRpcServer().isNull());
    EXPECT_EQ(child->getRootObj(), nullptr);
    EXPECT_EQ(child->mValue, 0); // alive
    hx::smart_ptr::HoldAlive hold;
    EXPECT_EQ(server->getObjectRepository()->getIExternizableInstance(hold, "dir/kid"), nullptr);
}

TEST(RemoteObject, RenameGoesThroughTheServer)
{
    RPC_Server::Holder server("rename", false, false);
    SmartPtr<Box> a(new Box());
    SmartPtr<Box> b(new Box());
    a->setUrpPath("a");
    b->setUrpPath("b");
    server->assignObject(a.get());
    server->assignObject(b.get());
    EXPECT_FALSE(a->setUrpPath("b"));
    EXPECT_EQ(a->getUrpPath(), "a");
    EXPECT_TRUE(a->setUrpPath("x/c"));
    EXPECT_EQ(a->getInstanceName(), "c");
    hx::smart_ptr::HoldAlive hold;
    EXPECT_EQ(server->getObjectRepository()->getIExternizableInstance(hold, "x/c"), a.get());
}

TEST(RemoteObject, DestroyingAPlacedObjectRemovesIt)
{
    RPC_Server::Holder server("gone", false, false);
    {
        SmartPtr<Box> box(new Box());
        box->setUrpPath("box");
        server->assignObject(box.get());
    }
    hx::smart_ptr::HoldAlive hold;
    EXPECT_EQ(server->getObjectRepository()->getIExternizableInstance_wo_IntegrityCheck("box"), nullptr);
}

TEST(RemoteObject, CopyStartsFreshAndConfiguredLikeTheOriginal)
{
    RPC_Server::Holder server("copies", false, false);
    SmartPtr<Box> original(new Box());
    original->setUrpPath("loc/orig");
    server->assignObject(original.get());
    original->configure("", sl::IS_CLIENT, false, 7, 9);
    original->mHomeChannel = 3;
    original->mSubscribtionMatrix.Set(2, sl::SubscribtionStateMatrix::SUBSCRIBER);
    struct Copy : IExternizable {
        Copy(IExternizable const& other, bool subscriptions, bool home)
            : IExternizable(other, "copy", subscriptions, home)
        {
        }
    };
    SmartPtr<Copy> fresh(new Copy(*original, false, false));
    EXPECT_EQ(fresh->getUrpPath(), "loc/copy");
    EXPECT_EQ(fresh->getRpcServer().get(), server.get());
    EXPECT_EQ(fresh->getRootObj(), nullptr);
    EXPECT_EQ(fresh->mHomeChannel.load(), -2);
    EXPECT_EQ(fresh->mSubscribtionState.load(), uint32_t(IExternizable::UNSUBSCRIBED));
    EXPECT_EQ(fresh->getWorkBehaviour(), sl::IS_CLIENT);
    EXPECT_EQ(fresh->mShutDownDelayMs, 7u);
    EXPECT_EQ(fresh->mSubscribtionMatrix.getSetPositions(sl::SubscribtionStateMatrix::SUBSCRIBER), 0u);
    SmartPtr<Copy> full(new Copy(*original, true, true));
    EXPECT_EQ(full->mHomeChannel.load(), 3);
    EXPECT_EQ(full->mSubscribtionMatrix.getSetPositions(sl::SubscribtionStateMatrix::SUBSCRIBER), 1u);
}

TEST(RemoteObject, TypeRecord)
{
    sl::TypeInfo const* base = IExternizable::getStaticTypeInfo();
    EXPECT_EQ(base->mXmlName, "IExternizable");
    EXPECT_EQ(base->mBaseClass, nullptr);
    EXPECT_EQ(base->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), uint64_t(sl::IS_SYSTEM));
    ASSERT_EQ(base->mProperties.size(), 1u);
    EXPECT_EQ(base->mProperties[0]->mName, "mInstanceName");
    EXPECT_EQ(std::string(base->mProperties[0]->mType->GetXmlName_c_str()), "xs:string");
    EXPECT_EQ(test_classes::ProbeClientProxy::getStaticTypeInfo()->mXmlName, "Probe");
    EXPECT_EQ(test_classes::ProbeClientProxy().getBehaviourTraits(), sl::IS_SYSTEM); // inherited

    SmartPtr<Box> box(new Box());
    EXPECT_EQ(box->getWorkBehaviour(), sl::BehaviourTraitsConstants(sl::IS_SERVER | sl::IS_CLIENT));
    std::string path = box->getUrpPath();
    box->configure("", sl::IS_PROXY, false, 0, 0);
    EXPECT_EQ(box->getWorkBehaviour(), sl::IS_PROXY);
    EXPECT_EQ(box->getUrpPath(), path);
}

TEST(RemoteObject, MethodNameKinds)
{
    struct Case {
        char const* method;
        int kind;
        char const* body;
    };
    for (Case const& c : { Case { "OnUnsubscribeEvent", 1, "Unsubscribe" }, Case { "SubscribeRequest", 2, "Subscribe" },
             Case { "OnSubscribeResponse", 4, "Subscribe" }, Case { "SubscribeResponse", 8, "" },
             Case { "onThingEvent", 1, "Thing" }, Case { "Copy", 8, "" } }) {
        std::string prefix;
        std::string body;
        std::string suffix;
        EXPECT_EQ(IExternizable::splitFooType(prefix, body, suffix, c.method), c.kind) << c.method;
        EXPECT_EQ(body, c.body) << c.method;
    }
    std::string rest;
    std::string suffix;
    EXPECT_EQ(IExternizable::splitObjectType(rest, suffix, "RMI"), sl::IS_INTERFACE);
    EXPECT_EQ(rest, "");
}

TEST(RemoteObject, LocalInvocationResults)
{
    rpc_test::Worker worker("invoke work");
    SmartPtr<Calc> calc(new Calc("elsewhere", worker.get()));
    sl::XmlMessage args;
    {
        sl::AddressLabel label("elsewhere", "Fast", false);
        sl::Message::WriteCommand command(args, label);
        args.WriteSignedInt(3);
    }
    sl::XmlMessage unknown;
    auto result = calc->localInvoke("Nope", unknown);
    EXPECT_EQ(result.mResult, hx::sl_UnknownMethod);
    result = calc->localInvoke("Ask", unknown);
    EXPECT_EQ(result.mResult, hx::hx_AsyncExec);
    EXPECT_EQ(result.mThread, worker.get());
    EXPECT_TRUE(calc->answers().empty());
    SmartPtr<test_classes::Tolerant> tolerant(new test_classes::Tolerant());
    EXPECT_EQ(tolerant->localInvoke("Nope", unknown).mResult, hx::NoError);

    auto* dying = new Calc();
    dying->addLifeCycleMark(hx::LifeCycleState(0x8000));
    EXPECT_EQ(dying->localInvoke("Fast", unknown).mResult, hx::sl_ObjectIsFinishing);
    EXPECT_EQ(dying->rawInvoke("Fast", sl::ArgContainer()), hx::sl_ObjectIsFinishing);
    delete dying;

    int value = 8;
    sl::ArgContainer raw;
    raw.mArgs[0] = &value;
    raw.mCount = 1;
    EXPECT_EQ(calc->rawInvoke("Fast", raw), hx::NoError); // on the calling thread, whatever the working one
    EXPECT_EQ(calc->answers(), (std::vector<int> { 8 }));
    EXPECT_EQ(calc->rawInvoke("Nope", raw), hx::sl_UnknownMethod);
}

// Whether a quick call stays unlogged is the monitor's own test; a loaded machine may stall one.
TEST(RemoteObject, AnOverrunningLocalCallIsLoggedWithItsTypeAndMethod)
{
    SmartPtr<test_classes::Lingering> lingering(new test_classes::Lingering());
    lingering->mFor = std::chrono::milliseconds(80);
    std::string const type = lingering->getTypeInfo()->GetCppName_c_str();
    ASSERT_NE(type.find("Lingering"), std::string::npos) << type;
    std::string const label = type + "::Linger";
    hx::test::LogCapture capture;
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        sl::XmlMessage none;
        EXPECT_EQ(lingering->localInvoke("Linger", none).mResult, hx::NoError);
    });
    // Other threads of earlier tests may log their own overruns meanwhile.
    std::string const line = "call too '" + label + "' lasts for more than ";
    size_t const at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
}

TEST(RemoteObject, WritingAnUnnamedObjectNamesItAndAWrongTypeReadsNothing)
{
    RPC_Server::Holder server("values", false, false);
    SmartPtr<Box> box(new Box());
    box->setUrpPathElements("");
    box->mValue = 4;
    sl::XmlMessage out;
    {
        sl::RPC_ServerContext current(SmartPtr<RPC_Server>(server.get()), true);
        box->serialize(out);
    }
    EXPECT_EQ(box->getInstanceName().substr(0, 1), "s");
    EXPECT_EQ(box->getRpcServer().get(), server.get());

    // A box whose name a calculator holds on the current server: reading it finds the
    // calculator, which is no box: no object, and sl_WrongType in the call's record.
    SmartPtr<Calc> calc(new Calc());
    calc->setUrpPath("calc");
    server->assignObject(calc.get());
    SmartPtr<Box> impostor(new Box());
    impostor->setUrpPath("calc");
    sl::XmlMessage written;
    impostor->serialize(written);
    sl::XmlMessage in;
    in.Initialize(*written.GetBinaryPackage(), SmartPtr<sl::TypeRepository>());
    SmartPtr<Box> target(new Box());
    sl::SerializationContext* context = sl::SerializationContext::GetSerializationContext();
    context->mMethods.push_back({ nullptr, {} });
    {
        sl::RPC_ServerContext current(SmartPtr<RPC_Server>(server.get()), true);
        EXPECT_EQ(target->deserialize(in), nullptr);
    }
    EXPECT_EQ(context->mMethods.back().second.mResult, hx::sl_WrongType);
    context->mMethods.pop_back();
}
