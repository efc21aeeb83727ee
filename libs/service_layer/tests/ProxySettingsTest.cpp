#include "network/ProxySettings.h"
#include "encrypt.h"
#include "network/ProxyAdapters.h"
#include "presentation/JsonMessage.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using service::ProxySettings;

ProxySettings someSettings()
{
    ProxySettings settings;
    settings.mAddr = { "proxy.local", 3128 };
    settings.mLogin = { "Alice", "WORK", "pä ss" };
    settings.mBehaviour.mUserAgent = "agent/1";
    settings.mBehaviour.mOffroad = true;
    settings.mBehaviour.mAuthNeedsDomain = true;
    settings.mAutodetect = false;
    return settings;
}

TEST(ProxySettings, DefaultRecord)
{
    ProxySettings const settings;
    EXPECT_EQ(settings.mAddr.mHost, "");
    EXPECT_EQ(settings.mAddr.mPort, 0);
    EXPECT_EQ(settings.mLogin, ProxySettings::Login {});
    EXPECT_EQ(settings.mBehaviour.mUserAgent, sl::ProxyProperty::cDefaultUserAgent);
    EXPECT_EQ(ProxySettings::Behaviour::cDefaultAgent,
        "Mozilla/5.0 (compatible; MSIE 10.6; Windows NT 6.1; Trident/5.0; InfoPath.2; SLCC1; .NET CLR 3.0.4506.2152; "
        ".NET CLR 3.5.30729; .NET CLR 2.0.50727) 3gpp-gba UNTRUSTED/1.0");
    EXPECT_FALSE(settings.mBehaviour.mOffroad);
    EXPECT_FALSE(settings.mBehaviour.mAuthNeedsDomain);
    EXPECT_TRUE(settings.mAutodetect);
    // A new record asks route detection to look for a proxy itself.
    EXPECT_EQ(service::Proxy2ProxyPropertyAdapter(settings).mBehaviour, sl::UNKNOWN_PROPERTIES);
}

TEST(ProxySettings, WireFormInOrderWithScrambledLogin)
{
    sl::JsonMessage message;
    someSettings().serialize(message);
    auto const values = nlohmann::json::parse(message.asCompactString()).at(0);
    ASSERT_EQ(values.size(), 9u) << values;
    EXPECT_EQ(values[0], "proxy.local");
    EXPECT_EQ(values[1], 3128);
    for (int i : { 2, 3, 4 })
        EXPECT_EQ(values[i].get<std::string>().substr(0, 1), hx::cEncryptMarker) << values[i];
    EXPECT_EQ(hx::decrypt(values[2].get<std::string>()), "Alice");
    EXPECT_EQ(hx::decrypt(values[3].get<std::string>()), "WORK");
    EXPECT_EQ(hx::decrypt(values[4].get<std::string>()), "pä ss");
    EXPECT_EQ(values[5], "agent/1");
    EXPECT_EQ(values[6], true);
    EXPECT_EQ(values[7], true);
    EXPECT_EQ(values[8], false);

    sl::JsonMessage empty;
    ProxySettings().serialize(empty);
    auto const defaults = nlohmann::json::parse(empty.asCompactString()).at(0);
    EXPECT_EQ(defaults[0], "");
    EXPECT_EQ(defaults[1], 0);
    EXPECT_EQ(hx::decrypt(defaults[4].get<std::string>()), "");
    EXPECT_EQ(defaults[5], ProxySettings::Behaviour::cDefaultAgent);
    EXPECT_EQ(defaults[8], true);

    sl::XmlMessage xml;
    ProxySettings().serialize(xml);
    std::string text;
    xml.GetBinaryPackage()->mXmlPart.peek(text);
    EXPECT_NE(text.find("<Val type=\"ProxySettings\" isComplex=\"true\">"), std::string::npos) << text;
}

TEST(ProxySettings, RoundTripsInBothForms)
{
    ProxySettings const original = someSettings();
    sl::JsonMessage json;
    original.serialize(json);
    sl::JsonMessage jsonIn;
    jsonIn.reset(json.asCompactString());
    ProxySettings fromJson;
    fromJson.deserialize(jsonIn);
    EXPECT_EQ(fromJson, original);

    sl::XmlMessage xml;
    original.serialize(xml);
    sl::XmlMessage xmlIn;
    xmlIn.Initialize(*xml.GetBinaryPackage(), {});
    ProxySettings fromXml;
    fromXml.deserialize(xmlIn);
    EXPECT_EQ(xmlIn.GetReadError(), hx::NoError);
    EXPECT_EQ(fromXml, original);
}

TEST(ProxySettings, ComparisonIsExact)
{
    ProxySettings a = someSettings();
    ProxySettings b = someSettings();
    EXPECT_EQ(a, b);
    b.mLogin.mUser = "alice";
    EXPECT_NE(a, b);
    b = a;
    b.mLogin.mDomain = "work";
    EXPECT_NE(a, b);
    b = a;
    b.mAutodetect = true;
    EXPECT_NE(a, b);
    b = a;
    b.mAddr.mPort = 3129;
    EXPECT_NE(a, b);
}

