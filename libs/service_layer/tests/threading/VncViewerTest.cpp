// The VNC viewer endpoint against x11vnc serving a virtual X screen, reached through a local port
// forwarding of the real ssh tunnel to the local stand-in: the picture equals vncsnapshot's of the
// same server, a click arrives where xdotool sees it, a password is checked, a disconnect during
// the forwarding is final, and cut text travels both ways between the supporter's X display and
// the server's (xclip on each).
#include "RedirectionOverSsh.h"
#include "WatchedChild.h"

#include "hx_test/LogCapture.h"
#include "hx_test/Peers.h"
#include "hx_test/Processes.h"
#include "hx_test/VirtualDisplay.h"

#include "remoteAccess/vnc/VncRemoteAccessEndpoint.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

// Flat colours survive the JPEG of vncsnapshot within a small fuzz.
struct Block {
    unsigned long rgb;
    int x, y, w, h;
};
std::vector<Block> const cPattern {
    { 0x000080, 0, 0, 320, 200 },
    { 0xffa500, 20, 30, 100, 60 },
    { 0xffffff, 180, 100, 90, 70 },
    { 0x00c000, 250, 10, 60, 40 },
};

// A window over the whole screen whose background shows the pattern, so the server repaints it on
// every exposure; it selects no button events, so xdotool may.
class PatternWindow {
public:
    explicit PatternWindow(std::string const& display)
        : mDisplay(XOpenDisplay(display.c_str()))
    {
        if (!mDisplay)
            return;
        int const screen = DefaultScreen(mDisplay);
        Window const root = RootWindow(mDisplay, screen);
        Pixmap const picture = XCreatePixmap(mDisplay, root, 320, 200, DefaultDepth(mDisplay, screen));
        GC const gc = XCreateGC(mDisplay, picture, 0, nullptr);
        for (Block const& block : cPattern) {
            XSetForeground(mDisplay, gc, block.rgb);
            XFillRectangle(mDisplay, picture, gc, block.x, block.y, unsigned(block.w), unsigned(block.h));
        }
        XFreeGC(mDisplay, gc);
        XSetWindowAttributes attributes {};
        attributes.override_redirect = True;
        attributes.background_pixmap = picture;
        mWindow = XCreateWindow(mDisplay, root, 0, 0, 320, 200, 0, CopyFromParent, InputOutput, CopyFromParent,
            CWOverrideRedirect | CWBackPixmap, &attributes);
        XMapWindow(mDisplay, mWindow);
        XFreePixmap(mDisplay, picture);
        XSync(mDisplay, False);
    }
    ~PatternWindow()
    {
        if (mDisplay)
            XCloseDisplay(mDisplay);
    }
    PatternWindow(PatternWindow const&) = delete;
    PatternWindow& operator=(PatternWindow const&) = delete;

    std::string id() const { return std::to_string(mWindow); }

private:
    Display* mDisplay;
    Window mWindow = 0;
};

using Child = hx::test::WatchedChild;

struct VncViewer : hx::test::RedirectionOverSshFixture {
    hx::test::VirtualDisplay display { "320x200x24" };
    hx::test::TempDir files;
    int const port = hx::test::freePort();

    // x11vnc on the display at `port`, ready for viewers; `extra` adds options, `environment` its
    // variables ("NAME=value").
    std::unique_ptr<Child> startServer(
        std::vector<std::string> const& extra = {}, std::vector<std::string> const& environment = {})
    {
        std::vector<std::string> const program { "x11vnc", "-display", display.name(), "-rfbport", std::to_string(port),
            "-localhost", "-forever", "-shared", "-nocursor", "-noxdamage" };
        std::vector<std::string> arguments { "env" };
        arguments.insert(arguments.end(), environment.begin(), environment.end());
        arguments.insert(arguments.end(), program.begin(), program.end());
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        auto server = std::make_unique<Child>(arguments, display.name());
        EXPECT_TRUE(server->waitFor("PORT=" + std::to_string(port))) << server->seen();
        return server;
    }
    sl::Url serverUrl(std::string const& passphrase = "") const
    {
        return sl::Url("vnc://127.0.0.1:" + std::to_string(port), "", passphrase, "");
    }
};

