/*
 * Checks the proxy and route records of route detection: how their enums print and read back, what
 * comparing, copying and resetting keep or drop, and how the records look as text, as reflected
 * properties and as an XML message. The tables hold function pointers, so one loop can cover
 * several enum types or field changes. Text output depends on the calling thread's log
 * indentation, which Indented raises and restores. Several tests build on the same two rules: a
 * copied ProxyProperty loses its mInfo, and equals() skips some fields, which are then compared
 * one by one.
 */
#include "MessageTestSupport.h"
#include "hx_test/TestSupport.h"

#include "FullLog.h"
#include "presentation/ObjectCfg.h"
#include "presentation/TypeRepository.h"
#include "presentation/XmlMessage.h"
#include "transport/detection/ProxyEnums.h"
#include "transport/detection/ProxyProperty.h"
#include "transport/detection/Route.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace {

using namespace sl;
using testing_support::bytesOf;

// Takes the number as int so that instances for different enums share one function pointer type
// and fit in one table. In such a table the target type string(*)(int) selects this template over
// the one below.
template <class E> std::string printed(int value)
{
    std::ostringstream out;
    out << static_cast<E>(value);
    return out.str();
}

// Chosen for calls such as printed(proxy), because the enum type of the template above cannot be
// deduced from an argument.
template <class T> std::string printed(T const& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Raises the calling thread's log indentation for a scope.
class Indented {
public:
    explicit Indented(float levels)
        : mLevels(levels)
    {
        hx::FullLog::incTab(mLevels);
    }
    // Takes back exactly the amount added, so scopes can be nested and the level is right again
    // even when an ASSERT leaves the test early.
    ~Indented() { hx::FullLog::incTab(-mLevels); }

private:
    float mLevels;
};

// Only values with a name of their own print as a name. PROXY_PROPERTIES 12 is HAS_PROXY (4) with
// VALIDATES_SSL (8); the combination has no name and prints as unknown with its number.
TEST(ProxyEnums, ValuesPrintTheirNamesOrUnknown)
{
    struct {
        std::string (*print)(int);
        int value;
        char const* text;
    } const cases[] = {
        { printed<CONNECTION_MODI>, 18, "MODI_FOR_HTTPS" },
        { printed<CONNECTION_MODI>, 0, "UNDEFINED_MODE" },
        { printed<CONNECTION_MODI>, 27, "MODI_FOR_URP" },
        { printed<CONNECTION_MODI>, 31, "ALL_CONNECTION_MODI" },
        { printed<CONNECTION_MODI>, 3, "unknown CONNECTION_MODI id (3)" },
        { printed<CONNECTION_MODI>, -1, "unknown CONNECTION_MODI id (-1)" },
        { printed<AUTH_TYPE>, 3, "AUTH_NTLM_SSPI" },
        { printed<AUTH_TYPE>, 6, "AUTH_NOT_SUPPORTED" },
        { printed<AUTH_TYPE>, 7, "unknown AUTH_TYPE id (7)" },
        { printed<PROXY_PROPERTIES>, 2, "UNKNOWN_PROPERTIES" },
        { printed<PROXY_PROPERTIES>, 64, "ADDR_FROM_SCRIPT" },
        { printed<PROXY_PROPERTIES>, 12, "unknown PROXY_PROPERTIES id (12)" },
        { printed<PROXY_PROPERTIES>, 0, "unknown PROXY_PROPERTIES id (0)" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.print(c.value), c.text) << c.value;
    // The size of the name table is fixed here, so a mode added to it must be counted in this line
    // too.
    EXPECT_EQ(CONNECTION_MODI2String.size(), 12u);
    // Compares addresses: the class member must refer to the same object, not to an equal copy.
    EXPECT_EQ(&ProxyProperty::cProxyBehaviour, &PROXY_BEHAVIOUR);
}

// `value` goes in as the start value and comes out as the value read. A failed read leaves the
// enum alone, so the start value comes back.
template <class E> bool readBack(std::string const& text, int& value)
{
    std::istringstream in(text);
    E read = static_cast<E>(value);
    in >> read;
    value = static_cast<int>(read);
    // fail() and not good(): reading the last word of the text also sets the end-of-file bit,
    // which is no error.
    return !in.fail();
}

// One word, ended by white space, has to match a name exactly. Leading blanks are skipped and "
// rest" is ignored, but the comma in "AUTH_BASIC," belongs to the word and spoils it. Case
// matters, and a name of another enum is refused.
TEST(ProxyEnums, NamesReadBackOneWord)
{
    struct {
        bool (*read)(std::string const&, int&);
        char const* text;
        bool ok;
        int value; // the value read, or the untouched start value 99
    } const cases[] = {
        { readBack<CONNECTION_MODI>, "PROXY_SSL", true, 16 },
        { readBack<CONNECTION_MODI>, "  ALL_INDIRECT_MODI rest", true, 28 },
        { readBack<CONNECTION_MODI>, "proxy_ssl", false, 99 },
        { readBack<CONNECTION_MODI>, "", false, 99 },
        { readBack<AUTH_TYPE>, "AUTH_DIGEST", true, 4 },
        { readBack<AUTH_TYPE>, "AUTH_BASIC,", false, 99 },
        { readBack<PROXY_PROPERTIES>, "HAS_PROXY", true, 4 },
        { readBack<PROXY_PROPERTIES>, "PROXY_SSL", false, 99 },
    };
    for (auto const& c : cases) {
        int value = 99;
        EXPECT_EQ(c.read(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(ProxyRecords, AddressAndLogin)
{
    // The outer parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ((ProxyAddress { "10.1.1.1", "3128" }.asString()), "10.1.1.1:3128");
    EXPECT_EQ((ProxyAddress { "", "" }.asString()), ":");

    // The constructor takes login, domain, password in that order. The domain is put in front with
    // a backslash only if there is one.
    EXPECT_EQ(ProxyLogin("user1", "CORP", "pw").getUserAndDomain(), "CORP\\user1");
    EXPECT_EQ(ProxyLogin("user1", "", "pw").getUserAndDomain(), "user1");

    // Null pointers are accepted and give empty texts.
    ProxyLogin const none(nullptr, nullptr, nullptr);
    EXPECT_TRUE(none.mLogin.empty() && none.mPassword.empty() && none.mDomain.empty());
    ProxyLogin const given("l", "d", "p");
    EXPECT_EQ(given.mLogin, "l");
    EXPECT_EQ(given.mDomain, "d");
    EXPECT_EQ(given.mPassword, "p");
    EXPECT_TRUE(given.equals(ProxyLogin(std::string("l"), std::string("d"), std::string("p"))));
    // Changes one field at a time through a pointer to member, so each of the three is shown to
    // count in equals().
    for (std::string ProxyLogin::*field : { &ProxyLogin::mLogin, &ProxyLogin::mPassword, &ProxyLogin::mDomain }) {
        ProxyLogin other = given;
        other.*field += "x";
        EXPECT_FALSE(other.equals(given));
    }
}

// HAS_PROXY needs both host and port; if either is empty the behaviour is UNKNOWN_PROPERTIES. The
// address and the login are stored in each case.
TEST(ProxyRecords, BehaviourFollowsTheAddress)
{
    struct {
        char const* host;
        char const* port;
        PROXY_PROPERTIES behaviour;
    } const cases[] = {
        { "proxy", "8080", HAS_PROXY },
        { "proxy", "", UNKNOWN_PROPERTIES },
        { "", "8080", UNKNOWN_PROPERTIES },
    };
    for (auto const& c : cases) {
        ProxyProperty proxy(ProxyAddress { c.host, c.port }, ProxyLogin("u", "d", "p"));
        EXPECT_EQ(proxy.mBehaviour, c.behaviour) << c.host << ":" << c.port;
        EXPECT_EQ(proxy.mAddress.mData.mProxyAddress, c.host);
        EXPECT_EQ(proxy.mLogin.mData.mLogin, "u");
        EXPECT_EQ(proxy.mAuthType, AUTH_UNKNOWN);
        EXPECT_EQ(proxy.mUserAgent, ProxyProperty::cDefaultUserAgent);
    }
}

TEST(ProxyRecords, EqualsIgnoresTheCertificateFlagAndMostBehaviourBits)
{
    // Texts assigned as strings: GCC 12 at -O3 takes the copy of a literal into a string for an
    // overlap (-Wrestrict).
    using namespace std::string_literals;
    // Has HAS_PROXY (4) as behaviour, since host and port are given. Each row changes one thing in
    // a copy of it.
    ProxyProperty const base(ProxyAddress { "proxy", "3128" }, ProxyLogin("u", "d", "p"));
    // Of the behaviour, the rows show the UNKNOWN_PROPERTIES bit (2) to count. NO_PROXY (1) in
    // place of HAS_PROXY (4) leaves that bit clear on both sides, so the two are equal; 4 | 2 = 6
    // sets it on one side, so they differ.
    struct {
        char const* change;
        void (*apply)(ProxyProperty&);
        bool equal;
    } const cases[] = {
        { "certificate flag", [](ProxyProperty& p) { p.mIgnoreSSLServerCert = true; }, true },
        { "NO_PROXY for HAS_PROXY", [](ProxyProperty& p) { p.mBehaviour = NO_PROXY; }, true },
        { "info", [](ProxyProperty& p) { p.mInfo = "x"s; }, true },
        { "UNKNOWN_PROPERTIES added",
            [](ProxyProperty& p) { p.mBehaviour = static_cast<PROXY_PROPERTIES>(HAS_PROXY | UNKNOWN_PROPERTIES); },
            false },
        { "host", [](ProxyProperty& p) { p.mAddress.mData.mProxyAddress = "x"s; }, false },
        { "port", [](ProxyProperty& p) { p.mAddress.mData.mProxyPort = "1"s; }, false },
        { "password", [](ProxyProperty& p) { p.mLogin.mData.mPassword = "x"s; }, false },
        { "auth type", [](ProxyProperty& p) { p.mAuthType = AUTH_BASIC; }, false },
        { "domain flag", [](ProxyProperty& p) { p.mAuthentificationNeedsDomain = true; }, false },
        { "user agent", [](ProxyProperty& p) { p.mUserAgent = "curl"s; }, false },
    };
    for (auto const& c : cases) {
        ProxyProperty other(base);
        c.apply(other);
        EXPECT_EQ(other.equals(base), c.equal) << c.change;
        // Asked in both directions, because equals() must not depend on which object it is called
        // on.
        EXPECT_EQ(base.equals(other), c.equal) << c.change;
    }
}

TEST(ProxyRecords, CopiesLeaveTheInfoBehind)
{
    ProxyProperty source(ProxyAddress { "proxy", "3128" }, ProxyLogin("u", "d", "p"));
    source.mInfo = "407 from squid";
    source.mAuthType = AUTH_DIGEST;
    source.mIgnoreSSLServerCert = true;
    source.mUserAgent = "agent";

    ProxyProperty copy(source);
    ProxyProperty assigned;
    // Assignment has to clear a text already there, not just skip the field: "old" must be gone
    // afterwards.
    assigned.mInfo = "old";
    assigned = source;
    for (ProxyProperty const* p : { &copy, &assigned }) {
        EXPECT_EQ(p->mInfo, "");
        EXPECT_TRUE(p->equals(source));
        EXPECT_EQ(p->mAuthType, AUTH_DIGEST);
        // Checked by itself because equals() ignores this flag.
        EXPECT_TRUE(p->mIgnoreSSLServerCert);
        EXPECT_EQ(p->mLogin.mData.mPassword, "p");
    }

    // The assignment into the route drops the info already; copying the route must keep the user
    // agent and not bring the info back.
    Route route;
    route.mProxy = source;
    Route copied(route);
    EXPECT_EQ(copied.mProxy.mInfo, "");
    EXPECT_EQ(copied.mProxy.mUserAgent, "agent");
}

TEST(ProxyRecords, PrintedDescription)
{
    // The expected text has no line for the login data, and none of its lines ends the text with a
    // line break.
    ProxyProperty proxy;
    EXPECT_EQ(printed(proxy),
        " Address     : :\n"
        " Behaviour   : UNKNOWN_PROPERTIES\n"
        " Auth        : AUTH_UNKNOWN\n"
        " AuthNeedDom : 0\n"
        " IgnoreCert  : 0\n"
        " User Agent  : "
            + ProxyProperty::cDefaultUserAgent
            + "\n"
              " Info        : ");

    proxy = ProxyProperty(ProxyAddress { "10.1.1.1", "3128" }, ProxyLogin());
    proxy.mBehaviour = static_cast<PROXY_PROPERTIES>(HAS_PROXY | VALIDATES_SSL);
    proxy.mAuthType = AUTH_NTLM;
    proxy.mAuthentificationNeedsDomain = true;
    proxy.mUserAgent = "ua";
    // Set after the assignment above, which would have cleared it.
    proxy.mInfo = "info";
    // One level puts four blanks before each line: " Address" with its one blank becomes five.
    Indented once(1);
    EXPECT_EQ(printed(proxy),
        "     Address     : 10.1.1.1:3128\n"
        "     Behaviour   : unknown PROXY_PROPERTIES id (12)\n"
        "     Auth        : AUTH_NTLM\n"
        "     AuthNeedDom : 1\n"
        "     IgnoreCert  : 0\n"
        "     User Agent  : ua\n"
        "     Info        : info");
}

TEST(Routes, DefaultRouteAndReset)
{
    // The default URL is the working directory, which depends on where the test is started, so it
    // is asked for at run time.
    std::string const cwd = std::filesystem::current_path().string();
    Route route;
    EXPECT_EQ(route.mUrl.scheme(), URL_SCHEME_FILE);
    EXPECT_EQ(route.mUrl.path(), cwd);
    EXPECT_EQ(route.mMode, UNDEFINED_MODE);
    EXPECT_EQ(route.mLastError, hx::NoError);
    EXPECT_EQ(route.mProxy.mBehaviour, UNKNOWN_PROPERTIES);
    EXPECT_TRUE(route.mSecondUrl.equals(Url()));
    EXPECT_EQ(Route(hx::sl_WrongProxyCredentials).mLastError, hx::sl_WrongProxyCredentials);

    // Sets credentials along with server and path, to show that the reset treats them differently:
    // server and path go back to the default while login, passphrase and domain stay.
    route.mUrl = Url("https://gw.example:443/x", "user", "pw", "CORP");
    route.mMode = PROXY_SSL;
    route.mLastError = hx::sl_ConnectionRefused;
    route.resetToDefault();
    EXPECT_EQ(route.mMode, UNDEFINED_MODE);
    EXPECT_EQ(route.mLastError, hx::NoError);
    EXPECT_EQ(route.mUrl.scheme(), URL_SCHEME_FILE);
    EXPECT_EQ(route.mUrl.server(), "");
    EXPECT_EQ(route.mUrl.path(), cwd);
    EXPECT_EQ(route.mUrl.login(), "user");
    EXPECT_EQ(route.mUrl.passphrase(), "pw");
    EXPECT_EQ(route.mUrl.domain(), "CORP");

    Routes2Server routes { Route(hx::sl_ConnectionRefused), route };
    Routes2Server copy = routes;
    EXPECT_EQ(copy[0].mLastError, hx::sl_ConnectionRefused);
    EXPECT_EQ(copy[1].mUrl.login(), "user");
}

// A route prints its proxy one indentation level deeper than itself. The expected text therefore
// takes the proxy's lines from printing it alone at one level.
TEST(Routes, PrintedRoute)
{
    Route route(hx::sl_UnknownNetworkProperties);
    route.mUrl = Url("http://gw:8080/p");
    route.mMode = MODI_FOR_HTTP;
    std::string const text = printed(route);
    // Called on the spot, so the extra level ends with the lambda and does not affect what
    // follows.
    std::string const proxyLines = [&] {
        Indented once(1);
        return printed(route.mProxy);
    }();
    EXPECT_EQ(text,
        "Route : \n"
        "      URL : http://gw:8080/p\n"
        "     Mode : MODI_FOR_HTTP\n"
        "    Proxy : "
            + proxyLines + "\nLastError : sl_UnknownNetworkProperties");
    // Makes sure that the borrowed lines are indented at all; rfind with position 0 tests for the
    // beginning of the text.
    EXPECT_EQ(proxyLines.rfind("     Address     : :\n", 0), 0u);

    // The indentation comes after each label and is restored after the proxy.
    Indented twice(2);
    std::string const indented = printed(route);
    EXPECT_NE(indented.find("      URL :         http://gw:8080/p\n"), std::string::npos);
    EXPECT_NE(indented.find("\nLastError :         sl_UnknownNetworkProperties"), std::string::npos);
    // Two levels from this scope and one from the route make three: 12 blanks plus the one of the
    // label, 13 in all.
    EXPECT_NE(indented.find("\n             Info        : \n"), std::string::npos);
    // The route must take back its own level after printing the proxy, or later log lines of this
    // thread would be shifted.
    EXPECT_EQ(hx::FullLog::currentTab(), 2.0f);
}

TEST(ProxyRecords, ReflectedDescription)
{
    TypeInfo const* type = ProxyProperty::getStaticTypeInfo();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->mXmlName, "ProxyProperty");
    EXPECT_EQ(type->mClassVersion->GetVersion(), "1.29");
    EXPECT_EQ(type->GetCustomTrait(ISerializable::C_BEHAVIOUR_TRAIT), 64u);
    ASSERT_NE(type->mCreateFunction, nullptr);

    // The order matters: the loops below go by index, the six fields come first and the seven
    // constants follow from index 6. mAuthType and mInfo are not reflected, which is why the XML
    // message does not carry them.
    char const* const names[] = { "mLogin", "mAddress", "mUserAgent", "mBehaviour", "mAuthentificationNeedsDomain",
        "mIgnoreSSLServerCert", "NO_PROXY", "UNKNOWN_PROPERTIES", "HAS_PROXY", "VALIDATES_SSL", "VALIDATES_HTML",
        "DOES_CACHING", "ADDR_FROM_SCRIPT" };
    // A different size must end the test, as the loop indexes both lists.
    ASSERT_EQ(type->mProperties.size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(type->mProperties[i]->mName, names[i]);
    EXPECT_EQ(type->mProperties[0]->mType, SerializeAbleProxyLogin::getStaticTypeInfo());
    EXPECT_EQ(type->mProperties[1]->mType, SerializeAbleProxyAddress::getStaticTypeInfo());
    EXPECT_EQ(type->mProperties[3]->mType->mXmlName, "xs:int");
    EXPECT_TRUE(type->mProperties[3]->mType->hasTrait(TypeInfo::IS_ENUM));
    EXPECT_EQ(type->mProperties[4]->mType->mXmlName, "xs:boolean");
    for (size_t i = 6; i < std::size(names); ++i) {
        PropertyInfo const* constant = type->mProperties[i];
        EXPECT_TRUE(constant->mType->hasTrait(TypeInfo::IS_CONST) && constant->mType->hasTrait(TypeInfo::IS_STATIC));
        // For a static constant mOffset holds the address of the value, not an offset in an
        // object. The values are single bits in list order: NO_PROXY at index 6 is 1 << 0 = 1,
        // ADDR_FROM_SCRIPT at index 12 is 1 << 6 = 64.
        EXPECT_EQ(*reinterpret_cast<int const*>(constant->mOffset), 1 << (i - 6)) << constant->mName;
    }

    TypeInfo const* login = SerializeAbleProxyLogin::getStaticTypeInfo();
    ASSERT_EQ(login->mProperties.size(), 3u);
    // The fields sit inside the wrapper's member mData, and the property name joins both names
    // with an underscore.
    EXPECT_EQ(login->mProperties[0]->mName, "mData_mLogin");
    EXPECT_EQ(login->mProperties[1]->mName, "mData_mPassword");
    EXPECT_EQ(login->mProperties[2]->mName, "mData_mDomain");
    TypeInfo const* address = SerializeAbleProxyAddress::getStaticTypeInfo();
    ASSERT_EQ(address->mProperties.size(), 2u);
    EXPECT_EQ(address->mProperties[0]->mName, "mData_mProxyAddress");
    EXPECT_EQ(address->mProperties[1]->mName, "mData_mProxyPort");

    // Created by name through a repository, in the data role.
    TypeRepository repository;
    // The repository can create by name only what has been entered before.
    repository.SetType(type);
    SmartPtr<ISerializable> made(repository.Create("ProxyProperty", cDataBehaviour, "p", false, LifeCycleCfg()));
    ASSERT_FALSE(made.isNull());
    auto* proxy = dynamic_cast<ProxyProperty*>(made.get());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->mUserAgent, ProxyProperty::cDefaultUserAgent);
    EXPECT_EQ(proxy->getUrpPath(), "p");
}

TEST(ProxyRecords, XmlMessageRoundTrip)
{
    // Login and password contain characters that are special in XML, so the round trip works only
    // if writing escapes them and reading restores them.
    ProxyProperty proxy(ProxyAddress { "10.1.1.1", "3128" }, ProxyLogin("user <1>", "CORP", "p&w\"'"));
    proxy.mBehaviour = static_cast<PROXY_PROPERTIES>(HAS_PROXY | VALIDATES_SSL);
    proxy.mAuthType = AUTH_NTLM;
    proxy.mAuthentificationNeedsDomain = true;
    proxy.mIgnoreSSLServerCert = true;
    proxy.mUserAgent = "agent/1.0";
    proxy.mInfo = "not sent";

    XmlMessage message;
    proxy.serialize(message);
    std::string const text = bytesOf(message.GetBinaryPackage()->mXmlPart);
    size_t const login = text.find("type=\"SerializeAbleProxyLogin\"");
    size_t const address = text.find("type=\"SerializeAbleProxyAddress\"");
    size_t const agent = text.find("val=\"agent/1.0\"");
    ASSERT_NE(login, std::string::npos) << text;
    EXPECT_EQ(text.find("<Val type=\"ProxyProperty\" isComplex=\"true\">"), 7u) << text;
    // The parts appear in the order of the reflected properties: login, address, user agent.
    EXPECT_LT(login, address);
    EXPECT_LT(address, agent);
    EXPECT_EQ(text.find("not sent"), std::string::npos);
    // The reflected constants belong to the type and are not written with the object.
    EXPECT_EQ(text.find("NO_PROXY"), std::string::npos);
    // An independent parser reads the text from standard input; status 0 means that it is
    // well-formed.
    EXPECT_EQ(hx::test::runTool({ "xmllint", "--noout", "-" }, { .input = text }).status, 0) << text;

    ProxyProperty back;
    // Reading must leave alone what the message does not carry, so this text has to survive
    // deserialize().
    back.mInfo = "kept";
    XmlMessage reader;
    reader.Initialize(*message.GetBinaryPackage(), {});
    EXPECT_EQ(back.deserialize(reader), &back);
    EXPECT_EQ(reader.GetReadError(), hx::NoError);
    ProxyProperty expected(proxy);
    expected.mAuthType = AUTH_UNKNOWN; // not part of the message form
    // equals() skips the certificate flag and most behaviour bits, hence the separate checks
    // below.
    EXPECT_TRUE(back.equals(expected));
    EXPECT_EQ(back.mAddress.mData.asString(), "10.1.1.1:3128");
    EXPECT_EQ(back.mLogin.mData.mLogin, "user <1>");
    EXPECT_EQ(back.mLogin.mData.mPassword, "p&w\"'");
    EXPECT_EQ(back.mLogin.mData.mDomain, "CORP");
    // The combination 4 | 8 = 12 has no name of its own, yet it comes back unchanged because the
    // behaviour travels as xs:int.
    EXPECT_EQ(back.mBehaviour, proxy.mBehaviour);
    EXPECT_EQ(back.mAuthType, AUTH_UNKNOWN);
    EXPECT_TRUE(back.mAuthentificationNeedsDomain);
    EXPECT_TRUE(back.mIgnoreSSLServerCert);
    EXPECT_EQ(back.mUserAgent, "agent/1.0");
    EXPECT_EQ(back.mInfo, "kept");

    // The written forms of the two objects agree.
    back.mAuthType = proxy.mAuthType;
    // The cast selects the comparison of ISerializable instead of ProxyProperty's own equals().
    // The auth type had to be made equal first only for the record itself to match the source
    // again.
    EXPECT_TRUE(static_cast<ISerializable const&>(back).equals(proxy));
}

} // namespace
