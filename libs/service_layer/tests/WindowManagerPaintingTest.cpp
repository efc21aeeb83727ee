// The desktop painting layer: the bitmap sized to the active desktop and replaced when that
// changes, the fill while no desktop shows, the timer that runs only while one does, the flush that
// repaints whole tiles of what was collected (also after a pause), the cursor rectangles, and a
// scripted tree painted to PNG and compared with ImageMagick's drawing of the same script.
#include "WindowPaintingTestClasses.h"

#include "hx_test/LayerTimerRelease.h"
#include "hx_test/TestSupport.h"

#include "io/Path.h"
#include "unix/MouseCursorBitmap_unix.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace desktop_painting_test {
namespace {

using window_painting_test::addChild;
using window_painting_test::addDesktop;
using window_painting_test::NodePtr;
using window_painting_test::PaintManager;
using window_painting_test::window;

// What the manager's two signals delivered, on the emitting thread.
struct Listener : hx::delegate::CallBack {
    // Connects both signals at construction, so a listener made before a desktop is added or
    // selected sees the resulting emissions from the first one on.
    explicit Listener(PaintManager& manager)
    {
        manager.GetInvalidRegionEvent().connect(this, &Listener::onInvalid);
        manager.GetReplaceBitmapEvent().connect(this, &Listener::onReplace);
    }
    // Detaches while the vectors still exist: the destructor's body runs before the members are
    // destroyed, so no later signal can write into them.
    ~Listener() override { disconnect_all(); }
    void onInvalid(SmartPtr<hx::Region> const& region) { invalid.push_back(*region); }
    void onReplace(SmartPtr<hx::Bitmap> const& bitmap, hx::Rect const& rect)
    {
        replaced.push_back(rect);
        // Holding the pointer keeps the delivered bitmap alive, so a test can check that it is the
        // very object GetBitmap returns.
        latest = bitmap;
    }

