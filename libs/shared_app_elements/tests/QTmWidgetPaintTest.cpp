// The remote-screen widget's picture: where the image lands (negative virtual-screen corner, part
// of the screen, centring, shrinking), the frame and black margin, the drawn remote pointer, the
// shadow, the repaint of a changed rectangle and the endpoint's signals reaching the main thread.
#include "RemoteScreenStage.h"

#include "desktopsharing_views/QTmWidget.h"

#include <QPaintEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace remote_screen_paint_test {

using app_elements::test::patternImage;
using app_elements::test::RecordingEndpoint;
using service::remote_control::MouseAction;
using service::remote_control::QX_ARROW;
using service::remote_control::rfbNone;

// Counts the paints of a widget and keeps the last painted region.
class PaintWatch : public QObject {
public:
    // The watch is only a filter on the widget: it owns nothing, and Qt drops it from the widget's
    // filters when it is destroyed, so it may be a local of the test.
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The filter sees the event before the widget does, so a paint is counted as it is
        // delivered. A grab() also arrives here as a paint event.
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted = static_cast<QPaintEvent*>(event)->region();
        }
        // Returning false passes the event on. With true the widget would not paint and the
        // picture checks would fail.
        return false;
    }
    int paints = 0;
    QRegion painted;
};

class RemoteScreenPicture : public app_elements::test::RemoteScreenStage {
protected:
    // Each call replaces mEndpoint, so a test that makes several widgets must finish with one
    // before making the next. The picture is as large as the bounding virtual screen, which puts
    // IMG (0, 0) at that screen's top-left corner, even a negative one. The window is the widget's
    // parent and deletes it unless the test does so first.
    QTmWidget* makeWidget(std::vector<QRect> monitors)
    {
        mEndpoint = std::make_shared<RecordingEndpoint>(std::move(monitors));
        mEndpoint->setImage(patternImage(mEndpoint->virtualScreen().size()));
        auto* widget = new QTmWidget(mEndpoint, service::cClipboardService, mWindow.get());
        widget->show();
        return widget;
    }
    // After the settings: the minimum size they give bounds the geometry.
    void showAt(QTmWidget* widget, QSize size)
    {
        // Qt raises a requested size to the widget's minimum size, so a size below it is caught by
        // the check at the end instead of shifting every expected coordinate.
        widget->setGeometry(QRect(QPoint(0, 0), size));
        showWindow();
        ASSERT_EQ(widget->size(), size);
    }
    // The image's pixel at IMG (x, y) appears at widget (x0 + x, y0 + y) for the whole area.
    static void expectUnscaledAt(QImage const& shown, QImage const& source, QRect const& imgArea, QPoint widgetAt)
    {
        // Mismatches are summed into one expectation, so a misplaced picture gives one failure
        // with a count, not thousands of messages.
        int wrong = 0;
        for (int y = 0; y < imgArea.height(); ++y)
            for (int x = 0; x < imgArea.width(); ++x)
                wrong += shown.pixel(widgetAt.x() + x, widgetAt.y() + y)
                    != source.pixel(imgArea.x() + x, imgArea.y() + y);
        EXPECT_EQ(wrong, 0);
    }

    std::shared_ptr<RecordingEndpoint> mEndpoint;
};

// One row of the table: the input settings and the geometry expected from them. The corner is half
// the spare room: for 120 x 80 in a 200 x 120 widget it is ((200 - 120) / 2, (120 - 80) / 2) =
// (40, 20), and for the 50 x 30 part it is (75, 45).
struct Placement {
    char const* name;
    QRect viewSrc; // null: the whole screen
    QSize widget;
    bool scale;
    QPoint corner; // where the visible area's top-left lands
    double s;
    // Unscaled, the minimum is the visible area itself; with scaling on it is 100 x 100 while the
    // hint still follows the screen.
    QSize minimum;
    QSize hint;
};

// One monitor at a negative corner, 120 x 80, and a wide one for shrinking.
Placement const cPlacements[] = {
    { "negative corner, unscaled", QRect(), QSize(200, 120), false, QPoint(40, 20), 1, QSize(120, 80), QSize(120, 80) },
    { "part of the screen", QRect(-20, -10, 50, 30), QSize(200, 120), false, QPoint(75, 45), 1, QSize(50, 30),
        QSize(50, 30) },
    { "scaling never enlarges", QRect(), QSize(200, 120), true, QPoint(40, 20), 1, QSize(100, 100), QSize(120, 80) },
};

