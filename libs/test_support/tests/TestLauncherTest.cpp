// The test launcher's places of the test's own, as a test finds them: /tmp, /var/tmp, /dev/shm and
// the home folder start empty but for what the test reads from outside (the folder it runs in, its
// settings folder, the shared lock folder), which stays the real one; what the test leaves there
// never reaches the launcher's side, and nothing of the places is left once it ended. A place the
// test runs in stays shared. The numbers of X servers stay apart across tests of their own /tmp.
#include "hx_test/MustRun.h"
#include "hx_test/TestSupport.h"
#include "hx_test/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The script the launched test runs: what it reads, which places are its own, what it sees in
// /tmp, and a file it leaves in every place.
char const* const cLaunchedScript = R"script(
cat input.txt
echo "places $HX_TEST_PRIVATE_PLACES"
test -d "$XDG_CONFIG_HOME" && echo "settings $XDG_CONFIG_HOME"
echo "seen $(ls -A /tmp | tr '\n' ' ')"
echo "locks $(test -d /tmp/hx-test-locks && echo /tmp/hx-test-locks)"
for place in /tmp /var/tmp /dev/shm "$HOME";
do
  touch "$place/left-by-the-test"
done
touch made-inside
)script";

std::string lineStarting(std::string const& text, std::string const& start)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(start, 0) == 0)
            return line.substr(start.size());
    return {};
}

std::set<std::string> splitAt(std::string const& text, char separator)
{
    std::set<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        if (!part.empty())
            parts.insert(part);
    return parts;
}

std::vector<std::string> launcherLeftovers()
{
    std::vector<std::string> found;
    for (auto const& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        if (entry.path().filename().string().rfind("hx-test-", 0) == 0)
            found.push_back(entry.path().string());
    return found;
}

TEST(TestLauncher, GivesTheTestPlacesOfItsOwnAndKeepsWhatItReadsFromOutside)
{
    HX_CASE_NEEDS(::geteuid() == 0, "the launcher gives places of their own only as root");
    std::string const home = std::getenv("HOME") ? std::filesystem::canonical(std::getenv("HOME")).string() : "";
    std::vector<std::string> const before = launcherLeftovers();
    struct Case {
        bool runsInTmp;
        std::set<std::string> own;
    };
    std::set<std::string> all { "/tmp", "/var/tmp", "/dev/shm" };
    if (!home.empty())
        all.insert(home);
    std::set<std::string> allButTmp = all;
    allButTmp.erase("/tmp");
    Case const cases[] = { { false, all }, { true, allButTmp } };
    for (Case const& c : cases) {
        hx::test::TempDir folder("/tmp");
        std::filesystem::path const runIn = c.runsInTmp ? std::filesystem::path("/tmp") : folder.path();
        hx::test::writeFile(runIn / "input.txt", "read from outside\n");
        hx::test::ToolRun how;
        how.folder = runIn;
        how.deadline = std::chrono::milliseconds(30000);
        hx::test::ToolResult const run = hx::test::runTool({ HX_TEST_LAUNCHER, "bash", "-c", cLaunchedScript }, how);
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("read from outside"), std::string::npos) << run.out;
        EXPECT_EQ(splitAt(lineStarting(run.out, "places "), ':'), c.own) << run.out;
        // The settings folder the launcher named is there for the test.
        EXPECT_FALSE(lineStarting(run.out, "settings ").empty()) << run.out;
        std::filesystem::path const settings = lineStarting(run.out, "settings ");
        std::filesystem::path const locks = lineStarting(run.out, "locks ");
        EXPECT_FALSE(locks.empty()) << run.out;
        if (!c.runsInTmp) {
            // All the test sees in its /tmp is what it reads from outside.
            EXPECT_EQ(splitAt(lineStarting(run.out, "seen "), ' '),
                (std::set<std::string> {
                    folder.path().filename().string(), settings.filename().string(), locks.filename().string() }))
                << run.out;
        }
        EXPECT_TRUE(std::filesystem::exists(runIn / "made-inside"));
        for (std::string const& place : all) {
            bool const reached = std::filesystem::exists(std::filesystem::path(place) / "left-by-the-test");
            EXPECT_EQ(reached, c.own.count(place) == 0) << place;
            std::filesystem::remove(std::filesystem::path(place) / "left-by-the-test");
        }
        EXPECT_FALSE(std::filesystem::exists(settings));
        EXPECT_EQ(launcherLeftovers(), before);
        std::filesystem::remove(runIn / "input.txt");
        std::filesystem::remove(runIn / "made-inside");
    }
}

TEST(TestLauncher, TestsWithATmpOfTheirOwnStillSeeEachOthersXServerNumbers)
{
    HX_CASE_NEEDS(::geteuid() == 0, "the launcher gives places of their own only as root");
    hx::test::VirtualDisplay const display;
    ASSERT_FALSE(display.name().empty());
    std::string const number = display.name().substr(display.name().find(':') + 1);
    // Another test takes the number's lock as a display of its would: it is held.
    hx::test::ToolResult const other = hx::test::runTool({ HX_TEST_LAUNCHER, "bash", "-c",
        "flock -n -E 7 /tmp/hx-test-locks/.hx-test-display-" + number + ".lock true" });
    EXPECT_EQ(other.status, 7) << other.out;
}

} // namespace
