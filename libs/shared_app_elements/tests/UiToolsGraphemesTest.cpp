#include "UiToolsGraphemes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Where the characters a person sees begin, by byte offset.
TEST(UiToolsGraphemes, BoundariesFallBetweenWhatAPersonSeesAsOneCharacter)
{
    std::string const zwj = "\xE2\x80\x8D";
    struct Row {
        std::string text;
        std::vector<size_t> boundaries;
    } const rows[] = {
        { "", { 0 } }, // the end alone
        { "ab", { 0, 1, 2 } }, // ASCII
        { "J\xC3\xBCrgen", { 0, 1, 3, 4, 5, 6, 7 } }, // precomposed umlaut
        { "e\xCC\x81x", { 0, 3, 4 } }, // NFD: "e" and U+0301
        { "a\xCC\x88\xCC\xA3x", { 0, 5, 6 } }, // two combining marks
        { "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBDx", { 0, 8, 9 } }, // thumb and skin tone
        { "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", { 0, 8, 16 } }, // two flags
        { "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB", { 0, 8, 12 } }, // a flag and a lone indicator
        { "\xF0\x9F\x91\xA8" + zwj + "\xF0\x9F\x91\xA9" + zwj + "\xF0\x9F\x91\xA7!", { 0, 18, 19 } }, // a family
        { "a\r\nb", { 0, 1, 3, 4 } }, // CR LF is one
        { "\xFF\xFE"
          "a",
            { 0, 1, 2, 3 } }, // no UTF-8: a character per byte
        { "\xE2\x82x\xED\xA0\x80", { 0, 1, 2, 3, 4, 5, 6 } }, // cut short, an encoded surrogate
        { "\xFF\xCC\x81", { 0, 3 } }, // a mark after a stray byte goes with it
        { "\xCC\x81"
          "a",
            { 0, 2, 3 } }, // a mark at the start stands alone
    };
    for (Row const& row : rows)
        EXPECT_EQ(tools::graphemeBoundaries(row.text), row.boundaries) << testing::PrintToString(row.text);
}

TEST(UiToolsGraphemes, BoundaryBefore)
{
    std::vector<size_t> const boundaries = tools::graphemeBoundaries(std::string("ab\xF0\x9F\x98\x80") + "c");
    ASSERT_EQ(boundaries, (std::vector<size_t> { 0, 1, 2, 6, 7 }));
    struct Row {
        size_t at;
        size_t before;
    } const rows[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 2 }, { 5, 2 }, { 6, 6 }, { 7, 7 }, { 100, 7 } };
    for (Row const& row : rows)
        EXPECT_EQ(tools::graphemeBoundaryBefore(boundaries, row.at), row.before) << row.at;
}

} // namespace
