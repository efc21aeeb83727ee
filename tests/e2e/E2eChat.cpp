#include "E2eChat.h"

#include "threading/StandInFixtures.h"

#include "hx_test/UiChecks.h"

#include <cstdlib>
#include <unistd.h>

namespace e2e {

std::string requestChatOf(std::string const& rpc, std::string const& key)
{
    // jq's "// empty" prints nothing for a missing or null field, so such an entry gives an empty
    // string and not the word "null".
    std::string const entry = application::test::standInEntry(rpc, key);
    return application::test::withoutLineEnd(application::test::jqOutput(".AssignedChat // empty", entry));
}

namespace {

bool itemShot(hx::test::UiSession const& desktop, hx::test::AccessibleItem const& item,
    std::filesystem::path const& screen, std::filesystem::path const& png)
{
    if (item.width <= 0 || item.height <= 0 || !desktop.shoot("root", screen))
        return false;
    std::string const area = std::to_string(item.width) + "x" + std::to_string(item.height) + "+"
        + std::to_string(item.x) + "+" + std::to_string(item.y);
    // "+repage" drops the offset that a crop leaves in the picture, so only the item's own pixels
    // and size are left to compare.
    return hx::test::runTool({ "convert", screen.string(), "-crop", area, "+repage", png.string() }).status == 0;
}

} // namespace

bool shootItem(
    hx::test::UiSession const& desktop, hx::test::AccessibleItem const& item, std::filesystem::path const& png)
{
    std::filesystem::path const screen = png.string() + ".screen.png";
    bool const shot = itemShot(desktop, item, screen, png);
    std::filesystem::remove(screen);
    return shot;
}

bool settledItemShot(
    hx::test::UiSession const& desktop, hx::test::AccessibleItem const& item, std::filesystem::path const& png)
{
    std::filesystem::path const screen = png.string() + ".screen.png";
    std::filesystem::path const before = png.string() + ".before.png";
    bool settled = false;
    if (itemShot(desktop, item, screen, before)) {
        // At most 60 rounds of 150 ms, so nine seconds of sleep plus the time the tools take. A
        // failed shot leaves the loop with `settled` still false.
        for (int i = 0; i < 60 && !settled; ++i) {
            usleep(150000);
            if (!itemShot(desktop, item, screen, png))
                break;
            settled = hx::test::picturesDiffer(before, png) == 0;
            // The next round compares with this newest picture, not with the first one, so an item
            // that changes once still settles a round later.
            std::filesystem::copy_file(png, before, std::filesystem::copy_options::overwrite_existing);
        }
    }
    std::filesystem::remove(screen);
    std::filesystem::remove(before);
    return settled;
}

std::vector<std::string> pointerTo(hx::test::AccessibleItem const& item)
{
    return { "mousemove", std::to_string(item.x + item.width / 2), std::to_string(item.y + item.height / 2) };
}

std::filesystem::path goldenOf(std::string const& name, std::filesystem::path const& png)
{
    std::filesystem::path const golden = std::filesystem::path(HX_E2E_GOLDENS) / (name + ".png");
    char const* update = std::getenv("HX_UPDATE_GOLDENS");
    // Only the exact value "1" updates. The copy is made before the path is returned, so a
    // comparison that follows reads the new golden.
    if (update != nullptr && std::string(update) == "1") {
        std::filesystem::create_directories(golden.parent_path());
        std::filesystem::copy_file(png, golden, std::filesystem::copy_options::overwrite_existing);
    }
    return golden;
}

} // namespace e2e