    std::vector<hx::Region> invalid;
    std::vector<hx::Rect> replaced;
    SmartPtr<hx::Bitmap> latest;
};

hx::Rect sizeOf(SmartPtr<hx::Bitmap> const& bitmap)
{
    return hx::Rect { 0, 0, bitmap->m_width, bitmap->m_height };
}

TEST(WindowManagerPainting, NewManagerHasTheDefaultBitmapAndNoTimer)
{
    SmartPtr<PaintManager> manager(new PaintManager());
    EXPECT_EQ(sizeOf(manager->GetBitmap()), (hx::Rect { 0, 0, 800, 600 }));
    // Two calls must give the same object: the getter hands out the bitmap the manager holds and
    // does not make a new one.
    EXPECT_EQ(manager->GetBitmap().get(), manager->GetBitmap().get());
    EXPECT_FALSE(manager->timerRunning());
    EXPECT_EQ(manager->activeDesktop(), "TavoluxInvalidDesktop");
    EXPECT_EQ(manager->HasPaintingAbilities(), hx::NoError);
}

TEST(WindowManagerPainting, BitmapFollowsTheActiveDesktopAndTheTimerRunsWhileOneShows)
{
    SmartPtr<PaintManager> manager(new PaintManager());
    Listener seen(*manager);
    // Held for the whole test, so its address cannot be reused by a new bitmap and the pointer
    // comparison below really means "not replaced".
    SmartPtr<hx::Bitmap> const first = manager->GetBitmap();

    // Adding does not select: the bitmap shows its fill, reported once, whole.
    addDesktop(*manager, "Main", window(0, 0, 1024, 768, 0x00336699), 0x00123456);
    // An ASSERT, because the next line indexes the vector and must not run when it is empty.
    ASSERT_EQ(seen.invalid.size(), 1u);
    EXPECT_TRUE(seen.invalid[0].equals(hx::Region(hx::Rect { 0, 0, 800, 600 })));
    EXPECT_TRUE(seen.replaced.empty());
    EXPECT_EQ(manager->GetBitmap().get(), first.get());
    EXPECT_FALSE(manager->timerRunning());

    manager->OnSelectDesktopEvent("Main");
    ASSERT_EQ(seen.replaced.size(), 1u);
    EXPECT_EQ(seen.replaced[0], (hx::Rect { 0, 0, 1024, 768 }));
    EXPECT_EQ(seen.latest.get(), manager->GetBitmap().get());
    EXPECT_EQ(sizeOf(manager->GetBitmap()), (hx::Rect { 0, 0, 1024, 768 }));
    EXPECT_TRUE(manager->timerRunning());

    // Selecting it again changes nothing.
    manager->OnSelectDesktopEvent("Main");
    EXPECT_EQ(seen.replaced.size(), 1u);

    // The last desktop goes: the fill is the last desktop's colour, reported whole; no timer.
    seen.invalid.clear();
    manager->OnRemoveDesktopEvent("Main");
    EXPECT_FALSE(manager->timerRunning());
    ASSERT_EQ(seen.invalid.size(), 1u);
    // The bitmap keeps the size of the removed desktop, 1024 by 768, and does not go back to the
    // 800 by 600 it started with.
    EXPECT_TRUE(seen.invalid[0].equals(hx::Region(hx::Rect { 0, 0, 1024, 768 })));
    // The expected colour is the one passed to addDesktop last, not the root window's 0x00336699,
    // which must no longer show.
    EXPECT_EQ(manager->GetBitmap()->getPixel(500u, 400u), 0x00123456u);
}

TEST(WindowManagerPainting, OffsetDesktopGetsABitmapOfItsSizeReplacedAtEveryConfiguration)
{
    SmartPtr<PaintManager> manager(new PaintManager());
    Listener seen(*manager);
    // The root's region itself is offset.
    hx::Region offset(hx::Rect { 100, 50, 900, 650 });
    NodePtr root = window(0, 0, 0, 0, 0x00336699);
    root->OnSetRegionEvent(offset);
    addDesktop(*manager, "Offset", root, 0);
    manager->OnSelectDesktopEvent("Offset");
    ASSERT_EQ(seen.replaced.size(), 1u);
    // Only the size counts: 900 - 100 = 800 and 650 - 50 = 600, with the origin moved to 0, 0.
    // Bitmap coordinates therefore differ from desktop coordinates by the root's offset.
    EXPECT_EQ(seen.replaced[0], (hx::Rect { 0, 0, 800, 600 }));
    // Another desktop arriving configures the active one again.
    addDesktop(*manager, "Other", window(0, 0, 10, 10, 0), 0);
    // The second report comes although the size is still 800 by 600, so a listener cannot take a
    // replacement as proof that the size changed.
    EXPECT_EQ(seen.replaced.size(), 2u);
}

TEST(WindowManagerPainting, DesktopBeyondTheBitmapLimitPaintsNothingAndBreaksNothing)
{
    SmartPtr<PaintManager> manager(new PaintManager());
    Listener seen(*manager);
    // Each side is 2147483647 + 2147483647 = 4294967294 long, more than a signed 32-bit integer
    // holds, so neither the width nor the pixel count can be computed in int.
    hx::Region huge(hx::Rect { -2147483647, -2147483647, 2147483647, 2147483647 });
    NodePtr root = window(0, 0, 0, 0, 0x00336699);
    root->OnSetRegionEvent(huge);
    addChild(*root, window(5, 5, 10, 10, 0x00FF0000));
    addDesktop(*manager, "Huge", root, 0);
    manager->OnSelectDesktopEvent("Huge");
    manager->flushDesktopUpdates();
    ASSERT_EQ(seen.replaced.size(), 1u);
    // The manager still has a bitmap object and has reported it, but it carries no pixels. Code
    // that reads m_pixels has to allow for null here.
    EXPECT_EQ(manager->GetBitmap()->m_pixels, nullptr);
    EXPECT_TRUE(manager->timerRunning());
}

// A desktop of `width` by 40 with one window at (17, 3) of one pixel; its fill colour changes.
struct OnePixel {
    // Ends with a flush and a cleared list, so that what adding and selecting the desktop reported
    // does not count in the tests, which index the first entry as their own change.
    explicit OnePixel(int width)
        : root(window(0, 0, width, 40, 0x00000080))
    {
        addChild(*root, dot);
        addDesktop(*manager, "Main", root, 0);
        manager->OnSelectDesktopEvent("Main");
        manager->flushDesktopUpdates();
        seen.invalid.clear();
    }
    // Only tells the window its new colour; the bitmap keeps the old pixel until something paints,
    // which the pause test relies on.
    void recolour(unsigned int colour) { dot->OnSetFillColorEvent(colour); }

