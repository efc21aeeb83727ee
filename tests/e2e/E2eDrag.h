// Dragging with the pointer as a person does, from the flows' file manager onto a window of the
// program: where a top-level window stands and the xdotool steps of one drag. Used on the test's
// thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace e2e {

// A window's place on the screen, its frame left out.
struct ScreenArea {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where the window `id` ("0x..." or decimal) stands on `display`, as xdotool reports it; none when
// xdotool could not tell.
std::optional<ScreenArea> windowArea(std::string const& display, std::string const& id);
// The screen's size as xdotool reports it (at 0, 0); none when it could not tell.
std::optional<ScreenArea> screenArea(std::string const& display);

// xdotool's steps of one drag: the first button pressed at the centre of `from`, the pointer moved
// to the centre of `to` in four stretches, released there; pauses between them, so both sides of
// the drag see every move.
std::vector<std::string> dragSteps(ScreenArea const& from, ScreenArea const& to);

} // namespace e2e
