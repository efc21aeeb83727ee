/*
 * Asks xdotool for the place of a window or the size of a screen, and turns two such areas into
 * the arguments of one xdotool call that performs a drag. Each query sets DISPLAY for its own tool
 * process and gives no area when the tool fails or its output lacks a number. dragSteps runs
 * nothing itself; the caller passes its steps on.
 */
#include "E2eDrag.h"

#include "hx_test/TestSupport.h"

#include <exception>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

namespace {

std::optional<int> wholeNumber(std::string const& text)
{
    try {
        // stoi stops at the first character that is no digit, so the length it used is compared
        // with the whole: "640" gives 640, "12px" uses 2 of 4 characters and gives none. Empty or
        // too large text throws and also gives none.
        size_t used = 0;
        int const value = std::stoi(text, &used);
        return used == text.size() ? std::optional<int>(value) : std::nullopt;
    } catch (std::exception const&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<ScreenArea> windowArea(std::string const& display, std::string const& id)
{
    hx::test::ToolResult const told
        = hx::test::runTool({ "env", "DISPLAY=" + display, "xdotool", "getwindowgeometry", "--shell", id });
    if (told.status != 0)
        return std::nullopt;
    // Lines "X=12", "WIDTH=640", ...
    std::map<std::string, int> values;
    std::istringstream lines(told.out);
    for (std::string line; std::getline(lines, line);) {
        size_t const equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        if (std::optional<int> const value = wholeNumber(line.substr(equals + 1)))
            values[line.substr(0, equals)] = *value;
    }
    // All four must have been read, since operator[] below would quietly put 0 for a missing one.
    for (char const* key : { "X", "Y", "WIDTH", "HEIGHT" })
        if (values.count(key) == 0)
            return std::nullopt;
    return ScreenArea { values["X"], values["Y"], values["WIDTH"], values["HEIGHT"] };
}

std::optional<ScreenArea> screenArea(std::string const& display)
{
    hx::test::ToolResult const told
        = hx::test::runTool({ "env", "DISPLAY=" + display, "xdotool", "getdisplaygeometry" });
    // "1280 1024" and a line end.
    std::istringstream size(told.out);
    ScreenArea area;
    if (told.status != 0 || !(size >> area.width >> area.height))
        return std::nullopt;
    return area;
}

std::vector<std::string> dragSteps(ScreenArea const& from, ScreenArea const& to)
{
    int const fromX = from.x + from.width / 2;
    int const fromY = from.y + from.height / 2;
    int const toX = to.x + to.width / 2;
    int const toY = to.y + to.height / 2;
    std::vector<std::string> steps { "mousemove", std::to_string(fromX), std::to_string(fromY), "sleep", "0.3",
        "mousedown", "1", "sleep", "0.3" };
    // Multiplying before dividing keeps the rounding from adding up, and the last part lands
    // exactly on the target: from 100 to 203 the stops are 125, 151, 177 and 203.
    for (int part = 1; part <= 4; ++part)
        steps.insert(steps.end(),
            { "mousemove", std::to_string(fromX + (toX - fromX) * part / 4),
                std::to_string(fromY + (toY - fromY) * part / 4), "sleep", "0.3" });
    steps.insert(steps.end(), { "mouseup", "1" });
    return steps;
}

} // namespace e2e
