/*
 * Checks type descriptions, first built by hand and then through the creation functions that keep
 * each record in a slot. The descriptions derive names from declaration texts, link bases to
 * derived types, and find properties and methods by name or by member function. Creation fills a
 * slot once and hands out the same record afterwards. New records are also entered in global sets,
 * so tests compare those with an earlier size or look for one entry. The last tests cover failing
 * decoders and the printed form.
 */
#include "presentation/ArgCoder.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/TypeCreation.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace {

using sl::TypeInfo;

// The last part of the text is the member and is dropped, the part before it is the class, and the
// rest is the scope: "a::b::c::Get" gives "a::b" and "c". Without any "::" the whole text is the
// class. A "::" inside template brackets does not separate; it is folded into the class name.
TEST(TypeInfo, NamesFromDeclarationTexts)
{
    struct Case {
        char const* text;
        char const* scope;
        char const* className;
    };
    for (Case const& c : { Case { "*sl::IProperty::GetTypeInfoLocation", "*sl", "IProperty" },
             Case { "a::b::c::Get", "a::b", "c" }, Case { "Klass::Get", "", "Klass" }, Case { "plain", "", "plain" },
             Case { "ns::WindowNodeRMI<service::Store>::Get", "ns", "WindowNodeRMI_service__Store" } }) {
        EXPECT_EQ(TypeInfo::GetScope(c.text), c.scope) << c.text;
        EXPECT_EQ(TypeInfo::GetClass(c.text), c.className) << c.text;
    }
    // This constructor splits the declaration text itself. The leading '*' stays with the scope,
    // so it shows in the C++ name but not in the XML name.
    TypeInfo type("*sl::IProperty::GetTypeInfoLocation", TypeInfo::IS_CLASS, nullptr, nullptr, nullptr);
    EXPECT_EQ(type.GetCppName(), "*sl::IProperty");
    EXPECT_STREQ(type.GetXmlName_c_str(), "IProperty");
    EXPECT_STREQ(type.GetTypeName_c_str(), "IProperty");
    // A null nested type is kept here as one null entry, whereas createStaticTypeInfo further down
    // leaves the list empty.
    ASSERT_EQ(type.mNestedTypes.size(), 1u);
    EXPECT_EQ(type.mNestedTypes[0], nullptr);
}

// An opening bracket becomes an underscore and a "::" within brackets becomes two, while a single
// closing bracket at the end leaves no trace. The nested "> >" ends up as one underscore. Text
// without a bracket is returned as it is, so x::y keeps its colons.
TEST(TypeInfo, NormalizeFoldsTemplateBrackets)
{
    EXPECT_EQ(TypeInfo::NormalizeFullCppName("WindowNodeRMI<service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy>"),
        "WindowNodeRMI_service__WindowTypeStore4Proxy_w_Paint_Recording_Proxy");
    EXPECT_EQ(TypeInfo::NormalizeFullCppName("A<B<C> >"), "A_B_C_");
    // An unclosed bracket is folded too, and a blank inside the name stays.
    EXPECT_EQ(TypeInfo::NormalizeFullCppName("a<b c"), "a_b c");
    EXPECT_EQ(TypeInfo::NormalizeFullCppName("x::y"), "x::y");
}

// The traits are bits: 769 is 512 + 256 + 1, where 512 adds "static" and 256 adds "const", always
// in that order. The scope is put in front unchecked, so a name that already contains std:: shows
// it twice.
TEST(TypeInfo, FullNativeNameCarriesQualifiers)
{
    struct Case {
        uint32_t traits;
        char const* scope;
        char const* expected;
    };
    for (Case const& c : { Case { 769, "", "static const std::string" }, Case { 1, "", "std::string" },
             Case { 257, "", "const std::string" }, Case { 513, "", "static std::string" },
             Case { 32, "std", "std::std::string" } }) {
        TypeInfo type(c.scope, "std::string", "xs:string", c.traits, nullptr, nullptr, nullptr);
        EXPECT_EQ(type.GetCppName(), c.expected) << c.traits;
        EXPECT_STREQ(type.GetCppName_c_str(), c.expected);
    }
}

