#include "MessageTestSupport.h"
#include "TestClasses.h"

#include "Reflection.h"
#include "presentation/AddressLabel.h"
#include "presentation/JsonMessage.h"
#include "presentation/SerializationContext.h"
#include "presentation/TypeRepository.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <optional>

namespace {

using namespace testing_support;
using namespace test_classes;
using sl::TypeInfo;

// Equality of the values the tests round-trip.
bool same(hx::mem::MemoryAtomList const& a, hx::mem::MemoryAtomList const& b)
{
    return bytesOf(a) == bytesOf(b);
}
bool same(hx::Region const& a, hx::Region const& b)
{
    return a.equals(b);
}
bool same(tm const& a, tm const& b)
{
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour
        && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}
bool same(Inner const& a, Inner const& b)
{
    return a.mNumber == b.mNumber && a.mText == b.mText;
}
bool same(SmartPtr<Inner> const& a, SmartPtr<Inner> const& b)
{
    return a.isNull() ? b.isNull() : !b.isNull() && same(*a, *b);
}
bool same(Inner* const& a, Inner* const& b)
{
    return a == nullptr ? b == nullptr : b != nullptr && same(*a, *b);
}
template <class T> bool same(T const& a, T const& b)
{
    return a == b;
}
template <class T> bool same(std::vector<SmartPtr<T>> const& a, std::vector<SmartPtr<T>> const& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i]))
            return false;
    return true;
}

// Writes the value through its description into a message of the form, packages it, reads the
// package into a fresh message and the value back through the same description.
template <class T> T roundTrip(Form form, T const& value, T start = T {})
{
    TypeInfo const* type = sl::RpcProperty<T>::getStaticTypeInfo();
    T back = std::move(start);
    if (form == Form::Xml) {
        sl::XmlMessage out;
        type->mSerialize(out, const_cast<T*>(&value));
        SmartPtr<sl::SerialScatterGather> package = out.GetBinaryPackage();
        sl::XmlMessage in;
        in.Initialize(*package, {});
        type->mDeserialize(&back, in);
        EXPECT_EQ(in.GetReadError(), hx::NoError);
    } else {
        sl::JsonMessage out;
        type->mSerialize(out, const_cast<T*>(&value));
        sl::JsonMessage in;
        in.reset(out.asCompactString());
        type->mDeserialize(&back, in);
        EXPECT_FALSE(in.HasUnparsedElements());
    }
    return back;
}

template <class T> void expectRoundTrip(char const* kind, T const& value, bool json = true)
{
    for (Form form : { Form::Xml, Form::Json }) {
        if (form == Form::Json && !json)
            continue;
        char const* through = form == Form::Xml ? " through XML" : " through JSON";
        try {
            T back = roundTrip(form, value);
            EXPECT_TRUE(same(back, value)) << kind << through;
            if constexpr (std::is_pointer_v<T>)
                delete back;
        } catch (std::exception const& e) {
            ADD_FAILURE() << kind << through << ": " << e.what();
        }
    }
}

Inner inner(int number, std::string text)
{
    Inner value;
    value.mNumber = number;
    value.mText = std::move(text);
    return value;
}

hx::time::DateTime const cInstant(1709626023, 0);

tm calendar()
{
    tm fields {};
    fields.tm_year = 113;
    fields.tm_mon = 4;
    fields.tm_mday = 7;
    fields.tm_hour = 9;
    fields.tm_min = 3;
    fields.tm_sec = 2;
    return fields;
}

