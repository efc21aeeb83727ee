#include "LogCleaner.h"

#include "hx_test/Eventually.h"

#include <gtest/gtest.h>

#include <random>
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
                std::string const value = q.open + secret + q.close;
                std::string const input = fill(line, value);
                // A file name with an unquoted blank shifts the words: the domain goes as well.
                std::string expected = fill(line, M);
                if (line.find("my logs/a.log user domain") != std::string::npos)
                    expected = fill("prog --enableLog 2 32 /tmp/my logs/a.log user {} --x", M);
                std::string const cleaned = hx::LogCleaner::cleanLogLine(input);
                // What follows a value stays, except what lies within the fixed width after the
                // separator: in free text that width goes whatever it holds.
                size_t const at = expected.find(M) + M.size();
                std::string const tail = expected.substr(at);
                ASSERT_EQ(cleaned.substr(0, at), expected.substr(0, at))
                    << q.name << ", length " << length << ": " << input;
                std::string const rest = cleaned.substr(at);
                EXPECT_TRUE(tail.ends_with(rest)) << q.name << ", length " << length << ": " << input;
                if (value.size() >= M.size()) {
                    EXPECT_EQ(rest, tail) << q.name << ", length " << length << ": " << input;
                }
                EXPECT_EQ(cleaned.find(secret), std::string::npos) << input;
                EXPECT_EQ(hx::LogCleaner::cleanLogLine(cleaned), cleaned) << input;
            }
        }
    }
}

// Where an unquoted value ends is a guess in free text: a blank and a dash or a line break may
// lie inside the password. At least the fixed width after the separator goes, so such a tail
// within it does not survive.
TEST(LogCleaner, FreeTextLosesAtLeastTheFixedWidthAfterTheOption)
{
    struct Case {
        std::string input;
        std::string expected;
    };
    std::string const far(50, 'k');
    Case const cases[] = {
        { "x --net.ProxyPassword my -tail1", "x --net.ProxyPassword " + M },
        { "x --setAccessPassword my -tail2 --y 1", "x --setAccessPassword " + M },
        { "x --setSettingsDialogPassword my\ntail3\n--y", "x --setSettingsDialogPassword " + M },
        { "x --enableLog 2 32 f u d my -tail4", "x --enableLog 2 32 f u d " + M },
        { "x --setAccessPassword pw --y " + far, "x --setAccessPassword " + M + far.substr(38) },
        { "x --setAccessPassword " + far + " --y", "x --setAccessPassword " + M + " --y" },
        // the width ends inside a character: that goes whole, no half of it stays behind
        { "x --setAccessPassword pw --y " + std::string(37, 'k') + "\xC3\xA4rest",
            "x --setAccessPassword " + M + "rest" },
        // the width ends inside an earlier replacement: that goes whole, not cut
        { "x --setAccessPassword pw --y " + std::string(30, 'k') + M + " end", "x --setAccessPassword " + M + " end" },
        { "x --net.ProxyPassword \"my -quoted\" --y", "x --net.ProxyPassword " + M + " --y" },
    };
    for (auto const& c : cases) {
        std::string const cleaned = hx::LogCleaner::cleanLogLine(c.input);
        EXPECT_EQ(cleaned, c.expected) << c.input;
        EXPECT_EQ(cleaned.find("tail"), std::string::npos) << c.input;
    }
}