    // The order of these members matters: seen connects to the manager in its constructor, so the
    // manager must exist first, and destruction in reverse order disconnects the listener before
    // the manager goes.
    SmartPtr<PaintManager> manager { new PaintManager() };
    Listener seen { *manager };
    NodePtr root;
    NodePtr dot = window(17, 3, 1, 1, 0x00FF0000);
};

TEST(WindowManagerPainting, FlushRepaintsWholeTilesWithinTheBitmap)
{
    struct Row {
        int width;
        hx::Rect reported;
    };
    // Tiles are 16 pixels wide and high. The dot at (17, 3) lies in column 17 / 16 = 1 and row 3 /
    // 16 = 0, which gives 16, 0 to 32, 16. In the bitmap of width 20 the same tile is cut at 20.
    for (Row const& row : { Row { 64, { 16, 0, 32, 16 } }, Row { 20, { 16, 0, 20, 16 } } }) {
        OnePixel scene(row.width);
        scene.recolour(0x0000FF00);
        scene.manager->flushDesktopUpdates();
        ASSERT_EQ(scene.seen.invalid.size(), 1u) << row.width;
        EXPECT_TRUE(scene.seen.invalid[0].equals(hx::Region(row.reported)))
            << row.width << ": " << scene.seen.invalid[0];
        EXPECT_EQ(scene.manager->GetBitmap()->getPixel(17u, 3u), 0x0000FF00u);
        // Nothing new: nothing emitted.
        scene.manager->flushDesktopUpdates();
        EXPECT_EQ(scene.seen.invalid.size(), 1u);
    }
}

TEST(WindowManagerPainting, PausedFlushKeepsWhatWasCollectedForTheFirstAfterResuming)
{
    OnePixel scene(64);
    scene.manager->PausePaint(true);
    EXPECT_TRUE(scene.manager->IsPaintPausing());
    scene.recolour(0x0000FF00);
    scene.manager->flushDesktopUpdates();
    EXPECT_TRUE(scene.seen.invalid.empty());
    // The old red is still there: a pause holds back the drawing itself, not just the signal.
    EXPECT_EQ(scene.manager->GetBitmap()->getPixel(17u, 3u), 0x00FF0000u);

    hx::Point to { 40, 30 };
    scene.dot->OnMoveEvent(to);
    scene.manager->flushDesktopUpdates();
    EXPECT_TRUE(scene.seen.invalid.empty());

    scene.manager->PausePaint(false);
    scene.manager->flushDesktopUpdates();
    ASSERT_EQ(scene.seen.invalid.size(), 1u);
    // Both places of the dot are due. The old one at (17, 3) is in the tile from 16, 0; the new
    // one at (40, 30) has column 40 / 16 = 2 and row 30 / 16 = 1, so its tile runs from 32, 16 to
    // 48, 32.
    hx::Region expected(hx::Rect { 16, 0, 32, 16 });
    expected.AddRect(hx::Rect { 32, 16, 48, 32 });
    EXPECT_TRUE(scene.seen.invalid[0].equals(expected)) << scene.seen.invalid[0];
    EXPECT_EQ(scene.manager->GetBitmap()->getPixel(40u, 30u), 0x0000FF00u);
    // The place the dot left shows the root's fill again, so the move uncovered it even though it
    // happened during the pause.
    EXPECT_EQ(scene.manager->GetBitmap()->getPixel(17u, 3u), 0x00000080u);
}

TEST(WindowManagerPainting, CursorMovesInvalidateItsOldAndNewRectangles)
{
    OnePixel scene(64);
    service::MouseCursorBitmap const& cursors = *service::MouseCursorBitmap::getSingleton();
    service::remote_control::MouseAction action;
    action.mPos = hx::Point { 5, 20 };
    action.mShape = service::remote_control::QX_ARROW;
    scene.manager->OnPaintMouse(action);
    scene.manager->flushDesktopUpdates();
    ASSERT_EQ(scene.seen.invalid.size(), 1u);
    // Before the first step the cursor counts as shape QX_NONE at the default point, so that
    // rectangle is the old one. Asking the cursor table for both keeps the expectation independent
    // of the image sizes.
    hx::Region expected(cursors.CalcMouseRect(hx::Point {}, service::remote_control::QX_NONE));
    expected.AddRect(cursors.CalcMouseRect(action.mPos, action.mShape));
    expected.AssignIntersect(hx::Region(hx::Rect { 0, 0, 64, 40 }));
    // Widens the expectation to whole 16-pixel tiles, as the flush does. The clip is needed again
    // afterwards: a tile row starting at 32 ends at 48, beyond the bitmap's height of 40.
    expected.AssignScale(hx::Point { 1, 1 }, hx::Point { 16, 16 }, false, hx::Point { 1, 1 });
    expected.AssignIntersect(hx::Region(hx::Rect { 0, 0, 64, 40 }));
    EXPECT_TRUE(scene.seen.invalid[0].equals(expected)) << scene.seen.invalid[0];

    // The same step again adds nothing.
    scene.manager->OnPaintMouse(action);
    scene.manager->flushDesktopUpdates();
    EXPECT_EQ(scene.seen.invalid.size(), 1u);
}

TEST(WindowManagerPainting, CursorIsBlendedWhenSwitchedOnExceptOnThePauseDesktop)
{
    // The shipped arrow: its tip opaque black, the pixel eleven to the right transparent.
    std::string const savedProgramDir = hx::io::Path::mApplicationDirectory;
    // The directory has to change before the singleton is released and made again, since an
    // instance left by an earlier test would otherwise stay in use with whatever images it had.
    hx::io::Path::mApplicationDirectory = HX_PROGRAM_DIR;
    service::MouseCursorBitmap::releaseSingleton();
    service::MouseCursorBitmap::getSingleton();
    struct Row {
        char const* desktop;
        uint32_t tip;
    };
    for (Row const& row : { Row { "Main", 0x00000000 }, Row { "TavoluxPauseDesktop", 0x00000080 } }) {
        SmartPtr<PaintManager> manager(new PaintManager());
        Listener seen(*manager);
        addDesktop(*manager, row.desktop, window(0, 0, 64, 40, 0x00000080), 0);
        manager->OnSelectDesktopEvent(row.desktop);
        // Set before the cursor step and the flush, so that the one flush below already draws with
        // the cursor switched on.
        manager->mPaintMouse = true;
        service::remote_control::MouseAction action;
        action.mPos = hx::Point { 20, 10 };
        action.mShape = service::remote_control::QX_ARROW;
        manager->OnPaintMouse(action);
        manager->flushDesktopUpdates();
        EXPECT_EQ(manager->GetBitmap()->getPixel(20u, 10u), row.tip) << row.desktop;
        // A transparent cursor pixel leaves the desktop's, as the blend rounds it: (d × 255) / 256.
        uint32_t const kept = row.tip == 0 ? (0x80u * 255u) / 256u : 0x80u;
        EXPECT_EQ(manager->GetBitmap()->getPixel(31u, 10u), kept) << row.desktop;
    }
    // Dropped before the path is restored, so later tests build their own instance from their own
    // directory. The checks in the loop are EXPECTs, which do not leave the function, so a failure
    // cannot skip this cleanup.
    service::MouseCursorBitmap::releaseSingleton();
    hx::io::Path::mApplicationDirectory = savedProgramDir;
}

TEST(WindowManagerPainting, PaintIntoACallersBitmapResetsTheCollector)
{
    OnePixel scene(64);
    scene.recolour(0x0000FF00);
    // Starts white, a colour the desktop does not contain, so both pixels read below must come
    // from the paint.
    SmartPtr<hx::Bitmap> const target = window_painting_test::canvas(64, 40, 0x00FFFFFF);
    scene.manager->Paint(*target, 0);
    EXPECT_EQ(target->getPixel(17u, 3u), 0x0000FF00u);
    // Nothing had changed here, yet the root's fill arrives: painting into a caller's bitmap draws
    // beyond the collected region.
    EXPECT_EQ(target->getPixel(30u, 30u), 0x00000080u);
    // What was collected went with that paint.
    scene.manager->flushDesktopUpdates();
    EXPECT_TRUE(scene.seen.invalid.empty());
}

// Reports a change of its window from inside its first paint, as an update that another thread
// delivers while the manager paints.
class ChangedWhilePainting : public window_painting_test::FlatContent {
public:
    hx::ErrorID Paint(hx::Bitmap& bitmap, bool showing) override
    {
        if (mChanged) {
            mRecord.AddInvalidRect(*mChanged);
            // Disarms the report, so it happens in one paint only. Without this each later paint
            // of the content would report again and the flush would find new work every time.
            mChanged.reset();
        }
        return FlatContent::Paint(bitmap, showing);
    }