TEST(Reflection, EveryPropertyKindRoundTrips)
{
    hx::Region region(hx::Rect { 0, 0, 10, 10 });
    region.AssignUnion(hx::Region(hx::Rect { 20, 5, 30, 40 }));
    SmartPtr<Inner> shared(new Inner(inner(3, "shared")));
    Inner raw = inner(4, "raw");

    expectRoundTrip("bool", true);
    expectRoundTrip("short", short(-12345));
    expectRoundTrip("unsigned short", static_cast<unsigned short>(65535));
    expectRoundTrip("int", INT_MIN);
    expectRoundTrip("unsigned int", 4294967295u);
    expectRoundTrip("long", LONG_MIN);
    expectRoundTrip("unsigned long", ULONG_MAX);
    expectRoundTrip("float", 0.1f);
    expectRoundTrip("double", -1234.5678e-9);
    expectRoundTrip("largest double", DBL_MAX);
    expectRoundTrip("string", std::string("quotes \" <tags> & \xff bytes #quot; \\"));
    expectRoundTrip("bytes", bufferOf(std::string("\x00\x01\xfe\xff binary", 11)));
    expectRoundTrip("empty bytes", hx::mem::MemoryAtomList());
    expectRoundTrip("date-time", cInstant);
    expectRoundTrip("calendar", calendar());
    expectRoundTrip("point", hx::Point { -7, 99 });
    expectRoundTrip("rectangle", hx::Rect { -5, 3, 100, 200 });
    expectRoundTrip("region", region);
    expectRoundTrip("enum", Colour::Far);
    expectRoundTrip("vector", std::vector<int> { 1, -2, 3 });
    expectRoundTrip("empty vector", std::vector<int> {});
    expectRoundTrip("vector<bool>", std::vector<bool> { true, false, true });
    expectRoundTrip("list", std::list<std::string> { "a#b", "", "c\\d" });
    expectRoundTrip("deque", std::deque<hx::Rect> { { 0, 0, 1, 1 }, { 2, 2, 3, 3 } });
    expectRoundTrip("set", std::set<int> { 5, 1, 3 });
    expectRoundTrip("map", std::map<int, std::string> { { 2, "two" }, { 1, "one" } });
    expectRoundTrip("multimap", std::multimap<std::string, int> { { "k", 1 }, { "k", 2 } });
    expectRoundTrip("pair", std::pair<std::string, bool> { "p", true });
    expectRoundTrip("nested", std::map<std::string, std::vector<hx::Point>> { { "a", { { 1, 2 } } }, { "b", {} } });
    expectRoundTrip("class", inner(7, "by value"));
    expectRoundTrip("smart pointer", shared);
    expectRoundTrip("raw pointer", &raw);
    expectRoundTrip("vector of pointers", std::vector<SmartPtr<Inner>> { shared, SmartPtr<Inner>(new Inner) });
    // The JSON form writes nothing for references: a null pointer travels only as XML.
    expectRoundTrip("null smart pointer", SmartPtr<Inner>(), false);
    expectRoundTrip("null raw pointer", static_cast<Inner*>(nullptr), false);
}

TEST(Reflection, KindsAndNames)
{
    struct Case {
        TypeInfo const* type;
        char const* xmlName;
        char const* cppName;
        uint32_t traits;
    };
    Case const cases[] = {
        { sl::RpcProperty<std::vector<std::string>>::getStaticTypeInfo(), "sl:array[xs:string]",
            "std::vector<std::string>", 32 },
        { sl::RpcProperty<std::map<std::string, std::string>>::getStaticTypeInfo(), "sl:dict[xs:string,xs:string]",
            "std::map<std::string,std::string>", 128 },
        { sl::RpcProperty<std::string, 768>::getStaticTypeInfo(), "xs:string", "static const std::string", 769 },
        { sl::RpcProperty<std::map<int, std::string> const*, 512>::getStaticTypeInfo(), "sl:dict[xs:int,xs:string]",
            "static const std::map<signed int,std::string>*", 520 },
        { sl::RpcProperty<std::pair<std::string, bool>>::getStaticTypeInfo(), "sl:pair[xs:string,xs:boolean]",
            "std::pair<std::string,bool>", 4098 },
        { sl::RpcProperty<SmartPtr<Inner>>::getStaticTypeInfo(), "Inner",
            "hx::smart_ptr::SmartPtr<test_classes::Inner>", 16 },
        { sl::RpcProperty<Colour>::getStaticTypeInfo(), "xs:int", "enum", 2049 },
        { sl::RpcProperty<void>::getStaticTypeInfo(), "xs:void", "void", 1024 },
        { sl::RpcProperty<hx::Rect>::getStaticTypeInfo(), "sl:Rect", "hx::Rect", 0 },
        { sl::RpcProperty<long>::getStaticTypeInfo(), "xs:long", "ACE_INT64", 1 },
        { sl::RpcProperty<char>::getStaticTypeInfo(), "unknown", "unknown", 0 },
        { sl::RpcProperty<sl::ISerializable>::getStaticTypeInfo(), "anonymous", "anonymous", 2 },
        { sl::test4compile(), "sl:pair[anonymous,xs:int]", "std::pair<anonymous*,signed int>", 4098 },
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.type->mXmlName, c.xmlName);
        EXPECT_EQ(c.type->GetCppName(), c.cppName);
        EXPECT_EQ(c.type->mTypeTraits, c.traits) << c.xmlName;
    }
    // One description per type and flag value, made once.
    EXPECT_EQ(sl::RpcProperty<std::vector<std::string>>::getStaticTypeInfo(), cases[0].type);
    TypeInfo const* constStatic = sl::RpcProperty<std::string, 768>::getStaticTypeInfo();
    EXPECT_NE(constStatic, sl::RpcProperty<std::string>::getStaticTypeInfo());
}

