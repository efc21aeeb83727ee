#include "transport/Url.h"
#include "transport/UrlParser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using hx::ErrorID;
using sl::Url;

std::string workingDirectory()
{
    return std::filesystem::current_path().string();
}

struct ParseCase {
    char const* text;
    sl::URL_SCHEME scheme;
    char const* schemeText;
    char const* server;
    char const* port;
    char const* path;
    char const* login;
    char const* passphrase;
    ErrorID result;
};

TEST(UrlParse, FieldsOfEachForm)
{
    ParseCase const cases[] = {
        { "http://host", sl::URL_SCHEME_HTTP, "http", "host", "80", "", "", "", hx::NoError },
        { "https://alice:s3cret@host:8443/a/b", sl::URL_SCHEME_HTTPS, "https", "host", "8443", "a/b", "alice", "s3cret",
            hx::NoError },
        { "host:5900", sl::URL_SCHEME_HTTP, "http", "host", "5900", "", "", "", hx::NoError },
        { "HTTP://host", sl::URL_SCHEME_UNKNOWN, "HTTP", "", "", "", "", "", hx::hx_NotSupportedFormat },
        { "gopher://host/x", sl::URL_SCHEME_UNKNOWN, "gopher", "", "", "", "", "", hx::hx_NotSupportedFormat },
        // Default port applied after a failed suffix parse.
        { "http://host:", sl::URL_SCHEME_HTTP, "http", "host", "80", "", "", "", hx::hx_WrongFormat },
        { "http://:80", sl::URL_SCHEME_HTTP, "http", "", "80", "", "", "", hx::sl_InvalidServerAddress },
        { "http://", sl::URL_SCHEME_HTTP, "http", "", "80", "", "", "", hx::sl_InvalidServerAddress },
        // No bracketed IPv6: the second ":" lands in the port.
        { "http://[::1]:80/", sl::URL_SCHEME_HTTP, "http", "[", ":1]:80", "", "", "", hx::hx_WrongFormat },
        { "http://a\\b:80/", sl::URL_SCHEME_HTTP, "http", "a\\b", "80", "", "", "", hx::hx_WrongFormat },
        { "http://a@b@c", sl::URL_SCHEME_HTTP, "http", "b@c", "80", "", "a", "", hx::NoError },
        { "http://u:p:q@h", sl::URL_SCHEME_HTTP, "http", "h", "80", "", "u", "p:q", hx::NoError },
        // A ":" in front of the user part: the whole part is the login.
        { "http://:pw@h", sl::URL_SCHEME_HTTP, "http", "h", "80", "", ":pw", "", hx::NoError },
        { "http://CORP\\bob@h", sl::URL_SCHEME_HTTP, "http", "h", "80", "", "CORP\\bob", "", hx::NoError },
        { "http://host/x@y", sl::URL_SCHEME_HTTP, "http", "y", "80", "", "host/x", "", hx::NoError },
        { "urp://user@host", sl::URL_SCHEME_URP, "urp", "user@host", "16501", "", "", "", hx::NoError },
        { "  http://host  ", sl::URL_SCHEME_HTTP, "http", "host", "80", "", "", "", hx::NoError },
        { "http:// host : 81 / p ", sl::URL_SCHEME_HTTP, "http", "host", "81", "p", "", "", hx::NoError },
        { "http://h/p?q=1#f", sl::URL_SCHEME_HTTP, "http", "h", "80", "p?q=1#f", "", "", hx::NoError },
        { "http://h:port", sl::URL_SCHEME_HTTP, "http", "h", "port", "", "", "", hx::NoError },
        { "ftp://h", sl::URL_SCHEME_FTP, "ftp", "h", "21", "", "", "", hx::NoError },
        { "vnc://h", sl::URL_SCHEME_VNC, "vnc", "h", "5900", "", "", "", hx::NoError },
        { "rdp://h", sl::URL_SCHEME_RDP, "rdp", "h", "3389", "", "", "", hx::NoError },
        { "https://h", sl::URL_SCHEME_HTTPS, "https", "h", "443", "", "", "", hx::NoError },
        { "urp://10.0.0.5", sl::URL_SCHEME_URP, "urp", "10.0.0.5", "16501", "", "", "", hx::NoError },
        { "file:////tmp/x", sl::URL_SCHEME_FILE, "file", "", "", "/tmp/x", "", "", hx::NoError },
        { "/tmp/x", sl::URL_SCHEME_FILE, "file", "", "", "/tmp/x", "", "", hx::NoError },
        { "file:////tmp\\a\\b", sl::URL_SCHEME_FILE, "file", "", "", "/tmp/a/b", "", "", hx::NoError },
        // No user part for file URLs; a bad server still fails.
        { "file://a:b:c/x", sl::URL_SCHEME_FILE, "file", "a", "b:c", nullptr, "", "", hx::hx_WrongFormat },
    };
    for (ParseCase const& c : cases) {
        Url url(c.text);
        EXPECT_EQ(url.parseError(), c.result) << c.text;
        EXPECT_EQ(url.scheme(), c.scheme) << c.text;
        EXPECT_EQ(url.schemeText(), c.schemeText) << c.text;
        EXPECT_EQ(url.server(), c.server) << c.text;
        EXPECT_EQ(url.port(), c.port) << c.text;
        if (c.path) {
            EXPECT_EQ(url.path(), c.path) << c.text;
        }
        EXPECT_EQ(url.login(), c.login) << c.text;
        EXPECT_EQ(url.passphrase(), c.passphrase) << c.text;
        EXPECT_EQ(url.urlText(), url.toString()) << c.text;
        EXPECT_EQ(sl::UrlParser().isValid(c.text), c.result) << c.text;
        EXPECT_EQ(sl::UrlParser().getScheme(c.text), c.scheme) << c.text;
    }
}

