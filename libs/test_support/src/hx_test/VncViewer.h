// hx::test::VncViewer: a supporter's real VNC client for a test, xtigervncviewer on a virtual
// display of its own, connected to a VNC server. The password reaches it only in a 0600 file that
// `vncpasswd -f` writes from its standard input, never on a command line; vncsnapshot reads the
// same file. Without a password the viewer asks for it in its dialog, which the test answers with
// xdotool's keys as a person types. The viewer asks for lossless full colour (unless a test's own
// viewer parameters, which come last, say otherwise) and never resizes the served screen, so its
// window shows the served pixels as they are. Uses GoogleTest (Eventually.h, UiChecks.h).
#pragma once

#include "hx_test/Eventually.h"
#include "hx_test/Peers.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/UiChecks.h"
#include "hx_test/VirtualDisplay.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace hx::test {

// `password` as `vncpasswd -f` obscures it, in a file that is 0600 before it holds anything, for
// xtigervncviewer and vncsnapshot; false when vncpasswd failed.
inline bool writeVncPasswordFile(std::filesystem::path const& file, std::string const& password)
{
    ToolResult const obscured = runTool({ "vncpasswd", "-f" }, { .input = password + "\n" });
    if (obscured.status != 0 || obscured.out.empty())
        return false;
    writeFile(file, "");
    ::chmod(file.c_str(), 0600);
    writeFile(file, obscured.out);
    return true;
}

// A point of a display's pointer, from `xdotool getmouselocation`.
struct PointerLocation {
    int x = -1;
    int y = -1;
    bool operator==(PointerLocation const&) const = default;
};

// An X tool run on `display`, its standard error joined to its output, `input` on its standard
// input.
inline ToolResult onXDisplay(
    std::string const& display, std::vector<std::string> const& command, std::string const& input = {})
{
    std::vector<std::string> full { "env", "XAUTHORITY=" + hx::test::displayAuthority().string(),
        "DISPLAY=" + display };
    full.insert(full.end(), command.begin(), command.end());
    return runTool(full, { .input = input, .errorsToOut = true, .deadline = std::chrono::seconds(20) });
}

// Where the pointer of `display` stands; nothing when xdotool cannot tell.
inline std::optional<PointerLocation> pointerOf(std::string const& display)
{
    ToolResult const found = onXDisplay(display, { "xdotool", "getmouselocation" });
    PointerLocation at;
    if (found.status != 0 || std::sscanf(found.out.c_str(), "x:%d y:%d", &at.x, &at.y) != 2)
        return std::nullopt;
    return at;
}

// The count of pixels in which two pictures differ outside a square of `margin` pixels each way
// around `pointer` (the server may draw the pointer into its picture, the viewer draws it
// locally); -1 when they could not be compared.
inline long picturesDifferOutside(std::filesystem::path const& a, std::filesystem::path const& b,
    PointerLocation pointer, std::filesystem::path const& difference = "null:", int margin = 40)
{
    std::string const box = "rectangle " + std::to_string(std::max(0, pointer.x - margin)) + ","
        + std::to_string(std::max(0, pointer.y - margin)) + " " + std::to_string(pointer.x + margin) + ","
        + std::to_string(pointer.y + margin);
    std::filesystem::path const maskedA = a.string() + ".masked.png";
    std::filesystem::path const maskedB = b.string() + ".masked.png";
    for (auto const& [from, to] : { std::pair(a, maskedA), std::pair(b, maskedB) }) {
        if (runTool({ "convert", from.string(), "-fill", "black", "-draw", box, "png24:" + to.string() }).status != 0)
            return -1;
    }
    long const differing = picturesDiffer(maskedA, maskedB, difference);
    std::filesystem::remove(maskedA);
    std::filesystem::remove(maskedB);
    return differing;
}

