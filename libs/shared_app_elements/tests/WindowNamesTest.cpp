/*
 * Pins down how window STATE and CHROME values turn into text and back. Tables of value and text
 * drive the write tests through the stream operators, and the read test runs the same names the
 * other way. Expected numbers appear as literals, so renumbering an enumerator fails here as well
 * as renaming it.
 */
#include "UiToolsWindow.h"

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using namespace app_elements::window;

TEST(WindowNames, StatesAreWrittenWithTheirFirstName)
{
    struct Row {
        STATE value;
        char const* text;
    };
    // SHOW_ names share their value with an IS_ name, so the first name is what gets written.
    // Combined states have no name: IS_NORMAL is 8, and 8 + 2147483648 gives the 2147483656 below.
    Row const rows[] = {
        { IS_DEFAULT, "IS_DEFAULT" },
        { SHOW_DEFAULT, "IS_DEFAULT" },
        { SHOW_HIDDEN, "IS_HIDDEN" },
        { SHOW_MINIMZED, "IS_MINIMZED" },
        { SHOW_MAXIMIZED, "IS_MAXIMIZED" },
        { SHOW_NORMAL, "IS_NORMAL" },
        { IS_CLOSED, "IS_CLOSED" },
        { IS_USER_DEFINED_MODE, "IS_USER_DEFINED_MODE" },
        { PRESERVE, "PRESERVE" },
        { STATE(IS_NORMAL | PRESERVE), "unknown STATE id (2147483656)" },
        { STATE(3), "unknown STATE id (3)" },
    };
    for (Row const& row : rows)
        EXPECT_EQ(hx::test::streamed(row.value), row.text) << row.text;
    EXPECT_EQ(uint32_t(PRESERVE), 1u << 31);
}

TEST(WindowNames, ChromeIsWrittenByNameOrAsUnknown)
{
    struct Row {
        CHROME value;
        char const* text;
    };
    Row const rows[] = {
        { NONE, "NONE" },
        { MAXIMIZABLE, "MAXIMIZABLE" },
        { NO_SCROLL_BARS, "NO_SCROLL_BARS" },
        { NOT_CLICKABLE, "NOT_CLICKABLE" },
        { CHROME(MAXIMIZABLE | RESIZABLE), "unknown CHROME id (5)" },
        { CHROME(1024), "unknown CHROME id (1024)" },
    };
    for (Row const& row : rows)
        EXPECT_EQ(hx::test::streamed(row.value), row.text) << row.text;
}

TEST(WindowNames, ReadingAcceptsOnlyTheWrittenNames)
{
    struct Row {
        char const* text;
        bool ok;
        uint32_t value; // starting from IS_CLOSED
    };
    // The 256 in the failing rows is IS_CLOSED, the starting value: a refused word must leave the
    // variable untouched.
    Row const states[] = {
        { "IS_NORMAL", true, 8 },
        { "SHOW_NORMAL", false, 256 },
        { "PRESERVE", true, 0x80000000u },
        { "is_normal", false, 256 },
        { "8", false, 256 },
    };
    for (Row const& row : states) {
        std::istringstream in(row.text);
        STATE state = IS_CLOSED;
        in >> state;
        EXPECT_EQ(!in.fail(), row.ok) << row.text;
        EXPECT_EQ(uint32_t(state), row.value) << row.text;
    }
    // A chrome list is read word by word.
    std::istringstream list("RESIZABLE CLOSABLE TOP_MOST");
    uint32_t flags = 0;
    // Extraction fails once the words run out, which ends the loop. An unknown word would end it
    // too, leaving later flags unset.
    for (CHROME word = NONE; list >> word;)
        flags |= word;
    EXPECT_EQ(flags, uint32_t(RESIZABLE | CLOSABLE | TOP_MOST));
    std::istringstream bad("RESIZEABLE");
    CHROME chrome = CLOSABLE;
    EXPECT_FALSE(bad >> chrome);
    EXPECT_EQ(chrome, CLOSABLE);
}

TEST(WindowNames, TypeNames)
{
    EXPECT_EQ(TYPE::NORMAL, "NORMAL");
    EXPECT_EQ(TYPE::UTILITY, "UTILITY");
    EXPECT_EQ(TYPE::LIGHTWEIGHT, "LIGHTWEIGHT");
    EXPECT_EQ(TYPE::CHILD, "CHILD");
}

} // namespace