TEST(TypeInfo, TraitNames)
{
    // Only single named constants have a text. 4098 is 4096 + 2 and falls back to the number, and
    // the top bit prints as 2147483648, so the value is treated as unsigned.
    std::ostringstream out;
    out << TypeInfo::IS_CLASS << ' ' << static_cast<TypeInfo::TypeTraitsConstants>(4098) << ' '
        << static_cast<TypeInfo::TypeTraitsConstants>(0x80000000u);
    EXPECT_EQ(out.str(),
        "TypeInfo::IS_CLASS unknown TypeInfo_TypeTraitsConstants id (4098) "
        "unknown TypeInfo_TypeTraitsConstants id (2147483648)");
    // Reading accepts only the qualified spelling. The bare IS_ARRAY sets the stream's fail state
    // and leaves the variable at its previous value.
    std::istringstream in("TypeInfo::IS_ARRAY IS_ARRAY");
    TypeInfo::TypeTraitsConstants traits = TypeInfo::IS_VOID;
    in >> traits;
    EXPECT_EQ(traits, TypeInfo::IS_ARRAY);
    in >> traits;
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(traits, TypeInfo::IS_ARRAY);
}

// The link is made between the addresses of the two members, so an object of this type must stay
// where it was built; a copy would still refer to the original's records.
struct BaseAndDerived {
    TypeInfo base { "", "Base", "Base", TypeInfo::IS_CLASS, nullptr, nullptr, nullptr };
    TypeInfo derived { "", "Derived", "Derived", TypeInfo::IS_CLASS, nullptr, nullptr, nullptr };
    BaseAndDerived() { TypeInfo::LinkParentAndDerived(&base, 0, &derived); }
};

TEST(TypeInfo, LookupsWalkTheBasesOnly)
{
    BaseAndDerived c;
    // Linking works in both directions: the base also learns of its derived type.
    EXPECT_EQ(c.base.mDerivedClasses.count(&c.derived), 1u);
    EXPECT_TRUE(c.derived.hasBaseClass("Base"));
    EXPECT_TRUE(c.derived.hasBaseClass("Derived"));
    // Asked on the derived type with the name of a base, so it answers in the same direction as
    // hasBaseClass.
    EXPECT_TRUE(c.derived.isBaseOf("Base"));
    EXPECT_FALSE(c.base.hasBaseClass("Derived"));

    // All bits set means that neither the type nor a base has the trait. Otherwise the nearest
    // value wins: the derived type first inherits 8, then hides it with its own 4, and the base
    // keeps 8.
    EXPECT_EQ(c.derived.GetCustomTrait("k"), ~uint64_t(0));
    c.base.SetCustomTrait("k", 8);
    EXPECT_EQ(c.derived.GetCustomTrait("k"), 8u);
    c.derived.SetCustomTrait("k", 4);
    EXPECT_EQ(c.derived.GetCustomTrait("k"), 4u);
    EXPECT_EQ(c.base.GetCustomTrait("k"), 8u);

    c.base.SetAnnotation(TypeInfo::cClassDocAnnotation, "doc");
    EXPECT_EQ(c.base.GetAnnotation("Doc"), "doc");
    // Annotations, unlike traits, are not looked up in the bases.
    EXPECT_EQ(c.derived.GetAnnotation("Doc"), "");
}

TEST(TypeInfo, FinishingSetupAppliesTheXmlNameOverride)
{
    TypeInfo type("", "Klass", "Klass", TypeInfo::IS_CLASS, nullptr, nullptr, nullptr);
    // Without the annotation, finishing leaves the XML name alone, and asking for it gives an
    // empty text.
    TypeInfo::onFinishReflectionSetup(&type);
    EXPECT_EQ(type.GetAnnotation(TypeInfo::cOverwriteXmlTypeName), "");
    EXPECT_EQ(type.mXmlName, "Klass");
    // The override is taken as a C string: of the nine bytes only "Wire", up to the zero byte,
    // becomes the name.
    type.SetAnnotation(TypeInfo::cOverwriteXmlTypeName, std::string("Wire\0tail", 9));
    TypeInfo::onFinishReflectionSetup(&type);
    EXPECT_EQ(type.mXmlName, "Wire");
}

