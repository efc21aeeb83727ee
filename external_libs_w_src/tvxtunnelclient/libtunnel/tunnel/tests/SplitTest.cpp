// Text splitting and number reading shared by the options, the proxy text and the tunnel answers.
#include "tunnel/Split.h"

#include <boost/tokenizer.hpp>
#include <gtest/gtest.h>

namespace tx {
namespace {

using Words = std::vector<std::string>;

TEST(Split, PiecesLikeLines)
{
    struct Case {
        std::string text;
        Words expected;
    };
    Case const cases[] = {
        { "a,,b", { "a", "", "b" } },
        { "a,b,", { "a", "b" } },
        { "", {} },
        { ",a", { "", "a" } },
        { ",", { "" } },
        { "abc", { "abc" } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(split(c.text, ','), c.expected) << c.text;

    Words out = { "kept" };
    split("x y", ' ', out);
    EXPECT_EQ(out, (Words { "kept", "x", "y" }));
}

TEST(Split, UnixWords)
{
    struct Case {
        std::string text;
        Words expected;
    };
    Case const cases[] = {
        { "a 'b c' d\\ e", { "a", "b c", "d e" } },
        { "  --dest\t\"h:1\"  ", { "--dest", "h:1" } },
        { "x\\ny", { "x\ny" } },
        { "q\\\"q \\\\", { "q\"q", "\\" } },
        { "", {} },
    };
    for (auto const& c : cases)
        EXPECT_EQ(splitUnix(c.text), c.expected) << c.text;

    EXPECT_THROW(splitUnix("bad\\q"), boost::escaped_list_error);
    EXPECT_THROW(splitUnix("end\\"), boost::escaped_list_error);
}

TEST(Split, DecimalInt32)
{
    struct Case {
        std::string text;
        bool ok;
        int value;
    };
    Case const cases[] = {
        { "22", true, 22 },
        { "+8080", true, 8080 },
        { "-1", true, -1 },
        { "2147483647", true, 2147483647 },
        { "2147483648", false, 0 },
        { "", false, 0 },
        { "+", false, 0 },
        { "-", false, 0 },
        { "+-5", false, 0 },
        { "12a", false, 0 },
        { " 12", false, 0 },
        { "0x10", false, 0 },
    };
    for (auto const& c : cases) {
        int value = 0;
        EXPECT_EQ(parseInt32(c.text, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

} // namespace
} // namespace tx
