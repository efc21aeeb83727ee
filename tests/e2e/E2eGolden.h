// The program's main window as a person sees it, compared with the goldens of the stages that show
// its pages alone (applications/client/tests/screens/golden). A stage's page has its own height,
// the main window gives it another: the golden's band of one colour (an empty list, a filler)
// grows or shrinks to the window's height, everything else must match pixel for pixel. Areas that
// show data the stage chose differently (a name, a date) are painted over in both pictures.
// Used on the test's thread; the pictures stay in the step's files.
#pragma once

#include "hx_test/UiSession.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// A rectangle of a picture, in its pixels.
struct PictureArea {
    int x, y, width, height;
};

// Where a page's golden stands in the main window: the window's rows from `top` down to
// `rowsBelow` above its bottom are the page; the golden's rows [bandAt, bandAt + bandRows), all of
// them like the first, take up whatever the page's height differs from the golden's.
struct PageInWindow {
    int top;
    int rowsBelow;
    int bandAt;
    int bandRows;
};

// The golden fitted to a page `height` rows high (its band grown or shrunk) into `fitted`; false
// when the band is not one row repeated, cannot give up that many rows, or a tool failed.
bool fitGolden(
    std::filesystem::path const& golden, PageInWindow const& page, int height, std::filesystem::path const& fitted);

// The count of pixels in which `picture` differs from `expected` once `masked` is painted over in
// both, the difference into `difference`; -1 when they could not be compared (another size).
long differsOutside(std::filesystem::path const& picture, std::filesystem::path const& expected,
    std::vector<PictureArea> const& masked, std::filesystem::path const& difference);

// The window `windowId`, settled with the pointer parked outside it, compared with the client
// stages' golden `name`: the whole window, or the part `page` of it. The pictures go to `files`
// with the suffixes ".png", ".expected.png" and ".diff.png". The count of differing pixels, -1
// when no picture could be taken or compared.
long windowDiffersFromGolden(hx::test::UiSession const& desktop, std::string const& windowId, std::string const& name,
    std::optional<PageInWindow> const& page, std::vector<PictureArea> const& masked,
    std::filesystem::path const& files);

} // namespace e2e
