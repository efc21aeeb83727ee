/*
 * Pins down the free functions that turn JSON text into sl::JsonValue and back, and those that
 * check, search or compact text without building values. Strings are treated as bytes, repeated
 * member names are kept with the first one winning, and nesting is limited by cMaxJsonDepth. The
 * alternatives are held against the full parse: readsAsJson must accept the same texts, and
 * parseJsonSkimming must fail where parseJson fails. On failure both parse functions leave a null
 * value.
 */
#include "presentation/JsonText.h"
#include "presentation/JsonTextSpans.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cfloat>
#include <string>

namespace {

sl::JsonValue parsed(std::string const& text)
{
    sl::JsonValue value;
    std::string error;
    // A failed expectation does not stop the test, so after bad text the caller gets a null value;
    // that is why some callers assert is_array before indexing.
    EXPECT_TRUE(sl::parseJson(text, value, &error)) << text << ": " << error;
    return value;
}

TEST(JsonText, RepeatedMemberNamesAreKeptInOrderAndTheFirstWins)
{
    sl::JsonValue v = parsed(R"({"a":1,"b":{"x":true,"x":false},"a":3})");
    EXPECT_EQ(sl::writeJsonCompact(v), R"({"a":1,"b":{"x":true,"x":false},"a":3})");
    ASSERT_NE(sl::findMember(v, "a"), nullptr);
    EXPECT_EQ(*sl::findMember(v, "a"), 1);
    EXPECT_EQ(sl::findMember(v, "c"), nullptr);

    sl::JsonValue built = sl::JsonValue::object();
    sl::appendMember(built, "k", 1);
    // Appending does not look for an existing name, so the second "k" stands beside the first
    // instead of replacing it.
    sl::appendMember(built, "k", "two");
    EXPECT_EQ(sl::writeJsonCompact(built), R"({"k":1,"k":"two"})");
}

TEST(JsonText, StringsKeepTheirBytes)
{
    struct Case {
        std::string text; // JSON string token
        std::string decoded; // its bytes
        std::string written; // how we write those bytes
    };
    // Some literals are split so that a hex escape does not swallow the next character: "\x01"
    // directly followed by b would be read as one longer escape. Strings with a zero byte are
    // built with their length for the same reason as any C string: the zero would end them.
    Case const cases[] = {
        { "\"plain\"", "plain", "\"plain\"" }, { "\"\xff\xfe x\"", "\xff\xfe x", "\"\xff\xfe x\"" }, // not UTF-8
        { "\"a\x01"
          "b\tc\"",
            "a\x01"
            "b\tc",
            "\"a\\u0001b\\tc\"" }, // raw control characters
        { "\"\xc3\xa4\"", "\xc3\xa4", "\"\xc3\xa4\"" }, // UTF-8 stays raw
        { "\"\\u00e4\\/\\\"\\\\\"", "\xc3\xa4/\"\\", "\"\xc3\xa4/\\\"\\\\\"" },
        { "\"\\ud83d\\ude00\"", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\"" },
        { "\"\\u0000\\u00012\"",
            std::string("\0\x01"
                        "2",
                3),
            "\"\\u0000\\u00012\"" }, // looks like a stand-in
        { "\"\\u0000\xff\"", std::string("\0\xff", 2), "\"\\u0000\xff\"" },
        { "\"\xed\xa0\x80\"", "\xed\xa0\x80", "\"\xed\xa0\x80\"" }, // encoded surrogate: not UTF-8
    };
    for (Case const& c : cases) {
        // The token stands twice so that a string whose bytes need special treatment is shown not
        // to disturb the one after it.
        sl::JsonValue v = parsed("[" + c.text + "," + c.text + "]");
        ASSERT_TRUE(v.is_array()) << c.text;
        EXPECT_EQ(v[0].get<std::string>(), c.decoded) << c.text;
        EXPECT_EQ(v[1].get<std::string>(), c.decoded) << c.text;
        EXPECT_EQ(sl::writeJsonCompact(v[0]), c.written) << c.text;
        EXPECT_EQ(parsed(c.written), v[0]) << c.text;
    }
    // Names take any bytes as well.
    sl::JsonValue object = parsed("{\"\xff\":1}");
    EXPECT_NE(sl::findMember(object, "\xff"), nullptr);
}

// A surrogate escape without its other half is no character; it reads as U+FFFD, the rest of the
// string and of the text stays, and pairs keep reading as their character.
TEST(JsonText, ALoneSurrogateEscapeReadsAsTheReplacementCharacter)
{
    std::string const r = "\xef\xbf\xbd"; // U+FFFD
    std::string const smile = "\xf0\x9f\x98\x80";
    struct Case {
        std::string text; // JSON string token
        std::string decoded;
    };
    Case const cases[] = {
        { R"("\ud83d")", r },
        { R"("Hallo \ud83d!")", "Hallo " + r + "!" },
        { R"("\ude00 low")", r + " low" },
        { R"("\ud83d\u0041")", r + "A" }, // a high one before a character that is no low one
        { R"("\ud83d\ud83d\ude00")", r + smile },
        { R"("\ude00\ud83d")", r + r }, // the halves in the wrong order
        { R"("\uDBFF\uDFFF\uD800")", "\xf4\x8f\xbf\xbf" + r },
        { R"("\ud83d\n")", r + "\n" },
        { R"("\ud83d\\ude00")", r + "\\ude00" }, // an escaped backslash, no second escape
        { "\"\xff\\udfff\"", "\xff" + r }, // with a byte that is not UTF-8
        { R"("\u0000\ud800")", std::string(1, '\0') + r },
    };
    for (Case const& c : cases) {
        // Places the token as element, member name and member value; the final 1 shows that
        // reading goes on correctly behind it.
        sl::JsonValue v = parsed("[" + c.text + ",{" + c.text + ":" + c.text + "},1]");
        ASSERT_TRUE(v.is_array()) << c.text;
        ASSERT_EQ(v.size(), 3u) << c.text;
        EXPECT_EQ(v[0].get<std::string>(), c.decoded) << c.text;
        ASSERT_NE(sl::findMember(v[1], c.decoded), nullptr) << c.text << ": a member name reads the same";
        EXPECT_EQ(*sl::findMember(v[1], c.decoded), c.decoded) << c.text;
        EXPECT_EQ(v[2], 1) << c.text;
        sl::JsonKind kind;
        EXPECT_TRUE(sl::readsAsJson("[" + c.text + "]", kind)) << c.text;
        EXPECT_EQ(parsed(sl::writeJsonCompact(v)), v) << c.text;
    }
}

TEST(JsonText, MalformedTextFailsAndSaysWhereNotWhat)
{
    for (std::string text : { "", "[1,", "{\"a\" 1}", "[\"\\x\"]", "[\"\\ud800\\uZZZZ\"]", "[\"\xff\\q\"]", "[1] x",
             "[\"unterminated", "secret-password" }) {
        // Starts as [1] so that the null afterwards proves that a failed parse discards the
        // earlier value.
        sl::JsonValue v = sl::JsonValue::array({ 1 });
        std::string error;
        EXPECT_FALSE(sl::parseJson(text, v, &error)) << text;
        EXPECT_TRUE(v.is_null()) << text;
        EXPECT_FALSE(error.empty()) << text;
        // The error text must not quote the input, which may hold confidential data.
        EXPECT_EQ(error.find("secret"), std::string::npos);
    }
}

TEST(JsonText, NestingIsBounded)
{
    // Gives depth opening and as many closing brackets: nested(2) is "[[]]".
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    sl::JsonValue v;
    EXPECT_TRUE(sl::parseJson(nested(sl::cMaxJsonDepth), v, nullptr));
    std::string error;
    EXPECT_FALSE(sl::parseJson(nested(sl::cMaxJsonDepth + 1), v, &error));
    EXPECT_NE(error.find("nested"), std::string::npos);
    // A million open brackets must end in an ordinary failure; a recursive parser without the
    // limit could run out of stack here.
    EXPECT_FALSE(sl::parseJson(std::string(1000000, '['), v, nullptr));
}

TEST(JsonText, NumberForms)
{
    struct Case {
        sl::JsonValue value;
        char const* written;
    };
    // Reals keep a point or an exponent so that they read back as reals: 3.0, not 3.
    // 1844674674407370.5 already has 16 digits before the point, so its half is rounded away.
    // -9999999999999999.0 has no exact double and is already -1e16 before it is written. JSON has
    // no infinity, so it becomes null.
    Case const cases[] = {
        { sl::JsonValue(static_cast<double>(0.1f)), "0.1000000014901161" },
        { sl::JsonValue(3.0), "3.0" },
        { sl::JsonValue(-0.5), "-0.5" },
        { sl::JsonValue(0.0), "0.0" },
        { sl::JsonValue(1e20), "1.0e+20" },
        { sl::JsonValue(1.25e-7), "1.25e-07" },
        { sl::JsonValue(0.1), "0.1" },
        { sl::JsonValue(DBL_MAX), "1.7976931348623157e+308" }, // 16 digits would round beyond the range
        { sl::JsonValue(-DBL_MAX), "-1.7976931348623157e+308" },
        { sl::JsonValue(1.5e300), "1.5e+300" },
        { sl::JsonValue(1844674674407370.5), "1844674674407370.0" }, // all digits before the point
        { sl::JsonValue(-9999999999999999.0), "-1.0e+16" },
        { sl::JsonValue(int64_t(-5)), "-5" },
        { sl::JsonValue(INT64_MIN), "-9223372036854775808" },
        { sl::JsonValue(UINT64_MAX), "18446744073709551615" },
        { sl::JsonValue(1.0 / 0.0), "null" },
    };
    for (Case const& c : cases)
        EXPECT_EQ(sl::writeJsonCompact(c.value), c.written);

    sl::JsonValue v = parsed("[18446744073709551615,-1,2.5,7]");
    // The kind does not tell signed from unsigned: a value above INT64_MAX is an integer like -1
    // and must not fall back to a real.
    EXPECT_EQ(sl::jsonKind(v[0]), sl::JSON_INTEGER);
    EXPECT_EQ(v[0].get<uint64_t>(), UINT64_MAX);
    EXPECT_EQ(sl::jsonKind(v[1]), sl::JSON_INTEGER);
    EXPECT_EQ(sl::jsonKind(v[2]), sl::JSON_REAL);
    EXPECT_EQ(sl::jsonKind(v[3]), sl::JSON_INTEGER);
}

TEST(JsonText, KindsAndPrettyForm)
{
    sl::JsonValue v = parsed(R"({"s":"x","n":null,"b":true,"o":{},"a":[1,[2],[]],"e":[]})");
    EXPECT_EQ(sl::jsonKind(v), sl::JSON_OBJECT);
    EXPECT_EQ(sl::jsonKind(*sl::findMember(v, "a")), sl::JSON_ARRAY);
    EXPECT_EQ(sl::jsonKind(*sl::findMember(v, "s")), sl::JSON_STRING);
    EXPECT_EQ(sl::jsonKind(*sl::findMember(v, "b")), sl::JSON_BOOLEAN);
    EXPECT_EQ(sl::jsonKind(*sl::findMember(v, "n")), sl::JSON_NULL);
    // Layout depends on content: [2] stays on one line, while an array that holds arrays puts each
    // element on its own line. An empty array is "[ ]", but an empty object still takes two lines.
    EXPECT_EQ(sl::writeJsonPretty(v),
        "{\n"
        "    \"s\" : \"x\",\n"
        "    \"n\" : null,\n"
        "    \"b\" : true,\n"
        "    \"o\" : {\n"
        "    },\n"
        "    \"a\" : [\n"
        "        1,\n"
        "        [ 2 ],\n"
        "        [ ]\n"
        "    ],\n"
        "    \"e\" : [ ]\n"
        "}");
    EXPECT_EQ(sl::writeJsonCompact(v), R"({"s":"x","n":null,"b":true,"o":{},"a":[1,[2],[]],"e":[]})");
}

} // namespace

