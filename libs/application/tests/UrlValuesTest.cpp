#include "domainmodel/UrlValues.h"
#include "hx_test/MessageForms.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace application::dm;

namespace {

// A URL built part by part, so each field is known without the parser.
Url urlOf(std::string const& server, std::string const& port, int scheme, std::string const& path = "rpc")
{
    Url url;
    url.setServer(server);
    url.setPath(path);
    url.setPortText(port);
    url.setScheme(scheme);
    url.setDomain("WORK");
    url.setLogin("alice");
    url.setPassphrase("se cret");
    return url;
}

template <class Value> std::string textOf(bool xml, Value const& value)
{
    return hx::test::writtenText(xml, [&](sl::Message& message) { value.serialize(message); });
}

template <class Value> Value readBack(bool xml, std::string const& text, Value value = {})
{
    auto reader = hx::test::readerOf(xml, text);
    value.deserialize(*reader);
    EXPECT_EQ(reader->GetReadError(), hx::NoError) << text;
    return value;
}

// What xmllint finds at `path` in the XML text.
std::string xpath(std::string const& xml, std::string const& path)
{
    hx::test::TempFile file(".xml", xml);
    hx::test::ToolResult const result = hx::test::runTool({ "xmllint", "--xpath", path, file.path().string() });
    EXPECT_EQ(result.status, 0) << path << "\n" << xml;
    return result.out.substr(0, result.out.find('\n'));
}

} // namespace

TEST(DmUrlValues, UrlJsonFormHasSevenStringsThenTheScheme)
{
    EXPECT_EQ(textOf(false, urlOf("gw.example", "8123", 12)),
        R"([["gw.example","rpc","8123","https","WORK","alice","se cret",12]])");
    EXPECT_EQ(textOf(false, Url()), R"([["","","","","","","",0]])");
}

TEST(DmUrlValues, XmlFormsReadByAnOutsideParser)
{
    SplashScreenUrlValue const splash(urlOf("pages.example", "443", 12), hx::Point { 640, 480 }, 7);
    std::string const xml = textOf(true, splash);
    EXPECT_EQ(xpath(xml, "string(/Msg/Val/@type)"), "SplashScreenUrlValue");
    EXPECT_EQ(xpath(xml, "string(/Msg/Val/Val[1]/@type)"), "Url");
    EXPECT_EQ(xpath(xml, "count(/Msg/Val/Val[1]/Val)"), "8");
    EXPECT_EQ(xpath(xml, "string(/Msg/Val/Val[1]/Val[1]/@val)"), "pages.example");
    EXPECT_EQ(xpath(xml, "string(/Msg/Val/Val[1]/Val[3]/@val)"), "443");
    EXPECT_EQ(xpath(xml, "string(/Msg/Val/Val[1]/Val[4]/@val)"), "https");
    EXPECT_EQ(xpath(xml, "string(/Msg/Val/Val[1]/Val[8]/@val)"), "12");
    EXPECT_EQ(xpath(xml, "count(/Msg/Val/Val)"), "3");

    LocalAndServerUrl const pair(urlOf("127.0.0.1", "5900", 0), urlOf("relay.example", "443", 12));
    std::string const both = textOf(true, pair);
    EXPECT_EQ(xpath(both, "string(/Msg/Val/@type)"), "LocalAndServerUrl");
    EXPECT_EQ(xpath(both, "string(/Msg/Val/Val[1]/@val)"), "1.0");
    EXPECT_EQ(xpath(both, "string(/Msg/Val/Val[2]/Val[1]/@val)"), "127.0.0.1");
    EXPECT_EQ(xpath(both, "string(/Msg/Val/Val[3]/Val[1]/@val)"), "relay.example");
}

TEST(DmUrlValues, RoundTripsInBothForms)
{
    Url const urls[] = {
        Url(),
        urlOf("gw.example", "8123", 12),
        urlOf("host", "not a port", 3, ""),
        // A scheme number without a text keeps the text it travelled with.
        urlOf("h", "1", 99),
    };
    for (bool xml : { false, true }) {
        for (Url const& url : urls) {
            EXPECT_TRUE(readBack(xml, textOf(xml, url), Url()).equals(url)) << textOf(xml, url);
            SplashScreenUrlValue const splash(url, hx::Point { -3, 70000 }, 65535);
            EXPECT_TRUE(readBack(xml, textOf(xml, splash), SplashScreenUrlValue()).equals(splash));
            LocalAndServerUrl const pair(url, urlOf("relay", "443", 12));
            EXPECT_TRUE(readBack(xml, textOf(xml, pair), LocalAndServerUrl()).equals(pair));
            LocalAndServerUrl const swapped(urlOf("relay", "443", 12), url);
            EXPECT_TRUE(readBack(xml, textOf(xml, swapped), LocalAndServerUrl()).equals(swapped));
            EXPECT_EQ(url.equals(urlOf("relay", "443", 12)), pair.equals(swapped));
        }
    }
}

