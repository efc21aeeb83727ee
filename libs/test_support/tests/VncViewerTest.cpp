// The supporter's VNC viewer against a real VNC server (x11vnc) on a virtual display of the test's
// own: its window shows the served screen pixel for pixel outside the pointer, vncsnapshot fetches
// the same screen with its password file, a click in its window moves the served pointer, the
// password stands on no command line, and a wrong password leaves no window.
#include "hx_test/VncViewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

// x11vnc serving `display` on a free loopback port, its password read from a vncpasswd file.
class ServedScreen {
public:
    explicit ServedScreen(std::string const& password)
    {
        if (display.name().empty())
            return;
        hx::test::writeVncPasswordFile(folder.path() / "passwd", password);
        server = std::make_unique<hx::test::Peer>(std::vector<std::string> { "x11vnc", "-display", display.name(),
            "-localhost", "-rfbport", std::to_string(port), "-rfbauth", (folder.path() / "passwd").string(), "-shared",
            "-forever", "-quiet" });
    }
    bool up() const { return server && server->started() && hx::test::waitForPort(port, 30000); }

    hx::test::VirtualDisplay display { "320x200x24" };
    hx::test::TempDir folder;
    int const port = hx::test::freePort();
    std::unique_ptr<hx::test::Peer> server;
};

TEST(VncViewer, ShowsTheServedScreenAndPlaysClicksOnIt)
{
    std::string const password = "Vw7secrt";
    ServedScreen served(password);
    ASSERT_FALSE(served.display.name().empty()) << "Xvfb did not start";
    ASSERT_EQ(
        hx::test::onXDisplay(served.display.name(), hx::test::words("xsetroot -mod 7 5 -fg red -bg blue")).status, 0);
    ASSERT_EQ(hx::test::onXDisplay(served.display.name(), hx::test::words("xdotool mousemove 30 30")).status, 0);
    ASSERT_TRUE(served.up()) << "x11vnc did not listen";

    hx::test::VncViewer viewer("127.0.0.1", std::to_string(served.port), password);
    ASSERT_EQ(viewer.problem(), "");
    EXPECT_EQ(hx::test::modeOf(viewer.passwordFile()), 0600u);
    EXPECT_NE(hx::test::readFile(viewer.passwordFile()).find_first_not_of('\0'), std::string::npos);
    EXPECT_EQ(hx::test::readFile(viewer.passwordFile()).find(password), std::string::npos) << "stored in the clear";
    for (long const pid : hx::test::descendantProcesses(getpid()))
        EXPECT_EQ(hx::test::procFile("/proc/" + std::to_string(pid) + "/cmdline").find(password), std::string::npos)
            << pid;

    hx::test::TempDir pictures;
    std::filesystem::path const seen = pictures.path() / "viewer.png";
    std::filesystem::path const screen = pictures.path() / "screen.png";
    long differing = -1;
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            std::optional<hx::test::PointerLocation> const pointer = hx::test::pointerOf(served.display.name());
            differing = pointer && viewer.shoot(seen)
                    && hx::test::onXDisplay(served.display.name(), { "import", "-window", "root", screen.string() })
                            .status
                        == 0
                ? hx::test::picturesDifferOutside(seen, screen, *pointer)
                : -1;
            return differing == 0;
        },
        30000))
        << differing << " pixels differ";

    std::filesystem::path const snapshot = pictures.path() / "snapshot.jpg";
    ASSERT_TRUE(viewer.snapshot(snapshot));
    // JPEG blurs the pattern's sharp edges a little; a wrong screen differs in whole areas.
    hx::test::ToolResult const compared
        = hx::test::runTool({ "compare", "-metric", "AE", "-fuzz", "25%", snapshot.string(), screen.string(), "null:" },
            { .errorsToOut = true });
    EXPECT_EQ(compared.out, "0");

    ASSERT_TRUE(viewer.click(200, 150));
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            return hx::test::pointerOf(served.display.name()) == hx::test::PointerLocation { 200, 150 };
        },
        20000))
        << "the served pointer stands at "
        << hx::test::pointerOf(served.display.name()).value_or(hx::test::PointerLocation {}).x;
    EXPECT_TRUE(viewer.running());
    // The viewer keeps its settings in its own folder, not in ours.
    EXPECT_TRUE(std::filesystem::exists(viewer.passwordFile().parent_path() / ".vnc"));
}

TEST(VncViewer, AWrongPasswordShowsNoWindow)
{
    ServedScreen served("Vw7secrt");
    ASSERT_TRUE(served.up()) << "x11vnc did not listen";
    hx::test::VncViewer viewer("127.0.0.1", std::to_string(served.port), "wrong123");
    EXPECT_EQ(viewer.problem(), "the viewer showed no window for 127.0.0.1::" + std::to_string(served.port));
    EXPECT_FALSE(viewer.running());
}

} // namespace
