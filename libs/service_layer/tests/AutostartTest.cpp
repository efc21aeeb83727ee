#include "process/Autostart.h"

#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"
#include "io/Path.h"

#include <gtest/gtest.h>

#include <filesystem>

using service::Autostart;

namespace {

namespace fs = std::filesystem;

// GLib, as a desktop session uses it: reads an entry and gives the program its Exec line names.
char const* const cReadExec = R"(
import sys
from gi.repository import GLib
entry = GLib.KeyFile()
entry.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)
line = entry.get_string("Desktop Entry", "Exec").replace("%%", "%")
print(GLib.shell_parse_argv(line)[1][0], end="")
)";

// GLib starts the entry the way a session's autostart does.
char const* const cLaunch = R"(
import sys, gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
sys.exit(0 if info is not None and info.launch([], None) else 1)
)";

class AutostartSwitches : public ::testing::Test {
protected:
    void SetUp() override
    {
        mOldApplicationDirectory = hx::io::Path::mApplicationDirectory;
        useApplicationFolder(mRoot.path() / "app");
    }
    void TearDown() override { hx::io::Path::mApplicationDirectory = mOldApplicationDirectory; }

    // A program folder whose "tvx_client" records that it was started.
    void useApplicationFolder(fs::path const& folder)
    {
        fs::create_directories(folder);
        hx::test::writeFile(folder / "tvx_client", "#!/bin/sh\necho \"$0\" > \"$MARKER\"\n");
        fs::permissions(folder / "tvx_client", fs::perms::owner_all);
        hx::io::Path::mApplicationDirectory = folder.string() + "/";
    }

    fs::path autostartFolder() const { return mRoot.path() / "config" / "autostart"; }

    // Below /tmp whatever TMPDIR holds: GLib's loader looks for the entry's program with its
    // escaped "%%" still in the name, so a folder with a percent sign never loads there.
    hx::test::TempDir mRoot { "/tmp" };
    hx::test::ScopedEnv mConfig { "XDG_CONFIG_HOME", (mRoot.path() / "config").c_str() };
    std::string mOldApplicationDirectory;
};

TEST_F(AutostartSwitches, EachSwitchIsItsOwnFile)
{
    EXPECT_FALSE(Autostart::isAlwaysEnabled());
    EXPECT_FALSE(Autostart::isOnceEnabled());
    Autostart::disableOnce();
    EXPECT_FALSE(Autostart::isOnceEnabled());

    Autostart::enableOnce();
    EXPECT_TRUE(Autostart::isOnceEnabled());
    EXPECT_FALSE(Autostart::isAlwaysEnabled());
    Autostart::enableAlways();
    Autostart::enableAlways();
    EXPECT_TRUE(Autostart::isAlwaysEnabled());

    fs::path const always = autostartFolder() / "de.tavolux.kundenmodul.desktop";
    fs::path const once = autostartFolder() / "de.tavolux.kundenmodul.once.desktop";
    EXPECT_EQ(service::autostartFileAlways(), always.string());
    EXPECT_EQ(service::autostartFileOnce(), once.string());
    EXPECT_EQ(hx::test::readFile(always), hx::test::readFile(once));
    EXPECT_EQ(hx::test::modeOf(always), 0600u);
    EXPECT_EQ(hx::test::modeOf(autostartFolder()), 0700u);
    // Nothing is left beside them from writing.
    EXPECT_EQ(std::distance(fs::directory_iterator(autostartFolder()), fs::directory_iterator()), 2);

    Autostart::disableAlways();
    EXPECT_FALSE(Autostart::isAlwaysEnabled());
    EXPECT_TRUE(Autostart::isOnceEnabled());
}

TEST_F(AutostartSwitches, AFileMadeByAnyoneCountsAsOn)
{
    fs::create_directories(autostartFolder());
    hx::test::writeFile(autostartFolder() / "de.tavolux.kundenmodul.desktop", "not an entry");
    EXPECT_TRUE(Autostart::isAlwaysEnabled());
    Autostart::disableAlways();
    EXPECT_FALSE(Autostart::isAlwaysEnabled());
}

TEST_F(AutostartSwitches, TheEntryStartsTheProgramBesideUsWhateverItsFolderHolds)
{
    fs::path const folder = mRoot.path() / "a \"quoted\" $HOME `cmd` \\ 'x' folder";
    useApplicationFolder(folder);
    Autostart::enableAlways();
    fs::path const marker = mRoot.path() / "started";
    hx::test::ScopedEnv markerEnv("MARKER", marker.c_str());
    hx::test::ToolResult const launch = hx::test::runTool(
        { "/usr/bin/python3", "-c", cLaunch, service::autostartFileAlways() }, { .errorsToOut = true });
    ASSERT_EQ(launch.status, 0) << launch.out;
    ASSERT_TRUE(hx::test::eventually([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }, 10000));
    EXPECT_EQ(hx::test::readFile(marker), (folder / "tvx_client").string() + "\n");
}

TEST(AutostartEntry, ExecLinesReadBackToTheProgramPath)
{
    hx::test::TempDir root;
    std::string const programs[] = {
        "/opt/Riduve-Rozav/tvx_client",
        "/opt/with blanks/tvx_client",
        "/opt/100% sure %u %f/tvx_client",
        "/opt/back\\slash\\\\twice/tvx_client",
        "/opt/\"$(touch x)\"/`id`/tvx_client",
        "/opt/gr\xc3\xbc\xc3\x9f"
        "e/tvx_client",
    };
    for (std::string const& program : programs) {
        std::string const entry = service::autostartEntryFor(program);
        ASSERT_FALSE(entry.empty()) << program;
        hx::test::writeFile(root.path() / "entry.desktop", entry);
        hx::test::ToolResult const read = hx::test::runTool(
            { "/usr/bin/python3", "-c", cReadExec, (root.path() / "entry.desktop").string() }, { .errorsToOut = true });
        EXPECT_EQ(read.status, 0) << read.out;
        EXPECT_EQ(read.out, program);
    }
}

TEST_F(AutostartSwitches, AProgramPathWithALineBreakWritesNothing)
{
    EXPECT_EQ(service::autostartEntryFor("/opt/a\nExec=/bin/evil/tvx_client"), "");
    useApplicationFolder(mRoot.path() / "line\nbreak");
    Autostart::enableAlways();
    EXPECT_FALSE(Autostart::isAlwaysEnabled());
}

} // namespace
