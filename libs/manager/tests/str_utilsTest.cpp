#include "str_utils.h"
#include "plumo_rand.h"

#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

TEST(StrUtils, TrimByCharacterAndBySetInOrder)
{
    struct Case {
        char const* text;
        char const* set;
        char const* expected;
    } const cases[] = {
        { "xxaxx", "x", "a" },
        { "xxx", "x", "" },
        { "", "x", "" },
        { "axa", "x", "axa" },
        { "\t a b \t", " \t", " a b " }, // each character once: the blank is tried before the tab is gone
        { "\t a b \t", "\t ", "a b" },
        { " 'x y' ", " '\"", "x y" },
        { "abc", "", "abc" },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(std::str_trim(std::string(c.text), std::string(c.set)), c.expected) << '"' << c.text << '"';
        if (std::strlen(c.set) == 1) {
            EXPECT_EQ(std::str_trim(std::string(c.text), c.set[0]), c.expected) << '"' << c.text << '"';
        }
    }
}

TEST(StrUtils, SplitDropsEmptyPiecesAndTrimsEachPiece)
{
    using Parts = std::deque<std::string>;
    struct Case {
        char const* text;
        char const* separators;
        char const* trim;
        Parts expected;
    } const cases[] = {
        { "a~~b~", "~", "", { "a", "b" } },
        { " a ~ b ", "~", " \r\n\t", { "a", "b" } },
        { " a ~ b ", "~", "", { " a ", " b " } },
        { "x, y|z  w", " ,|", " \r\n\t", { "x", "y", "z", "w" } },
        { "~ ~\t~", "~", " \r\n\t", {} },
        { "", "~", "", {} },
        { "abc", "", "", { "abc" } },
        { "--a-b--", "|", "-", { "a-b" } },
    };
    for (auto const& c : cases) {
        Parts parts { "stale" };
        std::str_split(parts, c.text, c.separators, c.trim);
        EXPECT_EQ(parts, c.expected) << '"' << c.text << '"';
    }
}

TEST(StrUtils, ReplaceCharactersFromAPosition)
{
    std::string text = "a,b;c,d";
    std::replace(text, ",;", ' ', 2);
    EXPECT_EQ(text, "a,b c d");
    std::replace(text, "x", '_', 100);
    EXPECT_EQ(text, "a,b c d");
}

TEST(StrUtils, ReplaceByMapRepeatsPassesUntilNothingChanges)
{
    std::map<std::string, std::string> const escape { { "~", "{TILDE}" } };
    std::map<std::string, std::string> const unescape { { "{TILDE}", "~" } };
    EXPECT_EQ(std::replace("a~b~", escape, 0), "a{TILDE}b{TILDE}");
    EXPECT_EQ(std::replace("a{TILDE}b{TILDE}", unescape, 0), "a~b~");
    EXPECT_EQ(std::replace("~a~", escape, 1), "~a{TILDE}");

    // Key order, then repeated passes: "b" only appears after "a" was replaced, and "c" appears from
    // "b" in the second pass.
    std::map<std::string, std::string> const chain { { "a", "b" }, { "b", "c" }, { "", "never" } };
    EXPECT_EQ(std::replace("aab", chain, 0), "ccc");
    // The URL normalisation the program runs through it.
    std::map<std::string, std::string> const slashes { { "://", "$(authority)" } };
    std::map<std::string, std::string> const doubles { { "//", "/" } };
    std::map<std::string, std::string> const back { { "$(authority)", "://" } };
    std::string url = std::replace("http://a//b///c", slashes, 2);
    url = std::replace(std::replace(url, doubles, 2), back, 2);
    EXPECT_EQ(url, "http://a/b/c");
}

// Values that bring back a key end: one pass for a value that holds its own key, the pass limit for
// keys that recreate each other.
TEST(StrUtils, ReplaceByMapEndsWhenValuesRecreateKeys)
{
    struct Case {
        std::map<std::string, std::string> macros;
        std::string text, expected;
    };
    for (Case const& c :
        { Case { { { "a", "ab" } }, "a-a", "ab-ab" }, Case { { { "$(v)", "[$(v)]" } }, "x$(v)", "x[$(v)]" },
            Case { { { "a", "b" }, { "b", "a" } }, "a-b", "a-a" } }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(std::replace(c.text, c.macros, 0), c.expected);
    }
}