    std::optional<hx::Rect> mChanged;
};

TEST(WindowManagerPainting, ChangeReportedWhilePaintingIntoACallersBitmapIsLeftForTheFlush)
{
    OnePixel scene(64);
    SmartPtr<ChangedWhilePainting> const content(new ChangedWhilePainting());
    // A second pointer of the base type for the event, while content keeps the derived type
    // through which the test reaches mChanged and mRecord.
    SmartPtr<service::WindowContentRMI> held(content.get());
    scene.dot->OnSetContentEvent(held);
    scene.dot->OnSetShowStateEvent(service::SHOW_CONTENT);
    content->mRecord.mVisible = true;
    // Takes away what setting the content and the show state caused, so the next flush can only
    // report the change made during the paint.
    scene.manager->flushDesktopUpdates();
    scene.seen.invalid.clear();

    // Given in desktop coordinates and chosen outside the dot's own tile: column 40 / 16 = 2 and
    // row 20 / 16 = 1 give 32, 16 to 48, 32, whereas a repaint of the dot would report the tile
    // from 16, 0.
    content->mChanged = hx::Rect { 40, 20, 41, 21 };
    SmartPtr<hx::Bitmap> const target = window_painting_test::canvas(64, 40, 0x00FFFFFF);
    scene.manager->Paint(*target, 0);
    // Shows that the content's Paint really ran and made its report; otherwise the check after the
    // flush would say nothing about timing.
    EXPECT_FALSE(content->mChanged);
    scene.manager->flushDesktopUpdates();
    ASSERT_EQ(scene.seen.invalid.size(), 1u);
    EXPECT_TRUE(scene.seen.invalid[0].equals(hx::Region(hx::Rect { 32, 16, 48, 32 }))) << scene.seen.invalid[0];
}

TEST(WindowManagerPainting, ScriptedTreeMatchesImageMagicksDrawing)
{
    // The script: a 96 by 64 desktop; A with a child overhanging it (placed relative to A, clipped
    // to it); B above A; a hidden C with a child of its own.
    SmartPtr<PaintManager> manager(new PaintManager());
    NodePtr root = window(0, 0, 96, 64, 0x00202080);
    NodePtr a = window(8, 8, 40, 30, 0x00C03030);
    // Placed at 8 + 32 = 40, 8 + 22 = 30 on the desktop and 20 by 20 in size, it would reach 60,
    // 50, but A ends at 48, 38. That leaves the rectangle 40,30 to 47,37 in the script.
    NodePtr a1 = window(32, 22, 20, 20, 0x0030C030);
    NodePtr b = window(44, 26, 40, 30, 0x00E0E040);
    NodePtr c = window(0, 40, 20, 20, 0x00FFFFFF, service::HIDDEN);
    // Not hidden itself. Its black would appear at 2, 42 if a hidden parent did not hide its
    // children too.
    NodePtr c1 = window(2, 2, 5, 5, 0x00000000);
    // B overlaps A from 44, 26 to 48, 38 and covers part of A's child as well, so the level
    // decides these pixels. The script gets the same result by drawing B last.
    b->m_properties.mZLevel = 1;
    addChild(*root, a);
    addChild(*root, b);
    addChild(*root, c);
    addChild(*a, a1);
    addChild(*c, c1);
    addDesktop(*manager, "Main", root, 0);
    manager->OnSelectDesktopEvent("Main");
    manager->flushDesktopUpdates();

    hx::test::TempFile painted(".png");
    hx::test::TempFile drawn(".png");
    ASSERT_EQ(manager->GetBitmap()->SaveTrueColorPNGFile(painted.path()), hx::NoError);
    // ImageMagick's rectangles name their last pixel.
    hx::test::ToolResult const draw = hx::test::runTool({ "convert", "-size", "96x64", "xc:#202080", "-fill", "#C03030",
        "-draw", "rectangle 8,8 47,37", "-fill", "#30C030", "-draw", "rectangle 40,30 47,37", "-fill", "#E0E040",
        "-draw", "rectangle 44,26 83,55", "PNG24:" + drawn.path().string() });
    ASSERT_EQ(draw.status, 0) << draw.out;
    // The AE metric counts differing pixels and compare prints it on the error stream, hence
    // errorsToOut. The null: target discards the difference image.
    hx::test::ToolResult const compared
        = hx::test::runTool({ "compare", "-metric", "AE", painted.path().string(), drawn.path().string(), "null:" },
            { .errorsToOut = true });
    EXPECT_EQ(compared.status, 0) << compared.out;
    EXPECT_EQ(compared.out, "0") << compared.out;
}

} // namespace
} // namespace desktop_painting_test
