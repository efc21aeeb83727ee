// The real cursor reaches the viewer: one that asks for the rich cursor gets the shape XFixes
// reports and the pointer's place when the local user moves it (xdotool); one that does not sees
// the cursor drawn into the picture, where the pointer is, and no more where it was.
#include "VncTestHarness.h"

#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

#include <gtest/gtest.h>

namespace vnc_cursor_test {

using namespace vnc_test;

struct ScreenCursor {
    int width = 0;
    int height = 0;
    int xhot = 0;
    int yhot = 0;
    std::vector<uint32_t> argb;
};

ScreenCursor screenCursor(std::string const& name)
{
    ScreenCursor found;
    Display* display = XOpenDisplay(name.c_str());
    if (!display)
        return found;
    if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
        found = { image->width, image->height, image->xhot, image->yhot, {} };
        for (int at = 0; at < image->width * image->height; ++at)
            found.argb.push_back(uint32_t(image->pixels[at]));
        XFree(image);
    }
    XCloseDisplay(display);
    return found;
}

// Where the viewer's cursor differs from the screen's, empty where it does not: its size, its hot
// spot, its mask (the opaque half) and the colour of each opaque pixel.
std::string shapeDifference(Viewer::Cursor const& got, ScreenCursor const& expected)
{
    if (got.width != expected.width || got.height != expected.height || got.xhot != expected.xhot
        || got.yhot != expected.yhot || got.rgb.size() != expected.argb.size())
        return "shape " + std::to_string(got.width) + "x" + std::to_string(got.height) + " at "
            + std::to_string(got.xhot) + "," + std::to_string(got.yhot) + ", not " + std::to_string(expected.width)
            + "x" + std::to_string(expected.height) + " at " + std::to_string(expected.xhot) + ","
            + std::to_string(expected.yhot);
    for (size_t at = 0; at < got.rgb.size(); ++at) {
        uint32_t const alpha = expected.argb[at] >> 24;
        bool const opaque = alpha >= 128;
        if ((got.mask[at] != 0) != opaque)
            return "mask of pixel " + std::to_string(at);
        if (!opaque)
            continue;
        // The premultiplied colour, undone.
        uint32_t plain = 0;
        for (int shift = 0; shift < 24; shift += 8)
            plain |= std::min<uint32_t>(255, ((expected.argb[at] >> shift) & 0xff) * 255 / alpha) << shift;
        if (got.rgb[at] != plain)
            return "colour of pixel " + std::to_string(at);
    }
    return "";
}

// The root window's cursor, set by a client that stays while the cursor is shown, as a
// desktop's programs do.
class RootCursor {
public:
    RootCursor(std::string const& name, unsigned shape)
        : mDisplay(XOpenDisplay(name.c_str()))
    {
        if (!mDisplay)
            return;
        XDefineCursor(mDisplay, DefaultRootWindow(mDisplay), XCreateFontCursor(mDisplay, shape));
        XSync(mDisplay, False);
    }
    ~RootCursor()
    {
        if (mDisplay)
            XCloseDisplay(mDisplay);
    }
    RootCursor(RootCursor const&) = delete;
    RootCursor& operator=(RootCursor const&) = delete;

private:
    Display* mDisplay;
};

class VncCursor : public ::testing::Test {
protected:
    VncCursor()
        : mDisplay("320x240x24")
        , mOnDisplay("DISPLAY", mDisplay.name().c_str())
    {
    }
    bool tool(std::string const& command) { return hx::test::runTool(hx::test::words(command)).status == 0; }

    hx::test::VirtualDisplay mDisplay;
    hx::test::ScopedEnv mOnDisplay;
};

