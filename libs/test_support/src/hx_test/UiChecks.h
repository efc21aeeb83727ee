// GoogleTest's side of the UI session (UiSession.h): a case that cannot use the session skips, or
// fails in CI, where every UI case must run; a window compared with its golden picture; what
// AT-SPI reads of a dialog once it is drawn. Wherever a window is compared or read, the session's
// programs are asked too whether every text they show fits and every window lies inside the
// screen (UiSession::unfitTexts); a finding fails the case.
//
// Pictures: `import -window <id>` once the window has stopped changing, then `compare -metric AE`
// against <goldens>/<name>.png, which must be 0. On a difference the picture and the difference
// stay in <test binary>.screens/ (a folder per shard) beside the binary. HX_UPDATE_GOLDENS=1
// writes the picture as the new golden instead; a person looks at each before it is committed.
#pragma once

#include "hx_test/Eventually.h"
#include "hx_test/MustRun.h"
#include "hx_test/UiSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace hx::test {

// Where this binary keeps the pictures of failed comparisons. The shards of one binary run side
// by side and take pictures of the same names, so each shard has its own folder.
inline std::filesystem::path keptScreensFolder()
{
    std::filesystem::path const self = std::filesystem::read_symlink("/proc/self/exe");
    std::filesystem::path const folder = self.parent_path() / (self.filename().string() + ".screens");
    char const* shard = std::getenv("GTEST_SHARD_INDEX");
    return shard != nullptr && *shard != '\0' ? folder / ("shard" + std::string(shard)) : folder;
}

// The count of differing pixels, -1 when compare could not compare them.
inline long picturesDiffer(
    std::filesystem::path const& a, std::filesystem::path const& b, std::filesystem::path const& difference = "null:")
{
    ToolResult const compared
        = runTool({ "compare", "-metric", "AE", a.string(), b.string(), difference.string() }, { .errorsToOut = true });
    if (compared.status != 0 && compared.status != 1)
        return -1;
    char* end = nullptr;
    long const count = std::strtol(compared.out.c_str(), &end, 10);
    return end != compared.out.c_str() ? count : -1;
}

// Takes the window into `png` once two pictures 150 ms apart are equal (a window being drawn or
// placed changes); false when it never settles within ten seconds.
inline bool settledShot(UiSession const& session, std::string const& windowId, std::filesystem::path const& png)
{
    std::filesystem::path const before = png.string() + ".before.png";
    if (!session.shoot(windowId, before))
        return false;
    for (int i = 0; i < 60; ++i) {
        usleep(150000);
        if (!session.shoot(windowId, png))
            return false;
        if (picturesDiffer(before, png) == 0) {
            std::filesystem::remove(before);
            return true;
        }
        std::filesystem::rename(png, before);
    }
    return false;
}

// Fails the case, naming each finding, when a program of the session shows a text that does not
// fit or a window outside the screen; `where` says at which point of the case.
inline void expectTextsFit(UiSession const& session, std::string const& where)
{
    std::string lines;
    for (std::string const& line : session.unfitTexts())
        lines += "\n  " + line;
    EXPECT_TRUE(lines.empty()) << where << ": what a person cannot read whole:" << lines;
}

// From now on every read of the session's accessible objects fails the running case for each
// finding of the text-fit check, once per case and finding. The binary's desktop sets it up.
inline void failCasesOnUnfitTexts(UiSession& session)
{
    session.reportUnfitTexts(
        [reported = std::set<std::string>(), inCase = std::string()](std::string const& finding) mutable {
            ::testing::TestInfo const* running = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string const name
                = running != nullptr ? std::string(running->test_suite_name()) + "." + running->name() : std::string();
            if (name != inCase) {
                reported.clear();
                inCase = name;
            }
            if (reported.insert(finding).second)
                ADD_FAILURE() << "what a person cannot read whole: " << finding;
        });
}

// Expects the window in front, the active one and covered by no other (UiSession::notInFront),
// within `ms`: the window manager takes a moment to raise and focus it.
inline void expectInFront(
    UiSession const& session, std::string const& windowId, std::string const& what, int ms = 10000)
{
    std::string why;
    EXPECT_TRUE(eventually([&] { return (why = session.notInFront(windowId)).empty(); }, ms)) << what << ": " << why;
}

