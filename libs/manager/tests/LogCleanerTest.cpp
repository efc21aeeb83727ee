#include "LogCleaner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string const M(hx::cReplacement);

// Fills every "{}" of a template with the given text.
std::string fill(std::string pattern, std::string const& value)
{
    for (size_t p = pattern.find("{}"); p != std::string::npos; p = pattern.find("{}", p + value.size()))
        pattern.replace(p, 2, value);
    return pattern;
}

// A password that contains characters a naive scanner trips over, of exactly `length` bytes.
std::string password(size_t length)
{
    std::string const alphabet = "Q3cr3T-x_+=/.:!";
    std::string result;
    for (size_t i = 0; i < length; ++i)
        result += alphabet[i % alphabet.size()];
    return result;
}

TEST(LogCleaner, ReplacementIsTheExactMarkerText)
{
    EXPECT_EQ(M, "<!--      removed - security reasons      -->");
    EXPECT_EQ(M.size(), 45u);
}

// Every start option that carries a password loses its whole value, whatever its length and
// however it is quoted; the option name, the separator and what follows stay.
TEST(LogCleaner, PasswordOptionsLoseTheWholeValue)
{
    std::vector<std::string> const lines = {
        "prog --StartMode AsClient --net.ProxyPassword {} --net.ProxyUser bob",
        "prog --net.ProxyPassword {}",
        "prog --setAccessPassword {} --x 1",
        "prog --setSettingsDialogPassword {}\n--next line",
        "prog --enableLog 2 32 /tmp/a.log user domain {} --sessionLogPath /tmp",
        "prog --enableLog 2 32 \"/tmp/my logs/a.log\" user \"\" {}",
        "prog --enableLog 2 32 /tmp/my logs/a.log user domain {} --x",
    };
    struct Quoting {
        char const* name;
        char const* open;
        char const* close;
    };
    std::vector<Quoting> const quotings
        = { { "unquoted", "", "" }, { "quoted", "\"", "\"" }, { "xml-quoted", "&quot;", "&quot;" } };
    for (size_t length : { 1u, 45u, 200u }) {
        std::string const secret = password(length);
        for (auto const& q : quotings) {
            for (auto const& line : lines) {
                std::string const input = fill(line, q.open + secret + q.close);
                std::string expected = fill(line, M);
                // A file name with an unquoted blank shifts the words: the domain goes as well.
                if (line.find("my logs/a.log user domain") != std::string::npos)
                    expected = fill("prog --enableLog 2 32 /tmp/my logs/a.log user {} --x", M);
                std::string const cleaned = hx::LogCleaner::cleanLogLine(input);
                EXPECT_EQ(cleaned, expected) << q.name << ", length " << length << ": " << input;
                EXPECT_EQ(cleaned.find(secret), std::string::npos) << input;
                EXPECT_EQ(hx::LogCleaner::cleanLogLine(cleaned), cleaned) << input;
            }
        }
    }
}

TEST(LogCleaner, PasswordWithBlanksAndDashesInsideQuotesGoesWhole)
{
    std::string const input = "x --setAccessPassword \"a b -c --d\" --y";
    EXPECT_EQ(hx::LogCleaner::cleanLogLine(input), "x --setAccessPassword " + M + " --y");
    std::string const log = "x --enableLog 2 32 f u d \"p -q\" --y";
    EXPECT_EQ(hx::LogCleaner::cleanLogLine(log), "x --enableLog 2 32 f u d " + M + " --y");
}

TEST(LogCleaner, OptionsWithoutASecretStayUnchanged)
{
    for (std::string const text : {
             "prog --net.ProxyPassword",
             "prog --net.ProxyPassword ",
             "prog --enableLog 2 32 /tmp/a.log",
             "prog --enableLog 2 32 /tmp/a.log user dom",
             "prog --enableLog 2 32 /tmp/a.log user dom --sessionLogPath /tmp x y",
             "prog --enableLogX 2 32 a b c d",
             "no trigger at all: <Val type=\"xs:string\" val=\"x\"/>",
         })
        EXPECT_EQ(hx::LogCleaner::cleanLogLine(text), text) << text;
}

std::string sval(std::string const& v)
{
    return "<Val type=\"xs:string\" val=\"" + v + "\"/>";
}

