// The remote viewer window (stage/RemoteViewerStage.cpp) as a supporter meets it: our VNC server
// serves a display of its own showing a pattern of few colours that the servers send without loss
// (the viewer lets Tight use JPEG, which both servers take for many colours only); the window
// reaches it through the remote-access facade and the VNC endpoint, forwarded through the
// stand-in's gateway by ssh. Its picture is compared with `import` of the served display, with
// goldens when shrunk and full screen; its menu is read and used through AT-SPI; clicks come from
// xdotool and are looked for at the served display's pointer. x11vnc serves the same way as the
// reference server.
#include "DialogStage.h"

#include "hx_test/DevServer.h"
#include "hx_test/Peers.h"
#include "hx_test/TestSupport.h"
#include "hx_test/VncServerChild.h"
#include "hx_test/VncViewer.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Named apart from the other screen tests' helpers, which a unity batch puts beside these.
namespace remote_viewer_screen {
namespace {

using application::test::desktop;
using hx::test::AccessibleItem;
using hx::test::PointerLocation;

constexpr char const* cTitle = "Anna Schmidt";
constexpr int cWidth = 640;
constexpr int cHeight = 400;
std::string const cPassword = "pat7tern";
// Far from every point the tests click at.
PointerLocation const cParked { cWidth - 1, cHeight - 1 };

// Flat areas of few colours with sharp edges of odd sizes, one-pixel lines, diagonals and a
// checkerboard, its first row a sequence found nowhere else. The viewer lets the tight encoding
// use JPEG, which the servers' encoders take only for a rectangle of more colours than their
// palettes hold (24 at least): this pattern always goes as fills and palettes, without loss.
QImage palettePattern()
{
    static QRgb const colours[] = { qRgb(255, 0, 0), qRgb(0, 192, 0), qRgb(0, 0, 255), qRgb(255, 255, 0),
        qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(128, 0, 0), qRgb(0, 128, 128), qRgb(128, 128, 0),
        qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 128, 0), qRgb(128, 0, 255), qRgb(64, 64, 64) };
    unsigned const blocks = 12;
    QImage image(cWidth, cHeight, QImage::Format_RGB32);
    for (int y = 0; y < cHeight; ++y)
        for (int x = 0; x < cWidth; ++x) {
            int index = int((unsigned(x / 13) * 73856093u ^ unsigned(y / 9) * 19349663u) % blocks);
            if (x % 37 == 5 || y % 29 == 3)
                index = 12;
            if (x == y || x + y == 500)
                index = 13;
            if (x >= 200 && x < 263 && y >= 120 && y < 181)
                index = (x + y) % 2 == 0 ? 9 : 10;
            if (y == 0)
                index = int((unsigned(x) * 2654435761u >> 16) % blocks);
            image.setPixel(x, y, colours[index]);
        }
    return image;
}

// Where the pattern's picture starts in a shot of the window: the first place where its first
// sixteen pixels follow; nothing when they appear nowhere.
std::optional<QPoint> patternIn(QImage const& shot, QImage const& pattern)
{
    QImage const image = shot.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x + 16 <= image.width(); ++x) {
            bool same = true;
            for (int i = 0; i < 16 && same; ++i)
                same = image.pixel(x + i, y) == pattern.pixel(i, 0);
            if (same)
                return QPoint(x, y);
        }
    return std::nullopt;
}

// The picture inside the thin dark-grey frame the view draws around it, found by the frame's
// left and right lines across the shot's middle row; its top follows from its bottom line, since
// the top line lies outside the view when the picture fills it. Nothing without a frame.
std::optional<QRectF> framedPicture(QImage const& shot)
{
    QImage const image = shot.convertToFormat(QImage::Format_RGB32);
    QRgb const grey = QColor(Qt::darkGray).rgb();
    int const middle = image.height() / 2;
    // The lowest row of the vertical line through (x, middle), -1 when it is no such line.
    auto const lineEnd = [&](int x) {
        int top = middle;
        int bottom = middle;
        while (top > 0 && image.pixel(x, top - 1) == grey)
            --top;
        while (bottom + 1 < image.height() && image.pixel(x, bottom + 1) == grey)
            ++bottom;
        return image.pixel(x, middle) == grey && bottom - top > 20 ? bottom : -1;
    };
    int left = 0;
    while (left < image.width() && lineEnd(left) < 0)
        ++left;
    int right = image.width() - 1;
    while (right > left && lineEnd(right) < 0)
        --right;
    if (right - left < 20)
        return std::nullopt;
    double const width = right - left - 1;
    double const height = width * cHeight / cWidth;
    return QRectF(left + 1, lineEnd(left) - height, width, height);
}