TEST(TypeInfo, PropertiesKeepRegistrationOrder)
{
    TypeInfo type("", "Klass", "Klass", TypeInfo::IS_CLASS, nullptr, nullptr, nullptr);
    TypeInfo intType("", "signed int", "xs:int", TypeInfo::IS_INTRINSINC, nullptr, nullptr, nullptr);
    sl::PropertyInfo* first = type.CreateAndAddPropertyInfo("mA", &intType, 8, "comment");
    type.CreateAndAddPropertyInfo("mB", &intType, 12, nullptr);
    // A repeated name is appended and not replaced. The list then holds mA, mB, mA, while the
    // lookup by name leads to the later record with offset 16.
    sl::PropertyInfo* again = type.CreateAndAddPropertyInfo("mA", &intType, 16, nullptr);
    ASSERT_EQ(type.mProperties.size(), 3u);
    EXPECT_EQ(type.mProperties[0], first);
    EXPECT_EQ(type.mProperties[1]->mName, "mB");
    EXPECT_EQ(type.mPropertiesByName.at("mA"), again);
    EXPECT_EQ(again->mOffset, 16u);
    // Every lookup above returns a pointer to a record that the global set knows as well.
    EXPECT_EQ(sl::gAllocatedPropertyInfo.count(first), 1u);
}

// Has one plain and one virtual member function, since pointers to the two kinds are represented
// differently.
struct Pinger {
    void ping() { }
    virtual void pong() { }
    virtual ~Pinger() = default;
};

// Its virtual function sits at the same place as Pinger's, so the two member pointers can have
// equal bytes although the classes are unrelated.
struct Other {
    virtual void pong() { }
    virtual ~Other() = default;
};

// The empty bodies make it possible to create method records directly; the tests look only at how
// they are registered, found and printed.
class TestMethod : public sl::MethodInfo {
public:
    using MethodInfo::MethodInfo;
    void Invoke(sl::IExternizable*, sl::Message&) const override { }
    void rawInvoke(sl::IExternizable*, sl::ArgContainer const&) const override { }
};

TEST(TypeInfo, MethodsByNameAndByMemberFunction)
{
    BaseAndDerived c;
    // The record keeps only the part after the last "::", so it is found as "ping".
    auto* ping = new TestMethod("Pinger::ping", 1, nullptr, sl::FuncKey::of(&Pinger::ping), sl::PRIORITY_LEVEL_0);
    auto* pong = new TestMethod("pong", 2, nullptr, sl::FuncKey::of(&Pinger::pong), sl::PRIORITY_LEVEL_5);
    c.base.AddMethod(ping);
    c.derived.AddMethod(pong);
    EXPECT_EQ(ping->mName, "ping");
    EXPECT_EQ(pong->mTransportProperties->GetPriorityLevel(), sl::PRIORITY_LEVEL_5);

    // Lookups by name and by member function go from the derived type to its base, never the other
    // way.
    EXPECT_EQ(c.derived.GetMethod("ping"), ping);
    EXPECT_TRUE(c.derived.HasMethod("pong"));
    EXPECT_EQ(c.base.GetMethod("pong"), nullptr);
    EXPECT_EQ(c.derived.GetMethodNameHelper(&Pinger::ping), "ping");
    EXPECT_EQ(c.derived.GetMethodNameHelper(&Pinger::pong), "pong");
    // An unknown member function gives an empty name and not an error.
    EXPECT_EQ(c.base.GetMethodNameHelper(&Pinger::pong), "");
    // A virtual function of an unrelated class may share the pointer's bytes, never its identity.
    EXPECT_EQ(c.derived.GetMethodNameHelper(&Other::pong), "");
    // An empty key finds nothing, which follows from its not being equal even to itself.
    EXPECT_EQ(c.derived.GetMethodNameHelper_w_Message(sl::FuncKey()), "");

    // The same member function under a second name: the name map holds both, the identity the later.
    auto* alias = new TestMethod("alias", 1, nullptr, sl::FuncKey::of(&Pinger::ping), sl::PRIORITY_LEVEL_0);
    c.base.AddMethod(alias);
    EXPECT_EQ(c.base.mMethods.size(), 2u);
    EXPECT_EQ(c.base.GetMethodNameHelper(&Pinger::ping), "alias");
    // The earlier record stays reachable by its name, although the member function now leads to
    // "alias".
    EXPECT_EQ(c.base.GetMethod("ping"), ping);
}