TEST(Reflection, ValueClassesWriteBasePropertiesFirst)
{
    Outer outer;
    outer.mNumber = 9;
    outer.mText = "base";
    outer.mFlag = true;
    outer.mColour = Colour::Blue;
    outer.mInners = { inner(1, "x") };
    int pointee = 3;
    outer.mConstPointer = &pointee;
    Outer::gStatic = "static value";
    sl::XmlMessage message;
    outer.serialize(message);
    std::string text = bytesOf(message.GetBinaryPackage()->mXmlPart);
    EXPECT_EQ(text,
        "<Msg>\n"
        "\t<Val type=\"Outer\" isComplex=\"true\">\n"
        "\t\t<Val val=\"9\"/>\n"
        "\t\t<Val type=\"xs:string\" val=\"base\"/>\n"
        "\t\t<Val type=\"xs:boolean\" val=\"true\"/>\n"
        "\t\t<Val val=\"7\"/>\n"
        "\t\t<Val type=\"sl:array[Inner]\" isComplex=\"true\">\n"
        "\t\t\t<Val type=\"Inner\" isComplex=\"true\">\n"
        "\t\t\t\t<Val val=\"1\"/>\n"
        "\t\t\t\t<Val type=\"xs:string\" val=\"x\"/>\n"
        "\t\t\t</Val>\n"
        "\t\t</Val>\n"
        "\t\t<Val type=\"Inner\" isComplex=\"true\" isRef=\"true\" val=\"NULL\"/>\n"
        "\t\t<Val type=\"xs:string\" val=\"static value\"/>\n"
        "\t</Val>\n"
        "</Msg>\n\n");

    Outer::gStatic = "changed";
    Outer back;
    back.mShared = new Inner(inner(5, "replaced by null"));
    sl::XmlMessage reader;
    reader.Initialize(*message.GetBinaryPackage(), {});
    back.deserialize(reader);
    EXPECT_EQ(back.mNumber, 9);
    EXPECT_EQ(back.mText, "base");
    EXPECT_TRUE(back.mFlag);
    EXPECT_EQ(back.mColour, Colour::Blue);
    ASSERT_EQ(back.mInners.size(), 1u);
    EXPECT_EQ(back.mInners[0].mText, "x");
    EXPECT_TRUE(back.mShared.isNull());
    EXPECT_EQ(back.mConstPointer, nullptr);
    EXPECT_EQ(Outer::gStatic, "static value");
    EXPECT_EQ(reader.GetReadError(), hx::NoError);
}

TEST(Reflection, ClassDescriptions)
{
    TypeInfo const* property = sl::IProperty::getStaticTypeInfo();
    EXPECT_EQ(property->mXmlName, "IProperty");
    EXPECT_EQ(property->mScope, "sl");
    ASSERT_NE(property->mClassVersion, nullptr);
    EXPECT_EQ(property->mClassVersion->GetVersion(), "1.29");
    EXPECT_EQ(property->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 64u);
    EXPECT_NE(property->GetAnnotation(TypeInfo::cDeclarationPath).find("presentation/IProperty.h"), std::string::npos);
    EXPECT_GT(std::stoi(property->GetAnnotation(TypeInfo::cDeclarationLine)), 0);
    EXPECT_EQ(property->mBaseClass, nullptr);

    TypeInfo const* outer = Outer::getStaticTypeInfo();
    EXPECT_EQ(outer->mBaseClass, Inner::getStaticTypeInfo());
    EXPECT_EQ(Inner::getStaticTypeInfo()->mBaseClass, property);
    EXPECT_TRUE(outer->hasBaseClass("IProperty"));
    EXPECT_EQ(outer->GetCppName(), "test_classes::Outer");
    EXPECT_EQ(outer->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 64u);
    EXPECT_NE(outer->mCreateFunction, nullptr);
    ASSERT_NE(outer->mPropertiesByName.count("BITMAP_FORMAT"), 0u);
    sl::PropertyInfo const* constant = outer->mPropertiesByName.at("BITMAP_FORMAT");
    EXPECT_EQ(constant->mType->mTypeTraits, 769u);
    EXPECT_EQ(*reinterpret_cast<std::string const*>(constant->mOffset), "PNG");

    TypeInfo const* remote = Remote::getStaticTypeInfo();
    EXPECT_EQ(remote->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), uint64_t(sl::IS_SERVER | sl::IS_CLIENT));
    EXPECT_EQ(AbstractRemote::getStaticTypeInfo()->mCreateFunction, nullptr);

    // A copy starts with an empty description cache and the channel of the copying thread.
    Inner original;
    original.getTypeInfo();
    Inner copy(original);
    EXPECT_EQ(copy.mSourceChannel, -2);
    EXPECT_EQ(copy.getTypeInfo(), Inner::getStaticTypeInfo());
}

