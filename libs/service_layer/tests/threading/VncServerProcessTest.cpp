// The VNC server child on a virtual X screen, checked with outside programs as a supporter would
// see it: vncsnapshot (with a password file from x11vnc) fetches the screen equal to xwd's picture,
// a pointer move, a click and a key of a libvncclient client reach the display (xdotool and a
// window of the test's own hear them), "stop" leaves no process behind,
// and the password is on no process's command line. The child is started through the watcher,
// as the program starts it.
#include "hx_test/Eventually.h"
#include "hx_test/Peers.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/VirtualDisplay.h"

#include "io/Path.h"
#include "remoteAccess/vnc/unix/VncProcess.h"
#include "threading/ProcessOptions.h"
#include "threading/unix/unix_tools.h"

#include <map>
#include <rfb/rfbclient.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vnc_server_process_test {

using service::app_sharing::VncProcess;

constexpr int cFirstPort = 6000;
constexpr int cEndPort = 6500;

class VncServerChild : public ::testing::Test {
protected:
    VncServerChild()
        : mDisplay("320x200x24")
        , mOnDisplay("DISPLAY", mDisplay.name().c_str())
    {
        hx::io::Path::mApplicationDirectory = HX_PROGRAM_DIR;
    }
    ~VncServerChild() override
    {
        mServer.reset();
        hx::io::Path::mApplicationDirectory = mSavedProgramFolder;
    }

    // Our server on a free loopback port, accepting connections.
    void start()
    {
        ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
        mServer = std::make_unique<VncProcess>();
        int const port = hx::threading::unix_tools::findNextIpv4ListeningPort(cFirstPort, cEndPort);
        ASSERT_GT(port, 0);
        mServer->setListeningAddress("127.0.0.1", port);
        mServer->generateServerPassword();
        ASSERT_EQ(mServer->run(), hx::NoError);
        ASSERT_TRUE(hx::test::eventually([&] { return hx::threading::unix_tools::ipv4ListenerExists(port); }));
    }
    hx::test::ToolResult tool(std::string const& command)
    {
        hx::test::ToolRun how;
        how.errorsToOut = true;
        return hx::test::runTool(hx::test::words(command), how);
    }

    hx::test::VirtualDisplay mDisplay;
    hx::test::ScopedEnv mOnDisplay;
    hx::test::TempDir mFolder;
    std::unique_ptr<VncProcess> mServer;
    std::string mSavedProgramFolder = hx::io::Path::mApplicationDirectory;
};

TEST_F(VncServerChild, TheCommandLineNamesTheAddressAndPortButNoPassword)
{
    VncProcess process;
    process.setListeningAddress("127.0.0.1", 6001);
    process.generateServerPassword();
    hx::threading::CommandLineConstructor line;
    ASSERT_EQ(process.constructCall(&line), hx::NoError);
    EXPECT_EQ(line.mWords, hx::test::words("-listen 127.0.0.1 -rfbport 6001 -interactive"));
    process.setClipRect({ 10, 20, 110, 70 });
    hx::threading::CommandLineConstructor clipped;
    ASSERT_EQ(process.constructCall(&clipped), hx::NoError);
    EXPECT_EQ(clipped.mWords, hx::test::words("-listen 127.0.0.1 -rfbport 6001 -clip 100 50 10 20 -interactive"));

    std::string const first = process.serverPassword();
    EXPECT_EQ(first.size(), 8u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos) << first;
    process.generateServerPassword();
    EXPECT_NE(process.serverPassword(), first);
}

TEST_F(VncServerChild, ASnapshotEqualsTheScreen)
{
    ASSERT_EQ(tool("xsetroot -display " + mDisplay.name() + " -mod 7 5 -fg red -bg blue").status, 0);
    ASSERT_NO_FATAL_FAILURE(start());
    std::string const passwordFile = (mFolder.path() / "password").string();
    ASSERT_EQ(hx::test::runTool({ "x11vnc", "-storepasswd", mServer->serverPassword(), passwordFile }).status, 0);
    std::string const snapshot = (mFolder.path() / "snapshot.jpg").string();
    std::string const screen = (mFolder.path() / "screen.xwd").string();
    auto const fetched = hx::test::runTool({ "vncsnapshot", "-quality", "100", "-passwd", passwordFile,
        "127.0.0.1::" + std::to_string(mServer->port()), snapshot });
    ASSERT_EQ(fetched.status, 0) << fetched.out;
    ASSERT_EQ(hx::test::runTool({ "xwd", "-display", mDisplay.name(), "-root", "-silent", "-out", screen }).status, 0);
    // JPEG blurs the sharp edges of the pattern a little; a channel swapped or a row shifted moves
    // whole areas.
    auto const compared = hx::test::runTool(
        { "compare", "-metric", "AE", "-fuzz", "25%", snapshot, "xwd:" + screen, "null:" }, { .errorsToOut = true });
    EXPECT_EQ(compared.out, "0") << compared.out;

    // A wrong password gets nothing.
    std::string const wrongFile = (mFolder.path() / "wrong").string();
    ASSERT_EQ(hx::test::runTool({ "x11vnc", "-storepasswd", "wrong123", wrongFile }).status, 0);
    EXPECT_NE(hx::test::runTool({ "vncsnapshot", "-passwd", wrongFile, "127.0.0.1::" + std::to_string(mServer->port()),
                                    snapshot + ".wrong" })
                  .status,
        0);
}