class RemoteViewerScreen : public application::test::DialogScreen {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(serve(palettePattern())); }

    // Our server on the served display.
    virtual void startServer()
    {
        mServer = std::make_unique<hx::test::VncServerChild>(mSource.name(), std::vector<std::string> {}, cPassword);
        mServer->command("input:on");
        ASSERT_TRUE(mServer->listening()) << "tvxvncserver does not listen: " << mServer->errors();
        mVncPort = mServer->port();
    }

    // Shows `pattern` on the served display, serves it (`startServer()`) and opens the window on it.
    void serve(QImage const& pattern)
    {
        ASSERT_EQ(desktop().problem(), "");
        ASSERT_EQ(desktop().reachable(HX_REMOTE_VIEWER_STAGE), "");
        ASSERT_FALSE(mSource.name().empty()) << "no Xvfb for the served display";
        ASSERT_TRUE(mGateway.started()) << mGateway.startOutput();

        // The pattern in a window at the served display's corner, drawn by xwud from its file.
        mPattern = pattern;
        std::filesystem::path const png = mFiles.path() / "pattern.png";
        ASSERT_TRUE(pattern.save(QString::fromStdString(png.string()), "PNG"));
        std::filesystem::path const xwd = mFiles.path() / "pattern.xwd";
        ASSERT_EQ(hx::test::runTool({ "convert", png.string(), "-depth", "8", "xwd:" + xwd.string() }).status, 0);
        mPatternShown = std::make_unique<hx::test::Peer>(
            std::vector<std::string> { "env", "XAUTHORITY=" + hx::test::displayAuthority().string(),
                "DISPLAY=" + mSource.name(), "xwud", "-noclick", "-in", xwd.string() });
        ASSERT_TRUE(mPatternShown->started());
        std::filesystem::path const first = mFiles.path() / "first.png";
        ASSERT_TRUE(hx::test::eventually([&] {
            return sourceShot(first) && hx::test::picturesDiffer(png, first) == 0;
        })) << "xwud showed no pattern";
        ASSERT_NO_FATAL_FAILURE(moveSourcePointer(cParked));

        ASSERT_NO_FATAL_FAILURE(startServer());

        // The gateway's forwarding to the server, as the program's tunnel makes it.
        std::map<std::string, std::string>& env = mGateway.settings;
        mForward = std::make_unique<hx::test::Peer>(std::vector<std::string> { "ssh", "-N", "-L",
            "127.0.0.1:" + std::to_string(mLocalPort) + ":127.0.0.1:" + std::to_string(mVncPort), "-i",
            env["DEVSERVER_SSH_KEY"], "-p", env["DEVSERVER_SSH_PORT"], "-o", "BatchMode=yes", "-o",
            "StrictHostKeyChecking=yes", "-o", "UserKnownHostsFile=" + env["DEVSERVER_KNOWN_HOSTS"], "-o",
            "ExitOnForwardFailure=yes", env["DEVSERVER_SSH_USER"] + "@" + env["DEVSERVER_HOST"] });
        ASSERT_TRUE(hx::test::waitForPort(mLocalPort, 20000)) << "the gateway's forwarding did not open";

        mStage = desktop().start({ HX_REMOTE_VIEWER_STAGE, "127.0.0.1:" + std::to_string(mVncPort),
            "127.0.0.1:" + std::to_string(mLocalPort) });
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->send(cPassword));
        ASSERT_TRUE(mStage->awaitLine("ready")) << "the remote viewer stage did not start";
        mWindow = window(cTitle);
        ASSERT_FALSE(mWindow.empty()) << testing::PrintToString(desktop().windowTitles());
    }

    // `import` of the whole served display; nothing when it failed.
    std::optional<std::filesystem::path> sourceShot(std::filesystem::path const& png) const
    {
        hx::test::ToolResult const taken
            = hx::test::onXDisplay(mSource.name(), { "import", "-window", "root", png.string() });
        if (taken.status != 0)
            return std::nullopt;
        return png;
    }
    void moveSourcePointer(PointerLocation to) const
    {
        ASSERT_EQ(
            hx::test::onXDisplay(mSource.name(), { "xdotool", "mousemove", std::to_string(to.x), std::to_string(to.y) })
                .status,
            0);
        ASSERT_EQ(hx::test::pointerOf(mSource.name()), to);
    }

    // Waits until the window shows the whole served display one to one, pixel for pixel outside
    // the drawn pointer; the picture's corner in the window, or nothing with the last difference
    // in `why`.
    std::optional<QPoint> awaitOneToOne(std::string& why)
    {
        QImage const& pattern = mPattern;
        std::filesystem::path const shot = hx::test::keptScreensFolder() / "remote_viewer_one_to_one.png";
        std::filesystem::path const crop = mFiles.path() / "crop.png";
        std::filesystem::path const served = mFiles.path() / "served.png";
        std::filesystem::create_directories(shot.parent_path());
        std::optional<QPoint> corner;
        bool const equal = hx::test::eventually(
            [&] {
                if (!desktop().shoot(mWindow, shot) || !sourceShot(served)) {
                    why = "no picture taken";
                    return false;
                }
                QImage const window(QString::fromStdString(shot.string()));
                corner = patternIn(window, pattern);
                if (!corner) {
                    why = "the pattern's first row is nowhere in the window";
                    return false;
                }
                QRect const picture(*corner, pattern.size());
                if (!window.rect().contains(picture)) {
                    why = "the picture is cut at the window's edge";
                    return false;
                }
                window.copy(picture).save(QString::fromStdString(crop.string()), "PNG");
                std::optional<PointerLocation> const pointer = hx::test::pointerOf(mSource.name());
                long const differing = pointer ? hx::test::picturesDifferOutside(crop, served, *pointer) : long(-1);
                why = std::to_string(differing) + " pixels apart";
                return differing == 0;
            },
            60000);
        if (!equal)
            return std::nullopt;
        return corner;
    }

    // What AT-SPI reads in the window now, showing parts only.
    static std::vector<AccessibleItem> shown()
    {
        std::vector<AccessibleItem> items;
        for (AccessibleItem const& item : desktop().accessible("remote_viewer_stage"))
            if (item.showing)
                items.push_back(item);
        return items;
    }
    static std::optional<AccessibleItem> find(std::string const& name)
    {
        std::optional<AccessibleItem> found;
        hx::test::eventually(
            [&] {
                for (AccessibleItem const& item : shown())
                    if (item.name == name && item.width > 0) {
                        found = item;
                        return true;
                    }
                return false;
            },
            15000);
        return found;
    }
    // The entries of the open popup menu, top down, a line as "-"; empty when none is open.
    static std::vector<std::string> popupEntries()
    {
        std::vector<AccessibleItem> const items = shown();
        auto const popup = std::find_if(
            items.begin(), items.end(), [](AccessibleItem const& item) { return item.role == "popup menu"; });
        std::vector<std::string> entries;
        if (popup == items.end())
            return entries;
        QRect const area(popup->x, popup->y, popup->width, popup->height);
        for (AccessibleItem const& item : items)
            if (area.contains(QRect(item.x, item.y, item.width, item.height))
                && (item.role == "menu item" || item.role == "check menu item" || item.role == "separator"))
                entries.push_back(item.role == "separator" ? "-" : item.name);
        return entries;
    }
    static long scrollBars()
    {
        std::vector<AccessibleItem> const items = shown();
        return std::count_if(items.begin(), items.end(),
            [](AccessibleItem const& item) { return item.role == "scroll bar" && item.window == cTitle; });
    }
    // Opens the menu "Ansicht" and clicks its entry, as a person does.
    static void choose(std::string const& entry)
    {
        std::optional<AccessibleItem> const menu = find("Ansicht");
        ASSERT_TRUE(menu.has_value()) << described(shown());
        ASSERT_TRUE(desktop().click(*menu));
        std::optional<AccessibleItem> const item = find(entry);
        ASSERT_TRUE(item.has_value()) << described(shown());
        ASSERT_TRUE(desktop().click(*item));
        EXPECT_TRUE(hx::test::eventually([&] {
            for (AccessibleItem const& other : shown())
                if (other.name == entry)
                    return false;
            return true;
        })) << "the menu stayed open";
    }
    bool fullScreen() const
    {
        return hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "xprop", "-id", mWindow, "_NET_WM_STATE" })
                   .out.find("_NET_WM_STATE_FULLSCREEN")
            != std::string::npos;
    }
    // A left click at a point of the window's picture.
    bool clickAt(QPoint corner, QPoint at) const
    {
        return desktop().inOneRun({ "mousemove", "--window", mWindow, std::to_string(corner.x() + at.x()),
            std::to_string(corner.y() + at.y()), "click", "1" });
    }
    void control(std::string const& state)
    {
        ASSERT_TRUE(mStage->send("control\t" + state));
        ASSERT_TRUE(mStage->awaitLine("control " + state));
    }

    hx::test::VirtualDisplay mSource { std::to_string(cWidth) + "x" + std::to_string(cHeight) + "x24" };
    hx::test::TempDir mFiles;
    QImage mPattern;
    hx::test::DevServer mGateway;
    int const mLocalPort = hx::test::freePort();
    std::unique_ptr<hx::test::Peer> mPatternShown;
    std::unique_ptr<hx::test::VncServerChild> mServer;
    int mVncPort = 0;
    std::unique_ptr<hx::test::Peer> mForward;
    std::string mWindow;
};