// Expects the window in front (expectInFront) and kept there for `holdMs`, asked again every
// quarter second: a window that comes up or is raised a moment later, or takes the focus, covers
// what a person was about to read. True when it stayed.
inline bool expectStaysInFront(
    UiSession const& session, std::string const& windowId, std::string const& what, int holdMs = 5000, int ms = 10000)
{
    std::string why;
    if (!eventually([&] { return (why = session.notInFront(windowId)).empty(); }, ms)) {
        ADD_FAILURE() << what << ": " << why;
        return false;
    }
    auto const start = std::chrono::steady_clock::now();
    auto const until = start + std::chrono::milliseconds(holdMs);
    while (std::chrono::steady_clock::now() < until) {
        sleepMs(250);
        if (!(why = session.notInFront(windowId)).empty()) {
            long const after
                = long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                           .count());
            ADD_FAILURE() << what << " left the front " << after << " ms after it came there: " << why;
            return false;
        }
    }
    return true;
}

// Compares the window with <goldens>/<name>.png (see above).
inline void expectWindowAsGolden(UiSession const& session, std::string const& windowId,
    std::filesystem::path const& goldens, std::string const& name)
{
    std::filesystem::path const kept = keptScreensFolder();
    std::filesystem::create_directories(kept);
    std::filesystem::path const shot = kept / (name + ".png");
    // The pointer leaves the window: a button under it is drawn in its hover colour.
    session.parkPointer();
    ASSERT_TRUE(settledShot(session, windowId, shot)) << name << ": the window never settled";
    expectTextsFit(session, name);
    std::filesystem::path const golden = goldens / (name + ".png");
    char const* update = std::getenv("HX_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1") {
        std::filesystem::create_directories(goldens);
        std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
        std::cout << "golden made again: " << golden.string() << "\n";
        return;
    }
    long const differing = std::filesystem::exists(golden) ? picturesDiffer(shot, golden) : -1;
    if (differing > 0)
        picturesDiffer(shot, golden, kept / (name + ".diff.png"));
    if (differing == 0)
        std::filesystem::remove(shot);
    EXPECT_EQ(differing, 0) << name << " differs from " << golden.string()
                            << " (-1: missing or another size); the picture and the difference are in "
                            << kept.string();
}

// What AT-SPI reads in the showing window `title` of the applications named `application` once a
// push button shows there and `ready`, when given, holds of the items; the last items read after
// `ms`. A dialog's buttons come last: with them, the dialog is there whole.
inline std::vector<AccessibleItem> dialogItems(UiSession const& session, std::string const& application,
    std::string const& title, std::function<bool(std::vector<AccessibleItem> const&)> const& ready = {}, int ms = 15000)
{
    std::vector<AccessibleItem> items;
    eventually(
        [&] {
            items.clear();
            for (AccessibleItem const& item : session.accessible(application))
                if (item.window == title && item.showing)
                    items.push_back(item);
            bool const buttons
                = std::any_of(items.begin(), items.end(), [](auto const& i) { return i.role == "push button"; });
            return buttons && (!ready || ready(items));
        },
        ms);
    return items;
}

// The first item of `role` whose name or description (a tool tip) is `text`; an empty item (width
// 0) when none.
inline AccessibleItem itemNamedOrDescribed(
    std::vector<AccessibleItem> const& items, std::string const& role, std::string const& text)
{
    for (AccessibleItem const& item : items)
        if (item.role == role && (item.name == text || item.description == text))
            return item;
    return {};
}

} // namespace hx::test

// Skips the case, or fails it where UI cases must run, when `why` (a problem text) is not empty.
#define HX_UI_READY(why)                                                                                               \
    do {                                                                                                               \
        std::string const uiProblem = (why);                                                                           \
        HX_CASE_NEEDS(uiProblem.empty(), "the UI session cannot be used: " + uiProblem);                               \
    } while (0)