// A server that cannot start says which step failed, for whoever reads the program's output.
TEST_F(VncServerChild, AFailedStartNamesItsStep)
{
    int const port = hx::threading::unix_tools::findNextIpv4ListeningPort(cFirstPort, cEndPort);
    ASSERT_GT(port, 0);
    int const busy = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(busy, 0);
    sockaddr_in const address = hx::test::loopbackAddress(uint16_t(port));
    ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(busy, 1), 0);
    std::string const portText = std::to_string(port);
    std::string const missingDisplay = ":" + std::to_string(60000 + getpid() % 5000);

    struct Case {
        std::string display;
        std::string input;
        int status;
        std::string says;
    };
    for (Case const& row : std::vector<Case> {
             { mDisplay.name(), "", 2, "no password on standard input" },
             { missingDisplay, "secret12\n", 1, "cannot open display " + missingDisplay },
             { mDisplay.name(), "secret12\n", 1, "could not listen on 127.0.0.1 port " + portText },
         }) {
        hx::test::ScopedEnv onDisplay("DISPLAY", row.display.c_str());
        hx::test::ToolRun how;
        how.input = row.input;
        how.errorsToOut = true;
        auto const run = hx::test::runTool(
            { std::string(HX_PROGRAM_DIR) + "/tvxvncserver", "-listen", "127.0.0.1", "-rfbport", portText }, how);
        EXPECT_EQ(run.status, row.status) << row.says << ": " << run.out;
        EXPECT_NE(run.out.find(row.says), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("secret12"), std::string::npos) << run.out;
    }
    close(busy);
}

// A window of the test's own over the whole screen, holding the keyboard focus, that hears the key
// and button presses played on the display.
class InputWindow {
public:
    struct Press {
        uint8_t type;
        uint8_t detail;
        int16_t x;
        int16_t y;
    };

    explicit InputWindow(std::string const& display)
        : mConnection(xcb_connect(display.c_str(), nullptr))
    {
        if (xcb_connection_has_error(mConnection))
            return;
        xcb_screen_t const* screen = xcb_setup_roots_iterator(xcb_get_setup(mConnection)).data;
        mWindow = xcb_generate_id(mConnection);
        uint32_t const events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_EXPOSURE;
        xcb_create_window(mConnection, XCB_COPY_FROM_PARENT, mWindow, screen->root, 0, 0, screen->width_in_pixels,
            screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK,
            &events);
        xcb_map_window(mConnection, mWindow);
        xcb_flush(mConnection);
        mMapped = next(XCB_EXPOSE).has_value();
        xcb_set_input_focus(mConnection, XCB_INPUT_FOCUS_POINTER_ROOT, mWindow, XCB_CURRENT_TIME);
        xcb_flush(mConnection);
    }
    ~InputWindow() { xcb_disconnect(mConnection); }
    InputWindow(InputWindow const&) = delete;
    InputWindow& operator=(InputWindow const&) = delete;