TEST(ProxyAdapters, AddressFromPortTexts)
{
    struct Case {
        char const* host;
        char const* port;
        char const* wantHost;
        uint16_t wantPortFromProperty;
        uint16_t wantPortFromAddress;
    };
    Case const cases[] = {
        { "p", "8080", "p", 8080, 8080 },
        { "p", "8080x", "p", 8080, 8080 },
        { "p", "http", "p", 0, 0 },
        { "", "8080", "", 0, 8080 },
        { "p", "", "", 0, 0 },
        { "p", "65537", "p", 1, 1 },
    };
    for (Case const& c : cases) {
        sl::ProxyAddress const address { c.host, c.port };
        sl::ProxyProperty property(address, sl::ProxyLogin {});
        auto const fromProperty = service::ProxyProperty2ProxyAddrAdapter(property);
        EXPECT_EQ(fromProperty.mHost, c.wantHost) << c.host << ":" << c.port;
        EXPECT_EQ(fromProperty.mPort, c.wantPortFromProperty) << c.host << ":" << c.port;
        EXPECT_EQ(service::ProxyProperty2ProxyAddrAdapter(address).mPort, c.wantPortFromAddress)
            << c.host << ":" << c.port;
    }
}

TEST(ProxyAdapters, LoginKeepsItsThreeTexts)
{
    sl::ProxyLogin const login("user", "domain", "password");
    auto const converted = service::ProxyProperty2ProxyLoginAdapter(login);
    EXPECT_EQ(converted, (ProxySettings::Login { "user", "domain", "password" }));
    sl::ProxyProperty property;
    property.mLogin.mData = login;
    EXPECT_EQ(service::ProxyProperty2ProxyLoginAdapter(property), converted);
}

TEST(ProxyAdapters, OffroadAndAutodetect)
{
    EXPECT_EQ(service::OffroadFlag2ConnectionMode(true), 12);
    EXPECT_EQ(service::OffroadFlag2ConnectionMode(false), 31);
    EXPECT_TRUE(service::ConnectionMode2OffroadFlag(static_cast<sl::CONNECTION_MODI>(12)));
    for (int mode : { 0, 4, 8, 28, 31 })
        EXPECT_FALSE(service::ConnectionMode2OffroadFlag(static_cast<sl::CONNECTION_MODI>(mode))) << mode;

    sl::Route route;
    route.mProxy.mBehaviour = sl::UNKNOWN_PROPERTIES;
    route.mMode = sl::ALL_CONNECTION_MODI;
    EXPECT_TRUE(service::Route2AutodetectAdapter(route));
    EXPECT_TRUE(service::Autodetect2RouteAdapter(route));
    route.mMode = static_cast<sl::CONNECTION_MODI>(30);
    EXPECT_FALSE(service::Route2AutodetectAdapter(route));
    route.mMode = sl::ALL_CONNECTION_MODI;
    route.mProxy.mBehaviour = sl::HAS_PROXY;
    EXPECT_FALSE(service::Route2AutodetectAdapter(route));
}

TEST(ProxyAdapters, PropertyFromSettings)
{
    ProxySettings settings = someSettings();
    settings.mAutodetect = true;
    sl::ProxyProperty property = service::Proxy2ProxyPropertyAdapter(settings);
    EXPECT_EQ(property.mBehaviour, sl::UNKNOWN_PROPERTIES);
    EXPECT_EQ(property.mAddress.mData.mProxyAddress, "proxy.local");
    EXPECT_EQ(property.mAddress.mData.mProxyPort, "3128");
    EXPECT_EQ(property.mLogin.mData.mLogin, "Alice");
    EXPECT_EQ(property.mLogin.mData.mDomain, "WORK");
    EXPECT_EQ(property.mLogin.mData.mPassword, "pä ss");
    EXPECT_EQ(property.mUserAgent, "agent/1");
    EXPECT_TRUE(property.mAuthentificationNeedsDomain);
    EXPECT_EQ(property.mAuthType, sl::AUTH_UNKNOWN);
    EXPECT_FALSE(property.mIgnoreSSLServerCert);

    settings.mAutodetect = false;
    settings.mAddr = { "", 8080 };
    EXPECT_EQ(service::Proxy2ProxyPropertyAdapter(settings).mBehaviour, sl::HAS_PROXY);
    settings.mAddr = { "", 0 };
    property = service::Proxy2ProxyPropertyAdapter(settings);
    EXPECT_EQ(property.mBehaviour, sl::NO_PROXY);
    EXPECT_EQ(property.mAddress.mData.mProxyPort, "0");
}

TEST(ProxyAdapters, SettingsFromRoute)
{
    sl::Route route;
    route.mProxy = sl::ProxyProperty(sl::ProxyAddress { "gw", "8080" }, sl::ProxyLogin("u", "d", "p"));
    route.mProxy.mUserAgent = "agent/2";
    route.mProxy.mAuthentificationNeedsDomain = true;
    route.mMode = sl::MODI_FOR_HTTP;
    ProxySettings settings = service::Route2ProxyAdapter(route);
    EXPECT_EQ(settings.mAddr, (ProxySettings::Addr { "gw", 8080 }));
    EXPECT_EQ(settings.mLogin, (ProxySettings::Login { "u", "d", "p" }));
    EXPECT_EQ(settings.mBehaviour.mUserAgent, "agent/2");
    EXPECT_TRUE(settings.mBehaviour.mOffroad);
    EXPECT_TRUE(settings.mBehaviour.mAuthNeedsDomain);
    EXPECT_FALSE(settings.mAutodetect);

    sl::Route carrier;
    carrier.mProxy.mBehaviour = sl::UNKNOWN_PROPERTIES;
    settings = service::Route2ProxyAdapter(carrier);
    EXPECT_FALSE(settings.mBehaviour.mOffroad);
    EXPECT_FALSE(settings.mAutodetect);
}

} // namespace
