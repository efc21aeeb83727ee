// Every printable keysym of the US and the German keymap, sent as a viewer sends it, bare and with
// Shift held around it, reaches xev as that keysym: the server finds the key and the shift level,
// AltGr levels included, and puts the modifiers right around the key. Keysyms the US map lacks
// (umlauts, the euro sign) arrive too, through a spare keycode, also where the map is one without
// Latin letters, after a person set a new map, under Caps Lock and in the second group.
#include "VncTestHarness.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>

namespace vnc_key_table_test {

using namespace vnc_test;

// A key pressed and let go as a viewer sends it, with Shift held around it when `shifted`.
void typeKey(Viewer& viewer, KeySym keysym, bool shifted)
{
    viewer.send([keysym, shifted](rfbClient* client) {
        if (shifted)
            SendKeyEvent(client, XK_Shift_L, TRUE);
        SendKeyEvent(client, uint32_t(keysym), TRUE);
        SendKeyEvent(client, uint32_t(keysym), FALSE);
        if (shifted)
            SendKeyEvent(client, XK_Shift_L, FALSE);
    });
}

bool printable(KeySym keysym)
{
    return (keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym < 0xfe00)
        || (keysym >= 0x1000000 && keysym <= 0x110ffff);
}

bool modifierKeysym(unsigned long keysym)
{
    return (keysym >= XK_Shift_L && keysym <= XK_Hyper_R) || (keysym >= 0xfe01 && keysym <= 0xfe13)
        || keysym == XK_Mode_switch;
}

// The printable keysyms of the display's keymap, every level and group, as xmodmap lists them.
std::vector<KeySym> layoutKeysyms(std::string const& display)
{
    hx::test::ToolResult const table = hx::test::runTool({ "xmodmap", "-display", display, "-pke" });
    std::set<KeySym> found;
    std::istringstream lines(table.out);
    for (std::string line; std::getline(lines, line);) {
        size_t const equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::istringstream names(line.substr(equals + 1));
        for (std::string name; names >> name;) {
            KeySym const keysym = XStringToKeysym(name.c_str());
            if (keysym != NoSymbol && printable(keysym))
                found.insert(keysym);
        }
    }
    return { found.begin(), found.end() };
}

// The keysyms of xev's key presses, modifiers left out.
std::vector<unsigned long> pressedKeysyms(std::string const& output)
{
    std::vector<unsigned long> found;
    bool press = false;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("KeyPress event", 0) == 0 || line.rfind("KeyRelease event", 0) == 0) {
            press = line[3] == 'P';
            continue;
        }
        size_t const at = line.find("(keysym 0x");
        if (!press || at == std::string::npos)
            continue;
        press = false;
        unsigned long const keysym = std::stoul(line.substr(at + 8), nullptr, 16);
        if (!modifierKeysym(keysym))
            found.push_back(keysym);
    }
    return found;
}

std::string keysymName(unsigned long keysym)
{
    char const* name = XKeysymToString(KeySym(keysym));
    std::ostringstream text;
    text << (name ? name : "?") << " (0x" << std::hex << keysym << ")";
    return text.str();
}

// Keycodes the display's map gives no symbol.
int keycodesWithoutSymbols(Display* display)
{
    XkbDescPtr const map = XkbGetMap(display, XkbKeySymsMask, XkbUseCoreKbd);
    if (!map)
        return -1;
    int count = 0;
    for (int keycode = map->min_key_code; keycode <= map->max_key_code; ++keycode)
        count += XkbKeyNumGroups(map, keycode) == 0 ? 1 : 0;
    XkbFreeKeyboard(map, 0, True);
    return count;
}

