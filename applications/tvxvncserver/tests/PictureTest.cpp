// What a viewer sees is the screen, pixel for pixel: in raw, Tight and ZRLE, for the whole screen
// and after "clip:" for the part it names (colours kept), and the screen at each size a person gives
// it; a listener that cannot bind says so and nothing else; an address that guessed five wrong
// passwords is refused even the right one.
#include "VncTestHarness.h"
#include "hx_test/Peers.h"
#include "hx_test/VncViewer.h"

#include <gtest/gtest.h>

#include <set>

namespace vnc_picture_test {

using namespace vnc_test;

// Each test gets a display of its own, and DISPLAY names it for the tools that are run without a
// display argument, such as import. The members are built in the order they are declared, so
// mDisplay must stay ahead of mOnDisplay, which takes its name. A constructor cannot use ASSERT,
// so tests on this display check for an empty name first.
class VncPicture : public ::testing::Test {
protected:
    VncPicture()
        : mDisplay("320x240x24")
        , mOnDisplay("DISPLAY", mDisplay.name().c_str())
    {
    }
    std::vector<uint32_t> screen(std::string const& crop = "") { return importScreen(mFolder.path(), crop); }
    // An ASSERT here leaves only paint() itself, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop their test too.
    void paint()
    {
        ASSERT_TRUE(paintScreen(mFolder.path(), 320, 240));
        std::vector<uint32_t> const shown = screen();
        // More than 1000 different colours can only come from a painted picture. On a screen of
        // one colour, the exact comparisons would pass even with pixels in the wrong place.
        ASSERT_GT(std::set<uint32_t>(shown.begin(), shown.end()).size(), 1000u) << "the photo is not on the screen";
    }

