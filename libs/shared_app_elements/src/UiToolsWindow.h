// app_elements::window: the vocabulary of windows that the HTML window makes from a description:
// show states, decorations and behaviour ("chrome", flags combined by bitwise or), and type names.
// The enumerations are written and read by name; a value without a name, such as a combination
// of flags, is written as "unknown STATE id (<value>)" or "unknown CHROME id (<value>)". A SHOW_
// state shares its value with an IS_ state and is written with the IS_ name; reading accepts only
// the IS_ names. Tables and texts are complete before main; any thread.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace app_elements::window {

enum STATE : uint32_t {
    IS_DEFAULT = 0,
    IS_HIDDEN = 1,
    IS_MINIMZED = 2,
    IS_MAXIMIZED = 4,
    IS_NORMAL = 8,
    IS_CLOSED = 256,
    SHOW_DEFAULT = 0,
    SHOW_MINIMZED = 2,
    SHOW_MAXIMIZED = 4,
    SHOW_NORMAL = 8,
    SHOW_HIDDEN = 1,
    IS_USER_DEFINED_MODE = 512,
    PRESERVE = 0x80000000u,
};

enum CHROME : uint32_t {
    NONE = 0,
    MAXIMIZABLE = 1,
    MINIMIZABLE = 2,
    RESIZABLE = 4,
    TOP_MOST = 8,
    PIXEL_TRANSPARENCY = 16,
    COLOR_KEYING = 32,
    WINDOW_TRANSPARENCY = 64,
    NO_SCROLL_BARS = 128,
    CLOSABLE = 256,
    NOT_CLICKABLE = 512,
};

namespace TYPE {
inline std::string const NORMAL = "NORMAL";
inline std::string const UTILITY = "UTILITY";
inline std::string const LIGHTWEIGHT = "LIGHTWEIGHT";
inline std::string const CHILD = "CHILD";
} // namespace TYPE

std::ostream& operator<<(std::ostream& out, STATE value);
std::ostream& operator<<(std::ostream& out, CHROME value);
std::istream& operator>>(std::istream& in, STATE& value);
std::istream& operator>>(std::istream& in, CHROME& value);

} // namespace app_elements::window
