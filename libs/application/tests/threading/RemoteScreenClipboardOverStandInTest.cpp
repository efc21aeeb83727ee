// The remote-screen view's clipboard exchange with x11vnc serving a second X display, reached
// through the facade and the VNC endpoint over a forwarding of the ssh tunnel to the local
// stand-in: text copied on this display reaches the server's when the view gains the focus, text
// copied there reaches this display's clipboard when the view loses it. The Qt application, the
// facade and the view live on the chain's owner thread, which is thus the application's thread, as
// the main thread is in the program; the focus moves by xdotool clicks, as a person moves it.
#include "../../../service_layer/tests/threading/RedirectionOverSsh.h"
#include "../../../service_layer/tests/threading/WatchedChild.h"

#include "SharedAppElements.h"
#include "desktopsharing_views/QTmWidget.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Peers.h"
#include "hx_test/Processes.h"
#include "hx_test/VirtualDisplay.h"
#include "remoteAccess/RemoteAccessEndpoint.h"
#include "remoteAccess/vnc/VncClientServiceImpl.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// The xcb platform reaches for the session bus through libdbus, which keeps one buffer for the
// process's life (the child below).
extern "C" char const* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

namespace remote_screen_clipboard_test {

using hx::test::RedirectionChain;
using hx::test::WatchedChild;

struct RemoteScreenClipboard : hx::test::RedirectionOverSshFixture {
    hx::test::VirtualDisplay serverDisplay { "320x200x24" };
    int const port = hx::test::freePort();

    sl::Url serverUrl() const
    {
        return sl::Url(std::string("vnc://127.0.0.1:").append(std::to_string(port)), "", "", "");
    }
    std::string serversClipboard() const
    {
        return hx::test::runTool({ "env", "DISPLAY=" + serverDisplay.name(), "xclip", "-o", "-selection", "clipboard" },
            { .errorsToOut = true, .deadline = std::chrono::milliseconds(20000) })
            .out;
    }
};

// A window at this display's corner: a line edit to take the focus, below it the view of the
// facade with the clipboard service. Made and released on the owner thread.
struct ViewOnOwner {
    explicit ViewOnOwner(RedirectionChain& chain)
        : net(chain.net)
    {
        net.run([&] {
            application = std::make_unique<QApplication>(argc, argv);
            app_elements::InitializeSharedAppElements();
            facade = std::make_shared<service::RemoteAccessEndpoint>(*net.repository);
            window = std::make_unique<QWidget>();
            window->setGeometry(0, 0, 400, 300);
            other = new QLineEdit(window.get());
            other->setGeometry(0, 0, 400, 40);
            view = new QTmWidget(facade, service::cClipboardService, window.get());
            view->setGeometry(0, 60, 320, 200);
            window->show();
            QApplication::setActiveWindow(window.get());
        });
    }
    ~ViewOnOwner()
    {
        net.run([&] {
            window.reset();
            facade.reset();
            application.reset();
        });
    }
    ViewOnOwner(ViewOnOwner const&) = delete;
    ViewOnOwner& operator=(ViewOnOwner const&) = delete;

    // Qt's events: this display's answers and requests, the clicks, the posted calls.
    void pump()
    {
        net.run([] { QCoreApplication::processEvents(); });
    }
    // Clicks into the widget's middle on this display and waits until it has the focus.
    bool clickInto(QWidget* widget)
    {
        QPoint centre;
        net.run([&] { centre = widget->mapToGlobal(widget->rect().center()); });
        auto const clicked = hx::test::runTool(
            { "xdotool", "mousemove", "--sync", std::to_string(centre.x()), std::to_string(centre.y()), "click", "1" },
            { .errorsToOut = true, .deadline = std::chrono::milliseconds(20000) });
        if (clicked.status != 0)
            return false;
        return hx::test::eventually([&] {
            bool focused = false;
            pump();
            net.run([&] { focused = widget->hasFocus(); });
            return focused;
        });
    }
    // Reads this display's clipboard while the owner answers xclip's request (Qt may own it).
    std::string clipboard()
    {
        WatchedChild reader({ "xclip", "-o", "-selection", "clipboard" }, std::getenv("DISPLAY"));
        for (int round = 0; round < 400 && !reader.waitForEnd(50); ++round)
            pump();
        return reader.seen();
    }
    bool remoteChanged()
    {
        bool changed = false;
        net.run([&] { changed = view->hasRemoteClipboardChanged(); });
        return changed;
    }