// The check without values agrees with the parse: on the texts above that fail, on the depth bound,
// and on the kind of what reads.
TEST(JsonText, TheCheckAgreesWithTheParse)
{
    struct Case {
        std::string text;
        bool reads;
        sl::JsonKind kind;
    };
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    Case const cases[] = {
        { " [1, {\"a\":[]}] ", true, sl::JSON_ARRAY },
        { "{\"\xff\":\"\x01\"}", true, sl::JSON_OBJECT },
        { "\"k\"", true, sl::JSON_STRING },
        { "-1.5e3", true, sl::JSON_REAL },
        { "[\"\xff\\q\"]", false, sl::JSON_NULL },
        { "[1] [2]", false, sl::JSON_NULL },
        { "[1", false, sl::JSON_NULL },
        { "", false, sl::JSON_NULL },
        { nested(sl::cMaxJsonDepth), true, sl::JSON_ARRAY },
        { nested(sl::cMaxJsonDepth + 1), false, sl::JSON_NULL },
    };
    for (Case const& c : cases) {
        // The nested cases are long runs of brackets, so just the first 40 characters go into the
        // failure message.
        SCOPED_TRACE(c.text.substr(0, 40));
        sl::JsonValue value;
        EXPECT_EQ(sl::parseJson(c.text, value, nullptr), c.reads);
        sl::JsonKind kind = sl::JSON_NULL;
        EXPECT_EQ(sl::readsAsJson(c.text, kind), c.reads);
        // The kind is compared when the text reads; for failing texts the table entry is a filler.
        if (c.reads) {
            EXPECT_EQ(kind, c.kind);
        }
    }
}