TEST(TypeInfo, FuncKeyComparesThePointers)
{
    EXPECT_EQ(sl::FuncKey::of(&Pinger::pong), sl::FuncKey::of(&Pinger::pong));
    EXPECT_FALSE(sl::FuncKey::of(&Pinger::pong) == sl::FuncKey::of(&Pinger::ping));
    EXPECT_FALSE(sl::FuncKey::of(&Pinger::pong) == sl::FuncKey::of(&Other::pong));
    // Two empty keys do not match, so a method registered without a member function cannot be
    // found by another empty key.
    EXPECT_FALSE(sl::FuncKey() == sl::FuncKey());
    EXPECT_EQ(sl::FuncKey::of(&Pinger::ping).as<void (Pinger::*)()>(), &Pinger::ping);
    // The pointer comes back only as the exact type it was stored with. The same signature in
    // another class gives null, so a caller has to check the result.
    EXPECT_EQ(sl::FuncKey::of(&Pinger::ping).as<void (Other::*)()>(), nullptr);
}

// Replacement runs from left to right without overlap, so "aa" in "aaa" gives "Xa". An empty
// pattern changes nothing, and an incomplete "%xml" is left alone.
TEST(TypeCreation, StrReplace)
{
    struct Case {
        char const* pattern;
        char const* text;
        char const* result;
    };
    for (Case const& c : { Case { "%xml0", "a%xml0b%xml0", "aXbX" }, Case { "zz", "abc", "abc" },
             Case { "", "abc", "abc" }, Case { "aa", "aaa", "Xa" }, Case { "%xml0", "%xml", "%xml" } }) {
        // A copy is needed, since the function changes the string it is given and also returns the
        // result.
        std::string text = c.text;
        EXPECT_EQ(sl::str_replace(c.pattern, "X", text), c.result) << c.text;
        EXPECT_EQ(text, c.result);
    }
}

TEST(TypeCreation, ComposedDescriptions)
{
    static std::atomic<TypeInfo const*> intSlot { nullptr };
    static std::atomic<TypeInfo const*> stringSlot { nullptr };
    static std::atomic<TypeInfo const*> mapSlot { nullptr };
    TypeInfo const* intType = sl::createStaticTypeInfo(
        intSlot, nullptr, nullptr, nullptr, "signed int", "xs:int", nullptr, TypeInfo::IS_INTRINSINC, nullptr, nullptr);
    TypeInfo const* stringType = sl::createStaticTypeInfo(stringSlot, nullptr, nullptr, nullptr, "std::string",
        "xs:string", nullptr, TypeInfo::IS_INTRINSINC, nullptr, nullptr);
    // Null nested types are left out, so a simple type has an empty list.
    EXPECT_TRUE(intType->mNestedTypes.empty());
    EXPECT_EQ(intType->mScope, "");
    EXPECT_EQ(intType->GetCppName(), "signed int");

    size_t before = sl::gAllocatedTypeInfos.size();
    // In the patterns %s stands for the short name "map", %cpp0 and %cpp1 for the nested C++
    // names, and %xml0 and %xml1 for the nested XML names. The scope is not part of the type name
    // and appears only in the C++ name.
    TypeInfo const* map = sl::createStaticTypeInfo(mapSlot, intType, stringType, "std", "%s<%cpp0,%cpp1>",
        "sl:dict[%xml0,%xml1]", "map", TypeInfo::IS_ASSOCIATED_ARRAY, nullptr, nullptr);
    EXPECT_EQ(map->mTypeName, "map<signed int,std::string>");
    EXPECT_EQ(map->GetCppName(), "std::map<signed int,std::string>");
    EXPECT_EQ(map->mXmlName, "sl:dict[xs:int,xs:string]");
    EXPECT_EQ(map->mNestedTypes, (std::vector<TypeInfo const*> { intType, stringType }));
    EXPECT_EQ(sl::gAllocatedTypeInfos.size(), before + 1);
    // The slot is already filled, so the differing patterns are ignored and no further record is
    // made.
    EXPECT_EQ(sl::createStaticTypeInfo(mapSlot, intType, stringType, "std", "x", "y", "map", 0, nullptr, nullptr), map);
    EXPECT_EQ(sl::gAllocatedTypeInfos.size(), before + 1);

    static std::atomic<TypeInfo const*> secondOnlySlot { nullptr };
    // The missing first type leaves no gap in the list, yet the placeholders still count by
    // argument: %cpp1 means the second type even though it is entry 0.
    TypeInfo const* secondOnly = sl::createStaticTypeInfo(secondOnlySlot, nullptr, stringType, nullptr, "%cpp1*",
        "%xml1", nullptr, TypeInfo::IS_POINTER, nullptr, nullptr);
    EXPECT_EQ(secondOnly->mNestedTypes, (std::vector<TypeInfo const*> { stringType }));
    EXPECT_EQ(secondOnly->mTypeName, "std::string*");
}

