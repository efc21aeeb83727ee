#include "TestClasses.h"

#include "presentation/ArgCoder.h"
#include "presentation/ObjectCfg.h"
#include "presentation/SerializationContext.h"
#include "presentation/TypeRepository.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace test_classes;
using sl::TypeInfo;

// A creatable description with the given XML name and roles (no trait when roles is -1).
struct Described {
    explicit Described(char const* xmlName, int64_t roles = -1)
        : type("", xmlName, xmlName, TypeInfo::IS_CLASS, nullptr, nullptr, nullptr)
    {
        type.mCreateFunction = &Remote::CreateClass_;
        if (roles >= 0)
            type.SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, static_cast<uint64_t>(roles));
    }
    TypeInfo type;
};

sl::BehaviourTraitsConstants role(int value)
{
    return static_cast<sl::BehaviourTraitsConstants>(value);
}

TEST(TypeRepository, RegistrationByRoleBits)
{
    Described noCreator("Plain");
    noCreator.type.mCreateFunction = nullptr;
    Described noTrait("NoTrait");
    Described serverClient("ServerClient", sl::IS_SERVER | sl::IS_CLIENT);
    Described wide("Wide", 96);
    sl::TypeRepository repository;
    repository.SetType(&noCreator.type);
    repository.SetType(&noTrait.type);
    repository.SetType(&serverClient.type, 48);
    repository.SetType(&wide.type);

    EXPECT_FALSE(repository.HasType("Plain"));
    EXPECT_EQ(repository.GetType("Plain"), nullptr);

    EXPECT_TRUE(repository.HasType("NoTrait"));
    EXPECT_EQ(repository.GetType("NoTrait"), &noTrait.type);
    for (int bits : { 1, 2, 4, 8, 16, 32, 64, 48 })
        EXPECT_EQ(repository.GetType("NoTrait", role(bits)), nullptr) << bits;
    EXPECT_EQ(repository.Create("NoTrait", sl::IS_SERVER, "x", false, sl::LifeCycleCfg()), nullptr);

    EXPECT_EQ(repository.GetType("ServerClient", sl::IS_CLIENT), &serverClient.type);
    EXPECT_EQ(repository.GetType("ServerClient", sl::IS_SERVER), nullptr);
    EXPECT_EQ(repository.GetType("ServerClient", role(40)), nullptr);
    EXPECT_EQ(repository.GetType("ServerClient", sl::IS_UNINITIALIZED), nullptr);
    EXPECT_TRUE(repository.HasType("ServerClient", sl::IS_CLIENT));

    // Trait and mask above 64: role 0 only.
    EXPECT_TRUE(repository.HasType("Wide"));
    EXPECT_EQ(repository.GetType("Wide", role(32)), nullptr);
    EXPECT_EQ(repository.GetType("Wide", role(64)), nullptr);
    EXPECT_EQ(repository.size(), 4u);
}

TEST(TypeRepository, LaterRegistrationsWinAndRolesMustAgree)
{
    Described first("Twin", sl::IS_PROXY | sl::IS_CLIENT);
    Described second("Twin", sl::IS_CLIENT);
    sl::TypeRepository repository;
    repository.SetType(&first.type);
    EXPECT_EQ(repository.GetType("Twin", role(48)), &first.type);
    repository.SetType(&second.type);
    EXPECT_EQ(repository.GetType("Twin", sl::IS_CLIENT), &second.type);
    EXPECT_EQ(repository.GetType("Twin", sl::IS_PROXY), &first.type);
    EXPECT_EQ(repository.GetType("Twin", role(48)), nullptr);
}

TEST(TypeRepository, LookupByNameChecksTheXmlName)
{
    Described b("B", sl::IS_SERVER);
    sl::TypeRepository repository;
    repository.SetType("A", &b.type);
    EXPECT_TRUE(repository.HasType("A"));
    EXPECT_EQ(repository.GetType("A"), nullptr);
    EXPECT_EQ(repository.GetType("A", sl::IS_SERVER), &b.type);
    EXPECT_EQ(repository.GetType("B"), nullptr);
    repository.SetType("C", &b.type);
    EXPECT_EQ(repository.GetType("B"), &b.type);

    repository.RemoveType(&b.type); // only entries under its own name go
    EXPECT_TRUE(repository.HasType("A"));
    EXPECT_TRUE(repository.HasType("C"));
}