// The rules that find their secret as the n-th value after a message trigger, and the others of
// the same table, each with input and expected output.
TEST(LogCleaner, MessageRules)
{
    std::string const arrQ = "&lt;Val type=&quot;sl:array[xs:string]&quot;&gt;a, b&lt;/Val&gt;";
    struct Case {
        std::string input;
        std::string expected;
        bool singleMessage = true; // cleaning the result again changes nothing
    };
    std::vector<Case> const cases = {
        // serialised proxy login: the third string value
        { "<O type=\"SerializeAbleProxyLogin\">" + sval("h") + sval("u") + sval("pw") + sval("z"),
            "<O type=\"SerializeAbleProxyLogin\">" + sval("h") + sval("u") + M + sval("z"), false },
        // only two values follow: unchanged
        { "<O type=\"SerializeAbleProxyLogin\">" + sval("h") + sval("u"),
            "<O type=\"SerializeAbleProxyLogin\">" + sval("h") + sval("u") },
        // two messages in one text
        { "type=\"SerializeAbleProxyLogin\"" + sval("a") + sval("b") + sval("c") + " type=\"SerializeAbleProxyLogin\""
                + sval("d") + sval("e") + sval("f"),
            "type=\"SerializeAbleProxyLogin\"" + sval("a") + sval("b") + M + " type=\"SerializeAbleProxyLogin\""
                + sval("d") + sval("e") + M,
            false },
        // the end marker is missing: unchanged
        { "foo=\"getCredentialPropertiesRequest\"" + sval("u") + "<Val type=\"xs:string\" val=\"pw\"",
            "foo=\"getCredentialPropertiesRequest\"" + sval("u") + "<Val type=\"xs:string\" val=\"pw\"" },
        { "foo=\"getCredentialPropertiesRequest\"" + sval("u") + sval("pw"),
            "foo=\"getCredentialPropertiesRequest\"" + sval("u") + M },
        { "foo=\"orderToJoinSessionRequest\"" + sval("id") + sval("pw"),
            "foo=\"orderToJoinSessionRequest\"" + sval("id") + M },
        { "foo=\"changeProxyLoginRequest\"" + sval("a") + sval("b") + sval("pw"),
            "foo=\"changeProxyLoginRequest\"" + sval("a") + sval("b") + M },
        { "foo=\"obtainRootRightsRequest\"" + sval("a") + sval("b") + sval("pw"),
            "foo=\"obtainRootRightsRequest\"" + sval("a") + sval("b") + M },
        { "foo=\"refreshPortalLoginRequest\"" + sval("u") + sval("pw"),
            "foo=\"refreshPortalLoginRequest\"" + sval("u") + M },
        // list entry with a single-quoted value
        { "net.ProxyPassword : 'pw 1', net.ProxyUser : 'u'", "net.ProxyPassword : " + M + ", net.ProxyUser : 'u'" },
        // XML configuration
        { "<K val=\"net.ProxyPassword\"><Val type=\"sl:array[xs:string]\">pw</Val></K>",
            "<K val=\"net.ProxyPassword\">" + M + "</K>" },
        // escaped web-API commands
        { "val=&quot;obtainRootRights&quot; " + arrQ + " rest", "val=&quot;obtainRootRights&quot; " + M + " rest" },
        { "val=&quot;installRemoteHost&quot; " + arrQ + " rest", "val=&quot;installRemoteHost&quot; " + M + " rest" },
        // parse lines: the arguments up to the end of the line, whatever their length
        { "command=obtainRootRights , args : [" + password(200) + "]\nnext",
            "command=obtainRootRights , args : [" + M + "\nnext" },
        { "command=installRemoteHost , args : [u, pw]\nnext line", "command=installRemoteHost , args : [" + M },
        // portal login in XML and JSON
        { "POST /auth/login <request><user>u</user><password>pw</password></request>",
            "POST /auth/login <request><user>u</user>" + M + "</request>" },
        { R"({"method":"server/auth::loginViaUserCredentials","params":["user","pw"],"id":7})",
            R"({"method":"server/auth::loginViaUserCredentials","params":["user)" + M + ":7}" },
    };
    for (auto const& c : cases) {
        std::string const cleaned = hx::LogCleaner::cleanLogLine(c.input);
        EXPECT_EQ(cleaned, c.expected) << c.input;
        if (c.singleMessage) {
            EXPECT_EQ(hx::LogCleaner::cleanLogLine(cleaned), cleaned) << c.input;
        }
    }
}

TEST(LogCleaner, QuotedValueMustOpenWithinThreeCharactersOfTheTrigger)
{
    std::string const near = "--net.ProxyPassword   \"pw\" tail";
    EXPECT_EQ(hx::removeProxyPasswordInQuotes(near, hx::cProxyPasswordCommandLineMarker, "\""),
        "--net.ProxyPassword   " + M + " tail");
    std::string const far = "--net.ProxyPassword    \"pw\" tail";
    EXPECT_EQ(hx::removeProxyPasswordInQuotes(far, hx::cProxyPasswordCommandLineMarker, "\""), far);
    // The whole-value rule still catches it, up to the next option.
    EXPECT_EQ(hx::LogCleaner::cleanLogLine(far), "--net.ProxyPassword    " + M);
    EXPECT_EQ(hx::LogCleaner::cleanLogLine(far + " --x"), "--net.ProxyPassword    " + M + " --x");
}

TEST(LogCleaner, NthValueEntryCountsMarkersInsideTheTrigger)
{
    std::string const text = "a,b,c,d";
    EXPECT_EQ(hx::findNthValueEntry(1, text, 0, ","), 1u);
    EXPECT_EQ(hx::findNthValueEntry(2, text, 2, ","), 5u);
    EXPECT_EQ(hx::findNthValueEntry(4, text, 0, ","), std::nullopt);
    EXPECT_EQ(hx::removeNthValueEntry(2, text, 0, ",", "d"), "a,b" + M);
    EXPECT_EQ(hx::cleanWholeCommand("abcdef", "cd", "!"), "abcde!");
    EXPECT_EQ(hx::cleanWholeCommand("abcd", "cd", "!"), "abcd!");
}

} // namespace