class VncKeyTable : public ::testing::Test {
protected:
    VncKeyTable()
        : mDisplay("640x480x24")
        , mOnDisplay("DISPLAY", mDisplay.name().c_str())
    {
    }
    ~VncKeyTable() override
    {
        if (mXev > 0) {
            kill(mXev, SIGTERM);
            waitpid(mXev, nullptr, 0);
        }
    }
    // xev's window at the top left, under the pointer the viewer puts there: it has the keyboard
    // focus.
    void startXev(Viewer& viewer)
    {
        mXev = fork();
        if (mXev == 0) {
            int const out = open(mEvents.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, STDOUT_FILENO);
            execlp("stdbuf", "stdbuf", "-oL", "xev", "-display", mDisplay.name().c_str(), "-geometry", "300x300+0+0",
                "-event", "keyboard", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(mXev, 0);
        ASSERT_TRUE(hx::test::eventually([&] {
            return hx::test::runTool({ "xdotool", "search", "--name", "Event Tester" }).status == 0;
        })) << "xev shows no window";
        viewer.send([](rfbClient* client) { SendPointerEvent(client, 150, 150, 0); });
        // Xlib reads the map at the first key and only then hears of changes: one that came between
        // would leave xev's map stale, as no long-running program's is.
        ASSERT_TRUE(hx::test::eventually([&] {
            hx::test::runTool({ "xdotool", "key", "Shift_L" });
            return hx::test::readFile(mEvents).find("KeyRelease event") != std::string::npos;
        })) << "xev takes no keys";
    }
    std::vector<unsigned long> received() const { return pressedKeysyms(hx::test::readFile(mEvents)); }

    hx::test::VirtualDisplay mDisplay;
    hx::test::ScopedEnv mOnDisplay;
    hx::test::TempDir mFolder;
    std::filesystem::path mEvents = mFolder.path() / "xev.out";
    pid_t mXev = -1;
};

TEST_F(VncKeyTable, EveryPrintableKeysymOfTheUsAndGermanMapsArrivesAsSent)
{
    ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
    VncServerChild server(mDisplay.name());
    ASSERT_TRUE(server.listening()) << server.errors();
    server.command("input:on");
    Viewer viewer(server.port(), {});
    ASSERT_TRUE(viewer.connected());

    startXev(viewer);

    struct Layout {
        std::string name;
        std::vector<KeySym> extra;
    };
    std::vector<unsigned long> sent;
    size_t seen = 0;
    for (Layout const& layout : std::vector<Layout> {
             { "us", { XK_EuroSign, XK_adiaeresis, XK_Odiaeresis, XK_ssharp } },
             { "de", {} },
         }) {
        ASSERT_EQ(hx::test::runTool({ "setxkbmap", "-display", mDisplay.name(), "-layout", layout.name }).status, 0);
        std::vector<KeySym> keysyms = layoutKeysyms(mDisplay.name());
        ASSERT_GT(keysyms.size(), 90u) << layout.name;
        keysyms.insert(keysyms.end(), layout.extra.begin(), layout.extra.end());
        for (KeySym const keysym : keysyms) {
            for (bool const shifted : { false, true }) {
                typeKey(viewer, keysym, shifted);
                sent.push_back(keysym);
            }
        }
        // Each layout's keys are through before the next map is set.
        EXPECT_TRUE(hx::test::eventually([&] { return received().size() >= sent.size(); }, 60000))
            << layout.name << ": " << received().size() << " of " << sent.size();
        std::vector<unsigned long> const got = received();
        int wrong = 0;
        for (size_t at = seen; at < sent.size() && at < got.size() && wrong < 20; ++at) {
            if (got[at] != sent[at]) {
                ++wrong;
                ADD_FAILURE() << layout.name << ": sent " << keysymName(sent[at]) << (at % 2 ? " with Shift" : "")
                              << ", xev got " << keysymName(got[at]);
            }
        }
        seen = sent.size();
    }
}

// The supporter types Latin text on a map without Latin letters: more letters than there are spare
// keycodes, so bindings are reused. A person setting a new map takes our bindings away; Caps Lock
// turns a bare letter's case; the second group is another table of keys. The text arrives as sent
// in each, and the spare keycodes are free again once the server ended.
TEST_F(VncKeyTable, LatinTextArrivesOnACyrillicMapAfterNewMapsUnderCapsLockAndInTheSecondGroup)
{
    ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
    Display* const display = XOpenDisplay(mDisplay.name().c_str());
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(hx::test::runTool({ "setxkbmap", "-display", mDisplay.name(), "-layout", "ru" }).status, 0);
    int const spares = keycodesWithoutSymbols(display);
    ASSERT_GT(spares, 0);
    std::string const text = "The quick brown fox Jumps over the lazy Dog 0123456789 WALTZ, BAD NYMPH!";
    ASSERT_GT(text.size(), size_t(spares) * 2);
    {
        VncServerChild server(mDisplay.name());
        ASSERT_TRUE(server.listening()) << server.errors();
        server.command("input:on");
        Viewer viewer(server.port(), {});
        ASSERT_TRUE(viewer.connected());
        startXev(viewer);
        if (HasFatalFailure())
            return;

        struct Step {
            char const* name;
            std::vector<std::string> layout;
            bool capsLock;
            int group;
        };
        std::vector<unsigned long> sent;
        size_t seen = 0;
        for (Step const& step : {
                 Step { "ru", {}, false, 0 },
                 Step { "ru set again", { "us", "ru" }, false, 0 },
                 Step { "ru under Caps Lock", {}, true, 0 },
                 Step { "us,ru in the second group", { "us,ru" }, false, 1 },
             }) {
            for (std::string const& layout : step.layout)
                ASSERT_EQ(hx::test::runTool({ "setxkbmap", "-display", mDisplay.name(), "-layout", layout }).status, 0);
            XkbLockModifiers(display, XkbUseCoreKbd, LockMask, step.capsLock ? LockMask : 0);
            XkbLockGroup(display, XkbUseCoreKbd, unsigned(step.group));
            XSync(display, False);
            for (char const c : text) {
                KeySym const keysym = c == ' ' ? XK_space : KeySym(uint8_t(c));
                // As a viewer on a US keyboard sends them: Shift held around capitals and "!".
                bool const shifted = std::isupper(uint8_t(c)) || c == '!';
                typeKey(viewer, keysym, shifted);
                sent.push_back(keysym);
            }
            EXPECT_TRUE(hx::test::eventually([&] { return received().size() >= sent.size(); }))
                << step.name << ": " << received().size() << " of " << sent.size();
            std::vector<unsigned long> const got = received();
            std::string typed;
            for (size_t at = seen; at < got.size() && at < sent.size(); ++at)
                typed += got[at] < 0x80 ? char(got[at]) : '?';
            EXPECT_EQ(typed, text) << step.name;
            seen = sent.size();
        }
        XkbLockModifiers(display, XkbUseCoreKbd, LockMask, 0);
        ASSERT_EQ(hx::test::runTool({ "setxkbmap", "-display", mDisplay.name(), "-layout", "ru" }).status, 0);
        viewer.send([](rfbClient* client) {
            SendKeyEvent(client, XK_x, TRUE);
            SendKeyEvent(client, XK_x, FALSE);
        });
        EXPECT_TRUE(hx::test::eventually([&] { return received().size() > sent.size(); }));
        EXPECT_LT(keycodesWithoutSymbols(display), spares);
    }
    EXPECT_EQ(keycodesWithoutSymbols(display), spares);
    XCloseDisplay(display);
}

} // namespace vnc_key_table_test