    hx::test::VirtualDisplay mDisplay;
    hx::test::ScopedEnv mOnDisplay;
    hx::test::TempDir mFolder;
};

TEST_F(VncPicture, EveryEncodingShowsTheScreenExactly)
{
    ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
    ASSERT_NO_FATAL_FAILURE(paint());
    VncServerChild server(mDisplay.name());
    ASSERT_TRUE(server.listening()) << server.errors();
    // Nothing repaints the screen during the loop, so one reference of 320 x 240 = 76800 pixels
    // serves all three encodings.
    std::vector<uint32_t> const expected = screen();
    ASSERT_EQ(expected.size(), 320u * 240u);
    for (std::string const encoding : { "raw", "tight", "zrle" }) {
        SCOPED_TRACE(encoding);
        // With the rich cursor the pointer's image travels apart from the picture. Drawn into it,
        // the cursor would cover screen pixels and break the exact match.
        Viewer viewer(server.port(), { .encodings = encoding, .richCursor = true });
        ASSERT_TRUE(viewer.connected());
        int width = 0;
        int height = 0;
        // picture() also sets width and height, so a failure prints the size last seen. Vectors of
        // different length are unequal, so a picture of the wrong size just leads to another try.
        EXPECT_TRUE(hx::test::eventually([&] { return viewer.picture(width, height) == expected; }))
            << width << "x" << height;
    }
}

TEST_F(VncPicture, AClipShowsItsPartInTheRightColours)
{
    ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
    ASSERT_NO_FATAL_FAILURE(paint());
    // The crop is width x height + left + top: columns 30 to 229 and rows 40 to 139 of the 320x240
    // screen. The numbers must match those in both rows below.
    std::vector<uint32_t> const part = screen("200x100+30+40");
    ASSERT_EQ(part.size(), 200u * 100u);
    struct Case {
        std::string name;
        std::vector<std::string> options;
        std::string command;
    };
    for (Case const& row : std::vector<Case> {
             { "the option", { "-clip", "200", "100", "30", "40" }, "" },
             { "the command", {}, "clip:200x100+30+40" },
         }) {
        SCOPED_TRACE(row.name);
        VncServerChild server(mDisplay.name(), row.options);
        ASSERT_TRUE(server.listening()) << server.errors();
        Viewer viewer(server.port(), { .encodings = "tight", .richCursor = true });
        ASSERT_TRUE(viewer.connected());
        if (!row.command.empty()) {
            // Waiting for a first update makes this row test a clip that changes under a viewer
            // already being served, unlike the option, which holds from the start.
            ASSERT_TRUE(hx::test::eventually([&] { return viewer.updates() > 0; }));
            server.command(row.command);
        }
        int width = 0;
        int height = 0;
        EXPECT_TRUE(hx::test::eventually([&] { return viewer.picture(width, height) == part; }))
            << width << "x" << height;
        // A viewer that comes later gets the part from the start.
        Viewer later(server.port(), { .encodings = "zrle", .richCursor = true });
        ASSERT_TRUE(later.connected());
        EXPECT_TRUE(hx::test::eventually([&] { return later.picture(width, height) == part; }))
            << width << "x" << height;
    }
}

// A person changes the screen's size while a supporter watches: a real viewer follows to each size,
// larger than at the server's start and smaller, and shows the screen exactly; a viewer that comes
// afterwards gets the screen at its new size.
TEST_F(VncPicture, ViewersFollowTheScreenToEachNewSize)
{
    // This test needs a display that can change its size, so it uses its own in place of the
    // fixture's. With DISPLAY pointing there, screen(), paintScreen, import and xrandr all work on
    // it.
    hx::test::VirtualDisplay desktop("200x150x24", hx::test::VirtualDisplay::Size::Resizable);
    ASSERT_FALSE(desktop.name().empty()) << "Xtigervnc did not start";
    hx::test::ScopedEnv onDesktop("DISPLAY", desktop.name().c_str());
    ASSERT_TRUE(paintScreen(mFolder.path(), 200, 150));
    VncServerChild server(desktop.name());
    ASSERT_TRUE(server.listening()) << server.errors();
    // The viewer gets 400x300, more than the largest size set below, 320x240, so the whole picture
    // has room.
    hx::test::VncViewer viewer("127.0.0.1", std::to_string(server.port()), "secret12", "400x300x24");
    ASSERT_EQ(viewer.problem(), "");
    std::filesystem::path const expected = mFolder.path() / "expected.png";
    std::filesystem::path const shown = mFolder.path() / "shown.png";
    // Takes the screen once as the reference, then shoots the viewer until both are equal. A
    // picture that stays different is a non-fatal failure, so the remaining sizes are still tried.
    auto const showsTheScreen = [&] {
        ASSERT_EQ(hx::test::runTool({ "import", "-window", "root", expected.string() }).status, 0);
        std::string differ;
        EXPECT_TRUE(hx::test::eventually([&] {
            // compare writes its count of differing pixels to standard error, hence errorsToOut.
            // Only the exact text "0" passes; an error message counts as a difference and is
            // retried.
            differ = viewer.shoot(shown)
                ? hx::test::runTool(
                    { "compare", "-metric", "AE", shown.string(), expected.string(), "null:" }, { .errorsToOut = true })
                      .out
                : "no picture of the viewer";
            return differ == "0";
        })) << "pixels that differ: "
            << differ;
    };
    ASSERT_NO_FATAL_FAILURE(showsTheScreen());
    for (auto const& [width, height] : { std::pair { 320, 240 }, { 240, 180 } }) {
        std::string const size = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(size);
        ASSERT_EQ(hx::test::runTool({ "xrandr", "--fb", size }).status, 0);
        ASSERT_TRUE(paintScreen(mFolder.path(), width, height));
        // Without this check, a resize that had no effect would go unnoticed, since viewer and
        // screen would still agree at the old size.
        ASSERT_EQ(screen().size(), size_t(width) * size_t(height)) << "the screen did not take the size";
        ASSERT_NO_FATAL_FAILURE(showsTheScreen());
    }
    Viewer later(server.port(), { .encodings = "zrle", .richCursor = true });
    ASSERT_TRUE(later.connected());
    std::vector<uint32_t> const now = screen();
    int width = 0;
    int height = 0;
    EXPECT_TRUE(hx::test::eventually([&] { return later.picture(width, height) == now; })) << width << "x" << height;
    EXPECT_TRUE(server.alive()) << server.errors();
}

TEST_F(VncPicture, AFailedListenSaysWhyAndNothingElse)
{
    ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
    // The test itself listens on the port first, so the server's own attempt on the same address
    // must fail. The socket stays open until the program has ended.
    int const port = freePort();
    int const busy = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in const address = hx::test::loopbackAddress(uint16_t(port));
    ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(busy, 1), 0);
    hx::test::ToolRun how;
    // The program reads its password from standard input, so it gets one here and the busy port is
    // what stops it.
    how.input = "secret12\n";
    how.errorsToOut = true;
    hx::test::ToolResult const run = hx::test::runTool(
        { std::string(HX_PROGRAM_DIR) + "/tvxvncserver", "-listen", "127.0.0.1", "-rfbport", std::to_string(port) },
        how);
    close(busy);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("could not listen on 127.0.0.1 port " + std::to_string(port)), std::string::npos) << run.out;
    // Xlib's own messages contain these words; finding either would mean the failed start also
    // caused trouble on the X connection.
    EXPECT_EQ(run.out.find("X Error"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Xlib"), std::string::npos) << run.out;
}

TEST_F(VncPicture, FiveWrongPasswordsRefuseTheAddress)
{
    ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
    VncServerChild server(mDisplay.name());
    ASSERT_TRUE(server.listening()) << server.errors();
    // Makes one attempt on a new connection and returns the server's reason, or an empty string on
    // success. A failed connection gives "refused", which matches none of the expected results.
    auto const attempt = [&](std::string const& password) {
        int const fd = connectTo(server.port());
        std::string const result = fd >= 0 ? authenticate(fd, password) : "refused";
        if (fd >= 0)
            close(fd);
        return result;
    };
    EXPECT_EQ(attempt("secret12"), "");
    // All five wrong attempts still get the ordinary answer; the block shows only on the next
    // attempt, although its password is right.
    for (int round = 0; round < 5; ++round)
        EXPECT_EQ(attempt("wrong123"), "Authentication failed") << round;
    EXPECT_EQ(attempt("secret12"), "Too many authentication failures");
    EXPECT_TRUE(server.alive());
}

} // namespace vnc_picture_test