TEST(StrUtils, CountingCharactersAndBits)
{
    EXPECT_EQ(std::find_all_of("a.b.c.", '.', 0), 3u);
    EXPECT_EQ(std::find_all_of("a.b.c.", '.', 2), 2u);
    EXPECT_EQ(std::find_all_of("a.b", '.', 9), 0u);
    EXPECT_EQ(std::has_less_than("a.b.c.", '.', 2, 0), 2u);
    EXPECT_EQ(std::has_less_than("a.b.c.", '.', 5, 0), 3u);
    EXPECT_EQ(std::has_less_than("a.b.c.", '.', 0, 0), 0u);

    struct Bits {
        uint64_t value;
        uint32_t distance;
        int32_t leading;
        int32_t lowest;
    } const bits[] = {
        { 0, 0, 0, -1 },
        { 1, 1, 0, 0 },
        { 2, 1, 1, 1 },
        { 0b1011000, 3, 6, 3 },
        { 0x80000000ull, 1, 31, 31 },
        { 0x100000000ull, 0, 32, 31 }, // only bits above 31: no counted bits, lowest clamps at 31
        { 0xFFFFFFFFFFFFFFFFull, 32, 63, 0 },
        { 0x8000000000000000ull, 0, 63, 31 },
    };
    for (auto const& b : bits) {
        EXPECT_EQ(std::distance(b.value), b.distance) << b.value;
        EXPECT_EQ(std::leadingOne(b.value), b.leading) << b.value;
        EXPECT_EQ(std::lowestOne(b.value), b.lowest) << b.value;
    }
}

TEST(StrUtils, EscapingForXmlAndHtml)
{
    std::string const source = "<a href='x'>\"T&C\"\n</a>";
    std::string xml = "pre:";
    std::makeStringXMLConform(xml, source);
    EXPECT_EQ(xml, "pre:&lt;a href=&apos;x&apos;&gt;&quot;T&amp;C&quot;&#xA;&lt;/a&gt;");
    std::string html;
    std::makeStringHTMLConform(html, source);
    EXPECT_EQ(html, "&lt;a href=&#39;x&#39;&gt;&quot;T&amp;C&quot;<br/>&lt;/a&gt;");

    // A counted source keeps zero bytes; the default count stops at the first one.
    char const withZero[] = { 'a', '\0', '&', 'b' };
    std::string counted;
    std::makeStringXMLConform(counted, withZero, 4);
    EXPECT_EQ(counted, std::string("a\0&amp;b", 8));
    std::string terminated;
    std::makeStringXMLConform(terminated, withZero);
    EXPECT_EQ(terminated, "a");
}

// The address column as the dump writes it, for the expected texts.
std::string addressOf(void const* p)
{
    std::ostringstream out;
    out << " 0x" << std::hex << std::setfill('0') << std::setw(8) << reinterpret_cast<uintptr_t>(p) << ": ";
    return out.str();
}

TEST(StrUtils, Utf8BoundariesForCutsByBytes)
{
    struct Case {
        std::string text;
        size_t at;
        size_t before;
        size_t after;
    } const cases[] = {
        { "a\xC3\xA9", 2, 1, 3 }, // inside an e with acute accent
        { "a\xC3\xA9", 1, 1, 1 }, { "\xF0\x9F\x98\x80", 1, 0, 4 }, // U+1F600, at each inner byte
        { "\xF0\x9F\x98\x80", 2, 0, 4 }, { "\xF0\x9F\x98\x80", 3, 0, 4 }, { "\xF0\x9F\x98\x80", 4, 4, 4 },
        { "ab", 7, 2, 2 }, { "\x80\x80", 1, 1, 1 }, // no lead byte: each byte on its own
        { "\xE0\x80\x80", 1, 1, 1 }, // overlong
        { "\xED\xA0\x80", 2, 2, 2 }, // a surrogate
        { "\xF4\x90\x80\x80", 2, 2, 2 }, // past U+10FFFF
        { "a\xF0\x9F\x98", 3, 3, 3 }, // a sequence the end cuts short
        { "\xC3\xA9\xA9", 2, 2, 2 }, // one continuation byte too many
    };
    for (Case const& c : cases) {
        EXPECT_EQ(std::utf8BoundaryBefore(c.text, c.at), c.before) << testing::PrintToString(c.text) << " at " << c.at;
        EXPECT_EQ(std::utf8BoundaryAfter(c.text, c.at), c.after) << testing::PrintToString(c.text) << " at " << c.at;
    }
}