TEST(TypeCreation, ComposedNamesAreCutAt254)
{
    std::string longName(300, 'n');
    TypeInfo element("", longName.c_str(), "x", 0, nullptr, nullptr, nullptr);
    // The full text would be 7 characters for "vector<", 300 for the element and 1 for the
    // bracket, 308 in all. The cut at 254 therefore also loses the closing bracket.
    std::string name = sl::createTypeName(&element, nullptr, "%s<%cpp0>", "vector");
    EXPECT_EQ(name.size(), 254u);
    EXPECT_EQ(name.substr(0, 8), "vector<n");
    // A '%' reaching the name from a nested type is text, never a format directive.
    TypeInfo percent("", "a%n%s", "x", 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(sl::createTypeName(&percent, nullptr, "%cpp0", "arg"), "a%n%s");
}

TEST(TypeCreation, SetupMayAskForFurtherRecordsAndFailuresLeaveTheSlotEmpty)
{
    static std::atomic<TypeInfo const*> outer { nullptr };
    static std::atomic<TypeInfo const*> inner { nullptr };
    TypeInfo const* innerMade = nullptr;
    // The maker asks for a second record while its own creation is still running, so creation must
    // allow re-entry on the same thread. Both slots end up with the same record, because the maker
    // returns the inner one.
    TypeInfo const* made = sl::createTypeRecord(outer, [&]() -> TypeInfo const* {
        innerMade = sl::createStaticTypeInfo(
            inner, nullptr, nullptr, nullptr, "inner", "inner", nullptr, 0, nullptr, nullptr);
        return innerMade;
    });
    EXPECT_EQ(made, innerMade);
    EXPECT_EQ(inner.load(), innerMade);

    static std::atomic<TypeInfo const*> failing { nullptr };
    // The exception reaches the caller, the slot stays null so that a later call can try again,
    // and the lock is held neither for writing nor for reading.
    EXPECT_THROW(sl::createTypeRecord(failing, []() -> TypeInfo const* { throw std::bad_alloc(); }), std::bad_alloc);
    EXPECT_EQ(failing.load(), nullptr);
    EXPECT_FALSE(sl::gCreateTypeLock.IsWrLocked());
    EXPECT_FALSE(sl::gCreateTypeLock.IsRdLocked());
}

TEST(MethodInfo, SignaturesAreMadeOnce)
{
    static std::atomic<sl::SignatureInfo const*> slot { nullptr };
    TypeInfo voidType("", "void", "xs:void", TypeInfo::IS_VOID, nullptr, nullptr, nullptr);
    TypeInfo intType("", "signed int", "xs:int", TypeInfo::IS_INTRINSINC, nullptr, nullptr, nullptr);
    // The first type in the array is the result and the others are the arguments, so a count of 1
    // describes a method without arguments.
    TypeInfo const* onlyResult[] = { &voidType };
    static std::atomic<sl::SignatureInfo const*> empty { nullptr };
    sl::SignatureInfo const* noArguments = sl::MethodInfo::GetSignature(empty, onlyResult, 1, false);
    EXPECT_EQ(noArguments->mResult, &voidType);
    EXPECT_TRUE(noArguments->mArguments.empty());
    EXPECT_FALSE(noArguments->mIsCreate);

    TypeInfo const* types[] = { &voidType, &intType, &intType };
    sl::SignatureInfo const* signature = sl::MethodInfo::GetSignature(slot, types, 3, true);
    EXPECT_EQ(signature->mArguments.size(), 2u);
    EXPECT_TRUE(signature->mIsStatic);
    // A filled slot wins over the arguments: asking with other types returns the signature made
    // first.
    EXPECT_EQ(sl::MethodInfo::GetSignature(slot, onlyResult, 1, false), signature);
    EXPECT_EQ(sl::gAllocatedSignatureInfos.count(signature), 1u);
}

// The two overloads throw different things, a standard exception and a plain int, so containing
// them takes more than catching std::exception.
class ThrowingDecoder : public sl::ArgDecoder {
public:
    void invoke(std::string const& text) override
    {
        // Stored before the throw, so the test can tell that the decoder was reached.
        seen = text;
        throw std::runtime_error("bad");
    }
    void invoke(std::string const&, std::function<void(std::string const&)> const&,
        std::function<void(hx::ErrorID)> const&) override
    {
        throw 7;
    }
    std::string seen;
};

TEST(ArgDecoder, FailuresAreContained)
{
    ThrowingDecoder decoder;
    EXPECT_NO_THROW(sl::ArgDecoder::decodeAndInvokeOnRpcSuccess("[1]", decoder));
    EXPECT_EQ(decoder.seen, "[1]");
    bool called = false;
    // When the decoder throws, neither the success nor the error callback is called; a caller that
    // waits for one of them gets no answer.
    EXPECT_NO_THROW(sl::ArgDecoder::decodeAndInvokeOnRpc(
        "[2]", [&](std::string const&) { called = true; }, [&](hx::ErrorID) { called = true; }, decoder));
    EXPECT_FALSE(called);
}

} // namespace