TEST(DmUrlValues, ReadingRewritesTheSchemeTextFromItsNumber)
{
    // The text says ftp, the number says http: the number wins.
    Url read = readBack(false, R"([["s","p","21","ftp","","","",3]])", Url("https://old.example:1/x", "", "", ""));
    EXPECT_EQ(read.scheme(), 3);
    EXPECT_EQ(read.schemeText(), "http");
    EXPECT_EQ(read.server(), "s");
    EXPECT_EQ(read.port(), "21");
    // The formatted text of the earlier value is not rewritten by reading.
    EXPECT_EQ(read.urlText(), Url("https://old.example:1/x", "", "", "").urlText());

    Url unknown = readBack(false, R"([["s","p","21","mine","","","",99]])", Url());
    EXPECT_EQ(unknown.scheme(), 99);
    EXPECT_EQ(unknown.schemeText(), "mine");
}

TEST(DmUrlValues, LocalAndServerUrlIgnoresTheVersionRead)
{
    LocalAndServerUrl const read = readBack(
        false, R"([["7.3",["l","","5900","","","","",0],["r","","443","https","","","",12]]])", LocalAndServerUrl());
    EXPECT_EQ(read.local().server(), "l");
    EXPECT_EQ(read.remote().server(), "r");
    EXPECT_EQ(read.remote().schemeText(), "https");
    EXPECT_EQ(read.getType(), "LocalAndServerUrl");
    EXPECT_EQ(read.getVersion(), "1.0");
    EXPECT_EQ(textOf(false, read), R"([["1.0",["l","","5900","","","","",0],["r","","443","https","","","",12]]])");
}

TEST(DmUrlValues, ValidAddressNeedsServersAndPortsOnBothSides)
{
    struct Case {
        char const* localServer;
        char const* localPort;
        char const* remoteServer;
        char const* remotePort;
        bool valid;
    };
    Case const cases[] = {
        { "127.0.0.1", "5900", "relay", "443", true },
        { "127.0.0.1", "8123abc", "relay", "1", true },
        { "127.0.0.1", "", "relay", "443", false },
        { "127.0.0.1", "0", "relay", "443", false },
        { "127.0.0.1", "abc", "relay", "443", false },
        { "127.0.0.1", "-5", "relay", "443", false },
        { "", "5900", "relay", "443", false },
        { "127.0.0.1", "5900", "relay", "", false },
        { "127.0.0.1", "5900", "relay", "0", false },
        { "127.0.0.1", "5900", "relay", "https", false },
        { "127.0.0.1", "5900", "", "443", false },
    };
    for (Case const& c : cases) {
        LocalAndServerUrl const pair(urlOf(c.localServer, c.localPort, 0), urlOf(c.remoteServer, c.remotePort, 0));
        EXPECT_EQ(pair.isValidAddress(), c.valid)
            << c.localServer << ":" << c.localPort << " " << c.remoteServer << ":" << c.remotePort;
    }
    EXPECT_FALSE(LocalAndServerUrl().isValidAddress());
    EXPECT_TRUE(LocalAndServerUrl(sl::Url("127.0.0.1", 5900), sl::Url("relay", 443)).isValidAddress());
}