class VncViewer {
public:
    // Connects to `server`::`port` with `password`, on a display of `screen` ("WxHxD"), which must
    // hold the whole served screen; `parameters` ("-QualityLevel=8") override the viewer's.
    // `problem()` says why there is no viewer window. An empty `password`: the window is the
    // viewer's password dialog until typePassword() answered it.
    VncViewer(std::string const& server, std::string const& port, std::string const& password,
        std::string const& screen = "1280x1024x24", std::vector<std::string> const& parameters = {})
        : mDisplay(screen)
        , mAddress(server + "::" + port)
    {
        if (mDisplay.name().empty()) {
            mProblem = "Xvfb did not start";
            return;
        }
        if (!password.empty() && !writeVncPasswordFile(passwordFile(), password)) {
            mProblem = "vncpasswd -f failed";
            return;
        }
        // No dialogs but the password's: a failed connection ends the viewer, which the waits see.
        // Its home is its folder, where it keeps its settings ("~/.vnc").
        std::vector<std::string> command { "env", "XAUTHORITY=" + hx::test::displayAuthority().string(),
            "DISPLAY=" + mDisplay.name(), "HOME=" + mFolder.path().string(), "xtigervncviewer" };
        if (!password.empty())
            command.insert(command.end(), { "-passwd", passwordFile().string() });
        command.insert(command.end(),
            { "-Shared=1", "-RemoteResize=0", "-AutoSelect=0", "-FullColor=1", "-NoJPEG=1", "-PreferredEncoding=ZRLE",
                "-AcceptClipboard=0", "-SendClipboard=0", "-SendPrimary=0", "-ReconnectOnError=0",
                "-AlertOnFatalError=0" });
        command.insert(command.end(), parameters.begin(), parameters.end());
        command.push_back(mAddress);
        mViewer = std::make_unique<Peer>(command);
        if (!mViewer->started()) {
            mProblem = "xtigervncviewer did not start";
            return;
        }
        bool const shown = eventually(
            [&] {
                ToolResult const found = onXDisplay(
                    mDisplay.name(), { "xdotool", "search", "--onlyvisible", "--class", "TigerVNC Viewer" });
                mWindow = found.status == 0 ? found.out.substr(0, found.out.find('\n')) : std::string();
                return !mWindow.empty() || processGone(mViewer->pid());
            },
            60000);
        if (!shown || mWindow.empty())
            mProblem = "the viewer showed no window for " + mAddress;
    }
    VncViewer(VncViewer const&) = delete;
    VncViewer& operator=(VncViewer const&) = delete;

    std::string const& problem() const { return mProblem; }
    // The viewer's display (":N") and its window there.
    std::string const& display() const { return mDisplay.name(); }
    std::string const& window() const { return mWindow; }
    std::filesystem::path passwordFile() const { return mFolder.path() / "passwd"; }

    // Types `password` and Return into the password dialog, as a person does, and waits for the
    // viewer's desktop window, then window(); false when there was no dialog or no desktop came.
    bool typePassword(std::string const& password)
    {
        // The keys come from xdotool's standard input: the password stands on no command line.
        std::string const dialog = visibleWindow(cDialogName);
        if (dialog.empty()
            || onXDisplay(mDisplay.name(),
                   { "xdotool", "windowfocus", "--sync", dialog, "type", "--delay", "50", "--file", "-" }, password)
                    .status
                != 0
            || onXDisplay(mDisplay.name(), { "xdotool", "key", "Return" }).status != 0)
            return false;
        // The desktop window is named "<desktop> - TigerVNC".
        std::string desktop;
        eventually(
            [&] {
                desktop = visibleWindow(" - TigerVNC$");
                return !desktop.empty() || processGone(mViewer->pid());
            },
            60000);
        if (desktop.empty())
            return false;
        mWindow = desktop;
        return true;
    }
    // The viewer window's picture as `import` takes it.
    bool shoot(std::filesystem::path const& png) const
    {
        return onXDisplay(mDisplay.name(), { "import", "-window", mWindow, png.string() }).status == 0;
    }
    // The served screen fetched apart from the viewer by vncsnapshot with the same password file
    // (JPEG at full quality: it writes no other format).
    bool snapshot(std::filesystem::path const& jpeg) const
    {
        return runTool({ "vncsnapshot", "-quiet", "-quality", "100", "-passwd", passwordFile().string(), mAddress,
                           jpeg.string() },
                   { .errorsToOut = true })
                   .status
            == 0;
    }
    // A left click at a point of the viewer window, which the viewer plays on the served screen.
    bool click(int x, int y) const
    {
        return onXDisplay(mDisplay.name(),
                   { "xdotool", "mousemove", "--window", mWindow, std::to_string(x), std::to_string(y), "click", "1" })
                   .status
            == 0;
    }
    // Whether the viewer still runs (it ends when the server drops it).
    bool running() const { return mViewer && !processGone(mViewer->pid()); }

private:
    static constexpr char const* cDialogName = "^VNC authentication$";

    // The first visible window whose name matches `name`; empty when there is none.
    std::string visibleWindow(std::string const& name) const
    {
        ToolResult const found = onXDisplay(mDisplay.name(), { "xdotool", "search", "--onlyvisible", "--name", name });
        return found.status == 0 ? found.out.substr(0, found.out.find('\n')) : std::string();
    }

    VirtualDisplay mDisplay;
    TempDir mFolder;
    std::string mAddress;
    std::unique_ptr<Peer> mViewer;
    std::string mWindow;
    std::string mProblem;
};

} // namespace hx::test