TEST(TypeRepository, CreationStripsTheRoleSuffix)
{
    sl::TypeRepository repository;
    repository.SetType(Node::getStaticTypeInfo());
    repository.SetType(AbstractRemote::getStaticTypeInfo());
    sl::LifeCycleCfg config { 7, 9 };
    SmartPtr<sl::ISerializable> proxy(repository.Create("NodeProxy", sl::IS_PROXY, "objects/n", true, config));
    ASSERT_FALSE(proxy.isNull());
    auto* node = dynamic_cast<Node*>(proxy.get());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getUrpPath(), "objects/n");
    EXPECT_EQ(node->getWorkBehaviour(), sl::IS_PROXY);
    SmartPtr<sl::ISerializable> whole(repository.Create("Node", sl::IS_CLIENT, "", false, config));
    EXPECT_FALSE(whole.isNull());
    EXPECT_EQ(repository.Create("NodeServer", sl::IS_SERVER, "", false, config), nullptr);
    EXPECT_FALSE(repository.HasType("AbstractRemote"));
}

TEST(TypeRepository, ContextAwareCreationUsesTheCurrentObjectsRole)
{
    sl::TypeRepository repository;
    repository.SetType(Node::getStaticTypeInfo());
    repository.SetType(Inner::getStaticTypeInfo());
    EXPECT_EQ(repository.ContextAwareCreate("Unknown"), nullptr);
    EXPECT_EQ(repository.ContextAwareCreate("Node"), nullptr); // no data role for nodes
    SmartPtr<sl::ISerializable> value(repository.ContextAwareCreate("Inner"));
    EXPECT_NE(dynamic_cast<Inner*>(value.get()), nullptr);

    Node client;
    client.configure("objects/c", sl::IS_CLIENT, false, 0, 0);
    sl::IExternizableAndRpcServerContext reading(&client, false);
    SmartPtr<sl::ISerializable> made(repository.ContextAwareCreate("Node"));
    ASSERT_FALSE(made.isNull());
    EXPECT_EQ(made->getWorkBehaviour(), sl::IS_CLIENT);
}

class StaticMethod : public sl::MethodInfo {
public:
    StaticMethod(char const* name, sl::FuncKey const& key, sl::SignatureInfo const* signature)
        : MethodInfo(name, 8, signature, key, sl::PRIORITY_LEVEL_0)
    {
    }
    void Invoke(sl::IExternizable*, sl::Message&) const override { }
    void rawInvoke(sl::IExternizable*, sl::ArgContainer const&) const override { }
};

TEST(TypeRepository, StaticMethodsFirstRegistrationWins)
{
    static std::atomic<sl::SignatureInfo const*> staticSlot { nullptr };
    TypeInfo const* result[] = { sl::RpcProperty<void>::getStaticTypeInfo() };
    sl::SignatureInfo const* isStatic = sl::MethodInfo::GetSignature(staticSlot, result, 1, true);
    Described base("StaticBase", sl::IS_SERVER);
    Described derived("StaticDerived", sl::IS_SERVER);
    TypeInfo::LinkParentAndDerived(&base.type, 0, &derived.type);
    base.type.AddMethod(new StaticMethod("shared", sl::FuncKey::of(&Remote::setNothing), isStatic));
    derived.type.AddMethod(new StaticMethod("own", sl::FuncKey::of(&Remote::setPair), isStatic));
    derived.type.AddMethod(new StaticMethod(
        "plain", sl::FuncKey::of(&Remote::setInner), sl::RpcCall<void (Remote::*)(Inner)>::GetSignature()));

    sl::TypeRepository repository;
    repository.SetType(&derived.type);
    repository.SetType(&base.type);
    EXPECT_EQ(repository.GetMethodNameHelper(sl::FuncKey::of(&Remote::setNothing)).first, "StaticBase");
    EXPECT_EQ(repository.GetMethodNameHelper(sl::FuncKey::of(&Remote::setPair)).first, "StaticDerived");
    auto const& missing = repository.GetMethodNameHelper(sl::FuncKey::of(&Remote::setInner));
    EXPECT_EQ(missing.first, "");
    EXPECT_EQ(missing.second, nullptr);
    EXPECT_EQ(&missing, &repository.GetMethodNameHelper(sl::FuncKey::of(&Node::serialize)));

    repository.RemoveType(&derived.type);
    EXPECT_EQ(repository.GetMethodNameHelper(sl::FuncKey::of(&Remote::setPair)).second, nullptr);
    EXPECT_NE(repository.GetMethodNameHelper(sl::FuncKey::of(&Remote::setNothing)).second, nullptr);
}

} // namespace