// The endpoint on the chain's owner thread, released there.
struct EndpointOnOwner {
    explicit EndpointOnOwner(hx::test::RedirectionChain& chain)
        : net(chain.net)
    {
        net.run([&] { endpoint = std::make_shared<service::VncRemoteAccessEndpoint>(*net.repository); });
    }
    ~EndpointOnOwner()
    {
        net.run([&] { endpoint.reset(); });
    }
    hx::test::NetworkServiceOnOwner<hx::test::RedirectionChain::Network>& net;
    std::shared_ptr<service::VncRemoteAccessEndpoint> endpoint;
};

TEST_F(VncViewer, ShowsTheServersPictureAndClicksWhereXdotoolSeesThem)
{
    ASSERT_FALSE(display.name().empty());
    PatternWindow pattern(display.name());
    std::unique_ptr<Child> server = startServer({ "-nopw" });
    hx::test::RedirectionChain chain(gateway);
    ASSERT_TRUE(chain.connect(gateway)) << ::testing::PrintToString(chain.connected.lines());

    hx::test::LogCapture capture;
    capture.loggedBy([&] {
        EndpointOnOwner viewer(chain);
        chain.net.run([&] { viewer.endpoint->connect(serverUrl()); });
        ASSERT_TRUE(capture.waitForLine("Connection to server " + serverUrl().toString() + " established", 60000));
        chain.net.run([&] {
            EXPECT_EQ(viewer.endpoint->virtualScreen(), QRect(0, 0, 320, 200));
            EXPECT_EQ(viewer.endpoint->monitors(), std::vector<QRect> { QRect(0, 0, 320, 200) });
            EXPECT_EQ(viewer.endpoint->monitorRgn(), QRegion(0, 0, 320, 200));
        });

        std::string const snapshot = (files.path() / "snapshot.jpg").string();
        hx::test::ToolResult const taken
            = hx::test::runTool({ "vncsnapshot", "-quiet", "-nocursor", "-quality", "100", "-vncQuality", "9",
                                    "127.0.0.1::" + std::to_string(port), snapshot },
                { .errorsToOut = true, .deadline = std::chrono::milliseconds(60000) });
        ASSERT_EQ(taken.status, 0) << taken.out;
        std::string const ours = (files.path() / "ours.png").string();
        std::string difference;
        // The first update may still be on its way: compare until it has been drawn.
        EXPECT_TRUE(hx::test::eventually([&] {
            std::shared_ptr<QImage> image;
            chain.net.run([&] { image = viewer.endpoint->image(); });
            if (!image || !image->save(QString::fromStdString(ours), "PNG"))
                return false;
            difference = hx::test::runTool(
                { "compare", "-metric", "AE", "-fuzz", "4%", ours, snapshot, "null:" }, { .errorsToOut = true })
                             .out;
            return difference == "0";
        })) << "pixels apart: "
            << difference;

        Child watcher({ "xdotool", "behave", pattern.id(), "mouse-click", "getmouselocation" }, display.name());
        using service::remote_control::MouseAction;
        using service::remote_control::rfbButton1MaskDown;
        using service::remote_control::rfbButton1MaskUp;
        // xdotool tells nobody when it listens: click again until it has seen one.
        bool seen = false;
        for (int click = 0; click < 30 && !seen; ++click) {
            chain.net.run([&] {
                viewer.endpoint->controlMouse(MouseAction(rfbButton1MaskDown, hx::Point { 61, 47 }, 0));
                viewer.endpoint->controlMouse(MouseAction(rfbButton1MaskUp, hx::Point { 61, 47 }, 0));
            });
            seen = watcher.waitFor("x:61 y:47", 2000);
        }
        EXPECT_TRUE(seen) << watcher.seen();
    });
}

