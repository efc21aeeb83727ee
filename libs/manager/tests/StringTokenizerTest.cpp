#include "StringTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> allTokens(hx::StringTokenizer& tokenizer)
{
    std::vector<std::string> tokens;
    while (tokenizer.hasTokensLeft())
        tokens.push_back(tokenizer.next());
    return tokens;
}

TEST(StringTokenizer, TokensForDelimitersOfOneAndMoreCharacters)
{
    using Tokens = std::vector<std::string>;
    struct Case {
        char const* text;
        char const* delimiter;
        char const* normalised;
        Tokens tokens;
    } const cases[] = {
        { "/a//b/", "/", "a/b", { "a", "b" } },
        { "a,,,b", ",", "a,b", { "a", "b" } },
        { "a, b", ", ", "a, b", { "a", "b" } },
        { ", a, , b, ", ", ", "a, b", { "a", "b" } },
        { "usr/local/bin", "/", "usr/local/bin", { "usr", "local", "bin" } },
        { "///", "/", "", {} },
        { "abc", "/", "abc", { "abc" } },
        // Without a whole delimiter, the characters of a partial one are dropped where they stand last.
        { "ab ,", ", ", "ab", { "ab" } },
        { "ab,", ", ", "ab", { "ab" } },
        { "ab ", ", ", "ab", { "ab" } }, // a character that does not occur is passed over
        { "a,b ", ", ", "a,b ", { "a,b " } }, // ',' occurs but not last: the clean-up stops
        // A whole delimiter that does not end the text stops the trailing clean-up at once.
        { "a, b,", ", ", "a, b,", { "a", "b," } },
        { "", "/", "", {} },
        { "a/b", "", "", {} },
    };
    for (auto const& c : cases) {
        hx::StringTokenizer tokenizer(c.text, c.delimiter);
        EXPECT_EQ(tokenizer.GetTail(), c.normalised) << '"' << c.text << "\" by \"" << c.delimiter << '"';
        EXPECT_EQ(allTokens(tokenizer), c.tokens) << '"' << c.text << "\" by \"" << c.delimiter << '"';
        EXPECT_EQ(tokenizer.next(), "");
    }
}

TEST(StringTokenizer, AtConsumesTheTokensItPasses)
{
    hx::StringTokenizer tokenizer("x/y/z", "/");
    EXPECT_EQ(tokenizer.at(0), "");
    EXPECT_EQ(tokenizer.GetTail(), "x/y/z");
    EXPECT_EQ(tokenizer.at(2), "y");
    EXPECT_EQ(tokenizer.GetTail(), "z");
    EXPECT_EQ(tokenizer.at(5), "");
    EXPECT_FALSE(tokenizer.hasTokensLeft());
}

TEST(StringTokenizer, GetPosFindsTheWholeDelimiter)
{
    hx::StringTokenizer tokenizer("ab::cd:e", "::");
    EXPECT_EQ(tokenizer.GetPos(0), 2u);
    EXPECT_EQ(tokenizer.GetPos(3), 8u); // a single ':' is no delimiter
    EXPECT_EQ(tokenizer.next(), "ab");
    EXPECT_EQ(tokenizer.next(), "cd:e");
}

} // namespace