TEST(Reflection, ClassesThatReferToThemselves)
{
    Tree root;
    root.mValue = 1;
    root.mChildren.resize(2);
    root.mChildren[1].mValue = 3;
    root.mChildren[1].mChildren.resize(1);
    root.mNext = new Tree();
    root.mNext->mValue = 4;
    sl::XmlMessage out;
    root.serialize(out);
    sl::XmlMessage in;
    in.Initialize(*out.GetBinaryPackage(), {});
    Tree back;
    back.deserialize(in);
    EXPECT_TRUE(back.equals(root));
    EXPECT_EQ(back.mChildren[1].mValue, 3);
    ASSERT_FALSE(back.mNext.isNull());
    EXPECT_EQ(back.mNext->mValue, 4);
    EXPECT_TRUE(back.mNext->mNext.isNull());
    TypeInfo const* type = Tree::getStaticTypeInfo();
    EXPECT_EQ(type->mPropertiesByName.at("mChildren")->mType->mXmlName, "sl:array[Tree]");

    // Read from a message that ends early: nothing is made from nothing, the pointer stays.
    sl::XmlMessage shortMessage;
    shortMessage.reset("<Msg><Val type='Tree' isComplex='true'><Val val='5'/></Val></Msg>");
    Tree partial;
    SmartPtr<Tree> kept(new Tree());
    partial.mNext = kept;
    partial.deserialize(shortMessage);
    EXPECT_EQ(partial.mValue, 5);
    EXPECT_TRUE(partial.mChildren.empty());
    EXPECT_EQ(partial.mNext.get(), kept.get());
    EXPECT_EQ(type->mPropertiesByName.at("mNext")->mType->mNestedTypes[0], type);
}

TEST(Reflection, ClassDescriptionsPrintAsDeclarations)
{
    std::ostringstream out;
    out << *Remote::getStaticTypeInfo();
    sl::ClassVersion const& version = *Remote::getStaticTypeInfo()->mClassVersion;
    std::ostringstream id;
    id << std::hex << version.mClassId;
    EXPECT_EQ(out.str(),
        "struct test_classes::Remote: sl::IExternizable {\n"
        "    /* class version info:\n"
        "    class_id: 0x"
            + id.str()
            + ",\n"
              "     version: 1.29.0.0\n"
              "     compatible to: 1.29.0.0\n"
              "    */\n"
              "    void setPair( std::string, signed int);\n"
              "    void setNothing( );\n"
              "    void setInner( test_classes::Inner);\n"
              "    std::string mText;\n"
              "    signed int mNumber;\n"
              "};");
    std::ostringstream derived;
    derived << *Outer::getStaticTypeInfo();
    EXPECT_EQ(derived.str().rfind("struct test_classes::Outer: test_classes::Inner {\n", 0), 0u);
}

TEST(Reflection, EqualsAndPrintingGoThroughTheXmlForm)
{
    Inner a = inner(1, "same");
    Inner b = inner(1, "same");
    EXPECT_TRUE(a.equals(b));
    b.mNumber = 2;
    EXPECT_FALSE(a.equals(b));
    std::ostringstream out;
    out << a;
    EXPECT_NE(out.str().find("<Val type=\"Inner\" isComplex=\"true\">"), std::string::npos);
}