TEST_F(RemoteViewerScreen, ShowsTheServedScreenOneToOneShrunkScrolledAndFull)
{
    std::string why;
    ASSERT_TRUE(awaitOneToOne(why).has_value()) << why;
    // The served display changes under its pointer: the window follows.
    ASSERT_NO_FATAL_FAILURE(moveSourcePointer({ 300, 200 }));
    ASSERT_TRUE(awaitOneToOne(why).has_value()) << why;

    // The menu "Ansicht" opens on its two entries and the line between them.
    std::optional<AccessibleItem> const menu = find("Ansicht");
    ASSERT_TRUE(menu.has_value()) << described(shown());
    EXPECT_EQ(menu->role, "menu item");
    ASSERT_TRUE(desktop().click(*menu));
    std::vector<std::string> entries;
    EXPECT_TRUE(hx::test::eventually([&] {
        entries = popupEntries();
        return entries.size() == 3;
    })) << described(shown());
    EXPECT_EQ(entries, (std::vector<std::string> { "In Fenster einpassen", "-", "Vollbild an / aus" }));
    ASSERT_TRUE(desktop().key("Escape"));

    // Smaller than the picture, the window shrinks it to fit, without scroll bars.
    ASSERT_TRUE(desktop().inOneRun({ "windowsize", mWindow, "480", "330" }));
    expectGolden(cTitle, "remote_viewer_fitted");
    EXPECT_EQ(scrollBars(), 0);

    ASSERT_NO_FATAL_FAILURE(choose("In Fenster einpassen"));
    EXPECT_TRUE(hx::test::eventually([] { return scrollBars() == 2; })) << described(shown());
    expectGolden(cTitle, "remote_viewer_scrolled");

    ASSERT_NO_FATAL_FAILURE(choose("In Fenster einpassen"));
    EXPECT_TRUE(hx::test::eventually([] { return scrollBars() == 0; })) << described(shown());
    EXPECT_FALSE(fullScreen());
    ASSERT_NO_FATAL_FAILURE(choose("Vollbild an / aus"));
    EXPECT_TRUE(hx::test::eventually([&] { return fullScreen(); }));
    // The screen holds the picture: full screen shows it one to one, centred.
    EXPECT_TRUE(awaitOneToOne(why).has_value()) << why;
    expectGolden(cTitle, "remote_viewer_full_screen");
    ASSERT_NO_FATAL_FAILURE(choose("Vollbild an / aus"));
    EXPECT_TRUE(hx::test::eventually([&] { return !fullScreen(); }));
}