// A value cut out of the text or the text compacted keeps its bytes: every digit of a number, any
// string; the first of repeated names wins, as with findMember; an escaped name is found by its value.
TEST(JsonText, TextTakenAsBytesKeepsEveryDigit)
{
    // The input holds what a detour through values would change: an integer of 23 digits, too long
    // for 64 bits, an escaped name, and a string containing brackets and an escaped quote. "s"
    // occurs twice, and "p" only inside "o".
    std::string const text = " { \"a\\u0062\" : [ 0.30000000000000004 , 12345678901234567890123 ] ,"
                             " \"s\":\"x\\\" ]}\\u0041\" , \"s\" : 2, \"n\":-7 , \"o\":{\"p\":[]}}\n";
    struct Case {
        char const* name;
        bool found;
        char const* value;
    };
    Case const cases[] = {
        { "ab", true, "[ 0.30000000000000004 , 12345678901234567890123 ]" },
        { "s", true, R"("x\" ]}\u0041")" },
        { "n", true, "-7" },
        { "o", true, R"({"p":[]})" },
        { "p", false, "" },
        { "a\\u0062", false, "" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A string_view owns no bytes, so the text searched must outlive the use of the result.
        std::string_view value;
        EXPECT_EQ(sl::findMemberText(text, c.name, value), c.found);
        if (c.found) {
            EXPECT_EQ(value, c.value);
        }
    }
    std::string_view none;
    EXPECT_FALSE(sl::findMemberText("[1,2]", "a", none));

    // The "<" in front shows that the function appends to the string and does not overwrite it.
    std::string compact = "<";
    sl::appendCompactText(compact, text);
    EXPECT_EQ(compact,
        "<{\"a\\u0062\":[0.30000000000000004,12345678901234567890123],\"s\":\"x\\\" ]}\\u0041\",\"s\":2,"
        "\"n\":-7,\"o\":{\"p\":[]}}");
    std::string lines;
    sl::appendCompactText(lines, "[\"a\nb\tc\", \"\\\\\"]");
    EXPECT_EQ(lines, "[\"a\\u000Ab\\u0009c\",\"\\\\\"]");
    EXPECT_EQ(parsed(lines), parsed("[\"a\\nb\\tc\",\"\\\\\"]"));
}

// A skimming parse leaves the named members of the outermost object empty and builds the rest as
// the full parse does; what it skims is still checked, with the same depth bound.
TEST(JsonText, SkimmedMembersStandEmptyAndAreStillChecked)
{
    struct Case {
        char const* text;
        bool reads;
        char const* value; // compact, when it reads
    };
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The enclosing object counts as one level, so the member may hold cMaxJsonDepth - 1 arrays;
    // with one more the text is refused even though the member is skimmed.
    std::string const deepest = "{\"p\":" + nested(sl::cMaxJsonDepth - 1) + "}";
    std::string const tooDeep = "{\"p\":" + nested(sl::cMaxJsonDepth) + "}";
    // Skimming empties arrays and objects but keeps scalars: "p":"text" and the later 7 survive.
    // It applies to repeated and escaped spellings of the name, yet not to the "p" inside "r" or
    // inside an outer array. A trailing comma or the out-of-range 1e400 within a skimmed member
    // still fails the parse.
    Case const cases[] = {
        { R"({"p":[1,{"q":[2]}],"id":["c",1],"r":{"p":[3]}})", true, R"({"p":[],"id":["c",1],"r":{"p":[3]}})" },
        { R"({"p":{"a":"\u00e4"},"p":[4],"x":[5]})", true, R"({"p":{},"p":[],"x":[5]})" },
        { R"({"p":"text","\u0070":7})", true, R"({"p":"text","p":7})" },
        { R"({"\u0070":[1]})", true, R"({"p":[]})" },
        { R"([{"p":[1]}])", true, R"([{"p":[1]}])" },
        { R"({"p":[1,]})", false, "" },
        { R"({"p":["\ud800"],"q":"\udc00"})", true, "{\"p\":[],\"q\":\"\xef\xbf\xbd\"}" },
        { R"({"p":[1e400]})", false, "" },
        { deepest.c_str(), true, R"({"p":[]})" },
        { tooDeep.c_str(), false, "" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.text).substr(0, 60));
        sl::JsonValue full;
        // The full parse confirms the table's verdict first, so the skimming parse is measured
        // against it and not just against the table.
        ASSERT_EQ(sl::parseJson(c.text, full, nullptr), c.reads);
        sl::JsonValue skimmed;
        std::string error;
        EXPECT_EQ(sl::parseJsonSkimming(c.text, skimmed, &error, { "p" }), c.reads);
        if (c.reads) {
            EXPECT_EQ(sl::writeJsonCompact(skimmed), c.value);
        } else {
            EXPECT_TRUE(skimmed.is_null());
            EXPECT_FALSE(error.empty());
        }
    }
}