TEST_F(RemoteScreenPicture, TheVisibleAreaLandsCentredPixelForPixelInsideItsFrame)
{
    for (Placement const& row : cPlacements) {
        SCOPED_TRACE(row.name);
        QTmWidget* widget = makeWidget({ QRect(-60, -40, 120, 80) });
        if (!row.viewSrc.isNull())
            widget->setViewSrc(row.viewSrc);
        widget->scaleContent(row.scale);
        showAt(widget, row.widget);
        // The transform starts from the visible area, not from the whole image: in the second row
        // (0, 0) stands for IMG (40, 30) and must land at (75, 45).
        EXPECT_EQ(widget->imageToView().map(QPointF(0, 0)), QPointF(row.corner));
        // In the scaled row the widget has room for a factor of 1.5 (120 / 80), yet the factor
        // must stay 1.
        EXPECT_EQ(widget->imageToView().m11(), row.s);
        EXPECT_EQ(widget->minimumSize(), row.minimum);
        EXPECT_EQ(widget->sizeHint(), row.hint);

        QImage const shown = widget->grab().toImage();
        QRect const visible = row.viewSrc.isNull() ? QRect(-60, -40, 120, 80) : row.viewSrc;
        // Subtracting the screen's corner (-60, -40) turns virtual-screen coordinates into image
        // ones, so the part at (-20, -10) is read from IMG (40, 30).
        expectUnscaledAt(shown, *mEndpoint->image(), visible.translated(60, 40), row.corner);
        EXPECT_EQ(shown.pixel(0, 0), qRgb(0, 0, 0)) << "the margin is black";
        // The frame lies one pixel outside the image. In the first row its corners are (39, 19)
        // and (160, 100), while the image covers (40, 20) to (159, 99).
        QPoint const frame = row.corner - QPoint(1, 1);
        EXPECT_EQ(shown.pixel(frame), QColor(Qt::darkGray).rgb());
        EXPECT_EQ(shown.pixel(frame + QPoint(visible.width() + 1, visible.height() + 1)), QColor(Qt::darkGray).rgb());
        // All rows share one window, so the widget goes before the next row adds its own.
        delete widget;
    }
}