TEST_F(RemoteViewerScreen, ClicksMoveTheServedPointerOnlyInRemoteControl)
{
    std::string why;
    std::optional<QPoint> const corner = awaitOneToOne(why);
    ASSERT_TRUE(corner.has_value()) << why;

    // Pointer mode: nothing reaches the served display.
    ASSERT_TRUE(clickAt(*corner, QPoint(200, 150)));
    hx::test::sleepMs(1500);
    EXPECT_EQ(hx::test::pointerOf(mSource.name()), cParked);

    ASSERT_NO_FATAL_FAILURE(control("on"));
    for (QPoint const at : { QPoint(123, 77), QPoint(600, 20), QPoint(5, 390), QPoint(0, 0) }) {
        SCOPED_TRACE(std::to_string(at.x()) + "," + std::to_string(at.y()));
        PointerLocation const expected { at.x(), at.y() };
        ASSERT_TRUE(clickAt(*corner, at));
        EXPECT_TRUE(hx::test::eventually([&] { return hx::test::pointerOf(mSource.name()) == expected; }, 10000))
            << "the served pointer stands at " << hx::test::pointerOf(mSource.name()).value_or(PointerLocation {}).x
            << "," << hx::test::pointerOf(mSource.name()).value_or(PointerLocation {}).y;
    }

    // Shrunk to fit, a click lands where the picture shows that point, within the rounding.
    ASSERT_TRUE(desktop().inOneRun({ "windowsize", mWindow, "480", "330" }));
    std::optional<QRectF> picture;
    std::filesystem::path const shot = mFiles.path() / "shrunk.png";
    ASSERT_TRUE(hx::test::eventually([&] {
        if (!desktop().shoot(mWindow, shot))
            return false;
        picture = framedPicture(QImage(QString::fromStdString(shot.string())));
        return picture && picture->width() < cWidth;
    })) << "no shrunk picture in its frame";
    double const scale = picture->width() / cWidth;
    for (QPoint const at : { QPoint(400, 100), QPoint(50, 350), QPoint(320, 200) }) {
        SCOPED_TRACE(std::to_string(at.x()) + "," + std::to_string(at.y()));
        QPoint const shown = (picture->topLeft() + QPointF(at) * scale).toPoint();
        ASSERT_TRUE(clickAt(QPoint(0, 0), shown));
        std::optional<PointerLocation> served;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                served = hx::test::pointerOf(mSource.name());
                return served && std::abs(served->x - at.x()) <= 2 && std::abs(served->y - at.y()) <= 2;
            },
            10000))
            << "the served pointer stands at " << (served ? served->x : -1) << "," << (served ? served->y : -1);
    }

    std::optional<PointerLocation> const reached = hx::test::pointerOf(mSource.name());
    ASSERT_TRUE(reached.has_value());
    ASSERT_NO_FATAL_FAILURE(control("off"));
    ASSERT_TRUE(clickAt(*corner, QPoint(300, 300)));
    hx::test::sleepMs(1500);
    EXPECT_EQ(hx::test::pointerOf(mSource.name()), reached);
}