    hx::test::NetworkServiceOnOwner<RedirectionChain::Network>& net;
    int argc = 1;
    char name[28] = "remote_screen_clipboard";
    char* argv[2] = { name, nullptr };
    std::unique_ptr<QApplication> application;
    std::shared_ptr<service::RemoteAccessEndpoint> facade;
    std::unique_ptr<QWidget> window;
    QLineEdit* other = nullptr;
    QTmWidget* view = nullptr;
};

// The child: DISPLAY is this (the supporter's) display with the xcb platform; the fixture's display
// is the server's. x11vnc hands selections on only once it has made its selection window, and may
// send back what it was given. It makes that window 45 s after a viewer came (8 s where a window
// manager runs), lest a display manager's start take it away: X11VNC_AVOID_WINDOWS=never, its own
// setting, says that none runs here, as none does.
TEST_F(RemoteScreenClipboard, DISABLED_TextTravelsOnTheViewsFocusChanges)
{
    ASSERT_FALSE(serverDisplay.name().empty());
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    WatchedChild server(
        { "env", "X11VNC_AVOID_WINDOWS=never", "x11vnc", "-display", serverDisplay.name(), "-rfbport",
            std::to_string(port), "-localhost", "-forever", "-shared", "-nocursor", "-noxdamage", "-nopw", "-v" },
        serverDisplay.name());
    ASSERT_TRUE(server.waitFor("PORT=" + std::to_string(port))) << server.seen();
    RedirectionChain chain(gateway,
        [](service::ServiceRepository& repository) { repository.registerType<service::VncClientServiceImpl>(); });
    ASSERT_TRUE(chain.connect(gateway)) << ::testing::PrintToString(chain.connected.lines());

    hx::test::LogCapture capture;
    capture.loggedBy([&] {
        ViewOnOwner shown(chain);
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        chain.net.run([&] { shown.facade->connectAppsharing(serverUrl(), serverUrl()); });
        ASSERT_TRUE(capture.waitForLine("Connection to server " + serverUrl().toString() + " established", 60000));
        ASSERT_TRUE(server.waitFor("created selwin", 120000)) << server.seen();
        // It also holds back what the server's display copies until 15 s after a viewer came,
        // unless it has sent a cut text before: a change of the display's cut buffer it sends at once.
        hx::test::ToolResult const cut
            = hx::test::runTool({ "xprop", "-display", serverDisplay.name(), "-root", "-format", "CUT_BUFFER0", "8s",
                                    "-set", "CUT_BUFFER0", "cut buffer" },
                { .errorsToOut = true, .deadline = std::chrono::milliseconds(20000) });
        ASSERT_EQ(cut.status, 0) << cut.out;
        ASSERT_TRUE(hx::test::eventually([&] { return shown.remoteChanged(); })) << server.seen();
        ASSERT_TRUE(shown.clickInto(shown.other));

        struct Row {
            std::string copied; // on this display (UTF-8)
            std::string there; // on the server's display (Latin-1, as RFB carries it)
        };
        for (Row const& row : std::vector<Row> {
                 { "copied here 123", "copied here 123" },
                 { "Gr\u00fc\u00dfe \u00bd",
                     "Gr\xfc\xdf"
                     "e \xbd" },
             }) {
            SCOPED_TRACE(row.copied);
            // Copied here while another widget has the focus: the server's display holds it once
            // the view gains the focus.
            hx::test::TempFile const copied(".txt", row.copied);
            WatchedChild local(
                { "xclip", "-i", "-quiet", "-selection", "clipboard", copied.path().string() }, std::getenv("DISPLAY"));
            ASSERT_TRUE(hx::test::eventually([&] { return shown.clipboard() == row.copied; })) << local.seen();
            EXPECT_NE(serversClipboard(), row.there);
            ASSERT_TRUE(shown.clickInto(shown.view));
            std::string pasted;
            EXPECT_TRUE(hx::test::eventually(
                [&] {
                    pasted = serversClipboard();
                    return pasted == row.there;
                },
                60000))
                << pasted << "\n"
                << server.seen();

            // Whatever x11vnc sends back of it has come and been taken in by a new focus, so the
            // next change the view sees is the server's own copy.
            hx::test::sleepMs(1000);
            ASSERT_TRUE(shown.clickInto(shown.other));
            ASSERT_TRUE(shown.clickInto(shown.view));
            hx::test::sleepMs(1000);
            ASSERT_FALSE(shown.remoteChanged());

            // Copied there while the view has the focus: this display holds it once the view
            // loses the focus, and not before.
            hx::test::TempFile const answer(".txt", "re: " + row.there);
            WatchedChild remote(
                { "xclip", "-i", "-quiet", "-selection", "clipboard", "-t", "STRING", answer.path().string() },
                serverDisplay.name());
            ASSERT_TRUE(hx::test::eventually([&] { return shown.remoteChanged(); }, 60000)) << server.seen();
            EXPECT_EQ(shown.clipboard(), row.copied);
            ASSERT_TRUE(shown.clickInto(shown.other));
            EXPECT_EQ(shown.clipboard(), "re: " + row.copied);
        }
        chain.net.run([&] { shown.facade->disconnectAll(); });
    });
}

TEST(RemoteScreenClipboardOnTwoDisplays, TextTravelsOnTheViewsFocusChanges)
{
    hx::test::VirtualDisplay supporter("640x400x24");
    ASSERT_FALSE(supporter.name().empty()) << "Xvfb did not start";
    auto const result
        = hx::test::runTool(hx::test::disabledTestCommand("RemoteScreenClipboard", "TextTravelsOnTheViewsFocusChanges",
                                { "DISPLAY=" + supporter.name(), "QT_QPA_PLATFORM=xcb" }),
            { .errorsToOut = true, .deadline = std::chrono::milliseconds(600000) });
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
}

} // namespace remote_screen_clipboard_test