TEST(StrUtils, Utf8WholeLengthLeavesOutACharacterTheEndCutsShort)
{
    struct Case {
        std::string text;
        size_t whole;
    } const cases[] = {
        { "", 0 },
        { "ab", 2 },
        { "a\xC3", 1 },
        { "a\xC3\xA9", 3 },
        { "a\xF0\x9F\x98", 1 },
        { "a\xF0\x9F\x98\x80", 5 },
        { "a\xF0\x9F", 1 },
        { "a\xF0\x80", 3 }, // no sequence begins so: kept as it is
        { "a\x80\x80\x80", 4 },
        { "a\xFF", 2 },
    };
    for (Case const& c : cases)
        EXPECT_EQ(std::utf8WholeLength(c.text), c.whole) << testing::PrintToString(c.text);
}

TEST(StrUtils, DumpMemoryPadsTheLastLineAndRestoresTheStream)
{
    unsigned char const bytes[] = { 'A', 0x01, '~', ' ', 0xFF };
    std::ostringstream out;
    out << std::setfill('*');
    std::dumpMemory(out, bytes, 5, 4);
    std::string const expected
        = addressOf(bytes) + "41 01 7e 20   A.~." + "\n    " + addressOf(bytes + 4) + "ff ?? ?? ??   ....\n";
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(out.fill(), '*');
    out.str("");
    out << 255;
    EXPECT_EQ(out.str(), "255");

    std::ostringstream empty;
    std::dumpMemory(empty, bytes, 0, 16);
    EXPECT_EQ(empty.str(), "\n");
    std::ostringstream noWidth;
    std::dumpMemory(noWidth, bytes, 5, 0);
    EXPECT_EQ(noWidth.str(), "\n");
}

bool allIn(std::string const& text, std::string const& alphabet)
{
    return text.find_first_not_of(alphabet) == std::string::npos;
}

TEST(StrUtils, SecretIdentifiersUseTheWholeAlphabetAndKeepOtherCharacters)
{
    std::string const pattern = "~~~~-4~~~-y~~~";
    std::map<char, int> seen;
    std::set<std::string> distinct;
    for (int i = 0; i < 2000; ++i) {
        std::string const id = std::createUID(pattern);
        ASSERT_EQ(id.size(), pattern.size());
        EXPECT_EQ(id[4], '-');
        EXPECT_EQ(id[5], '4');
        EXPECT_EQ(id[9], '-');
        EXPECT_EQ(id[10], 'y');
        for (size_t k = 0; k < id.size(); ++k)
            if (pattern[k] == '~')
                ++seen[id[k]];
        distinct.insert(id);
    }
    EXPECT_EQ(distinct.size(), 2000u);
    // 22000 draws over 36 characters: every one appears, '9' and 'z' included, none far off its share.
    ASSERT_EQ(seen.size(), 36u);
    EXPECT_TRUE(allIn(std::string(1, seen.begin()->first) + seen.rbegin()->first, "0z"));
    for (auto const& [c, n] : seen)
        EXPECT_NEAR(n, 22000 / 36, 200) << c;

    std::set<char> special;
    std::set<char> digits;
    for (int i = 0; i < 500; ++i) {
        std::string const salt = std::createUniqueWithSpecialChars("a~~~~~~~~b");
        ASSERT_EQ(salt.size(), 10u);
        EXPECT_EQ(salt.front(), 'a');
        EXPECT_EQ(salt.back(), 'b');
        special.insert(salt.begin() + 1, salt.end() - 1);
        std::string const number = std::createUniqueNumber("#~~~~~~~~");
        EXPECT_EQ(number[0], '#');
        digits.insert(number.begin() + 1, number.end());
    }
    EXPECT_EQ(special.size(), 92u);
    EXPECT_EQ(*special.begin(), '!');
    EXPECT_EQ(*special.rbegin(), '|');
    EXPECT_EQ(digits.size(), 9u);
    EXPECT_EQ(*digits.rbegin(), '8');
}

TEST(StrUtils, SecretUidsDrawDigitsToEightAndLettersToYAndKeepOtherCharacters)
{
    std::map<char, int> seen;
    std::set<std::string> distinct;
    for (int i = 0; i < 3000; ++i) {
        std::string const id = std::createSecretUID("s~~~~-~~~~");
        ASSERT_EQ(id.size(), 10u);
        EXPECT_EQ(id[0], 's');
        EXPECT_EQ(id[5], '-');
        distinct.insert(id);
        for (char c : id.substr(1, 4) + id.substr(6))
            ++seen[c];
    }
    EXPECT_EQ(distinct.size(), 3000u);
    // 24000 draws over 34 characters: each of them appears near its share, never '9' nor 'z'.
    ASSERT_EQ(seen.size(), 34u);
    EXPECT_EQ(seen.count('9'), 0u);
    EXPECT_EQ(seen.count('z'), 0u);
    for (auto const& [c, n] : seen) {
        EXPECT_TRUE(allIn(std::string(1, c), "012345678abcdefghijklmnopqrstuvwxy")) << c;
        EXPECT_NEAR(n, 24000 / 34, 200) << c;
    }
    EXPECT_EQ(std::createSecretUID(""), "");
    EXPECT_EQ(std::createSecretUID("no draw"), "no draw");
}