TEST(UrlParse, RelativeFilePathsJoinTheWorkingDirectory)
{
    std::string const cwd = workingDirectory();
    struct {
        char const* text;
        std::string path;
    } const cases[] = {
        { "host", cwd + "/host" },
        { "tmp/x", cwd + "/tmp/x" },
        { "file:///tmp/x", cwd + "/tmp/x" },
        { "file:///a/../b/./c", cwd + "/b/c" },
        { "file:///.", cwd },
        { "file:///x/", cwd + "/x" },
        { "", cwd },
    };
    for (auto const& c : cases) {
        Url url(c.text);
        EXPECT_EQ(url.parseError(), hx::NoError) << c.text;
        EXPECT_EQ(url.scheme(), sl::URL_SCHEME_FILE) << c.text;
        EXPECT_EQ(url.server(), "") << c.text;
        EXPECT_EQ(url.path(), c.path) << c.text;
    }
}

TEST(UrlParse, WrittenBackWithDefaultPortAndClosingSlash)
{
    struct {
        char const* text;
        char const* written;
    } const cases[] = {
        { "http://host", "http://host:80/" },
        { "urp://10.0.0.5", "urp://10.0.0.5:16501/" },
        { "https://u:p@h:8443/a/b", "https://h:8443/a/b" },
        { "/tmp/x", "file:////tmp/x" },
        { "http://:80", "http:///" },
    };
    for (auto const& c : cases) {
        Url url(c.text);
        EXPECT_EQ(url.toString(), c.written) << c.text;
        EXPECT_EQ(url.urlText(), c.written) << c.text;
    }
}