// The same window with x11vnc serving the display in place of our server.
class RemoteViewerOverX11vnc : public RemoteViewerScreen {
protected:
    void startServer() override
    {
        mVncPort = hx::test::freePort();
        // Its password only in the file x11vnc reads, never on a command line.
        hx::test::ToolResult const obscured = hx::test::runTool({ "vncpasswd", "-f" }, { .input = cPassword + "\n" });
        ASSERT_EQ(obscured.status, 0);
        std::filesystem::path const passwordFile = mFiles.path() / "passwd";
        hx::test::writeFile(passwordFile, obscured.out);
        mReference = std::make_unique<hx::test::Peer>(std::vector<std::string> { "x11vnc", "-display", mSource.name(),
            "-localhost", "-rfbport", std::to_string(mVncPort), "-rfbauth", passwordFile.string(), "-shared",
            "-forever", "-norc", "-quiet" });
        ASSERT_TRUE(mReference->started());
        ASSERT_TRUE(hx::test::waitForPort(mVncPort, 30000)) << "x11vnc does not listen";
    }

    std::unique_ptr<hx::test::Peer> mReference;
};

TEST_F(RemoteViewerOverX11vnc, ShowsTheServedScreenOneToOne)
{
    std::string why;
    ASSERT_TRUE(awaitOneToOne(why).has_value()) << why;
    ASSERT_NO_FATAL_FAILURE(moveSourcePointer({ 300, 200 }));
    EXPECT_TRUE(awaitOneToOne(why).has_value()) << why;
    ASSERT_NO_FATAL_FAILURE(moveSourcePointer({ 231, 150 }));
    EXPECT_TRUE(awaitOneToOne(why).has_value()) << why;
}

} // namespace
} // namespace remote_viewer_screen