TEST(DmUrlValues, SplashScreenDefaultAndEquality)
{
    SplashScreenUrlValue const empty;
    EXPECT_EQ(empty.url().scheme(), 0);
    EXPECT_TRUE(empty.url().equals(Url()));
    EXPECT_EQ(empty.size().x, 0);
    EXPECT_EQ(empty.size().y, 0);
    EXPECT_EQ(empty.number(), 0);
    EXPECT_EQ(textOf(false, empty), R"([[["","","","","","","",0],[[0,0]],0]])");

    SplashScreenUrlValue const base(urlOf("p", "443", 12), hx::Point { 640, 480 }, 7);
    SplashScreenUrlValue const others[] = {
        SplashScreenUrlValue(urlOf("q", "443", 12), hx::Point { 640, 480 }, 7),
        SplashScreenUrlValue(urlOf("p", "443", 12), hx::Point { 641, 480 }, 7),
        SplashScreenUrlValue(urlOf("p", "443", 12), hx::Point { 640, 481 }, 7),
        SplashScreenUrlValue(urlOf("p", "443", 12), hx::Point { 640, 480 }, 8),
    };
    EXPECT_TRUE(base.equals(SplashScreenUrlValue(urlOf("p", "443", 12), hx::Point { 640, 480 }, 7)));
    for (SplashScreenUrlValue const& other : others) {
        EXPECT_FALSE(base.equals(other));
        EXPECT_FALSE(other.equals(base));
    }
}

TEST(DmUrlValues, SshUrlCarriesItsCredentialsAfterTheUrl)
{
    Url_w_SSH_Auth const byPort("gw.example", 22, "SHA256:abc");
    sl::Url_w_SSH_Auth const got = byPort.get();
    EXPECT_EQ(got.server(), "gw.example");
    EXPECT_EQ(got.port(), "22");
    EXPECT_EQ(got.mHostKeyFingerprint, "SHA256:abc");
    EXPECT_EQ(got.mServerHostKey, "");
    EXPECT_EQ(got.mClientPrivateKey, "");
    EXPECT_EQ(textOf(false, byPort), R"([["gw.example","","22","","","","",0],"SHA256:abc","",""])");

    Url_w_SSH_Auth const withLogin("ssh://gw.example:2222", "tunnel", "", "");
    EXPECT_EQ(withLogin.get().login(), "tunnel");
    EXPECT_TRUE(withLogin.get().equals(sl::Url("ssh://gw.example:2222", "tunnel", "", "")));
    Url_w_SSH_Auth const plain("ssh://gw.example:2222");
    EXPECT_TRUE(plain.get().equals(sl::Url("ssh://gw.example:2222")));
    EXPECT_EQ(plain.get().mHostKeyFingerprint, "");

    std::string const text = R"([["h","","22","","","tunnel","",0],"fp","h ecdsa AAAA","-----BEGIN KEY-----\nx\n"])";
    Url_w_SSH_Auth const read = readBack(false, text, Url_w_SSH_Auth());
    sl::Url_w_SSH_Auth const auth = read.get();
    EXPECT_EQ(auth.login(), "tunnel");
    EXPECT_EQ(auth.mHostKeyFingerprint, "fp");
    EXPECT_EQ(auth.mServerHostKey, "h ecdsa AAAA");
    EXPECT_EQ(auth.mClientPrivateKey, "-----BEGIN KEY-----\nx\n");
    for (bool xml : { false, true })
        EXPECT_TRUE(readBack(xml, textOf(xml, read), Url_w_SSH_Auth()).get().equals(auth)) << textOf(xml, read);
}

// A JSON text with a value of the wrong kind throws part-way; the value read into stays as it was.
TEST(DmUrlValues, AFailedReadLeavesTheValue)
{
    SplashScreenUrlValue splash(urlOf("p", "443", 12), hx::Point { 640, 480 }, 7);
    SplashScreenUrlValue const before = splash;
    auto reader = hx::test::readerOf(false, R"([[["s","","1","","","","",0],[[1,2]],"seven"]])");
    EXPECT_THROW(splash.deserialize(*reader), std::runtime_error);
    EXPECT_TRUE(splash.equals(before));

    Url url = urlOf("p", "443", 12);
    auto badUrl = hx::test::readerOf(false, R"([["s","","1","","","","",true]])");
    EXPECT_THROW(url.deserialize(*badUrl), std::runtime_error);
    EXPECT_TRUE(url.equals(urlOf("p", "443", 12)));

    LocalAndServerUrl pair(urlOf("a", "1", 0), urlOf("b", "2", 0));
    auto badPair = hx::test::readerOf(false, R"([["1.0",["l","","5900","","","","",0],["r"]]])");
    EXPECT_THROW(pair.deserialize(*badPair), std::out_of_range);
    EXPECT_TRUE(pair.equals(LocalAndServerUrl(urlOf("a", "1", 0), urlOf("b", "2", 0))));
}