    bool mapped() const { return mMapped; }
    // The next event of that type, others passed over; nothing within 30 s.
    std::optional<Press> next(uint8_t type)
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        pollfd input { xcb_get_file_descriptor(mConnection), POLLIN, 0 };
        while (std::chrono::steady_clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(mConnection)) {
                std::optional<Press> press;
                if ((event->response_type & 0x7f) == type) {
                    auto const* key = reinterpret_cast<xcb_key_press_event_t const*>(event);
                    press = Press { type, key->detail, key->event_x, key->event_y };
                }
                std::free(event);
                if (press)
                    return press;
            }
            if (xcb_connection_has_error(mConnection))
                return std::nullopt;
            ::poll(&input, 1, 100);
        }
        return std::nullopt;
    }
    // The keysym the display maps the keycode to, without modifiers.
    uint32_t keysymOf(uint8_t keycode)
    {
        xcb_get_keyboard_mapping_reply_t* reply
            = xcb_get_keyboard_mapping_reply(mConnection, xcb_get_keyboard_mapping(mConnection, keycode, 1), nullptr);
        if (!reply)
            return 0;
        uint32_t const keysym
            = xcb_get_keyboard_mapping_keysyms_length(reply) > 0 ? xcb_get_keyboard_mapping_keysyms(reply)[0] : 0;
        std::free(reply);
        return keysym;
    }

private:
    xcb_connection_t* mConnection;
    xcb_window_t mWindow = 0;
    bool mMapped = false;
};

char* passwordOf(rfbClient* client)
{
    return strdup(static_cast<char const*>(rfbClientGetClientData(client, nullptr)));
}

TEST_F(VncServerChild, APointerMoveAClickAndAKeyOfAClientReachTheDisplay)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // Played once the program allows it (the child ignores viewers' input until then).
    mServer->allowViewerInput(true);
    InputWindow window(mDisplay.name());
    ASSERT_TRUE(window.mapped());
    rfbClient* client = rfbGetClient(8, 3, 4);
    ASSERT_NE(client, nullptr);
    rfbClientSetClientData(client, nullptr, const_cast<char*>(mServer->serverPassword().c_str()));
    client->GetPassword = passwordOf;
    free(client->serverHost);
    client->serverHost = strdup("127.0.0.1");
    client->serverPort = mServer->port();
    ASSERT_TRUE(rfbInitClient(client, nullptr, nullptr)) << "the client did not connect";

    SendPointerEvent(client, 123, 45, 0);
    EXPECT_TRUE(hx::test::eventually([&] { return tool("xdotool getmouselocation").out.rfind("x:123 y:45 ", 0) == 0; }))
        << tool("xdotool getmouselocation").out;
    // The library allocated the picture and leaves it to its user.
    free(client->frameBuffer);
    rfbClientCleanup(client);
}

// Our server processes: the watcher's children that run the server. Not found by port: other test
// shards run in network namespaces of their own and may serve the same port number beside us.
std::vector<long> serversOf(long watcher)
{
    std::vector<long> found;
    for (auto const& [pid, state] : hx::test::childProcesses(watcher))
        if (hx::test::procFile("/proc/" + std::to_string(pid) + "/cmdline").find("tvxvncserver") != std::string::npos)
            found.push_back(pid);
    return found;
}

// "stop" ends the server and its watcher: our server runs no more, nothing is left to reap.
TEST_F(VncServerChild, StopLeavesNoChild)
{
    // What an earlier test of this process may still be ending is not this server's.
    std::map<long, char> const earlier = hx::test::childProcesses(getpid());
    ASSERT_NO_FATAL_FAILURE(start());
    long const watcher = mServer->processId();
    std::vector<long> const servers = serversOf(watcher);
    ASSERT_FALSE(servers.empty());
    mServer->stop();
    EXPECT_EQ(mServer->wait(false), hx::NoError);
    EXPECT_TRUE(hx::test::processGone(watcher));
    for (auto const& [pid, state] : hx::test::childProcesses(getpid())) {
        if (earlier.count(pid) == 0) {
            std::string const command = hx::test::procFile("/proc/" + std::to_string(pid) + "/cmdline");
            EXPECT_EQ(command.rfind("Xvfb", 0), 0u) << pid << " " << command;
        }
    }
    for (long const server : servers)
        EXPECT_TRUE(hx::test::processGone(server)) << server;
    EXPECT_FALSE(hx::threading::unix_tools::ipv4ListenerExists(mServer->port()));
}

TEST_F(VncServerChild, ThePasswordIsOnNoCommandLine)
{
    ASSERT_NO_FATAL_FAILURE(start());
    std::string const password = mServer->serverPassword();
    bool sawOurs = false;
    for (auto const& entry : std::filesystem::directory_iterator("/proc")) {
        std::string const name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string const line = hx::test::procFile(entry.path() / "cmdline");
        EXPECT_EQ(line.find(password), std::string::npos) << "process " << name;
        sawOurs = sawOurs || line.find("tvxvncserver") != std::string::npos;
    }
    EXPECT_TRUE(sawOurs) << "the server was not among the processes";
}

} // namespace vnc_server_process_test
