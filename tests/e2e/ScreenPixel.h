// The colour a person sees at one point of the desktop, for what the program shows by colour only
// (a field's border).
#pragma once

#include "hx_test/UiSession.h"

#include <filesystem>
#include <string>

namespace e2e {

// The colour of the screen's pixel at (x, y) as "#rrggbb" in lower case, the screen taken into
// `shot`; "no picture" when it could not be taken.
std::string pixelAt(hx::test::UiSession const& desktop, int x, int y, std::filesystem::path const& shot);

} // namespace e2e
