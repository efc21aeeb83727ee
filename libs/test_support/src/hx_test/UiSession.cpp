/*
 * Runs a small X desktop for UI tests and drives it from outside. The constructor builds it in a
 * fixed order: folders, the screen's cookie, the environment, the session bus, then the window
 * manager; the first failure is kept in mProblem. Programs go through asTestUser(), which puts
 * mEnvironment in front of the command, and then to spawn() when they keep running or to runTool()
 * when their answer is awaited. A UiProgram owns such a running child, with a reader thread that
 * gathers its output lines under a lock. Tools that look at or steer the screen (xdotool, wmctrl,
 * xprop) run through onDisplay() instead, as the test's own user.
 */
#include "hx_test/UiSession.h"

#include "hx_test/TextFitAnswers.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <locale>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. spawn() hands the test's environment on unchanged;
// the session's own variables are added by the `env` words of asTestUser().
extern char** environ;

namespace hx::test {

namespace {

using SessionClock = std::chrono::steady_clock;

// True once the child has ended and is reaped, here or before (its exit code was read).
bool reaped(pid_t pid)
{
    // WNOHANG makes this a question, not a wait: 0 means the child still runs. ECHILD means an
    // earlier waitpid, such as the one in exitCode(), has already taken it, which counts as ended.
    pid_t const ended = waitpid(pid, nullptr, WNOHANG);
    return ended == pid || (ended < 0 && errno == ECHILD);
}

// Ends a child and whatever it started in its process group: SIGTERM, after two seconds SIGKILL;
// the child is reaped either way.
void endChildAndGroup(pid_t pid)
{
    // With 0 the kill below would reach the test's own process group, and with -1, the failure
    // value of spawn(), it would address process 1.
    if (pid <= 0)
        return;
    // A negative number addresses a process group. That works because spawn() makes its child the
    // leader of a new group, whose number is the child's pid.
    kill(-pid, SIGTERM);
    endChild(pid);
    // What it started goes too.
    kill(-pid, SIGKILL);
}

// True when the child has ended within `ms` (and is reaped).
bool endsWithin(pid_t pid, int ms)
{
    // Only the sleeps are counted, so the real wait is a little longer than `ms`. With 3000 the
    // child is asked at 0, 10, ... 3000, which is 301 times; with 0 it is asked once.
    for (int waited = 0; waited <= ms; waited += 10) {
        if (reaped(pid))
            return true;
        usleep(10000);
    }
    return false;
}

// The code points of a UTF-8 text; a byte that starts no valid sequence stands for itself.
std::vector<char32_t> uiSessionCodePoints(std::string const& text)
{
    std::vector<char32_t> points;
    for (size_t at = 0; at < text.size();) {
        auto const lead = static_cast<unsigned char>(text[at]);
        // The lead byte tells the length of the sequence. A continuation byte (0x80 to 0xBF) in
        // this place gets length 1 and so stands for itself.
        size_t const length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // The mask keeps the payload bits of the lead byte. For "é" (C3 A9) the length is 2 and
        // the mask 0x1F, which leaves 3; the loop then makes (3 << 6) | 0x29 = 0xE9.
        char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
        // A sequence cut off by the end of the text is not whole, and the loop below then does not
        // run, so it reads nothing past the end.
        bool whole = at + length <= text.size();
        for (size_t i = 1; whole && i < length; ++i) {
            auto const next = static_cast<unsigned char>(text[at + i]);
            whole = (next & 0xC0) == 0x80;
            point = (point << 6) | (next & 0x3F);
        }
        points.push_back(whole ? point : lead);
        // After a broken sequence only its first byte is consumed, so a valid character that
        // begins right after it is still decoded.
        at += whole ? length : 1;
    }
    return points;
}

// The letter in upper or lower case; itself when it has none (or the locale is missing).
char32_t uiSessionOtherCase(char32_t character, bool upper)
{
    try {
        // Made at the first call and kept. When the locale is missing the constructor throws, the
        // variable stays unmade, and the next call tries again; the catch gives the character back
        // unchanged.
        static std::locale const utf8("C.UTF-8");
        auto const& cases = std::use_facet<std::ctype<wchar_t>>(utf8);
        // wchar_t has 32 bits on Linux, so characters beyond the Basic Multilingual Plane pass
        // through it whole.
        auto const wide = static_cast<wchar_t>(character);
        return static_cast<char32_t>(upper ? cases.toupper(wide) : cases.tolower(wide));
    } catch (std::exception const&) {
        return character;
    }
}

// xmodmap's name of the keysym of a character: Latin-1's keysyms are its code points, the others
// the Unicode keysyms.
std::string uiSessionKeysym(char32_t character)
{
    char name[16];
    // "é" gives 0xe9, "Ἀ" gives U1F08 and "🙂" gives U1F642. The longest possible result is "U"
    // with eight digits, which fits the buffer.
    std::snprintf(name, sizeof name, character < 0x100 ? "0x%x" : "U%04X", static_cast<unsigned>(character));
    return name;
}

// A field of atspi_dump.py's output with its escapes (\\, \t, \n) undone.
std::string unescapedField(std::string const& field)
{
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (field[i] != '\\' || i + 1 == field.size()) {
            text += field[i];
            continue;
        }
        char const next = field[++i];
        // An escaped character other than n and t stands for itself, which also undoes the doubled
        // backslash. Going once from left to right matters: two backslashes followed by n give a
        // backslash and an n, not a line break.
        text += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
    return text;
}

// Empty parts are kept and the result has at least one part, so "a,,b" gives three and an empty
// text gives one empty part. accessibleItemsIn() relies on this: an empty name must still count as
// a field.
std::vector<std::string> splitAt(std::string const& text, char separator)
{
    std::vector<std::string> parts;
    size_t begin = 0;
    for (size_t end; (end = text.find(separator, begin)) != std::string::npos; begin = end + 1)
        parts.push_back(text.substr(begin, end - begin));
    parts.push_back(text.substr(begin));
    return parts;
}

// Blanks before the number are skipped and text after it is ignored, so " 22" gives 22; a text
// without a leading number gives 0. frameExtents() needs the skipping for the blanks after its
// commas.
int numberOr0(std::string const& text)
{
    char* end = nullptr;
    long const value = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() ? int(value) : 0;
}

} // namespace

// The folder is fixed when the tests are compiled; reachable() checks at the start of a session
// that the test user can read a script in it.
std::filesystem::path uiScriptFolder()
{
    return HX_TEST_SUPPORT_SCRIPTS;
}

// Takes over the child and both descriptors: the destructor closes `input` and ends the child, the
// reader thread closes `output`. The thread starts within this initialiser list and uses the lock,
// the lines and the flags at once, so those members must be initialised before mReader.
UiProgram::UiProgram(pid_t pid, int input, int output, Ending ending)
    : mPid(pid)
    , mInput(input)
    , mEnding(ending)
    , mReader([this, output] { readLines(output); })
{
}

UiProgram::~UiProgram()
{
    // Its input closed first: a program that ends at the end of its input ends cleanly. What it
    // started goes with it; a grandchild that kept its output open no longer holds the reader.
    if (mInput >= 0)
        close(mInput);
    // endsWithin() has reaped the program when it returns true, so what is left to end is the rest
    // of its group. A program that outstays the three seconds, or was not started to end with its
    // input, is terminated instead.
    if (mEnding == Ending::AtEndOfInput && endsWithin(mPid, 3000))
        kill(-mPid, SIGKILL);
    else
        endChildAndGroup(mPid);
    // The reader looks at this flag between polls of 100 ms, so the join is short even if some
    // process outside the group still holds the other end of the pipe. The join must come before
    // the members the thread uses are destroyed.
    mStopping = true;
    mReader.join();
}

// Stops the program alone, not its group. SIGSTOP cannot be caught, so the program's windows stay
// on the screen but answer nothing until resume().
bool UiProgram::pause() const
{
    return kill(mPid, SIGSTOP) == 0;
}

// Signals such as SIGTERM that arrived during the pause take effect once the program goes on.
bool UiProgram::resume() const
{
    return kill(mPid, SIGCONT) == 0;
}

// Body of the reader thread. It turns the byte stream into whole lines in mLines and wakes
// awaitLine() when something came in or when the output ended.
void UiProgram::readLines(int output)
{
    std::string partial;
    char chunk[4096];
    while (!mStopping) {
        pollfd ready { output, POLLIN, 0 };
        // The time limit exists for the destructor: without it a silent program would hold the
        // thread here and mStopping would go unnoticed.
        if (poll(&ready, 1, 100) == 0)
            continue;
        ssize_t const got = read(output, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        // 0 is the end of the output, reached once no process holds the writing end any more; an
        // error is treated the same way.
        if (got <= 0)
            break;
        // A read can end in the middle of a line. If "ab" and then "c\nd" arrive, the second round
        // stores "abc" and keeps "d" until its newline comes.
        partial.append(chunk, size_t(got));
        std::lock_guard guard(mLock);
        for (size_t end; (end = partial.find('\n')) != std::string::npos; partial.erase(0, end + 1))
            mLines.push_back(partial.substr(0, end));
        mArrived.notify_all();
    }
    close(output);
    std::lock_guard guard(mLock);
    // Set under the lock and announced, so that awaitLine() gives up at once instead of waiting
    // out its time for a line that cannot come.
    mEnded = true;
    mArrived.notify_all();
}

bool UiProgram::send(std::string const& line)
{
    std::string const bytes = line + "\n";
    size_t done = 0;
    while (done < bytes.size()) {
        // A pipe may take fewer bytes than offered, so the rest is sent in further rounds. Once
        // the program has closed its input the write fails with EPIPE, because the session ignores
        // SIGPIPE, and the result is false.
        ssize_t const wrote = write(mInput, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += size_t(wrote);
    }
    return true;
}

// Waits for a line equal to `line` as a whole. Lines are not consumed, so one that arrived earlier
// matches at once; to wait for a new one, empty the store with take() first.
bool UiProgram::awaitLine(std::string const& line, int ms)
{
    std::unique_lock guard(mLock);
    // The wait also ends when the output does. The second search tells the two cases apart, and it
    // still finds a line that came just before the end.
    return mArrived.wait_for(guard, std::chrono::milliseconds(ms), [&] {
        return mEnded || std::find(mLines.begin(), mLines.end(), line) != mLines.end();
    }) && std::find(mLines.begin(), mLines.end(), line) != mLines.end();
}

std::vector<std::string> UiProgram::take()
{
    std::lock_guard guard(mLock);
    std::vector<std::string> taken;
    // The swap hands out the lines and empties the store in one step under the lock, so a line
    // arriving meanwhile is neither lost nor given twice.
    taken.swap(mLines);
    return taken;
}

// Gives a copy and leaves the lines in place for take() and awaitLine().
std::vector<std::string> UiProgram::pending() const
{
    std::lock_guard guard(mLock);
    return mLines;
}

// Tells that the output has ended, not that the process has: a child of the program that still
// holds the output keeps this false. exitCode() asks about the process itself.
bool UiProgram::ended() const
{
    std::lock_guard guard(mLock);
    return mEnded;
}

// Gives -1 when the program is still running after `ms`. The code can be read once: the call that
// gets it reaps the child, and a later call waits out its time and gives -1.
int UiProgram::exitCode(int ms)
{
    int status = 0;
    for (int waited = 0; waited <= ms; waited += 10) {
        // A death by signal is told as a shell does it, 128 plus the signal's number: SIGKILL (9)
        // gives 137.
        if (waitpid(mPid, &status, WNOHANG) == mPid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        usleep(10000);
    }
    return -1;
}

// A failed step records its reason and returns, leaving an object whose later steps were not done.
// The order matters, because each step uses what the ones before it made.
UiSession::UiSession(std::string const& screen)
    : mDisplay(screen)
    , mHome(mBase.path() / "home")
    , mFits(mBase.path() / "fits")
{
    // A program that has ended makes send() false, not the test process end.
    signal(SIGPIPE, SIG_IGN);
    // Without a screen nothing below can work, so this is asked before any folder is made.
    if (display().empty()) {
        fail("Xvfb did not start");
        return;
    }
    // The empty name stands for the home itself. The folders are made before lend(), which then
    // hands them over together with the home.
    std::string const home = mHome.string();
    for (std::string const folder : { "", "/.config", "/.local/share", "/.cache", "/runtime" })
        std::filesystem::create_directories(home + folder);
    std::filesystem::create_directories(mFits);
    // As root the programs run as nobody; otherwise they run as the user of the test, and no
    // change of owner is needed.
    mAsNobody = geteuid() == 0;
    if (mAsNobody) {
        // The base stays root's; the test user passes through it to the home only.
        chmod(mBase.path().c_str(), 0711);
        if (!lend(mHome) || !lend(mFits)) {
            fail("the test user nobody:nogroup is missing");
            return;
        }
    }
    // The XDG base directory rules ask for a runtime folder that its owner alone can enter; the
    // home is closed in the same way.
    for (std::string const folder : { "", "/runtime" })
        chmod((home + folder).c_str(), 0700);
    chmod(mFits.c_str(), 0700);
    // The test user's own copy of the screen's cookie: the test's file is out of its reach.
    std::filesystem::path const cookie = mHome / ".Xauthority";
    // Not null when running as root, since lend() has found the same user above. Otherwise the
    // cookie goes to the current user.
    passwd const* const nobody = mAsNobody ? getpwnam("nobody") : nullptr;
    if (!mDisplay.copyCookie(cookie, nobody ? nobody->pw_uid : geteuid(), nobody ? nobody->pw_gid : getegid())) {
        fail("no cookie for the test user");
        return;
    }
    // asTestUser() reads this list, so the checks below and the bus need it filled first. The
    // accessibility variable makes Qt offer its objects to AT-SPI unasked. The last entry loads
    // the fit-check plugin and passes it the folder that unfitTexts() later reads.
    mEnvironment = { "DISPLAY=" + display(), "XAUTHORITY=" + cookie.string(), "HOME=" + home,
        "XDG_CONFIG_HOME=" + home + "/.config", "XDG_DATA_HOME=" + home + "/.local/share",
        "XDG_CACHE_HOME=" + home + "/.cache", "XDG_RUNTIME_DIR=" + home + "/runtime", "QT_QPA_PLATFORM=xcb",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "TMPDIR=/tmp", "QT_PLUGIN_PATH=" HX_FIT_CHECK_PLUGINS,
        "QT_QPA_GENERIC_PLUGINS=hxfitcheck:" + mFits.string() };
    if (std::string const why = reachable(std::filesystem::path(HX_FIT_CHECK_PLUGINS) / "generic/libhx_fit_check.so");
        !why.empty()) {
        fail(why);
        return;
    }
    if (std::string const why = reachable(uiScriptFolder() / "atspi_dump.py"); !why.empty()) {
        fail(why);
        return;
    }
    // Comes before the window manager because it adds the bus address to mEnvironment, and a
    // program inherits what the list holds at the moment it is started.
    startBus();
    if (!mProblem.empty())
        return;
    // Opened by the test and handed over as a descriptor, so openbox can write to a file in a
    // folder where the test user may not create one.
    int const log = open((mBase.path() / "openbox.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_t const wm = spawn(asTestUser({ "openbox", "--sm-disable" }), -1, log);
    close(log);
    if (wm <= 0) {
        fail("openbox did not start");
        return;
    }
    // Recorded before the wait, so that the destructor ends openbox even if it never takes the
    // screen.
    mDesktop.push_back(wm);
    // The window manager is up once it announces itself on the root window.
    if (!waitFor([&] { return run({ "wmctrl", "-m" }, { .errorsToOut = true }).status == 0; }))
        fail("openbox did not take the screen");
}

// The bus goes last because the tray and the window manager were started with its address.
// Programs from start() belong to their callers and are not ended here.
UiSession::~UiSession()
{
    stopTray();
    for (pid_t pid : mDesktop)
        endChildAndGroup(pid);
    mBus.reset();
}

void UiSession::fail(std::string const& why)
{
    // The first reason is kept, since later failures mostly follow from it.
    if (mProblem.empty())
        mProblem = why;
}

void UiSession::startBus()
{
    // The bus lives as long as its shell reads its input, which is ours.
    int in[2];
    int out[2];
    // O_CLOEXEC keeps these ends out of programs started later. One that inherited the writing end
    // would hold the bus's shell open after the session has closed its own; the copies spawn()
    // makes for the child itself do not carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0) {
        fail("no pipe for the session bus");
        return;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        fail("no pipe for the session bus");
        return;
    }
    // The shell prints the address as one line and then becomes `cat`, which waits for the end of
    // its input. The output of `cat` is thrown away, so the address stays the sole line the shell
    // prints.
    pid_t const bus = spawn(asTestUser({ "dbus-run-session", "--", "sh", "-c",
                                "printf '%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat >/dev/null" }),
        in[0], out[1]);
    // The child has its own copies now. If the test kept out[1], the reader would never see the
    // end of the output.
    close(in[0]);
    close(out[1]);
    if (bus <= 0) {
        close(in[1]);
        close(out[0]);
        fail("dbus-run-session did not start");
        return;
    }
    // From here the UiProgram owns the process and both descriptors, so the error paths below
    // close nothing themselves.
    mBus = std::make_unique<UiProgram>(bus, in[1], out[0]);
    // The wait also ends when the bus program does; the second question tells an address from an
    // early end.
    if (!waitFor([&] { return !mBus->pending().empty() || mBus->ended(); }) || mBus->pending().empty()) {
        fail("the session bus gave no address");
        return;
    }
    mEnvironment.push_back("DBUS_SESSION_BUS_ADDRESS=" + mBus->pending().front());
    // One call starts the AT-SPI bus, before any program looks for it.
    ToolResult const activated = run({ "gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                                         "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress" },
        { .errorsToOut = true });
    if (activated.status != 0)
        fail("the AT-SPI bus did not start: " + activated.out);
}

// Asks first and sleeps afterwards, so a condition that holds already costs no time. The deadline
// is looked at between questions, so a condition that runs a slow tool can take longer than `ms`.
bool UiSession::waitFor(std::function<bool()> const& condition, int ms) const
{
    auto const deadline = SessionClock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (SessionClock::now() >= deadline)
            return false;
        usleep(20000);
    }
    return true;
}

ToolResult UiSession::onDisplay(std::vector<std::string> const& command, std::string const& input) const
{
    // `env` sets the two variables for this one command and leaves the test's own environment
    // alone. The cookie file is the test's, not the copy in the home of the test user.
    std::vector<std::string> full { "env", "XAUTHORITY=" + displayAuthority().string(), "DISPLAY=" + display() };
    full.insert(full.end(), command.begin(), command.end());
    return runTool(full, { .input = input, .deadline = std::chrono::seconds(20) });
}

bool UiSession::lend(std::filesystem::path const& folder) const
{
    // Without root the folders belong to the user who runs the programs already.
    if (geteuid() != 0)
        return true;
    passwd const* user = getpwnam("nobody");
    if (user == nullptr)
        return false;
    std::error_code error;
    bool lent = chown(folder.c_str(), user->pw_uid, user->pw_gid) == 0;
    // lchown changes a symbolic link itself, not what it points to. `lent` stands last so that the
    // remaining entries are still handed over after one has failed.
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder, error))
        lent = lchown(entry.path().c_str(), user->pw_uid, user->pw_gid) == 0 && lent;
    return lent && !error;
}

std::string UiSession::reachable(std::filesystem::path const& program) const
{
    // A program must run, a script be read.
    bool const runs = (std::filesystem::status(program).permissions() & std::filesystem::perms::owner_exec)
        != std::filesystem::perms::none;
    // The question is asked as the test user, so the rights of every folder on the way count too.
    // A file that does not exist fails it as well.
    ToolResult const tried = runTool(asTestUser({ "test", runs ? "-x" : "-r", program.string() }));
    if (tried.status == 0)
        return {};
    return program.string() + " is out of the test user's reach (" + (mAsNobody ? "nobody" : "this user")
        + "): every folder above it must let others pass";
}

// Builds one command line from three layers: setpriv changes the user, `env` removes and sets
// variables, and the command itself comes last.
std::vector<std::string> UiSession::asTestUser(std::vector<std::string> const& command) const
{
    std::vector<std::string> full;
    // Changing the user needs root. Clearing the groups drops root's supplementary ones, which
    // would otherwise stay with the process.
    if (mAsNobody)
        full = { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups" };
    // A shard's variables would make a test binary run as a program run only part of itself.
    for (std::string word : { "env", "-u", "GTEST_TOTAL_SHARDS", "-u", "GTEST_SHARD_INDEX", "-u",
             "GTEST_SHARD_STATUS_FILE", "-u", "SESSION_MANAGER" })
        full.push_back(word);
    // `env` takes its -u options first, then NAME=value words, and the first word without "=" as
    // the program. The order of these insertions follows from that.
    full.insert(full.end(), mEnvironment.begin(), mEnvironment.end());
    full.insert(full.end(), command.begin(), command.end());
    return full;
}

// Returns the pid, or -1 when nothing was started; the caller has to end and reap the child. A
// negative `input` means /dev/null, a negative `output` the test's own output.
pid_t UiSession::spawn(std::vector<std::string> const& command, int input, int output) const
{
    // A process group of its own, so that what it starts ends with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // 0 asks for a new group numbered like the child's pid, the number endChildAndGroup() and
    // ~UiProgram() signal.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, 1);
    // The home is where the test user may be: never the test's working folder.
    posix_spawn_file_actions_addchdir_np(&actions, mHome.c_str());
    // posix_spawnp wants a null-terminated array of mutable pointers. They point into `command`,
    // which outlives the call.
    std::vector<char*> argv;
    for (std::string const& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Success means that the first word could be started, which behind asTestUser() is setpriv or
    // env. A missing program further along shows later, as exit code 127 from env.
    int const spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return spawned == 0 ? pid : -1;
}

// Starts a program and returns without waiting for it; null when the pipes or the process could
// not be made. The UiProgram takes over the child and the two remaining pipe ends.
std::unique_ptr<UiProgram> UiSession::start(std::vector<std::string> const& command, Ending ending) const
{
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return nullptr;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return nullptr;
    }
    pid_t const pid = spawn(asTestUser(command), in[0], out[1]);
    // Closing the child's ends here lets the program see the end of its input, and the reader the
    // end of its output, once the other side closes.
    close(in[0]);
    close(out[1]);
    if (pid <= 0) {
        close(in[1]);
        close(out[0]);
        return nullptr;
    }
    return std::make_unique<UiProgram>(pid, in[1], out[0], ending);
}

ToolResult UiSession::run(std::vector<std::string> const& command, ToolRun const& how) const
{
    // A folder chosen by the caller stands; otherwise the command runs in the home, which the test
    // user may enter.
    ToolRun inHome = how;
    if (inHome.folder.empty())
        inHome.folder = mHome;
    return runTool(asTestUser(command), inHome);
}

// Replaces the current tray by one of `kind`. The answer is empty on success and otherwise says
// what went wrong.
std::string UiSession::useTray(Tray kind)
{
    // The old tray goes first even when the new kind is none, so that at most one tray is there at
    // a time.
    stopTray();
    if (!mProblem.empty())
        return mProblem;
    if (kind == Tray::none)
        return {};
    if (kind == Tray::xembed) {
        // The panel of an earlier trayer can outlive its process for a moment; a new one is told
        // by its window only once that window is gone.
        if (!waitFor([&] { return windowIdOfClass("trayer").empty(); }))
            return "the earlier trayer's panel stayed";
        // Up once its panel window is mapped. A panel that does not come is tried once more, and
        // what was seen of it is told.
        std::string seen;
        for (int attempt = 0; attempt < 2; ++attempt) {
            pid_t const trayer = spawn(asTestUser({ "trayer", "--edge", "top", "--align", "right", "--widthtype",
                                           "request", "--height", "32", "--SetDockType", "true" }),
                -1, -1);
            if (trayer <= 0)
                return "trayer did not start";
            if (waitFor([&] { return !windowIdOfClass("trayer").empty(); })) {
                // Given to mTray only once its panel shows; a trayer without a panel is ended in
                // this loop.
                mTray.push_back(trayer);
                return {};
            }
            int status = 0;
            // Asks whether the trayer ended by itself, and reaps it if so. In that case it must
            // not be signalled below, because its pid is free for another process.
            pid_t const ended = waitpid(trayer, &status, WNOHANG);
            // Searches without --onlyvisible, unlike windowIdOfClass(), so that a panel which
            // exists but was never mapped is told too.
            ToolResult const unmapped = onDisplay({ "xdotool", "search", "--class", "trayer" });
            // The number is the raw wait status, not the exit code: an exit with 1 reads as 256.
            seen = (ended == trayer ? "it ended with status " + std::to_string(status) : std::string("it runs"))
                + ", its windows: [" + unmapped.out + "]";
            if (ended != trayer)
                endChildAndGroup(trayer);
        }
        return "trayer showed no panel (" + seen + ")";
    }
    pid_t const watcher = spawn(asTestUser({ "status-notifier-watcher" }), -1, -1);
    if (watcher <= 0)
        return "status-notifier-watcher did not start";
    // Recorded before the host is started, so a failure further down still leaves the watcher to
    // the next stopTray().
    mTray.push_back(watcher);
    pid_t const host = spawn(asTestUser({ "/usr/bin/python3", (uiScriptFolder() / "sni_host.py").string() }), -1, -1);
    if (host <= 0)
        return "sni_host.py did not start";
    mTray.push_back(host);
    // Both processes running is not enough: the host has to register with the watcher over the
    // bus, so the watcher itself is asked for it.
    bool const registered = waitFor([&] {
        return run({ "gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher", "--object-path",
                       "/StatusNotifierWatcher", "--method", "org.freedesktop.DBus.Properties.Get",
                       "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered" })
                   .out.find("true")
            != std::string::npos;
    });
    return registered ? std::string() : "no StatusNotifier host registered";
}

void UiSession::stopTray()
{
    // Ends them in the reverse order of their start, so the host goes before the watcher it is
    // registered with.
    for (auto it = mTray.rbegin(); it != mTray.rend(); ++it)
        endChildAndGroup(*it);
    mTray.clear();
}

std::string UiSession::windowIdOfClass(std::string const& windowClass) const
{
    ToolResult const found = onDisplay({ "xdotool", "search", "--onlyvisible", "--class", windowClass });
    // With several matches the first line counts; with none the result is empty. The id is
    // decimal, as xdotool prints it, while activate() and notInFront() read theirs as hexadecimal,
    // the form windowId() gives.
    return found.status == 0 ? found.out.substr(0, found.out.find('\n')) : std::string();
}

std::vector<AccessibleItem> UiSession::accessible(std::string const& application) const
{
    std::vector<std::string> command { "/usr/bin/python3", (uiScriptFolder() / "atspi_dump.py").string() };
    if (!application.empty())
        command.push_back(application);
    std::vector<AccessibleItem> items = accessibleItemsIn(run(command).out);
    // The check looks at the whole session, whatever `application` was asked for. The items are
    // read before it, so a report does not change the result.
    if (mUnfitReport)
        for (std::string const& finding : unfitTexts())
            mUnfitReport(finding);
    return items;
}

std::vector<AccessibleItem> accessibleItemsIn(std::string const& dump)
{
    std::vector<AccessibleItem> items;
    for (std::string const& line : splitAt(dump, '\n')) {
        std::vector<std::string> const fields = splitAt(line, '\t');
        // Skips what is not an item, such as the empty part after the last line break. Tabs inside
        // a text arrive escaped, so they do not disturb the count; the fields are unescaped after
        // the split for the same reason.
        if (fields.size() != 13)
            continue;
        AccessibleItem item;
        item.window = unescapedField(fields[0]);
        item.role = unescapedField(fields[1]);
        item.name = unescapedField(fields[2]);
        item.description = unescapedField(fields[3]);
        item.x = numberOr0(fields[4]);
        item.y = numberOr0(fields[5]);
        item.width = numberOr0(fields[6]);
        item.height = numberOr0(fields[7]);
        item.showing = fields[8] == "1";
        item.text = unescapedField(fields[9]);
        item.textAttributes = unescapedField(fields[10]);
        item.enabled = fields[11] == "1";
        item.focused = fields[12] == "1";
        items.push_back(item);
    }
    return items;
}

std::vector<std::string> UiSession::unfitTexts() const
{
    // The folder is the one the plugin was told through QT_QPA_GENERIC_PLUGINS.
    return askTextFits(mFits);
}

std::vector<std::string> UiSession::windowTitles() const
{
    std::vector<std::string> titles;
    ToolResult const listed = onDisplay({ "wmctrl", "-l" });
    // "<id> <desktop> <machine> <title>", the title may hold blanks.
    for (std::string const& line : splitAt(listed.out, '\n')) {
        size_t at = 0;
        // Each round skips the blanks before a field and stops at the blank after it. For
        // "0x02000003  0 host My title" `at` ends on the blank after "host", and the title is what
        // follows it. A line with fewer fields ends at npos and is left out.
        for (int field = 0; field < 3 && at != std::string::npos; ++field) {
            at = line.find_first_not_of(' ', at);
            at = at == std::string::npos ? at : line.find(' ', at);
        }
        if (at != std::string::npos)
            titles.push_back(line.substr(at + 1));
    }
    return titles;
}

// The title must match as a whole. The first match in wmctrl's list is taken, and its id is
// hexadecimal, such as 0x02000003; without a match the result is empty.
std::string UiSession::windowId(std::string const& title) const
{
    ToolResult const listed = onDisplay({ "wmctrl", "-l" });
    for (std::string const& line : splitAt(listed.out, '\n')) {
        size_t at = 0;
        for (int field = 0; field < 3 && at != std::string::npos; ++field) {
            at = line.find_first_not_of(' ', at);
            at = at == std::string::npos ? at : line.find(' ', at);
        }
        if (at != std::string::npos && line.substr(at + 1) == title)
            return line.substr(0, line.find(' '));
    }
    return {};
}

std::string UiSession::awaitWindowId(std::string const& title, int ms) const
{
    std::string id;
    // The lambda stores what it finds, so after a timeout `id` holds the empty result of the last
    // try.
    waitFor([&] { return !(id = windowId(title)).empty(); }, ms);
    return id;
}

bool UiSession::click(int x, int y) const
{
    // Without --sync, which waits for a motion that never comes when the pointer is there already;
    // the click follows the move on the same connection anyway.
    return onDisplay({ "xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1" }).status == 0;
}

bool UiSession::parkPointer() const
{
    return onDisplay({ "xdotool", "mousemove", "1279", "1023" }).status == 0;
}

bool UiSession::key(std::string const& keys) const
{
    // --clearmodifiers lifts modifier keys held down at the moment, which would otherwise turn the
    // keys into another shortcut.
    return onDisplay({ "xdotool", "key", "--clearmodifiers", keys }).status == 0;
}

bool UiSession::type(std::string const& text) const
{
    // Has to come first: a character beyond ASCII needs a key that carries it before xdotool types
    // it.
    provideKeysFor(text);
    // From its standard input: a password typed stands on no command line.
    return onDisplay({ "xdotool", "type", "--delay", "15", "--file", "-" }, text).status == 0;
}

void UiSession::provideKeysFor(std::string const& text) const
{
    if (!mFreeKeysRead) {
        // Set before reading, so the keyboard is read once even if it turns out to have no free
        // key. Later calls rely on mFreeKeys, from which used keys are removed.
        mFreeKeysRead = true;
        std::istringstream map(onDisplay({ "xmodmap", "-pke" }).out);
        for (std::string line; std::getline(map, line);) {
            std::istringstream words(line);
            std::string keycode, number, equals, keysym;
            // A free key is a line such as "keycode 97 =" with nothing after the equals sign,
            // which is why the last read has to fail.
            if (words >> keycode >> number >> equals && keycode == "keycode" && equals == "=" && !(words >> keysym))
                mFreeKeys.push_back(std::stoi(number));
        }
    }
    std::string bindings;
    for (char32_t const character : uiSessionCodePoints(text)) {
        // ASCII is left to the keyboard as it is, and a character bound earlier keeps its key.
        // When no free key is left, the character goes to xdotool without one.
        if (character < 0x80 || mKeyedCharacters.count(character) != 0 || mFreeKeys.empty())
            continue;
        // A letter with a case goes on one key with its other case, as on a keyboard: xdotool then
        // finds the upper case on the shifted level.
        char32_t const lower = uiSessionOtherCase(character, false);
        char32_t const upper = uiSessionOtherCase(character, true);
        // With 97 as the free keycode, "ü" gives "keycode 97 = 0xfc 0xdc". A character without
        // case, such as "🙂", gets the same keysym on both levels.
        bindings += "keycode " + std::to_string(mFreeKeys.back()) + " = " + uiSessionKeysym(lower) + " "
            + uiSessionKeysym(upper) + "\n";
        mFreeKeys.pop_back();
        // Both cases are remembered, so an "Ü" after an "ü" uses no second key.
        mKeyedCharacters.insert({ character, lower, upper });
    }
    // One xmodmap call makes the bindings of the whole text. They stay for later texts and are not
    // taken back.
    if (!bindings.empty())
        onDisplay({ "xmodmap", "-" }, bindings);
}

bool UiSession::inOneRun(std::vector<std::string> const& steps) const
{
    // xdotool carries out chained steps in one process, so no start of another program falls
    // between them.
    std::vector<std::string> command { "xdotool" };
    command.insert(command.end(), steps.begin(), steps.end());
    return onDisplay(command).status == 0;
}

bool UiSession::shoot(std::string const& windowId, std::filesystem::path const& png) const
{
    return onDisplay({ "import", "-window", windowId, png.string() }).status == 0;
}

bool UiSession::activate(std::string const& windowId) const
{
    // wmctrl only sends the request, and the window manager acts on it later, hence the wait.
    // xdotool answers in decimal and `windowId` is hexadecimal, so numbers are compared: 33554435
    // is 0x2000003.
    return onDisplay({ "wmctrl", "-i", "-a", windowId }).status == 0 && waitFor([&] {
        ToolResult const active = onDisplay({ "xdotool", "getactivewindow" });
        return active.status == 0
            && std::strtoul(active.out.c_str(), nullptr, 10) == std::strtoul(windowId.c_str(), nullptr, 16);
    });
}

// Gives the widths of the frame in the property's order: left, right, top, bottom. The result has
// four numbers or is empty, so a caller checks for empty before using an index.
std::vector<int> UiSession::frameExtents(std::string const& windowId) const
{
    // "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 22, 6"
    ToolResult const read = onDisplay({ "xprop", "-id", windowId, "_NET_FRAME_EXTENTS" });
    size_t const at = read.out.find(" = ");
    std::vector<int> extents;
    if (read.status != 0 || at == std::string::npos)
        return extents;
    for (std::string const& number : splitAt(read.out.substr(at + 3), ','))
        extents.push_back(numberOr0(number));
    return extents.size() == 4 ? extents : std::vector<int>();
}

namespace {

// x and y are the upper-left corner; the right and lower edges, x + width and y + height, lie just
// outside.
struct ScreenRect {
    long x = 0, y = 0, width = 0, height = 0;
};

// The window's place and size on the screen, as xwininfo gives them.
bool frameOnScreen(std::string const& xwininfo, ScreenRect& rect)
{
    // Reads the number after the first occurrence of `key`. The search heeds case, so "Width:"
    // does not stop at "Border width:". A missing key leaves its field untouched and ends the
    // chain below, so `rect` counts only when the result is true.
    auto const value = [&](std::string const& key, long& into) {
        size_t const at = xwininfo.find(key);
        if (at == std::string::npos)
            return false;
        into = std::strtol(xwininfo.c_str() + at + key.size(), nullptr, 10);
        return true;
    };
    return value("Absolute upper-left X:", rect.x) && value("Absolute upper-left Y:", rect.y)
        && value("Width:", rect.width) && value("Height:", rect.height);
}

} // namespace

// An empty answer means the window is in front. Otherwise the text names the first obstacle found,
// in the order of the questions: not active, not in the stacking order, not shown, or covered by a
// window above it.
std::string UiSession::notInFront(std::string const& windowId) const
{
    // Ids are compared as numbers, since the tools write them differently: decimal from xdotool,
    // hexadecimal from xprop and in `windowId`.
    unsigned long const wanted = std::strtoul(windowId.c_str(), nullptr, 16);
    ToolResult const active = onDisplay({ "xdotool", "getactivewindow" });
    unsigned long const activeId = std::strtoul(active.out.c_str(), nullptr, 10);
    // Windows of one program may share their title: each is named by its id too.
    auto const named = [&](unsigned long id) {
        ToolResult const name = onDisplay({ "xdotool", "getwindowname", std::to_string(id) });
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%lx", id);
        std::string text = "\"";
        text.append(name.out, 0, name.out.find('\n'));
        text.append("\" (").append(hex).append(")");
        return text;
    };
    if (active.status != 0 || activeId != wanted)
        return "the active window is " + (active.status == 0 ? named(activeId) : std::string("none")) + ", not "
            + windowId;
    // Bottom to top: "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x..., 0x..."
    ToolResult const stacking = onDisplay({ "xprop", "-root", "_NET_CLIENT_LIST_STACKING" });
    size_t const listAt = stacking.out.find('#');
    if (stacking.status != 0 || listAt == std::string::npos)
        return "the window manager lists no stacking order";
    std::vector<unsigned long> order;
    for (std::string const& id : splitAt(stacking.out.substr(listAt + 1), ','))
        order.push_back(std::strtoul(id.c_str(), nullptr, 16));
    auto const place = std::find(order.begin(), order.end(), wanted);
    if (place == order.end())
        return windowId + " is not in the stacking order";
    // False for a window that is not viewable, such as a minimised one, and for one that has gone
    // since the list was read.
    auto const rectOf = [&](unsigned long id, ScreenRect& rect) {
        ToolResult const info = onDisplay({ "xwininfo", "-id", std::to_string(id) });
        return info.status == 0 && info.out.find("Map State: IsViewable") != std::string::npos
            && frameOnScreen(info.out, rect);
    };
    ScreenRect mine;
    if (!rectOf(wanted, mine))
        return windowId + " is not shown";
    // The list runs from bottom to top, so the windows after `place` are the ones that can cover
    // this one.
    for (auto above = place + 1; above != order.end(); ++above) {
        ScreenRect other;
        if (!rectOf(*above, other))
            continue;
        // Windows that merely touch do not overlap: with x 100 and width 200, another window at x
        // 300 fails 300 < 300, while one at 299 covers a column if their heights meet as well.
        bool const overlaps = other.x < mine.x + mine.width && mine.x < other.x + other.width
            && other.y < mine.y + mine.height && mine.y < other.y + other.height;
        if (overlaps)
            return "the window " + named(*above) + " at " + std::to_string(other.x) + "," + std::to_string(other.y)
                + " covers part of " + windowId + " at " + std::to_string(mine.x) + "," + std::to_string(mine.y);
    }
    return {};
}

} // namespace hx::test
