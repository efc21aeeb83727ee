/*
 * Shoots the desktop into a file, then has ImageMagick crop it to one pixel and print that as hex.
 */
#include "ScreenPixel.h"

#include "hx_test/UiChecks.h"

#include <algorithm>
#include <cctype>

namespace e2e {

std::string pixelAt(hx::test::UiSession const& desktop, int x, int y, std::filesystem::path const& shot)
{
    if (!desktop.shoot("root", shot))
        return "no picture";
    std::string text
        = hx::test::runTool({ "convert", shot.string(), "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y),
                                "-format", "#%[hex:u.p{0,0}]", "info:" })
              .out;
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Keeps "#" and six digits, so "#ff8000ff" with alpha gives "#ff8000"; empty tool output stays
    // empty.
    return text.substr(0, 7);
}

} // namespace e2e
