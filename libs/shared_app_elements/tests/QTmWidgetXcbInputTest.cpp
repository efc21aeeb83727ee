// The remote-screen widget's mouse side as the window system delivers it: xdotool presses and
// releases buttons, moves the pointer, turns the wheel and drags beyond the monitor on an X display
// of the test's own (xcb, a process of its own), and the recording endpoint holds what the widget
// sent as remote control.
#include "RemoteScreenStage.h"
#include "XcbSession.h"

#include "desktopsharing_views/QTmWidget.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace remote_screen_xcb_input_test {

using app_elements::test::patternImage;
using app_elements::test::RecordingEndpoint;
using service::remote_control::MouseAction;

class RemoteScreenXcbInput : public app_elements::test::RemoteScreenStage { };

// The child: the widget in the stage's window at the display's origin, one 200 x 100 monitor
// shown unscaled, so widget points are the monitor's.
TEST_F(RemoteScreenXcbInput, DISABLED_XdotoolButtonsMovesWheelAndDragsArrive)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    auto const endpoint = std::make_shared<RecordingEndpoint>(std::vector<QRect> { QRect(0, 0, 200, 100) });
    endpoint->setImage(patternImage(QSize(200, 100)));
    auto* widget = new QTmWidget(endpoint, service::cRemoteControlService, mWindow.get());
    widget->setGeometry(0, 0, 200, 100);
    mWindow->move(0, 0);
    showWindow();
    widget->enableRemoteControl();
    focus(widget);
    ASSERT_TRUE(widget->isRemoteControlActive());
    ASSERT_TRUE(waitUntil([&] { return widget->mapToGlobal(QPoint(0, 0)) == QPoint(0, 0); }))
        << "the window stands elsewhere";
    endpoint->controlled.clear();

    // Right held, left pressed, right released, left released, moves between without button
    // bits; wheel steps up and to the left; a drag past the monitor's corner. The steps queue up
    // while the test waits for xdotool, and Qt folds a move into a wheel step that follows it
    // (both are motion to the window system): no move stands right before the wheel.
    hx::test::ToolResult const done
        = hx::test::runTool({ "xdotool", "mousemove", "10", "20", "mousedown", "3", "mousemove", "11", "21",
            "mousedown", "1", "mousemove", "12", "22", "mouseup", "3", "mousemove", "14", "24", "mouseup", "1", "click",
            "4", "click", "6", "mousemove", "30", "40", "mousedown", "1", "mousemove", "250", "150", "mouseup", "1" });
    ASSERT_EQ(done.status, 0) << done.out;

    struct Sent {
        uint32_t bits;
        hx::Point position;
        int wheel;
    };
    std::vector<Sent> const expected {
        { 0, { 10, 20 }, 0 },
        { 0x40, { 10, 20 }, 0 },
        { 0, { 11, 21 }, 0 },
        { 0x10 | 0x40, { 11, 21 }, 0 },
        { 0, { 12, 22 }, 0 },
        { 0x10 | 0x04, { 12, 22 }, 0 },
        { 0, { 14, 24 }, 0 },
        { 0x01, { 14, 24 }, 0 },
        { 0, { 14, 24 }, 120 },
        { 0, { 14, 24 }, 120 },
        { 0, { 30, 40 }, 0 },
        { 0x10, { 30, 40 }, 0 },
        // Beyond the monitor: its corner between the last valid point and the wanted one.
        { 0, { 199, 99 }, 0 },
        { 0x01, { 199, 99 }, 0 },
    };
    EXPECT_TRUE(waitUntil([&] { return endpoint->controlled.size() >= expected.size(); }))
        << endpoint->controlled.size() << " actions";
    std::string sentList;
    for (MouseAction const& sent : endpoint->controlled)
        sentList += std::to_string(sent.mModifiers) + " " + std::to_string(sent.mPos.x) + ","
            + std::to_string(sent.mPos.y) + " " + std::to_string(sent.mWheel) + "\n";
    ASSERT_EQ(endpoint->controlled.size(), expected.size()) << sentList;
    for (size_t i = 0; i < expected.size(); ++i) {
        MouseAction const& sent = endpoint->controlled[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(sent.mModifiers, expected[i].bits);
        EXPECT_EQ(sent.mPos, expected[i].position);
        EXPECT_EQ(sent.mWheel, expected[i].wheel);
    }
}

TEST(RemoteScreenXcbInputRun, XdotoolButtonsMovesWheelAndDragsArrive)
{
    app_elements::test::XcbSession session("640x480x24");
    session.run("RemoteScreenXcbInput", "XdotoolButtonsMovesWheelAndDragsArrive");
}

} // namespace remote_screen_xcb_input_test
