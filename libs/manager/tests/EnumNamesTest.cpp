#include "EnumNames.h"
#include "basic_service.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

namespace {

enum class Colour : int32_t { Red = 1, Green = 2, Crimson = 3 };

hx::EnumNameMap const Colour2String = { { 1, "Red" }, { 2, "Green" }, { 3, "Red" } };
hx::ReverseEnumMap reverseColour { nullptr };

TEST(EnumNames, ReverseMapKeepsTheSmallerValueOfARepeatedName)
{
    hx::String2EnumMap reverse(Colour2String);
    EXPECT_EQ(reverse.size(), 2u);
    EXPECT_EQ(reverse.at("Red"), 1);
    EXPECT_EQ(reverse.at("Green"), 2);
}

TEST(EnumNames, WriterNamesUnknownValuesWithTheSpelledName)
{
    std::ostringstream out;
    hx::writeEnum(out, Colour2String, "TopLevelWindowInfo_Colour", Colour::Green);
    out << ' ';
    hx::writeEnum(out, Colour2String, "TopLevelWindowInfo_Colour", static_cast<Colour>(-1));
    EXPECT_EQ(out.str(), "Green unknown TopLevelWindowInfo_Colour id (-1)");
}

TEST(EnumNames, ReaderFailsOnWrongCaseAndAtEnd)
{
    for (char const* text : { "green", "" }) {
        std::istringstream in(text);
        Colour c = Colour::Crimson;
        hx::readEnum(in, Colour2String, reverseColour, c);
        EXPECT_TRUE(in.fail()) << text;
        EXPECT_EQ(c, Colour::Crimson);
    }
    std::istringstream in("Green");
    Colour c = Colour::Red;
    hx::readEnum(in, Colour2String, reverseColour, c);
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(c, Colour::Green);
}

TEST(EnumNames, FirstReadsFromManyThreadsShareOneReverseMap)
{
    hx::ReverseEnumMap reverse { nullptr };
    std::vector<std::thread> threads;
    std::vector<int32_t> results(16, 0);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            std::istringstream in("Green");
            hx::readEnumName(in, Colour2String, reverse, results[i]);
        });
    for (auto& t : threads)
        t.join();
    for (int32_t r : results)
        EXPECT_EQ(r, 2);
    EXPECT_NE(reverse.load(), nullptr);
    delete reverse.load();
}

TEST(Wildcard, MatchesWholeTexts)
{
    struct Case {
        char const* text;
        char const* pattern;
        bool expected;
    } const cases[] = {
        { "abc", "a*c", true },
        { "abc", "a?c", true },
        { "abc", "a*", true },
        { "abc", "*", true },
        { "abc", "abc*", true },
        { "abc", "?", false },
        { "abc", "ab", false },
        { "abc", "ABC", false },
        { "", "*", true },
        { "", "**", true },
        { "", "", true },
        { "", "?", false },
        { "aXbXc", "a*b*c", true },
        { "abcbc", "*bc", true },
        { "mississippi", "m*iss*ppi", true },
        { "mississippi", "*sip*", true },
        { "mississippi", "m*x", false },
        { "abc", "", false },
        { "ab", "a*b*", true },
        { "aaa", "*a*a*a*", true },
        { "aa", "*a*a*a*", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(hx::basic_service::EqualsWildcard(c.text, c.pattern), c.expected)
            << '"' << c.text << "\" vs \"" << c.pattern << '"';
}

TEST(Wildcard, MatchesASetOfPatterns)
{
    EXPECT_FALSE(hx::basic_service::EqualsWildcard("x.log", std::set<std::string> {}));
    EXPECT_TRUE(hx::basic_service::EqualsWildcard("x.log", std::set<std::string> { "*.txt", "*.log" }));
    EXPECT_FALSE(hx::basic_service::EqualsWildcard("x.cfg", std::set<std::string> { "*.txt", "*.log" }));
}

TEST(SetFinalChar, ZeroesTheLastByte)
{
    char buffer[512];
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    EXPECT_EQ(hx::basic_service::set_final_char(buffer, sizeof buffer), 511);
    EXPECT_EQ(buffer[511], '\0');
    EXPECT_EQ(buffer[510], 'x');
}

} // namespace