TEST(Reflection, RemoteMethodsInvokeFromMessages)
{
    TypeInfo const* type = Remote::getStaticTypeInfo();
    sl::MethodInfo const* setPair = type->GetMethod("setPair");
    ASSERT_NE(setPair, nullptr);
    EXPECT_EQ(type->GetMethodNameHelper(&Remote::setPair), "setPair");
    EXPECT_EQ(setPair->mAttributes, 8);
    EXPECT_EQ(setPair->mSignature->mResult->mXmlName, "xs:void");
    ASSERT_EQ(setPair->mSignature->mArguments.size(), 2u);
    EXPECT_EQ(setPair->mSignature->mArguments[0]->mXmlName, "xs:string");
    EXPECT_EQ(type->GetMethod("setNothing")->mSignature->mArguments.size(), 0u);

    // Outbound: the caller's argument addresses go through serializeArgs inside a command.
    std::string text = "hello";
    int number = 42;
    sl::ArgContainer args;
    args.mArgs[0] = &text;
    args.mArgs[1] = &number;
    args.mCount = 2;
    sl::XmlMessage out;
    {
        sl::AddressLabel label("objects/remote", "setPair", false);
        sl::Message::WriteCommand command(out, label);
        setPair->mSignature->serializeArgs(out, args);
    }
    {
        sl::AddressLabel label("objects/remote", "setNothing", false);
        sl::Message::WriteCommand command(out, label);
        setPair->mSignature->serializeArgs(out, sl::ArgContainer());
    }

    // Inbound: commands are found by name and invoked with their arguments.
    Remote target;
    sl::XmlMessage in;
    in.Initialize(*out.GetBinaryPackage(), {});
    while (in.HasUnparsedCommands()) {
        sl::Message::ReadCommand command(in);
        type->GetMethod(command.mMethodName)->Invoke(&target, in);
    }
    EXPECT_EQ(target.mText, "hello");
    EXPECT_EQ(target.mNumber, 42);
    EXPECT_EQ(target.mCalls, 1);

    // An object of another class is refused, not called.
    Node other;
    sl::ArgContainer none;
    type->GetMethod("setNothing")->rawInvoke(&other, none);
    sl::ArgContainer wrongCount;
    wrongCount.mCount = 3;
    type->GetMethod("setNothing")->rawInvoke(&target, wrongCount);
    EXPECT_EQ(target.mCalls, 1);
}

TEST(Reflection, SignaturesAreSharedPerMemberFunctionType)
{
    TypeInfo const* type = Remote::getStaticTypeInfo();
    EXPECT_NE(type->GetMethod("setPair")->mSignature, type->GetMethod("setNothing")->mSignature);
    EXPECT_EQ(sl::RpcCall<void (Remote::*)()>::GetSignature(), type->GetMethod("setNothing")->mSignature);
    EXPECT_NE(sl::RpcCall<void (Node::*)()>::GetSignature(), sl::RpcCall<void (Remote::*)()>::GetSignature());
}

TEST(Reflection, PointersToRemoteObjectsAreMadeThroughTheRepository)
{
    SmartPtr<sl::TypeRepository> repository(new sl::TypeRepository());
    repository->SetType(Node::getStaticTypeInfo());
    Node written;
    written.mValue = 17;
    sl::XmlMessage out;
    Node* pointer = &written;
    sl::RpcProperty<Node*>::serialize(out, &pointer);

    // Read while a proxy is the current object: the repository makes the node in the proxy role;
    // without a repository, or when the repository has no type for the role, it is default-made.
    Node proxy;
    proxy.configure("objects/proxy", sl::IS_PROXY, false, 0, 0);
    struct Case {
        bool withRepository;
        sl::IExternizable* current;
        sl::BehaviourTraitsConstants role;
    };
    // A default-made node works in its class's roles.
    auto const classRoles = sl::BehaviourTraitsConstants(sl::IS_PROXY | sl::IS_CLIENT);
    for (Case const& c : { Case { true, &proxy, sl::IS_PROXY }, Case { true, nullptr, classRoles },
             Case { false, &proxy, classRoles } }) {
        std::optional<sl::IExternizableAndRpcServerContext> reading;
        if (c.current)
            reading.emplace(c.current, false);
        sl::XmlMessage in;
        in.Initialize(*out.GetBinaryPackage(), c.withRepository ? repository : SmartPtr<sl::TypeRepository>());
        SmartPtr<Node> read;
        sl::RpcProperty<SmartPtr<Node>>::deserialize(&read, in);
        ASSERT_FALSE(read.isNull());
        EXPECT_EQ(read->mValue, 17);
        EXPECT_EQ(read->getWorkBehaviour(), c.role);
    }

    // A reference by name finds nothing without an RPC server holding objects.
    sl::XmlMessage byName;
    byName.reset("<Msg><Val type='Node' isComplex='true' isRef='true' val='objects/node'/><Val val='1'/></Msg>");
    SmartPtr<Node> found(new Node());
    sl::RpcProperty<SmartPtr<Node>>::deserialize(&found, byName);
    EXPECT_TRUE(found.isNull());
    int next = 0;
    byName.ReadSignedInt(next);
    EXPECT_EQ(next, 1);
}

TEST(Reflection, UnknownKindsWriteNothing)
{
    sl::XmlMessage out;
    char c = 'x';
    sl::RpcProperty<char>::serialize(out, &c);
    out.WriteSignedInt(1);
    sl::XmlMessage in;
    in.Initialize(*out.GetBinaryPackage(), {});
    char back = 'y';
    sl::RpcProperty<char>::deserialize(&back, in);
    int next = 0;
    in.ReadSignedInt(next);
    EXPECT_EQ(back, 'y');
    EXPECT_EQ(next, 1);
}

} // namespace