namespace {

std::string printedType(sl::TypeInfo const& type)
{
    std::ostringstream out;
    out << type;
    return out.str();
}

TEST(TypeInfoPrinting, EmptyTypesMethodsAndProperties)
{
    TypeInfo plain("", "Plain", "Plain", TypeInfo::IS_CLASS, nullptr, nullptr, nullptr);
    // A type without base, methods or properties still prints its braces, with nothing but a line
    // break between them.
    EXPECT_EQ(printedType(plain), "struct Plain {\n};");

    TypeInfo voidType("", "void", "xs:void", TypeInfo::IS_VOID, nullptr, nullptr, nullptr);
    TypeInfo text("std", "string", "xs:string", TypeInfo::IS_INTRINSINC, nullptr, nullptr, nullptr);
    TypeInfo number("", "signed int", "xs:int", TypeInfo::IS_INTRINSINC, nullptr, nullptr, nullptr);
    // Each signature needs a slot of its own, because a slot keeps returning the first one stored
    // in it.
    static std::atomic<sl::SignatureInfo const*> oneArgument { nullptr };
    static std::atomic<sl::SignatureInfo const*> noArguments { nullptr };
    static std::atomic<sl::SignatureInfo const*> twoStatic { nullptr };
    TypeInfo const* withText[] = { &voidType, &text };
    TypeInfo const* bare[] = { &voidType };
    TypeInfo const* pair[] = { &voidType, &text, &number };
    TestMethod setUri("setUriRequest", 1, sl::MethodInfo::GetSignature(oneArgument, withText, 2, false),
        sl::FuncKey::of(&Pinger::ping), sl::PRIORITY_LEVEL_0);
    TestMethod ping("ping", 1, sl::MethodInfo::GetSignature(noArguments, bare, 1, false),
        sl::FuncKey::of(&Pinger::pong), sl::PRIORITY_LEVEL_0);
    TestMethod both(
        "both", 1, sl::MethodInfo::GetSignature(twoStatic, pair, 3, true), sl::FuncKey(), sl::PRIORITY_LEVEL_0);
    // Holds the method by reference, so the records themselves are printed and not copies.
    struct Case {
        sl::MethodInfo const& method;
        char const* text;
    };
    // Each argument has a blank in front and a comma between it and the next; an empty list leaves
    // just the blank, as in "ping( )".
    for (Case const& c : { Case { setUri, "void setUriRequest( std::string);" }, Case { ping, "void ping( );" },
             Case { both, "static void both( std::string, signed int);" } }) {
        std::ostringstream out;
        out << c.method;
        EXPECT_EQ(out.str(), c.text);
    }
    // These methods live on the stack, so their addresses are taken out of the global set before
    // the objects end and the pointers dangle.
    sl::gAllocatedMethods.erase(&setUri);
    sl::gAllocatedMethods.erase(&ping);
    sl::gAllocatedMethods.erase(&both);

    // 769 again stands for the static and const bits; the property prints its type's full C++ name
    // followed by its own, without the offset.
    TypeInfo staticConst("", "std::string", "xs:string", 769, nullptr, nullptr, nullptr);
    sl::PropertyInfo property { &staticConst, "FORMAT", 0 };
    std::ostringstream out;
    out << property;
    EXPECT_EQ(out.str(), "static const std::string FORMAT;");
}

} // namespace