// The head of a log file is cleaned per argument: a password is its own argument, replaced
// whole whatever it holds.
TEST(LogCleaner, ArgumentsAfterPasswordOptionsGoWhole)
{
    std::string const longOne(100, 'L');
    for (std::string const& secret :
        std::vector<std::string> { "my -secret", "-xsecret", "line\nbreak secret", "\"quoted -secret\"", longOne }) {
        std::vector<std::string> const arguments = { "/opt/prog", "--net.ProxyPassword", secret, "--setAccessPassword",
            secret, "--setSettingsDialogPassword", secret, "--enableLog", "2", "32", "/tmp/a b.log", "user", "dom",
            secret, "--sessionLogPath", "/tmp" };
        EXPECT_EQ(hx::LogCleaner::cleanArguments(arguments),
            "/opt/prog --net.ProxyPassword " + M + " --setAccessPassword " + M + " --setSettingsDialogPassword " + M
                + " --enableLog 2 32 /tmp/a b.log user dom " + M + " --sessionLogPath /tmp ")
            << secret;
    }
    struct Case {
        std::vector<std::string> arguments;
        std::string expected;
    };
    Case const cases[] = {
        // the values of "--enableLog" end at the next option
        { { "p", "--enableLog", "2", "32", "--x", "a", "b", "c", "d" }, "p --enableLog 2 32 --x a b c d " },
        { { "p", "--enableLog", "2", "32", "f", "u", "d" }, "p --enableLog 2 32 f u d " },
        // a password option last, without value
        { { "p", "--setAccessPassword" }, "p --setAccessPassword " },
        // free text inside one argument is still cleaned
        { { "p", "--net.ProxyPassword=pw", "--y" }, "p --net.ProxyPassword=" + M + " --y " },
        { {}, "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(hx::LogCleaner::cleanArguments(c.arguments), c.expected) << c.expected;
}

TEST(LogCleaner, PasswordWithBlanksAndDashesInsideQuotesGoesWhole)
{
    std::string const input = "x --setAccessPassword \"a b -c --d\" --y";
    EXPECT_EQ(hx::LogCleaner::cleanLogLine(input), "x --setAccessPassword " + M + " --y");
    std::string const log = "x --enableLog 2 32 f u d \"p -q\" --y";
    EXPECT_EQ(hx::LogCleaner::cleanLogLine(log), "x --enableLog 2 32 f u d " + M);
    std::string const longer = "x --enableLog 2 32 f u d \"p -q" + std::string(50, 'w') + "\" --y";
    EXPECT_EQ(hx::LogCleaner::cleanLogLine(longer), "x --enableLog 2 32 f u d " + M + " --y");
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
    EXPECT_EQ(hx::LogCleaner::cleanLogLine(far + " --x"), "--net.ProxyPassword    " + M);
    EXPECT_EQ(hx::LogCleaner::cleanLogLine(far + std::string(40, ' ') + "--x"),
        "--net.ProxyPassword    " + M + std::string(7, ' ') + "--x");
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

// The value-entry and quoted-value methods as written plainly: each trigger of the text as the
// replacements before it left it, searched again after each one.
std::string plainValueEntries(
    std::string text, std::string_view trigger, std::string_view start, std::string_view end, int n)
{
    for (size_t p = text.find(trigger); p != std::string::npos; p = text.find(trigger, p + 1))
        text = hx::removeNthValueEntry(n, text, p, start, end);
    return text;
}

std::string plainQuotedValues(std::string text, std::string_view trigger, std::string_view quote)
{
    for (size_t p = text.find(trigger); p != std::string::npos; p = text.find(trigger, p + 1)) {
        size_t const open = text.find(quote, p);
        size_t const close = open == std::string::npos ? open : text.find(quote, open + quote.size());
        if (close != std::string::npos && open < p + trigger.size() + 4)
            text.replace(open, close + quote.size() - open, M);
    }
    return text;
}

// Texts made of markers that overlap each other and themselves, against the plain methods.
TEST(LogCleaner, SinglePassMethodsAgreeWithThePlainOnes)
{
    struct Markers {
        std::string trigger, start, end;
    };
    Markers const sets[] = {
        { "T", "<v", "/>" },
        { "a\",\"", "\",\"", "\"]" }, // the trigger holds the start marker, which overlaps itself
        { "TT", "T", "T" },
    };
    std::mt19937 random(7);
    for (auto const& m : sets) {
        std::vector<std::string> const pieces = { m.trigger, m.start, m.end, "x", " ", "\"", M };
        for (int round = 0; round < 3000; ++round) {
            std::string text;
            for (size_t k = random() % 24; k > 0; --k)
                text += pieces[random() % pieces.size()];
            int const n = int(random() % 4);
            EXPECT_EQ(hx::removePasswordsFromRpcXml(text, m.trigger, m.start, m.end, n),
                plainValueEntries(text, m.trigger, m.start, m.end, n))
                << n << " " << text;
            EXPECT_EQ(hx::removeProxyPasswordInQuotes(text, m.trigger, "\""), plainQuotedValues(text, m.trigger, "\""))
                << text;
            EXPECT_EQ(
                hx::removeProxyPasswordInQuotes(text, m.trigger, m.end), plainQuotedValues(text, m.trigger, m.end))
                << text;
        }
    }
}

// A text of one marker repeated: every rule passes over it once, not once per marker.
TEST(LogCleaner, RepeatedMarkersTakeLinearTime)
{
    std::vector<std::string> const pieces = {
        std::string(hx::cSerializableProxyLoginMarker),
        "type=\"SerializeAbleProxyLogin\"<Val type=\"xs:string\" val=",
        "--net.ProxyPassword \"",
        "--net.ProxyPassword x ",
        "--enableLog 1 2 3 4 5 6 ",
        "command=obtainRootRights , args : x\n",
        std::string(hx::cPortalLoginAuthJSONMarker),
    };
    // Markers repeated this way took minutes before, seconds now even with sanitizers; a
    // password after them still goes.
    hx::test::computesWithin(30000, "cleaning 2 MB texts of repeated markers", [&] {
        for (auto const& piece : pieces) {
            std::string text;
            while (text.size() < (2u << 20))
                text += piece;
            text += "\n--setAccessPassword hunter2";
            EXPECT_EQ(hx::LogCleaner::cleanLogLine(text).find("hunter2"), std::string::npos) << piece;
        }
    });
}

// A text cut before cleaning: a value the cut leaves open goes up to the cut.
TEST(LogCleaner, ValuesOpenAtTheCutGoWhole)
{
    std::string const filler(100, '.');
    struct Case {
        std::string text;
        std::string expected;
    };
    Case const cases[] = {
        { filler + "type=\"SerializeAbleProxyLogin\"" + sval("h") + sval("u") + "<Val type=\"xs:string\" val=\"secret-",
            filler + "type=\"SerializeAbleProxyLogin\"" + sval("h") + sval("u") + M },
        { filler + "--net.ProxyPassword \"secret-", filler + "--net.ProxyPassword " + M },
        { filler + "net.ProxyPassword : 'secret-", filler + "net.ProxyPassword : " + M },
        { filler + "/auth/login <request><password>secret-", filler + "/auth/login <request>" + M },
        { filler + R"(server/auth::loginViaUserCredentials","params":["user","secret-)",
            filler + R"(server/auth::loginViaUserCredentials","params":["user)" + M },
        { filler + "--setAccessPassword secret-", filler + "--setAccessPassword " + M },
        { filler + "plain text", filler + "plain text" },
    };
    for (auto const& c : cases) {
        std::string const longer = c.text + "rest of the secret\" --more\"/></Val></password>\"],\"id\" after";
        EXPECT_EQ(hx::LogCleaner::cleanLogLineStart(longer, c.text.size()), c.expected) << c.text;
        EXPECT_EQ(hx::LogCleaner::cleanLogLineStart(c.text, c.text.size()), hx::LogCleaner::cleanLogLine(c.text));
    }
}

} // namespace
