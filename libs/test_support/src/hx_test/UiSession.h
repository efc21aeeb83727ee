// A person's desktop for the UI tests of one test process: a virtual X server of 1280x1024x24, the
// openbox window manager, a session bus whose AT-SPI bus is activated before any program starts
// (started together, the reader would find no application), and, on request, a tray host: trayer
// for XEmbed icons or status-notifier-watcher with sni_host.py for StatusNotifier items.
//
// Everything of the desktop runs as the test user: as root that is nobody:nogroup through setpriv,
// with its own 0700 home and XDG config, data, cache and runtime folders below /tmp; as anybody
// else it is the caller with the same fresh folders. Programs started here get QT_QPA_PLATFORM=xcb
// and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, the screen's cookie in the home's .Xauthority
// (XAUTHORITY), the test user's own, and the text-fit check (TextFitAnswers.h) through
// QT_PLUGIN_PATH and QT_QPA_GENERIC_PLUGINS; the readers (atspi_dump.py, gdbus) run in the same
// environment; xdotool, wmctrl and import reach the display as the caller, with the test's cookies.
//
// Made once per process (the test binary's main), since starting a desktop costs a second or two.
// `problem()` says why it cannot be used; uiSessionUsable() (UiChecks.h) turns that into a skip,
// or, in CI as root, a failure. Not thread-safe: the test's thread only.
#pragma once

#include "hx_test/TestSupport.h"
#include "hx_test/VirtualDisplay.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace hx::test {

// How a program started in the session ends with its object: a stage that reads commands ends
// cleanly at the end of its input, given 3 s for it; a program that reads none, such as the
// client, ends cleanly on SIGTERM, which it then gets at once instead of after those 3 s.
enum class Ending { AtEndOfInput, OnTerm };

// A program started in the session: its standard input takes lines from the test, its standard
// output is collected line by line. Ended with the object as its Ending says, then by SIGTERM and
// SIGKILL.
class UiProgram {
public:
    UiProgram(pid_t pid, int input, int output, Ending ending = Ending::AtEndOfInput);
    ~UiProgram();
    UiProgram(UiProgram const&) = delete;
    UiProgram& operator=(UiProgram const&) = delete;

    // One line to its standard input; false when it no longer reads.
    bool send(std::string const& line);
    // Waits until the program has written the line `line` since the last take(); true when it did.
    bool awaitLine(std::string const& line, int ms = 30000);
    // The lines written since the last take(), which are forgotten.
    std::vector<std::string> take();
    // The lines written since the last take(), kept.
    std::vector<std::string> pending() const;
    // True once its output has closed (it ended or closed it).
    bool ended() const;
    // Its exit code once it ended within `ms` (128 + the signal's number when a signal ended it),
    // -1 when it runs on. Reaps it: asked once.
    int exitCode(int ms = 30000);
    // Stops and continues it (SIGSTOP, SIGCONT): input given meanwhile waits for it in order, as
    // for a busy program; true when the signal went.
    bool pause() const;
    bool resume() const;
    pid_t pid() const { return mPid; }

private:
    void readLines(int output);

    pid_t mPid;
    int mInput;
    Ending mEnding;
    mutable std::mutex mLock;
    std::condition_variable mArrived;
    std::vector<std::string> mLines;
    bool mEnded = false;
    std::atomic<bool> mStopping { false };
    std::thread mReader;
};

// One object of the accessibility tree as atspi_dump.py lists it.
struct AccessibleItem {
    std::string window; // the title of the window it belongs to
    std::string role; // AT-SPI's role name: "dialog", "label", "push button", "check box", ...
    std::string name; // its text
    std::string description; // a tool tip reads back as the description
    int x = 0, y = 0, width = 0, height = 0; // on the screen
    bool showing = false;
    std::string text; // the text it holds (a field, a text browser), or a bar's current value
    std::string textAttributes; // its text's first character's, sorted: "family-name:...;style:italic;..."
    bool enabled = false; // a person can use it: not disabled, nor inside a disabled widget
    bool focused = false; // it has the keyboard focus
};

class UiSession {
public:
    enum class Tray { none, xembed, statusNotifier };

    // A screen of WxHxD; the tests' desktop is 1280x1024x24.
    explicit UiSession(std::string const& screen = "1280x1024x24");
    ~UiSession();
    UiSession(UiSession const&) = delete;
    UiSession& operator=(UiSession const&) = delete;

    // Why the session cannot be used; empty when it can.
    std::string const& problem() const { return mProblem; }
    std::string const& display() const { return mDisplay.name(); }
    std::filesystem::path const& home() const { return mHome; }
    // The environment a program of the session gets, as "NAME=value".
    std::vector<std::string> const& environment() const { return mEnvironment; }

    // Gives the folder and everything in it to the test user (a stub folder, files a program
    // reads or writes); true when it could.
    bool lend(std::filesystem::path const& folder) const;
    // Empty when the test user can run `program`, else why not.
    std::string reachable(std::filesystem::path const& program) const;
    // Starts or replaces the tray host; empty when it runs, else why not.
    std::string useTray(Tray kind);