TEST(UrlParse, FieldsTheParseDoesNotReachKeepTheirValues)
{
    Url url("http://old:pw@first:1/p", "old", "pw", "CORP");
    ASSERT_EQ(url.set("https://second"), hx::NoError);
    EXPECT_EQ(url.login(), "old");
    EXPECT_EQ(url.passphrase(), "pw");
    EXPECT_EQ(url.domain(), "CORP");
    EXPECT_EQ(url.server(), "second");

    // A urp text has no user part even with an "@".
    ASSERT_EQ(url.set("urp://x@y"), hx::NoError);
    EXPECT_EQ(url.login(), "old");

    // An unknown scheme leaves server, port and path; the scheme text is the one written.
    ASSERT_EQ(url.set("https://keep:9/path"), hx::NoError);
    EXPECT_EQ(url.set("sftp://other:22/x"), hx::hx_NotSupportedFormat);
    EXPECT_EQ(url.scheme(), sl::URL_SCHEME_UNKNOWN);
    EXPECT_EQ(url.schemeText(), "sftp");
    EXPECT_EQ(url.server(), "keep");
    EXPECT_EQ(url.port(), "9");
    EXPECT_EQ(url.path(), "path");
    EXPECT_EQ(url.parseError(), hx::hx_NotSupportedFormat);
    EXPECT_EQ(url.urlText(), "sftp://keep:9/path");

    // A user part replaces both credentials, an absent passphrase included.
    ASSERT_EQ(url.set("http://new@h"), hx::NoError);
    EXPECT_EQ(url.login(), "new");
    EXPECT_EQ(url.passphrase(), "");
}

TEST(UrlParse, DefaultPrefixReplacesTheGuess)
{
    sl::UrlParser parser;
    sl::URL_SCHEME scheme = sl::URL_SCHEME_INVALID;
    std::string schemeText, server, port, path, login, passphrase;
    EXPECT_EQ(parser.parseServerAddress(scheme, schemeText, server, port, path, login, passphrase, "host", "urp://"),
        hx::NoError);
    EXPECT_EQ(scheme, sl::URL_SCHEME_URP);
    EXPECT_EQ(server, "host");
    EXPECT_EQ(port, "16501");

    // A prefix that names no scheme is tried once, not again and again.
    EXPECT_EQ(parser.parseServerAddress(scheme, schemeText, server, port, path, login, passphrase, "host", "x"),
        hx::hx_NotSupportedFormat);
    EXPECT_EQ(scheme, sl::URL_SCHEME_UNKNOWN);
    EXPECT_EQ(server, "host");
}

TEST(UrlFormat, EscapedFormCarriesTheCredentials)
{
    struct {
        char const* text;
        char const* login;
        char const* passphrase;
        char const* domain;
        char const* escaped;
    } const cases[] = {
        { "http://proxy:8080", "a b", "", "corp", "http://corp\\a%20b@proxy:8080/" },
        { "http://proxy:8080", "u", "p@ss:w", "", "http://u:p%40ss%3Aw@proxy:8080/" },
        { "http://proxy:8080/x", "", "ignored", "corp", "http://proxy:8080/x" },
        { "http://proxy", "\xC3\xA4~._-", "", "", "http://%C3%A4~._-@proxy:80/" },
        { "http://proxy:8080", "u", "p", "a@b:c\\d/e%", "http://a%40b%3Ac%5Cd%2Fe%25\\u:p@proxy:8080/" },
    };
    for (auto const& c : cases) {
        Url url(c.text, c.login, c.passphrase, c.domain);
        EXPECT_EQ(url.toEscapedString(), c.escaped) << c.text;
        EXPECT_EQ(url.toString().find('@'), std::string::npos) << c.text;
    }
    // Without a server no "@" is written.
    Url serverless = Url::createFromServerAndPort("", 0);
    serverless.setLogin("u");
    EXPECT_EQ(serverless.toEscapedString(), "u/");
}