TEST_F(VncViewer, APasswordIsCheckedAndAWrongOneFailsTheConnect)
{
    ASSERT_FALSE(display.name().empty());
    hx::test::TempFile const password(".pass", "secret-9\n");
    std::unique_ptr<Child> server = startServer({ "-passwdfile", password.path().string() });
    hx::test::RedirectionChain chain(gateway);
    ASSERT_TRUE(chain.connect(gateway)) << ::testing::PrintToString(chain.connected.lines());

    struct Case {
        std::string passphrase;
        std::string line;
    };
    std::string const url = serverUrl().toString();
    std::string const refused
        = "Connection to address " + url + " failed due to " + hx::test::errorName(hx::sl_InvalidServerAddress);
    for (Case const& row : std::vector<Case> {
             { "", refused },
             { "wrong", refused },
             { "secret-9", "Connection to server " + url + " established" },
             // VNC authentication reads the first 8 characters only.
             { "secret-9-and-more", "Connection to server " + url + " established" },
         }) {
        SCOPED_TRACE(row.passphrase);
        hx::test::LogCapture capture;
        capture.loggedBy([&] {
            EndpointOnOwner viewer(chain);
            chain.net.run([&] { viewer.endpoint->connect(serverUrl(row.passphrase)); });
            EXPECT_TRUE(capture.waitForLine(row.line, 60000));
        });
    }
}