    // Starts a program as the test user in the session; null when it could not start.
    std::unique_ptr<UiProgram> start(
        std::vector<std::string> const& command, Ending ending = Ending::AtEndOfInput) const;
    // Runs a program as the test user in the session to its end.
    ToolResult run(std::vector<std::string> const& command, ToolRun const& how = {}) const;

    // The accessible objects of the applications whose name is `application` (all when empty).
    // Every such read asks the text-fit check too (unfitTexts) and hands each finding to the
    // reporter when one is set: whatever a test reads, a person sees, whole.
    std::vector<AccessibleItem> accessible(std::string const& application = {}) const;
    // Sets or, with null, removes that reporter.
    void reportUnfitTexts(std::function<void(std::string const&)> report) { mUnfitReport = std::move(report); }
    // The X window id of the top-level window with exactly this title, as wmctrl lists it; empty
    // when there is none.
    std::string windowId(std::string const& title) const;
    // The same, waiting up to `ms` for the window manager to list it: a window AT-SPI already reads
    // may not be managed yet.
    std::string awaitWindowId(std::string const& title, int ms = 10000) const;
    // What the session's Qt programs show that a person cannot read whole (a cut text, a window
    // off the screen), one finding a line naming the program, the widget and both sizes; empty
    // when everything fits.
    std::vector<std::string> unfitTexts() const;
    // The titles wmctrl lists now.
    std::vector<std::string> windowTitles() const;
    // A left click at a point of the screen, keys ("Escape", "ctrl+a") or text typed into the
    // window that has the focus; true when xdotool did it.
    bool click(int x, int y) const;
    bool click(AccessibleItem const& item) const { return click(item.x + item.width / 2, item.y + item.height / 2); }
    bool key(std::string const& keys) const;
    // Moves the pointer into the screen's bottom right corner, off any dialog.
    bool parkPointer() const;
    // The text (UTF-8) as keys, read by xdotool from its standard input, so a typed password stands
    // on no command line. A character beyond ASCII first gets a key of its own on the desktop's
    // map, kept for the session, as a person's keyboard layout offers it (a letter with a case on
    // one key with its other case): bound by xdotool for one key press only, the next click right
    // after is lost and an upper-case letter of Latin-1 comes out in lower case.
    bool type(std::string const& text) const;
    // One xdotool run of chained steps ("key", "--delay", "0", "a", "Return", ...), back to back
    // with nothing of the test between them; true when xdotool did them all.
    bool inOneRun(std::vector<std::string> const& steps) const;
    // The window as `import -window` takes it, without its frame; true when it wrote the PNG.
    bool shoot(std::string const& windowId, std::filesystem::path const& png) const;
    // Makes the window active, so keys and text reach it.
    bool activate(std::string const& windowId) const;
    // The window manager's frame around the window: left, right, top and bottom, as
    // _NET_FRAME_EXTENTS gives them; empty when it gives none.
    std::vector<int> frameExtents(std::string const& windowId) const;
    // Empty when the window is the active one (xdotool getactivewindow) and no window above it in
    // the stacking order covers any of it; else what is wrong, naming the window in front.
    std::string notInFront(std::string const& windowId) const;

private:
    // The command vector that runs `command` as the test user in the session's environment.
    std::vector<std::string> asTestUser(std::vector<std::string> const& command) const;
    // Runs an X tool (xdotool, wmctrl) on the session's display, as the caller.
    ToolResult onDisplay(std::vector<std::string> const& command, std::string const& input = {}) const;
    // Binds the characters of `text` beyond ASCII that have no key yet to free keys of the map.
    void provideKeysFor(std::string const& text) const;
    std::string windowIdOfClass(std::string const& windowClass) const;
    // True as soon as the condition holds, polled every 20 ms; false after `ms`.
    bool waitFor(std::function<bool()> const& condition, int ms = 20000) const;
    pid_t spawn(std::vector<std::string> const& command, int input, int output) const;
    void startBus();
    void stopTray();
    void fail(std::string const& why);

    VirtualDisplay mDisplay;
    TempDir mBase { "/tmp" };
    std::filesystem::path mHome;
    // Where each program's text-fit check listens.
    std::filesystem::path mFits;
    std::function<void(std::string const&)> mUnfitReport;
    bool mAsNobody = false;
    std::vector<std::string> mEnvironment;
    std::string mProblem;
    std::unique_ptr<UiProgram> mBus;
    std::vector<pid_t> mDesktop;
    std::vector<pid_t> mTray;
    // The keys provideKeysFor has not bound yet, and the characters it has.
    mutable bool mFreeKeysRead = false;
    mutable std::vector<int> mFreeKeys;
    mutable std::set<char32_t> mKeyedCharacters;
};

// The folder of this test support's own scripts (atspi_dump.py, sni_host.py).
std::filesystem::path uiScriptFolder();
// The objects in what atspi_dump.py wrote, as accessible() gives them: for a reader run on another
// session bus than the desktop's (another account's programs).
std::vector<AccessibleItem> accessibleItemsIn(std::string const& dump);

} // namespace hx::test