TEST(UrlFormat, EscapeStringKeepsOnlyTheUnreservedBytes)
{
    struct {
        std::string text;
        char const* escaped;
    } const cases[] = {
        { "AZaz09-._~", "AZaz09-._~" },
        { " ", "%20" },
        { "\xC3", "%C3" },
        { std::string("\0\xff/", 3), "%00%FF%2F" },
        { "", "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(sl::escapeString(c.text), c.escaped);
    int unreserved = 0;
    for (int byte = 0; byte < 256; ++byte)
        unreserved += sl::isunreserved(static_cast<unsigned char>(byte)) ? 1 : 0;
    EXPECT_EQ(unreserved, 26 + 26 + 10 + 4);
}

// A file URL holds a file's name as it stands; libcurl gets its segments escaped. Other schemes
// hold their path in URL form already and go as they are.
TEST(UrlFormat, TransferFormEscapesAFileUrlsPath)
{
    struct {
        char const* text;
        char const* written;
    } const cases[] = {
        { "file://localhost//tmp/a b/c.txt", "file://localhost//tmp/a%20b/c.txt" },
        { "file://localhost//tmp/50%/x:y#?\xc3\xbc", "file://localhost//tmp/50%25/x%3Ay%23%3F%C3%BC" },
        { "file://localhost//tmp/dir/", "file://localhost//tmp/dir/" },
        { "http://h/a%20b?x=1", "http://h:80/a%20b?x=1" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(Url(c.text).toTransferString(), c.written) << c.text;
}

TEST(UrlFormat, ServerPortPathWithoutScheme)
{
    struct {
        char const* server;
        unsigned port;
        char const* path;
        char const* written;
    } const cases[] = {
        { "127.0.0.1", 1080, "", "127.0.0.1:1080" },
        { "127.0.0.1", 1080, "x", "127.0.0.1:1080/x" },
        { "", 1080, "x", "/x" },
    };
    for (auto const& c : cases) {
        Url url(c.server, c.port);
        url.setPath(c.path);
        EXPECT_EQ(url.toStringAsIP(), c.written);
    }
    EXPECT_EQ(Url("http://h").toStringAsIP(), "h:80");
}

TEST(UrlRecord, ServerAndPortWithoutParse)
{
    Url url("10.0.0.1", 0);
    EXPECT_EQ(url.server(), "10.0.0.1");
    EXPECT_EQ(url.port(), "0");
    EXPECT_EQ(url.getPortAsInt(), 0);
    EXPECT_EQ(url.scheme(), sl::URL_SCHEME_UNKNOWN);
    EXPECT_EQ(url.schemeText(), "");
    EXPECT_EQ(url.urlText(), "");
    EXPECT_EQ(url.toString(), "10.0.0.1:0/");
    EXPECT_TRUE(url.equals(Url::createFromServerAndPort("10.0.0.1", 0)));
}

TEST(UrlRecord, PortAsNumber)
{
    struct {
        char const* port;
        int number;
    } const cases[] = { { "8080", 8080 }, { "abc", 0 }, { "12ab", 12 }, { "-5", -5 } };
    for (auto const& c : cases)
        EXPECT_EQ(Url(std::string("http://h:") + c.port).getPortAsInt(), c.number) << c.port;
    EXPECT_EQ(Url("http://h").getPortAsInt(), 80);
}

TEST(UrlRecord, SetSchemeTakesKnownTextsOnly)
{
    struct {
        int scheme;
        char const* text;
    } const cases[] = {
        { 7, "before" },
        { 2, "sftp" },
        { 0, "" },
        { 12, "https" },
        { 28, "urp" },
        { 31, "before" },
        { -1, "before" },
    };
    for (auto const& c : cases) {
        Url url = Url::createFromServerAndPort("h", 1);
        url.setScheme(3);
        url.setScheme(c.scheme);
        EXPECT_EQ(static_cast<int>(url.scheme()), c.scheme);
        EXPECT_EQ(url.schemeText(), std::string(c.text) == "before" ? "http" : c.text) << c.scheme;
        EXPECT_EQ(url.urlText(), "");
    }
}

TEST(UrlRecord, EqualsComparesEveryFieldButTextAndError)
{
    Url const base("https://h:1/p", "u", "pw", "d");
    struct {
        char const* name;
        void (*change)(Url&);
    } const changes[] = {
        { "scheme", [](Url& u) { u.setScheme(3); } },
        { "server", [](Url& u) { u.setServer("x"); } },
        { "path", [](Url& u) { u.setPath("x"); } },
        { "port", [](Url& u) { u.setPort(2); } },
        { "login", [](Url& u) { u.setLogin("x"); } },
        { "domain", [](Url& u) { u.setDomain("x"); } },
        { "passphrase", [](Url& u) { u.setPassphrase("x"); } },
    };
    for (auto const& c : changes) {
        Url other = base;
        EXPECT_TRUE(other.equals(base));
        c.change(other);
        EXPECT_FALSE(other.equals(base)) << c.name;
    }
    // Only the scheme text differs: an unknown scheme leaves every other field.
    Url plain = Url::createFromServerAndPort("h", 1);
    Url sftp = plain;
    sftp.set("sftp://x:2/y");
    EXPECT_EQ(sftp.scheme(), plain.scheme());
    EXPECT_EQ(sftp.toStringAsIP(), plain.toStringAsIP());
    EXPECT_FALSE(sftp.equals(plain));

    // Same fields, different text and error.
    Url bad("http://h:");
    Url rebuilt = Url::createFromServerAndPort("h", 80);
    rebuilt.setScheme(3);
    EXPECT_NE(bad.parseError(), rebuilt.parseError());
    EXPECT_TRUE(bad.equals(rebuilt));

    Url copy;
    copy = bad;
    EXPECT_EQ(copy.parseError(), hx::hx_WrongFormat);
    EXPECT_EQ(copy.urlText(), bad.urlText());

    copy.clear();
    EXPECT_TRUE(copy.equals(Url()));
    EXPECT_EQ(copy.parseError(), hx::NoError);
}

TEST(UrlRecord, LocalAndResolvedServers)
{
    struct {
        char const* server;
        bool local;
    } const cases[] = { { "127.0.0.1", true }, { "localhost", true }, { "LOCALHOST", false }, { "127.0.0.2", false },
        { "::1", false } };
    for (auto const& c : cases)
        EXPECT_EQ(Url::isLocal(Url(c.server, 1)), c.local) << c.server;

    EXPECT_EQ(Url("127.0.0.1", 1).resolveServer(), "127.0.0.1");
    EXPECT_EQ(Url("no-such-host.invalid", 1).resolveServer(), "");
}

TEST(UrlSshAuth, KeyMaterialTravelsWithTheUrl)
{
    auto url = sl::Url_w_SSH_Auth::createFromClientPrivateKey("urp://gw:22", "tunnel", "-----BEGIN KEY-----");
    EXPECT_EQ(url.server(), "gw");
    EXPECT_EQ(url.port(), "22");
    EXPECT_EQ(url.login(), "tunnel");
    EXPECT_EQ(url.passphrase(), "");
    EXPECT_EQ(url.domain(), "");
    EXPECT_EQ(url.mClientPrivateKey, "-----BEGIN KEY-----");
    EXPECT_EQ(url.mServerHostKey, "");
    EXPECT_EQ(url.mHostKeyFingerprint, "");
    EXPECT_EQ(sl::Url_w_SSH_Auth::createFromClientPrivateKey("urp://gw", "t", nullptr).mClientPrivateKey, "");

    sl::Url_w_SSH_Auth copy;
    copy = url;
    EXPECT_TRUE(copy.equals(url));
    for (std::string sl::Url_w_SSH_Auth::*field : { &sl::Url_w_SSH_Auth::mHostKeyFingerprint,
             &sl::Url_w_SSH_Auth::mServerHostKey, &sl::Url_w_SSH_Auth::mClientPrivateKey }) {
        sl::Url_w_SSH_Auth other(url);
        other.*field += "x";
        EXPECT_FALSE(other.equals(url));
        EXPECT_TRUE(other.Url::equals(url));
    }
    sl::Url_w_SSH_Auth moved(url);
    moved.setServer("elsewhere");
    EXPECT_FALSE(moved.equals(url));
}

} // namespace
