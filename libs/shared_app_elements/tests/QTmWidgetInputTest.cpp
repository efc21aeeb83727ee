// The remote-screen widget's input side: the button bits of press and release sequences, moves and
// wheel steps, when actions go as remote control, as the pointer mouse or nowhere, positions kept
// inside the monitors, the echo of sent actions and the bound on those awaiting one, focus and
// clipboard exchange, and keys.
#include "RemoteScreenStage.h"

#include "desktopsharing_views/QTmPointerEvent.h"
#include "desktopsharing_views/QTmWidget.h"

#include "delegate/CallBack.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace remote_screen_input_test {

using app_elements::test::patternImage;
using app_elements::test::RecordingEndpoint;
using service::remote_control::KeyboardAction;
using service::remote_control::MouseAction;
using service::remote_control::QX_ARROW;
using service::remote_control::QX_HAND;
using service::remote_control::rfbNone;

using Journal = std::vector<std::string>;

// Records the pointer events a view hands out.
class PointerFollower : public hx::delegate::CallBack {
public:
    void onPointer(QTmPointerEvent* event) { seen.push_back({ event->point(), event->pressed() }); }
    std::vector<std::pair<QPoint, unsigned int>> seen;
};

class RemoteScreenInput : public app_elements::test::RemoteScreenStage {
protected:
    // One 200 x 100 monitor at the origin, the widget as large, unscaled: widget = VS.
    QTmWidget* makeWidget(service::ServiceSelector selector, std::vector<QRect> monitors = { QRect(0, 0, 200, 100) })
    {
        mEndpoint = std::make_shared<RecordingEndpoint>(std::move(monitors));
        mEndpoint->setImage(patternImage(mEndpoint->virtualScreen().size()));
        mWidget = new QTmWidget(mEndpoint, selector, mWindow.get());
        mWidget->setGeometry(QRect(QPoint(0, 0), mEndpoint->virtualScreen().size()));
        mWidget->show();
        mWidget->mPointerEvent.connect(&mFollower, &PointerFollower::onPointer);
        return mWidget;
    }
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(at), QPointF(mWidget->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(mWidget, &event);
    }
    void press(QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        send(QEvent::MouseButtonPress, at, button, held);
    }
    void release(QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        send(QEvent::MouseButtonRelease, at, button, held);
    }
    void move(QPoint at, Qt::MouseButtons held = Qt::NoButton) { send(QEvent::MouseMove, at, Qt::NoButton, held); }
    void wheel(QPoint at, QPoint angle)
    {
        QWheelEvent event(QPointF(at), QPointF(mWidget->mapToGlobal(at)), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(mWidget, &event);
    }
    void clearJournal() { mEndpoint->journal.clear(); }

    std::shared_ptr<RecordingEndpoint> mEndpoint;
    QTmWidget* mWidget = nullptr;
    PointerFollower mFollower;
};

TEST_F(RemoteScreenInput, ButtonsMovesAndWheelCarryTheirBitsPositionsAndNumbers)
{
    makeWidget(service::cRemoteControlService);
    showWindow();
    mWidget->enableRemoteControl();
    focus(mWidget);
    ASSERT_TRUE(mWidget->isRemoteControlActive());

    press(QPoint(10, 20), Qt::RightButton, Qt::RightButton);
    press(QPoint(11, 21), Qt::LeftButton, Qt::LeftButton | Qt::RightButton);
    move(QPoint(12, 22), Qt::LeftButton | Qt::RightButton);
    release(QPoint(13, 23), Qt::RightButton, Qt::LeftButton);
    release(QPoint(14, 24), Qt::LeftButton, Qt::NoButton);
    move(QPoint(15, 25));
    wheel(QPoint(16, 26), QPoint(0, -120));
    wheel(QPoint(17, 27), QPoint(240, 0));

    struct Sent {
        uint32_t bits;
        hx::Point position;
        int wheel;
    };
    Sent const expected[] = {
        { 0x40, { 10, 20 }, 0 },
        { 0x10 | 0x40, { 11, 21 }, 0 },
        { 0, { 12, 22 }, 0 },
        { 0x10 | 0x04, { 13, 23 }, 0 },
        { 0x01, { 14, 24 }, 0 },
        { 0, { 15, 25 }, 0 },
        { 0, { 16, 26 }, -120 },
        { 0, { 17, 27 }, 240 },
    };
    ASSERT_EQ(mEndpoint->controlled.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        MouseAction const& sent = mEndpoint->controlled[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(sent.mModifiers, expected[i].bits);
        EXPECT_EQ(sent.mPos, expected[i].position);
        EXPECT_EQ(sent.mWheel, expected[i].wheel);
        EXPECT_EQ(sent.mShape, service::remote_control::QX_NONE);
        EXPECT_FALSE(sent.mSynthetic);
        EXPECT_EQ(sent.getComment(), std::to_string(i));
    }
    EXPECT_EQ(mWidget->trackedCommands().commands().size(), std::size(expected));
    // Pointer events for presses, releases and moves, not for the wheel.
    std::vector<std::pair<QPoint, unsigned int>> const pointers = { { QPoint(10, 20), 1 }, { QPoint(11, 21), 1 },
        { QPoint(12, 22), 1 }, { QPoint(13, 23), 0 }, { QPoint(14, 24), 0 }, { QPoint(15, 25), 1 } };
    EXPECT_EQ(mFollower.seen, pointers);
}

struct Route {
    char const* name;
    service::ServiceSelector selector;
    int mode; // 0 remote control, 1 pointer mouse, 2 none
    bool focused;
    char const* sent; // the endpoint call, or nothing
};

Route const cRoutes[] = {
    { "control with focus", service::cRemoteControlService, 0, true, "controlMouse" },
    { "control without focus", service::cRemoteControlService | service::cPointerMouseService, 0, false, "" },
    { "control not allowed", service::cPointerMouseService, 0, true, "" },
    { "pointer", service::cPointerMouseService, 1, true, "pointerMouse" },
    { "pointer without focus", service::cPointerMouseService, 1, false, "pointerMouse" },
    { "pointer not allowed", service::cRemoteControlService, 1, true, "" },
    { "no interaction", service::cRemoteControlService | service::cPointerMouseService, 2, true, "" },
    { "no service bits", service::cClipboardService, 0, true, "" },
};

TEST_F(RemoteScreenInput, ActionsGoAsControlOrPointerOnlyWhenModeFocusAndServicesAllow)
{
    for (Route const& row : cRoutes) {
        SCOPED_TRACE(row.name);
        makeWidget(row.selector);
        showWindow();
        if (row.mode == 0)
            mWidget->enableRemoteControl();
        else if (row.mode == 1)
            mWidget->enablePointerMouse();
        else
            mWidget->disableInteraction();
        focus(row.focused ? static_cast<QWidget*>(mWidget) : mOther);
        EXPECT_EQ(mWidget->fulfillRemoteControlRequirements(), row.mode == 0 && row.focused);
        clearJournal();
        mFollower.seen.clear();

        move(QPoint(5, 5));
        Journal const expected = std::string(row.sent).empty() ? Journal {} : Journal { row.sent };
        EXPECT_EQ(mEndpoint->journal, expected);
        EXPECT_EQ(mFollower.seen.size(), 1u) << "pointer events flow in every case";
        // Only remote control waits for echoes.
        EXPECT_EQ(mWidget->trackedCommands().commands().size(), expected == Journal { "controlMouse" } ? 1u : 0u);
        // Every action is numbered, sent or not: the next one is the second.
        QMouseEvent next(QEvent::MouseMove, QPointF(7, 7), QPointF(7, 7), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        EXPECT_EQ(mWidget->createMouseActionWoButtons(&next).getComment(), "1");
        delete mWidget;
    }
}

TEST_F(RemoteScreenInput, AClickIntoTheUnfocusedWidgetTakesTheFocusAndIsAlreadySent)
{
    makeWidget(service::cRemoteControlService);
    showWindow();
    mWidget->enableRemoteControl();
    focus(mOther);
    ASSERT_FALSE(mWidget->isRemoteControlActive());
    QTest::mousePress(mWidget, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    EXPECT_TRUE(mWidget->hasFocus());
    EXPECT_TRUE(mWidget->isRemoteControlActive());
    ASSERT_EQ(mEndpoint->controlled.size(), 1u);
    EXPECT_EQ(mEndpoint->controlled[0].mModifiers, 0x10u);
}

struct Mapping {
    char const* name;
    std::vector<QRect> monitors;
    QPoint lastValid; // handed out first, when inside
    QPoint wanted;
    QPoint given;
};

// Two monitors side by side at different heights: 100 x 100 at the origin, 100 x 50 right of it.
std::vector<QRect> const cSideBySide = { QRect(0, 0, 100, 100), QRect(100, 0, 100, 50) };

Mapping const cMappings[] = {
    { "inside", cSideBySide, QPoint(20, 20), QPoint(150, 30), QPoint(150, 30) },
    { "below the shorter monitor", cSideBySide, QPoint(150, 20), QPoint(150, 80), QPoint(150, 49) },
    { "below and left", cSideBySide, QPoint(150, 40), QPoint(120, 90), QPoint(120, 49) },
    { "into the gap: the near edge", { QRect(0, 0, 100, 100), QRect(150, 0, 50, 50) }, QPoint(160, 40), QPoint(120, 40),
        QPoint(150, 40) },
};

TEST_F(RemoteScreenInput, PositionsOutsideTheMonitorsBecomeTheNearestCornerBetween)
{
    for (Mapping const& row : cMappings) {
        SCOPED_TRACE(row.name);
        makeWidget(service::cPointerMouseService, row.monitors);
        showWindow();
        EXPECT_EQ(mWidget->map_to_VS(row.lastValid), row.lastValid);
        EXPECT_EQ(mWidget->map_to_VS(row.wanted), row.given);
        delete mWidget;
    }
    // Pure search: nothing of the region between the points keeps the start.
    EXPECT_EQ(QTmWidget::findNearestValidPos(QRegion(10, 10, 10, 10), QPoint(0, 0), QPoint(-5, -5)), QPoint(0, 0));
}

TEST_F(RemoteScreenInput, TheFirstPositionOutsideSearchesFromTheOrigin)
{
    // One monitor left of the origin, in a widget twice as tall: 50 black pixels above and below.
    makeWidget(service::cPointerMouseService, { QRect(-100, 0, 100, 100) });
    mWidget->setGeometry(0, 0, 100, 200);
    showWindow();
    mWidget->enablePointerMouse();
    // Widget (50, 199) is VS (-50, 149); between (0, 0) and it the nearest corner is (-50, 99).
    move(QPoint(50, 199));
    ASSERT_EQ(mEndpoint->pointed.size(), 1u);
    EXPECT_EQ(mEndpoint->pointed[0].mPos, (hx::Point { -50, 99 }));
}

TEST_F(RemoteScreenInput, AnEchoRemovesItsCommandAndAllOlderOnesAndShowsAsTheOwnCursor)
{
    makeWidget(service::cRemoteControlService);
    showWindow();
    mWidget->enableRemoteControl();
    focus(mWidget);
    for (int i = 1; i <= 5; ++i)
        move(QPoint(10 * i, 10 * i));
    ASSERT_EQ(mWidget->trackedCommands().commands().size(), 5u);

    // Not ours: drawn into the picture, the list stays.
    mEndpoint->mMouseEvent(MouseAction(rfbNone, hx::Point { 77, 77 }, 0, QX_ARROW, false));
    EXPECT_EQ(mWidget->trackedCommands().commands().size(), 5u);
    EXPECT_FALSE(mWidget->currentPointer().mSynthetic);
    EXPECT_FALSE(mWidget->shouldShowMouseAsOwnCursor());

    // The echo of the third: it and the two before it go.
    mEndpoint->mMouseEvent(MouseAction(rfbNone, hx::Point { 30, 30 }, 0, QX_HAND, false));
    ASSERT_EQ(mWidget->trackedCommands().commands().size(), 2u);
    EXPECT_EQ(mWidget->trackedCommands().commands().front().mPos, (hx::Point { 40, 40 }));
    EXPECT_TRUE(mWidget->currentPointer().mSynthetic);
    EXPECT_TRUE(mWidget->shouldShowMouseAsOwnCursor());
    EXPECT_EQ(mWidget->cursor().pixmap().toImage(), mWidget->cursor(QX_HAND)->mPicture->toImage());

    // Only the shape differs: nothing changes.
    mEndpoint->mMouseEvent(MouseAction(rfbNone, hx::Point { 30, 30 }, 0, QX_ARROW, false));
    EXPECT_EQ(mWidget->currentPointer().mShape, QX_HAND);

    // A shape without a cursor resets the widget's own.
    mEndpoint->mMouseEvent(MouseAction(rfbNone, hx::Point { 40, 40 }, 0, service::remote_control::QX_NONE, false));
    EXPECT_EQ(mWidget->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(mWidget->testAttribute(Qt::WA_SetCursor));
}

TEST_F(RemoteScreenInput, LostEchoesNeverGrowTheTrackedListBeyondItsBound)
{
    makeWidget(service::cRemoteControlService, { QRect(0, 0, 400, 100) });
    showWindow();
    mWidget->enableRemoteControl();
    focus(mWidget);
    int const sent = static_cast<int>(TrackMouseCommands::cLimit) + 10;
    for (int i = 0; i < sent; ++i)
        move(QPoint(i % 400, i / 400));
    auto const& tracked = mWidget->trackedCommands().commands();
    ASSERT_EQ(tracked.size(), TrackMouseCommands::cLimit);
    EXPECT_EQ(tracked.front().getComment(), "10") << "the oldest went first";
    EXPECT_EQ(tracked.back().getComment(), std::to_string(sent - 1));
}

TEST_F(RemoteScreenInput, LeavingRemoteControlEmptiesTheListAndFlushesOnce)
{
    makeWidget(service::cRemoteControlService);
    showWindow();
    mWidget->enableRemoteControl();
    focus(mWidget);
    move(QPoint(1, 1));
    clearJournal();

    focus(mOther);
    EXPECT_FALSE(mWidget->isRemoteControlActive());
    EXPECT_TRUE(mWidget->trackedCommands().commands().empty());
    EXPECT_EQ(std::count(mEndpoint->journal.begin(), mEndpoint->journal.end(), "flushState"), 1);
    clearJournal();
    mWidget->clearFocus();
    focus(mOther);
    mWidget->disableInteraction();
    EXPECT_EQ(std::count(mEndpoint->journal.begin(), mEndpoint->journal.end(), "flushState"), 0);

    // A mode change ends control as well.
    mWidget->enableRemoteControl();
    focus(mWidget);
    ASSERT_TRUE(mWidget->isRemoteControlActive());
    move(QPoint(2, 2));
    clearJournal();
    mWidget->enablePointerMouse();
    EXPECT_FALSE(mWidget->isRemoteControlActive());
    EXPECT_TRUE(mWidget->trackedCommands().commands().empty());
    EXPECT_EQ(mEndpoint->journal, Journal { "flushState" });
}

struct ClipboardCase {
    char const* name;
    service::ServiceSelector selector;
    bool changed;
    Journal focusIn;
    Journal focusOut;
};

ClipboardCase const cClipboardCases[] = {
    { "exchange, changed", service::cClipboardService, true,
        { "snapshotRemoteClipboard", "hasLocalClipboardChanged", "offerLocalClipboardRemote" },
        { "snapshotLocalClipboard", "hasRemoteClipboardChanged", "offerRemoteClipboardLocal" } },
    { "exchange, unchanged", service::cClipboardService, false,
        { "snapshotRemoteClipboard", "hasLocalClipboardChanged" },
        { "snapshotLocalClipboard", "hasRemoteClipboardChanged" } },
    { "no exchange: asked, never offered", service::cRemoteControlService, true, { "hasLocalClipboardChanged" },
        { "hasRemoteClipboardChanged" } },
};

TEST_F(RemoteScreenInput, FocusInAndOutExchangeTheClipboardsAsAllowed)
{
    for (ClipboardCase const& row : cClipboardCases) {
        SCOPED_TRACE(row.name);
        makeWidget(row.selector);
        EXPECT_EQ(std::count(mEndpoint->journal.begin(), mEndpoint->journal.end(), "snapshotLocalClipboard"),
            (row.selector & service::cClipboardService) ? 1 : 0)
            << "made with a snapshot of the local clipboard";
        mEndpoint->clipboardsChanged = row.changed;
        showWindow();
        mWidget->enablePointerMouse();
        focus(mOther);
        clearJournal();
        focus(mWidget);
        EXPECT_EQ(mEndpoint->journal, row.focusIn);
        clearJournal();
        focus(mOther);
        EXPECT_EQ(mEndpoint->journal, row.focusOut);
        delete mWidget;
    }
}

TEST_F(RemoteScreenInput, KeysReachTheRemoteSideOnlyThroughTheKeySlotsWhileControlling)
{
    makeWidget(service::cRemoteControlService);
    showWindow();
    mWidget->enableRemoteControl();
    focus(mOther);
    clearJournal();
    KeyboardAction const key(service::remote_control::cXK_a, 'a', true, false);
    mWidget->onKeyEvent(key);
    mWidget->onSystemKeyEvents(key);
    EXPECT_TRUE(mEndpoint->journal.empty());

    focus(mWidget);
    clearJournal();
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(mWidget, &typed);
    EXPECT_TRUE(mEndpoint->journal.empty()) << "a local key never goes across";
    mWidget->onKeyEvent(key);
    mWidget->onSystemKeyEvents(key);
    EXPECT_EQ(mEndpoint->journal, (Journal { "controlKeyboard", "controlKeyboard" }));
}

} // namespace remote_screen_input_test