TEST_F(RemoteScreenPicture, AWidgetHalfAsWideShrinksToOneHalfAndCentresVertically)
{
    QTmWidget* widget = makeWidget({ QRect(0, 0, 240, 80) });
    // Must come before showAt: unscaled, the minimum width would be 240 and the widget could not
    // become 120 wide.
    widget->scaleContent(true);
    showAt(widget, QSize(120, 200));
    // The tighter side decides: 120 / 240 = 0.5 against 200 / 80 = 2.5. The picture is then 40
    // high and starts at (200 - 40) / 2 = 80.
    EXPECT_EQ(widget->imageToView().m11(), 0.5);
    EXPECT_EQ(widget->imageToView().map(QPointF(0, 0)), QPointF(0, 80));
    EXPECT_EQ(widget->imageToView().map(QPointF(240, 80)), QPointF(120, 120));

    QImage const shown = widget->grab().toImage();
    EXPECT_EQ(shown.pixel(60, 40), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(60, 160), qRgb(0, 0, 0));
    // Smoothly shrunk, the pattern's red and green still count the source's x and y in twos.
    int wrong = 0;
    // The outermost pixels are left out, and a difference of 2 is allowed for the smoothing.
    // Widget x = 10 covers source columns 20 and 21, so red must be close to 20.
    for (int y = 1; y < 39; ++y)
        for (int x = 1; x < 119; ++x) {
            QRgb const pixel = shown.pixel(x, 80 + y);
            wrong += std::abs(qRed(pixel) - 2 * x) > 2 || std::abs(qGreen(pixel) - 2 * y) > 2;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(RemoteScreenPicture, TheRemotePointerIsDrawnAndTheShadowDarkensAndHidesIt)
{
    QTmWidget* widget = makeWidget({ QRect(-60, -40, 120, 80) });
    showAt(widget, QSize(120, 80));
    PaintWatch watch(widget);
    // The position is in virtual-screen coordinates: (-20, -10) less the corner (-60, -40) is IMG
    // (40, 30), where the arrow's hot spot is expected.
    mEndpoint->mMouseEvent(MouseAction(rfbNone, hx::Point { -20, -10 }, 0, QX_ARROW, false));
    settle();
    auto const arrow = widget->cursor(QX_ARROW);
    ASSERT_NE(arrow, nullptr);
    QImage const shown = widget->grab().toImage();

    // Expected pictures drawn the plain way on the source: with the arrow, and darkened.
    QImage withPointer = mEndpoint->image()->convertToFormat(shown.format());
    {
        QPainter painter(&withPointer);
        painter.drawPixmap(QPoint(40, 30) - arrow->mHotSpot, *arrow->mPicture);
    }
    expectUnscaledAt(shown, withPointer, QRect(0, 0, 120, 80), QPoint(0, 0));

    // Read after the grab above, whose own paint would otherwise be counted against the shadow.
    int const before = watch.paints;
    widget->addShadow();
    widget->addShadow();
    // No events are processed since the calls, so the first addShadow() paints at once and the
    // second must paint nothing.
    EXPECT_EQ(watch.paints, before + 1);
    QImage darkened = mEndpoint->image()->convertToFormat(shown.format());
    {
        QPainter painter(&darkened);
        // Black at alpha 192 leaves 63/255 of each channel, so 200 becomes about 49. The base is
        // the source without the arrow, so a pointer still showing would count as wrong pixels.
        painter.fillRect(darkened.rect(), QColor(0, 0, 0, 192));
    }
    expectUnscaledAt(widget->grab().toImage(), darkened, QRect(0, 0, 120, 80), QPoint(0, 0));

    widget->removeShadow();
    widget->removeShadow();
    // Three in all: the first addShadow(), the grab under the shadow and the first removeShadow().
    // The second removal adds none.
    EXPECT_EQ(watch.paints, before + 3) << "one paint each for the grab and the removal";
    expectUnscaledAt(widget->grab().toImage(), withPointer, QRect(0, 0, 120, 80), QPoint(0, 0));
}

TEST_F(RemoteScreenPicture, WithoutAnImageOnlyTheFrameIsPainted)
{
    QTmWidget* widget = makeWidget({ QRect(0, 0, 100, 60) });
    // Only the picture goes; the monitors stay, so the layout is still that of a 100 x 60 screen
    // centred at (20, 20), with its frame at (19, 19).
    mEndpoint->dropImage();
    showAt(widget, QSize(140, 100));
    QImage const shown = widget->grab().toImage();
    EXPECT_EQ(shown.pixel(19, 19), QColor(Qt::darkGray).rgb());
    EXPECT_EQ(shown.pixel(70, 50), qRgb(0, 0, 0));
}

TEST_F(RemoteScreenPicture, AChangedRectangleRepaintsOnlyItselfWithItsMargin)
{
    QTmWidget* widget = makeWidget({ QRect(-60, -40, 120, 80) });
    widget->setViewSrc(QRect(-20, -10, 50, 30));
    showAt(widget, QSize(200, 120));
    PaintWatch watch(widget);
    // IMG (50, 40) is VS (-10, 0): VI (10, 10), shown at widget (85, 55).
    mEndpoint->mSurfaceChanged(QRect(50, 40, 4, 4));
    EXPECT_EQ(watch.paints, 0) << "a deferred update, not a repaint";
    ASSERT_TRUE(waitUntil([&] { return watch.paints > 0; }));
    // The 4 x 4 change at (85, 55) grows by 5 pixels on each side: it starts at (80, 50) and is 4
    // + 2 * 5 = 14 wide and high.
    EXPECT_EQ(watch.painted, QRegion(QRect(80, 50, 14, 14)));
}

TEST_F(RemoteScreenPicture, SignalsRaisedOnAnotherThreadReachTheWidgetOnTheMainThread)
{
    QTmWidget* widget = makeWidget({ QRect(0, 0, 100, 60) });
    showAt(widget, QSize(100, 60));
    // The join ensures that the signal has been raised before the next check, so an unchanged
    // position there means delivery is waiting, not that the thread is late.
    std::thread([&] { mEndpoint->mMouseEvent(MouseAction(rfbNone, hx::Point { 30, 20 }, 0, QX_ARROW, false)); }).join();
    EXPECT_EQ(widget->currentPointer().mPos, (hx::Point { 0, 0 })) << "not before the main thread runs it";
    ASSERT_TRUE(waitUntil([&] { return widget->currentPointer().mPos == hx::Point { 30, 20 }; }));
    EXPECT_EQ(widget->currentPointer().mShape, QX_ARROW);
}

} // namespace remote_screen_paint_test