TEST(StrUtils, SeededIdentifiersFollowTheGeneratorExactly)
{
    // Per "~": one draw picks digit (even) or letter (odd), a second gives it.
    hx::plumo_rand gen(2024);
    hx::plumo_rand reference(2024);
    std::string const uid = std::createUID("~~~~~-~~~~~", gen);
    std::string expected;
    for (char p : std::string("~~~~~-~~~~~")) {
        if (p != '~') {
            expected += p;
            continue;
        }
        uint64_t const kind = reference.getRand();
        uint64_t const r = reference.getRand();
        expected += kind % 2 == 0 ? char('0' + r % 9) : char('a' + r % 25);
    }
    EXPECT_EQ(uid, expected);
    EXPECT_EQ(gen.getRand(), reference.getRand()); // exactly two draws per "~"

    hx::plumo_rand numbers(7);
    hx::plumo_rand numbersReference(7);
    std::string const number = std::createUniqueNumber("n~~~", numbers);
    std::string expectedNumber = "n";
    for (int i = 0; i < 3; ++i)
        expectedNumber += char('0' + numbersReference.getRand() % 9);
    EXPECT_EQ(number, expectedNumber);

    // Over many draws the seeded form stays in 0-8 and a-y.
    hx::plumo_rand wide(1);
    std::string const many = std::createUID(std::string(5000, '~'), wide);
    EXPECT_TRUE(allIn(many, "012345678abcdefghijklmnopqrstuvwxy"));
    EXPECT_NE(many.find('8'), std::string::npos);
    EXPECT_NE(many.find('y'), std::string::npos);
}

// The marker the next test's child touches before it makes its names.
char const* const cNamesMarker = "/hx-str-utils-names-follow";
constexpr int cNames = 50;

// Run by the next test under strace, in a process of its own.
TEST(StrUtils, DISABLED_MakesSecretNames)
{
    ::access(cNamesMarker, F_OK);
    for (int i = 0; i < cNames; ++i) {
        EXPECT_EQ(std::createUID(std::string(32, '~')).size(), 32u);
        EXPECT_EQ(std::createSecretUID("~~~~-~~~~").size(), 9u);
        EXPECT_EQ(std::createUniqueNumber(std::string(20, '~')).size(), 20u);
        EXPECT_EQ(std::createUniqueWithSpecialChars(std::string(16, '~')).size(), 16u);
    }
}

// A name is drawn from the kernel in one call, not in one call per character.
TEST(StrUtils, ASecretNameCostsOneCallOfTheKernelsSource)
{
    hx::test::TempDir folder;
    std::filesystem::path const trace = folder.path() / "calls.trace";
    std::vector<std::string> command { "strace", "-f", "-qq", "-e", "trace=getrandom,access", "-o", trace.string() };
    // The leak checker does not run under a tracer.
    char const* const asan = std::getenv("ASAN_OPTIONS");
    std::string const noLeakCheck = "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0";
    for (auto const& word : hx::test::disabledTestCommand("StrUtils", "MakesSecretNames", { noLeakCheck }))
        command.push_back(word);
    hx::test::ToolRun how;
    how.errorsToOut = true;
    auto const result = hx::test::runTool(command, how);
    ASSERT_EQ(result.status, 0) << result.out;
    ASSERT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
    std::string const calls = hx::test::readFile(trace);
    size_t const marker = calls.find(cNamesMarker);
    ASSERT_NE(marker, std::string::npos) << calls;
    std::istringstream lines(calls.substr(marker));
    int draws = 0;
    for (std::string line; std::getline(lines, line);)
        draws += line.find("getrandom(") != std::string::npos ? 1 : 0;
    // Four names a round; a draw thrown away for fairness may cost one more call now and then.
    EXPECT_LE(draws, 4 * cNames + cNames / 5) << draws << " calls for " << 4 * cNames << " names";
    EXPECT_GE(draws, 4 * cNames);
}

} // namespace