TEST_F(VncCursor, ARichCursorViewerGetsTheShapeAndThePlace)
{
    ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
    VncServerChild server(mDisplay.name());
    ASSERT_TRUE(server.listening()) << server.errors();
    Viewer viewer(server.port(), { .richCursor = true });
    ASSERT_TRUE(viewer.connected());
    for (unsigned const shape : { XC_left_ptr, XC_crosshair }) {
        SCOPED_TRACE(shape);
        RootCursor const shown(mDisplay.name(), shape);
        ASSERT_TRUE(tool("xdotool mousemove 123 45"));
        ScreenCursor const expected = screenCursor(mDisplay.name());
        ASSERT_GT(expected.width, 0);
        EXPECT_TRUE(hx::test::eventually([&] {
            Viewer::Cursor const got = viewer.cursor();
            return got.x == 123 && got.y == 45 && got.width == expected.width && got.height == expected.height
                && got.xhot == expected.xhot && got.yhot == expected.yhot && got.rgb.size() == expected.argb.size();
        })) << viewer.cursor().x
            << "," << viewer.cursor().y << " " << viewer.cursor().width << "x" << viewer.cursor().height;
        EXPECT_EQ(shapeDifference(viewer.cursor(), expected), "");
        // Moved by the local user again: the viewer learns the place.
        ASSERT_TRUE(tool("xdotool mousemove 200 100"));
        EXPECT_TRUE(hx::test::eventually([&] { return viewer.cursor().x == 200 && viewer.cursor().y == 100; }));
    }
}

// Nothing else changes on the screen: each new cursor alone has to reach the viewer, and it is the
// new one, not the one before.
TEST_F(VncCursor, EachCursorChangeOnAStillDesktopReachesTheViewer)
{
    ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
    VncServerChild server(mDisplay.name());
    ASSERT_TRUE(server.listening()) << server.errors();
    Viewer viewer(server.port(), { .richCursor = true });
    ASSERT_TRUE(viewer.connected());
    ASSERT_TRUE(hx::test::eventually([&] { return viewer.cursor().width > 0; }));
    for (std::string const name : { "watch", "crosshair", "hand2", "pirate", "left_ptr" }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(tool("xsetroot -cursor_name " + name));
        // The display refuses the image to a connection that does not sit in the slot xsetroot
        // left, which the server's own connections may hold for a moment.
        ScreenCursor expected;
        ASSERT_TRUE(hx::test::eventually([&] {
            expected = screenCursor(mDisplay.name());
            return expected.width > 0;
        }));
        EXPECT_TRUE(hx::test::eventually([&] { return shapeDifference(viewer.cursor(), expected).empty(); }, 10000))
            << shapeDifference(viewer.cursor(), expected);
    }
}

TEST_F(VncCursor, AViewerWithoutRichCursorSeesItInThePicture)
{
    ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
    uint32_t const background = 0x336699;
    ASSERT_TRUE(tool("xsetroot -solid #336699"));
    RootCursor const shown(mDisplay.name(), XC_left_ptr);
    VncServerChild server(mDisplay.name());
    ASSERT_TRUE(server.listening()) << server.errors();
    Viewer viewer(server.port(), { .encodings = "zrle" });
    ASSERT_TRUE(viewer.connected());
    ScreenCursor const cursor = screenCursor(mDisplay.name());
    ASSERT_GT(cursor.width, 0);
    for (auto const& [x, y] : { std::pair { 100, 80 }, std::pair { 250, 170 } }) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        ASSERT_TRUE(tool("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y)));
        // The picture expected: the background, and the cursor over it at its place.
        std::vector<uint32_t> expected(320 * 240, background);
        for (int row = 0; row < cursor.height; ++row) {
            for (int column = 0; column < cursor.width; ++column) {
                int const px = x - cursor.xhot + column;
                int const py = y - cursor.yhot + row;
                if (px < 0 || py < 0 || px >= 320 || py >= 240)
                    continue;
                uint32_t const over = cursor.argb[size_t(row * cursor.width + column)];
                uint32_t const alpha = over >> 24;
                uint32_t blended = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    uint32_t const top = (over >> shift) & 0xff;
                    uint32_t const bottom = (background >> shift) & 0xff;
                    blended |= std::min<uint32_t>(255, top + (bottom * (255 - alpha) + 127) / 255) << shift;
                }
                expected[size_t(py * 320 + px)] = blended;
            }
        }
        int width = 0;
        int height = 0;
        EXPECT_TRUE(hx::test::eventually([&] { return viewer.picture(width, height) == expected; }));
        std::vector<uint32_t> const got = viewer.picture(width, height);
        ASSERT_EQ(got.size(), expected.size());
        int differ = 0;
        for (size_t at = 0; at < got.size(); ++at) {
            if (got[at] != expected[at] && ++differ < 5)
                ADD_FAILURE() << at % 320 << "," << at / 320 << ": " << std::hex << got[at] << " not " << expected[at];
        }
        EXPECT_EQ(differ, 0) << "pixels differ from the screen with the cursor drawn in";
    }
}

} // namespace vnc_cursor_test
