// The process-wide local input control: made once while the service layer runs, deleted by the
// layer's first shutdown notice, and its empty operations (suppression reports 0 whatever was
// asked). The emergency-stop key under a virtual X server: this binary runs again with Xvfb's
// DISPLAY and the xcb platform, and xdotool presses F12 as a person would, with and without the
// lock keys on. A key release reaching the root window (the grab's own) tells the child that
// every event of one xdotool run has passed the filters.
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/VirtualDisplay.h"

#include "ServiceLayer.h"
#include "remote_control/local/InputControlLCI.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>
#include <xcb/xproto.h>

namespace input_control_lci_test {

using service::remote_control::InputControlLCI;

class HotKeys : public hx::delegate::CallBack {
public:
    explicit HotKeys(InputControlLCI::HotKeyEvent& event) { event.connect(this, &HotKeys::heard); }
    ~HotKeys() override { disconnect_all(); }
    void heard(bool pressed) { mStops += pressed ? 0 : 1; }
    int mStops = 0;
};

// Counts the key releases delivered to the root window, which only a grab of it receives.
class RootReleases : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(QByteArray const& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto const* event = static_cast<xcb_generic_event_t const*>(message);
        if ((event->response_type & 0x7f) != XCB_KEY_RELEASE)
            return false;
        auto const* key = reinterpret_cast<xcb_key_release_event_t const*>(event);
        mCount += key->event == key->root ? 1 : 0;
        return false;
    }
    int mCount = 0;
};

TEST(InputControlLCI, OneInstanceLivesWhileTheServiceLayerRuns)
{
    ASSERT_FALSE(service::IsServiceLayerInitialized());
    EXPECT_EQ(InputControlLCI::getSingleton(), nullptr);
    EXPECT_EQ(InputControlLCI::getNumberInstances(), 0);

    service::InitializeServiceLayer();
    InputControlLCI* input = InputControlLCI::getSingleton();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(InputControlLCI::getSingleton(), input);
    EXPECT_EQ(InputControlLCI::getNumberInstances(), 1);

    input->setSupressedInputChannels(3);
    EXPECT_EQ(input->getSupressedInputChannels(), 0u);
    hx::Point position { 5, 6 };
    bool valid = true;
    input->getMousePos(position, valid);
    EXPECT_EQ(position, (hx::Point { 0, 0 }));
    EXPECT_FALSE(valid);

    input->onShutdown(LAYER_RELEASE_FINISHED);
    EXPECT_EQ(InputControlLCI::getSingleton(), input);
    EXPECT_EQ(InputControlLCI::getNumberInstances(), 1);

    EXPECT_EQ(service::ReleaseServiceLayer(), hx::NoError);
    EXPECT_EQ(InputControlLCI::getNumberInstances(), 0);
    EXPECT_EQ(InputControlLCI::getSingleton(), nullptr);
    EXPECT_EQ(InputControlLCI::getNumberInstances(), 0);
}

TEST(InputControlLCI, F12OnTheXDisplayRaisesOneEmergencyStopPerPress)
{
    hx::test::VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    hx::test::ToolRun how;
    how.errorsToOut = true;
    auto const result
        = hx::test::runTool(hx::test::disabledTestCommand("InputControlLCIOnX11", "F12PressesRaiseTheEmergencyStop",
                                { "DISPLAY=" + display.name(), "QT_QPA_PLATFORM=xcb" }),
            how);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
}

// The child: a Qt application on the virtual display.
TEST(InputControlLCIOnX11, DISABLED_F12PressesRaiseTheEmergencyStop)
{
    int argc = 1;
    char name[] = "input_control_lci_test";
    char* argv[] = { name, nullptr };
    QGuiApplication application(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    service::InitializeServiceLayer();
    InputControlLCI* input = InputControlLCI::getSingleton();
    ASSERT_NE(input, nullptr);
    HotKeys stops(input->mHotKeyEvent);
    RootReleases releases;
    application.installNativeEventFilter(&releases);

    struct Row {
        char const* keys;
        int stops;
    };
    // Each run ends with one F12 release on the root window; Shift+F12 is no hot key.
    Row const rows[] = {
        { "F12", 1 },
        { "Num_Lock F12 Num_Lock", 1 },
        { "Caps_Lock F12 Caps_Lock", 1 },
        { "Num_Lock Caps_Lock F12 Caps_Lock Num_Lock", 1 },
        { "shift+F12 F12", 1 },
    };
    for (Row const& row : rows) {
        int const releasesBefore = releases.mCount;
        int const stopsBefore = stops.mStops;
        std::vector<std::string> command = { "xdotool", "key" };
        for (std::string const& word : hx::test::words(row.keys))
            command.push_back(word);
        EXPECT_EQ(hx::test::runTool(command).status, 0) << row.keys;
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (releases.mCount == releasesBefore && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        EXPECT_EQ(releases.mCount, releasesBefore + 1) << row.keys;
        EXPECT_EQ(stops.mStops - stopsBefore, row.stops) << row.keys;
    }
    application.removeNativeEventFilter(&releases);
    EXPECT_EQ(service::ReleaseServiceLayer(), hx::NoError);
    EXPECT_EQ(InputControlLCI::getNumberInstances(), 0);
}

} // namespace input_control_lci_test