TEST_F(VncViewer, ADisconnectEndsTheLoopAndTheSameUrlConnectsOnlyAfterDisconnectAll)
{
    ASSERT_FALSE(display.name().empty());
    std::unique_ptr<Child> server = startServer({ "-nopw" });
    hx::test::RedirectionChain chain(gateway);
    ASSERT_TRUE(chain.connect(gateway)) << ::testing::PrintToString(chain.connected.lines());
    std::string const url = serverUrl().toString();
    std::string const established = "Connection to server " + url + " established";

    hx::test::LogCapture capture;
    std::string const logged = capture.loggedBy([&] {
        EndpointOnOwner viewer(chain);
        // Disconnected while the forwarding is under way: that attempt never connects.
        chain.net.run([&] {
            viewer.endpoint->connect(serverUrl());
            viewer.endpoint->disconnectAll();
            viewer.endpoint->connect(serverUrl());
        });
        ASSERT_TRUE(capture.waitForLine(established, 60000));

        chain.net.run([&] { viewer.endpoint->disconnect(); });
        ASSERT_TRUE(capture.waitForLine("failed due to " + hx::test::errorName(hx::sl_DisconnectByUser), 30000));
        chain.net.run([&] {
            viewer.endpoint->connect(serverUrl());
            EXPECT_EQ(viewer.endpoint->virtualScreen(), QRect(0, 0, 320, 200)) << "the geometry stays";
            EXPECT_NE(viewer.endpoint->image(), nullptr) << "the last picture stays";
            viewer.endpoint->disconnectAll();
            viewer.endpoint->connect(serverUrl());
        });
        ASSERT_TRUE(capture.waitForLine(established, 60000, 2));
        chain.net.settle();
    });
    size_t count = 0;
    for (size_t at = logged.find(established); at != std::string::npos; at = logged.find(established, at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << logged;
}

// The Qt application (on the X display of DISPLAY) on the chain's owner thread, which is thus the
// application's thread, as the main thread is in the program; released there.
struct ApplicationOnOwner {
    explicit ApplicationOnOwner(hx::test::RedirectionChain& chain)
        : net(chain.net)
    {
        net.run([&] { application = std::make_unique<QGuiApplication>(argc, argv); });
    }
    ~ApplicationOnOwner()
    {
        net.run([&] { application.reset(); });
    }
    ApplicationOnOwner(ApplicationOnOwner const&) = delete;
    ApplicationOnOwner& operator=(ApplicationOnOwner const&) = delete;

    hx::test::NetworkServiceOnOwner<hx::test::RedirectionChain::Network>& net;
    int argc = 1;
    char name[20] = "vnc_viewer_cut_text";
    char* argv[2] = { name, nullptr };
    std::unique_ptr<QGuiApplication> application;
};

// The child of the cut-text test: DISPLAY is the supporter's X display, with the Qt application on
// it (xcb) on the chain's owner thread, where the endpoint lives as on the program's main thread;
// the fixture's display is the server's. x11vnc hands the selections on only once it has made its
// selection window; it passes the bytes through as STRING. It makes that window 45 s after a
// viewer came (8 s where a window manager runs), lest a display manager's start take it away:
// X11VNC_AVOID_WINDOWS=never, its own setting, says that none runs here, as none does.
TEST_F(VncViewer, DISABLED_CutTextTravelsBetweenTheTwoDisplays)
{
    ASSERT_FALSE(display.name().empty());
    char const* const supporterDisplay = std::getenv("DISPLAY");
    ASSERT_NE(supporterDisplay, nullptr);
    std::string const supporter = supporterDisplay;
    std::unique_ptr<Child> server = startServer({ "-nopw", "-v" }, { "X11VNC_AVOID_WINDOWS=never" });
    hx::test::RedirectionChain chain(gateway);
    ASSERT_TRUE(chain.connect(gateway)) << ::testing::PrintToString(chain.connected.lines());

    ApplicationOnOwner application(chain);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // Answers other programs' requests for our selection and takes in changes of its owner.
    auto const pump = [&] { chain.net.run([] { QCoreApplication::processEvents(); }); };
    auto const serversClipboard = [&] {
        return hx::test::runTool({ "env", "DISPLAY=" + display.name(), "xclip", "-o", "-selection", "clipboard" },
            { .errorsToOut = true, .deadline = std::chrono::milliseconds(20000) })
            .out;
    };
    // Read while the owner thread answers xclip's request.
    auto const supportersClipboard = [&] {
        Child reader({ "xclip", "-o", "-selection", "clipboard" }, supporter);
        for (int round = 0; round < 400 && !reader.waitForEnd(50); ++round)
            pump();
        return reader.seen();
    };

    std::string const cSilentOwner = "the owner of the local clipboard does not answer";
    hx::test::LogCapture capture;
    std::string const logged = capture.loggedBy([&] {
        EndpointOnOwner viewer(chain);
        chain.net.run([&] { viewer.endpoint->connect(serverUrl()); });
        ASSERT_TRUE(capture.waitForLine("Connection to server " + serverUrl().toString() + " established", 60000));
        ASSERT_TRUE(server->waitFor("created selwin", 120000)) << server->seen();
        // It also holds back what the server's display copies until 15 s after a viewer came, unless
        // it has sent a cut text before: a change of the display's cut buffer it sends at once.
        chain.net.run([&] { viewer.endpoint->snapshotRemoteClipboard(); });
        hx::test::ToolResult const cut
            = hx::test::runTool({ "xprop", "-display", display.name(), "-root", "-format", "CUT_BUFFER0", "8s", "-set",
                                    "CUT_BUFFER0", "cut buffer" },
                { .errorsToOut = true, .deadline = std::chrono::milliseconds(20000) });
        ASSERT_EQ(cut.status, 0) << cut.out;
        bool sent = false;
        ASSERT_TRUE(hx::test::eventually([&] {
            chain.net.run([&] { sent = viewer.endpoint->hasRemoteClipboardChanged(); });
            return sent;
        })) << server->seen();

        struct Row {
            std::string copied; // on the supporter's display (UTF-8)
            std::string wire; // in RFB and on the server's display (Latin-1)
            std::string back; // the wire text as the supporter's display shows it
        };
        for (Row const& row : std::vector<Row> {
                 { "copied words 123", "copied words 123", "copied words 123" },
                 { "Gr\u00fc\u00dfe, d\u00e9j\u00e0 vu \u00bd \u00a9 \u00ff",
                     "Gr\xfc\xdf"
                     "e, d\xe9j\xe0 vu \xbd \xa9 \xff",
                     "Gr\u00fc\u00dfe, d\u00e9j\u00e0 vu \u00bd \u00a9 \u00ff" },
                 // Latin-1 has no euro sign.
                 { "5 \u20ac each", "5 ? each", "5 ? each" },
                 // A combining accent joins its letter; each character beyond Latin-1 is one '?'.
                 { "Cafe\u0301 \U0001F600 \u4e2d\u6587 \u05e9\u05dc\u05d5\u05dd", "Caf\xe9 ? ?? ????",
                     "Caf\u00e9 ? ?? ????" },
             }) {
            SCOPED_TRACE(row.copied);
            // The supporter copies, the server's display holds the text.
            bool changed = true;
            chain.net.run([&] {
                viewer.endpoint->snapshotLocalClipboard();
                changed = viewer.endpoint->hasLocalClipboardChanged();
            });
            EXPECT_FALSE(changed);
            hx::test::TempFile const copied(".txt", row.copied);
            Child local({ "xclip", "-i", "-quiet", "-selection", "clipboard", copied.path().string() }, supporter);
            EXPECT_TRUE(hx::test::eventually([&] {
                pump();
                chain.net.run([&] { changed = viewer.endpoint->hasLocalClipboardChanged(); });
                return changed;
            })) << local.seen();
            chain.net.run([&] { viewer.endpoint->offerLocalClipboardRemote(); });
            std::string pasted;
            EXPECT_TRUE(hx::test::eventually(
                [&] {
                    pasted = serversClipboard();
                    if (pasted == row.wire)
                        return true;
                    hx::test::sleepMs(100);
                    return false;
                },
                60000))
                << pasted << "\n"
                << server->seen();

            // Copied on the server's display, the supporter's display holds the text. x11vnc may
            // first send back what it was given: once a change came, it is offered again until the
            // new text arrives. Qt takes the selection with the last X time it took in, and the
            // event that tells of the supporter's own copy can still wait in its queue (reading the
            // clipboard leaves it there): older than that copy, every offer would be refused. So
            // the events are taken in before each offer.
            chain.net.run([&] { viewer.endpoint->snapshotRemoteClipboard(); });
            bool offered = false;
            hx::test::TempFile const answer(".txt", "re: " + row.wire);
            Child remote({ "xclip", "-i", "-quiet", "-selection", "clipboard", "-t", "STRING", answer.path().string() },
                display.name());
            std::string received;
            EXPECT_TRUE(hx::test::eventually(
                [&] {
                    chain.net.run([&] { changed = viewer.endpoint->hasRemoteClipboardChanged(); });
                    if (!changed && !offered)
                        return false;
                    offered = true;
                    pump();
                    chain.net.run([&] {
                        viewer.endpoint->offerRemoteClipboardLocal();
                        viewer.endpoint->snapshotRemoteClipboard();
                    });
                    received = supportersClipboard();
                    return received == "re: " + row.back;
                },
                60000))
                << received << "\n"
                << server->seen();
        }

        // x11vnc drops a viewer whose cut text passes 1 MiB: up to that it travels whole, a longer
        // one stays here and the connection goes on.
        auto const copyLocally = [&](std::string const& text) {
            chain.net.run([&] { viewer.endpoint->snapshotLocalClipboard(); });
            hx::test::TempFile const copied(".txt", text);
            Child local({ "xclip", "-i", "-quiet", "-selection", "clipboard", copied.path().string() }, supporter);
            bool changed = false;
            EXPECT_TRUE(hx::test::eventually([&] {
                pump();
                chain.net.run([&] { changed = viewer.endpoint->hasLocalClipboardChanged(); });
                return changed;
            })) << local.seen();
            chain.net.run([&] { viewer.endpoint->offerLocalClipboardRemote(); });
        };
        auto const reachesServer = [&](std::string const& text) {
            std::string pasted;
            bool const arrived = hx::test::eventually(
                [&] {
                    pasted = serversClipboard();
                    if (pasted == text)
                        return true;
                    hx::test::sleepMs(100);
                    return false;
                },
                60000);
            return ::testing::AssertionResult(arrived) << pasted.size() << " bytes there\n" << server->seen();
        };
        std::string const mebibyte(size_t(1) << 20, 'm');
        copyLocally(mebibyte);
        EXPECT_TRUE(reachesServer(mebibyte));
        copyLocally(mebibyte + "m");
        EXPECT_TRUE(capture.waitForLine("the local clipboard of 1048577 bytes was not offered", 10000));
        copyLocally("after the long one");
        EXPECT_TRUE(reachesServer("after the long one"));
        EXPECT_EQ(server->seen().find("too big cut text"), std::string::npos) << server->seen();

        // Composed letter by letter: a long text of accents written apart is read in seconds, not
        // the minutes a composition of the whole text took (the bound leaves room for a busy machine).
        std::string decomposed;
        for (int letter = 0; letter < 500000; ++letter)
            decomposed += "e\u0301";
        auto const began = std::chrono::steady_clock::now();
        copyLocally(decomposed);
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
        EXPECT_TRUE(reachesServer(std::string(500000, '\xe9')));

        // An owner that never answers (a stopped xclip) holds the application's thread a second at
        // each read, not Qt's 5 s at each of its requests, and is left out; the next owner counts.
        {
            chain.net.run([&] { viewer.endpoint->snapshotLocalClipboard(); });
            hx::test::TempFile const held(".txt", "held by a stopped owner");
            Child stopped({ "xclip", "-i", "-quiet", "-selection", "clipboard", held.path().string() }, supporter);
            bool changed = false;
            ASSERT_TRUE(hx::test::eventually([&] {
                pump();
                chain.net.run([&] { changed = viewer.endpoint->hasLocalClipboardChanged(); });
                return changed;
            })) << stopped.seen();
            ASSERT_EQ(kill(stopped.pid(), SIGSTOP), 0);
            auto const began = std::chrono::steady_clock::now();
            chain.net.run([&] {
                viewer.endpoint->snapshotLocalClipboard();
                changed = viewer.endpoint->hasLocalClipboardChanged();
                viewer.endpoint->offerLocalClipboardRemote();
            });
            auto const heldMs
                = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
                      .count();
            kill(stopped.pid(), SIGCONT);
            EXPECT_LT(heldMs, 10000);
            EXPECT_FALSE(changed);
        }
        copyLocally("after the stopped owner");
        EXPECT_TRUE(reachesServer("after the stopped owner"));
    });
    size_t silences = 0;
    for (size_t at = logged.find(cSilentOwner); at != std::string::npos; at = logged.find(cSilentOwner, at + 1))
        ++silences;
    EXPECT_EQ(silences, 1u) << logged;
}

TEST(VncViewerCutText, TravelsBothWaysBetweenTheSupportersAndTheServersDisplays)
{
    hx::test::VirtualDisplay supporter;
    ASSERT_FALSE(supporter.name().empty()) << "Xvfb did not start";
    hx::test::ToolRun how;
    how.errorsToOut = true;
    how.deadline = std::chrono::milliseconds(600000);
    auto const result
        = hx::test::runTool(hx::test::disabledTestCommand("VncViewer", "CutTextTravelsBetweenTheTwoDisplays",
                                { "DISPLAY=" + supporter.name(), "QT_QPA_PLATFORM=xcb" }),
            how);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
}

} // namespace
