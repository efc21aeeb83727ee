/*
 * Compares a window's picture with a golden one, pixel by pixel, and counts what differs.
 * windowDiffersFromGolden waits for a settled shot, crops the page out of it, has fitGolden
 * stretch or shrink the golden's plain band to the page's height, and lets differsOutside paint
 * the masked areas over in both before comparing. Results of -1 mean that a step failed before the
 * comparison, so only 0 says that the pictures are equal. The intermediate pictures are written
 * under names made from `files`, and most are left there for looking into a difference.
 */
#include "E2eGolden.h"

#include "hx_test/TestSupport.h"
#include "hx_test/UiChecks.h"

namespace e2e {

namespace {

namespace fs = std::filesystem;

std::optional<std::pair<int, int>> sizeOf(fs::path const& png)
{
    // When identify fails or prints anything but two words there is no size, which callers take as
    // an unreadable picture.
    std::vector<std::string> const size
        = hx::test::words(hx::test::runTool({ "identify", "-format", "%w %h", png.string() }).out);
    if (size.size() != 2)
        return std::nullopt;
    return std::make_pair(std::stoi(size[0]), std::stoi(size[1]));
}

std::string geometry(int width, int height, int x, int y)
{
    return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
}

// `png`'s rows [y, y + rows) as one picture in a convert command's parentheses.
std::vector<std::string> rowsOf(fs::path const& png, int width, int y, int rows)
{
    return { "(", png.string(), "-crop", geometry(width, rows, 0, y), "+repage", ")" };
}

// `png`'s row y repeated `rows` times, the same way.
std::vector<std::string> rowRepeated(fs::path const& png, int width, int y, int rows)
{
    // The "!" makes convert ignore the proportions; without it one row of 800x1 would keep its
    // shape instead of filling 800x40.
    return { "(", png.string(), "-crop", geometry(width, 1, 0, y), "+repage", "-scale",
        std::to_string(width) + "x" + std::to_string(rows) + "!", ")" };
}

// The parts one below the other into `to`.
bool appended(std::vector<std::vector<std::string>> const& parts, fs::path const& to)
{
    std::vector<std::string> command { "convert" };
    for (std::vector<std::string> const& part : parts)
        command.insert(command.end(), part.begin(), part.end());
    command.insert(command.end(), { "-append", to.string() });
    return hx::test::runTool(command).status == 0;
}

bool painted(fs::path const& from, std::vector<PictureArea> const& masked, fs::path const& to)
{
    std::vector<std::string> command { "convert", from.string(), "-fill", "#ff00ff" };
    // Both corners of a drawn rectangle belong to it, hence the -1: x 10 with width 5 covers the
    // columns 10 to 14.
    for (PictureArea const& area : masked)
        command.insert(command.end(),
            { "-draw",
                "rectangle " + std::to_string(area.x) + "," + std::to_string(area.y) + " "
                    + std::to_string(area.x + area.width - 1) + "," + std::to_string(area.y + area.height - 1) });
    command.push_back(to.string());
    return hx::test::runTool(command).status == 0;
}

} // namespace

bool fitGolden(fs::path const& golden, PageInWindow const& page, int height, fs::path const& fitted)
{
    std::optional<std::pair<int, int>> const size = sizeOf(golden);
    if (!size || page.bandRows < 1 || page.bandAt < 0 || page.bandAt + page.bandRows > size->second)
        return false;
    int const width = size->first;
    // The band takes up the whole difference in height. With a golden of 600 rows and a band of
    // 40, a page of 620 needs 60 band rows and one of 580 needs 20; at 560 the band vanishes, and
    // below that nothing can be fitted.
    int const rows = page.bandRows + height - size->second;
    if (rows < 0)
        return false;
    // The band must be one row repeated, or fitting it would hide what it holds.
    fs::path const band = fitted.string() + ".band.png";
    fs::path const repeated = fitted.string() + ".repeated.png";
    if (!appended({ rowsOf(golden, width, page.bandAt, page.bandRows) }, band)
        || !appended({ rowRepeated(golden, width, page.bandAt, page.bandRows) }, repeated)
        || hx::test::picturesDiffer(band, repeated) != 0)
        return false;
    // Reached only when the band proved plain; after a mismatch both pictures stay for a look at
    // what the band holds.
    fs::remove(band);
    fs::remove(repeated);
    std::vector<std::vector<std::string>> parts;
    if (page.bandAt > 0)
        parts.push_back(rowsOf(golden, width, 0, page.bandAt));
    if (rows > 0)
        parts.push_back(rowRepeated(golden, width, page.bandAt, rows));
    // What lies above and below the band is taken over unchanged, so the heights add up to
    // `height`: with the band at row 500 of those 600, 500 + 60 + 60 = 620. The width stays the
    // golden's.
    int const after = page.bandAt + page.bandRows;
    if (after < size->second)
        parts.push_back(rowsOf(golden, width, after, size->second - after));
    return appended(parts, fitted);
}

long differsOutside(fs::path const& picture, fs::path const& expected, std::vector<PictureArea> const& masked,
    fs::path const& difference)
{
    // Both pictures get the same colour over the same areas, so these cannot differ. The copies
    // leave the originals unpainted.
    fs::path const ours = picture.string() + ".masked.png";
    fs::path const theirs = expected.string() + ".masked.png";
    if (!painted(picture, masked, ours) || !painted(expected, masked, theirs))
        return -1;
    return hx::test::picturesDiffer(ours, theirs, difference);
}

long windowDiffersFromGolden(hx::test::UiSession const& desktop, std::string const& windowId, std::string const& name,
    std::optional<PageInWindow> const& page, std::vector<PictureArea> const& masked, fs::path const& files)
{
    fs::path const window = files.string() + ".window.png";
    fs::path const shown = files.string() + ".png";
    fs::path const expected = files.string() + ".expected.png";
    fs::path const golden = fs::path(HX_CLIENT_GOLDENS) / (name + ".png");
    // A button under the pointer is drawn in its hover colour.
    if (!desktop.parkPointer() || !hx::test::settledShot(desktop, windowId, window))
        return -1;
    std::optional<std::pair<int, int>> const size = sizeOf(window);
    if (!size)
        return -1;
    if (page) {
        // The rows above and below the page are cut off: a window 700 high with 50 above and 30
        // below leaves a page of 620.
        int const height = size->second - page->top - page->rowsBelow;
        if (height < 1
            || hx::test::runTool({ "convert", window.string(), "-crop", geometry(size->first, height, 0, page->top),
                                     "+repage", shown.string() })
                    .status
                != 0
            || !fitGolden(golden, *page, height, expected))
            return -1;
    } else {
        // Without a page the whole window is compared and the golden is not fitted. copy_file
        // throws when the golden is missing, while with a page that case gives -1.
        fs::copy_file(window, shown, fs::copy_options::overwrite_existing);
        fs::copy_file(golden, expected, fs::copy_options::overwrite_existing);
    }
    return differsOutside(shown, expected, masked, files.string() + ".diff.png");
}

} // namespace e2e
