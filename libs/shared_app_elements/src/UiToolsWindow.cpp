/*
 * Turns STATE and CHROME values into names and back for text streams. Each enumeration has one
 * table that serves both directions: writing looks the value up through writeFlags, reading hands
 * the table and its own reverse map to hx::readEnum. A flag added to an enumeration needs its line
 * in the table, or it is written as a bare number.
 */
#include "UiToolsWindow.h"

#include "EnumNames.h"

#include <ostream>

namespace app_elements::window {

namespace {

// In the order of the enumeration: a repeated value keeps its first (IS_) name.
hx::EnumNameMap const cStateNames = {
    { int32_t(IS_DEFAULT), "IS_DEFAULT" },
    { int32_t(IS_HIDDEN), "IS_HIDDEN" },
    { int32_t(IS_MINIMZED), "IS_MINIMZED" },
    { int32_t(IS_MAXIMIZED), "IS_MAXIMIZED" },
    { int32_t(IS_NORMAL), "IS_NORMAL" },
    { int32_t(IS_CLOSED), "IS_CLOSED" },
    { int32_t(SHOW_DEFAULT), "SHOW_DEFAULT" },
    { int32_t(SHOW_MINIMZED), "SHOW_MINIMZED" },
    { int32_t(SHOW_MAXIMIZED), "SHOW_MAXIMIZED" },
    { int32_t(SHOW_NORMAL), "SHOW_NORMAL" },
    { int32_t(SHOW_HIDDEN), "SHOW_HIDDEN" },
    { int32_t(IS_USER_DEFINED_MODE), "IS_USER_DEFINED_MODE" },
    { int32_t(PRESERVE), "PRESERVE" },
};

// Names belong to single flags: MAXIMIZABLE | MINIMIZABLE is 3, which has no entry, so it comes
// out as "unknown CHROME id (3)".
hx::EnumNameMap const cChromeNames = {
    { int32_t(NONE), "NONE" },
    { int32_t(MAXIMIZABLE), "MAXIMIZABLE" },
    { int32_t(MINIMIZABLE), "MINIMIZABLE" },
    { int32_t(RESIZABLE), "RESIZABLE" },
    { int32_t(TOP_MOST), "TOP_MOST" },
    { int32_t(PIXEL_TRANSPARENCY), "PIXEL_TRANSPARENCY" },
    { int32_t(COLOR_KEYING), "COLOR_KEYING" },
    { int32_t(WINDOW_TRANSPARENCY), "WINDOW_TRANSPARENCY" },
    { int32_t(NO_SCROLL_BARS), "NO_SCROLL_BARS" },
    { int32_t(CLOSABLE), "CLOSABLE" },
    { int32_t(NOT_CLICKABLE), "NOT_CLICKABLE" },
};

hx::ReverseEnumMap gStatesByName { nullptr };
hx::ReverseEnumMap gChromesByName { nullptr };

// The values are 32-bit flag words: one without a name is written unsigned.
std::ostream& writeFlags(std::ostream& out, hx::EnumNameMap const& names, char const* spelled, uint32_t value)
{
    // The tables are keyed by int32_t, so the word takes the same cast as the keys did: PRESERVE,
    // 0x80000000, turns negative on both sides and is found.
    auto it = names.find(int32_t(value));
    if (it != names.end())
        return out << it->second;
    return out << "unknown " << spelled << " id (" << value << ")";
}

} // namespace

std::ostream& operator<<(std::ostream& out, STATE value)
{
    return writeFlags(out, cStateNames, "STATE", value);
}

std::ostream& operator<<(std::ostream& out, CHROME value)
{
    return writeFlags(out, cChromeNames, "CHROME", value);
}

std::istream& operator>>(std::istream& in, STATE& value)
{
    return hx::readEnum(in, cStateNames, gStatesByName, value);
}

std::istream& operator>>(std::istream& in, CHROME& value)
{
    return hx::readEnum(in, cChromeNames, gChromesByName, value);
}

} // namespace app_elements::window
