// Every printable keysym of the US and the German keymap, sent as a viewer sends it, bare and with
// Shift held around it, reaches xev as that keysym: the server finds the key and the shift level,
// AltGr levels included, and puts the modifiers right around the key. Keysyms the US map lacks
// (umlauts, the euro sign) arrive too, through a spare keycode.
#include "VncTestHarness.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace vnc_key_table_test {

using namespace vnc_test;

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

class VncKeyTable : public ::testing::Test {
protected:
    VncKeyTable()
        : mDisplay("640x480x24")
        , mOnDisplay("DISPLAY", mDisplay.name().c_str())
    {
    }
    hx::test::VirtualDisplay mDisplay;
    hx::test::ScopedEnv mOnDisplay;
    hx::test::TempDir mFolder;
};

TEST_F(VncKeyTable, EveryPrintableKeysymOfTheUsAndGermanMapsArrivesAsSent)
{
    ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
    VncServerChild server(mDisplay.name());
    ASSERT_TRUE(server.listening()) << server.errors();
    server.command("input:on");
    Viewer viewer(server.port(), {});
    ASSERT_TRUE(viewer.connected());

    // xev's window at the top left, under the pointer: it has the keyboard focus.
    std::filesystem::path const events = mFolder.path() / "xev.out";
    pid_t const xev = fork();
    if (xev == 0) {
        int const out = open(events.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        execlp("stdbuf", "stdbuf", "-oL", "xev", "-display", mDisplay.name().c_str(), "-geometry", "300x300+0+0",
            "-event", "keyboard", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(xev, 0);
    ASSERT_TRUE(hx::test::eventually([&] {
        return hx::test::runTool({ "xdotool", "search", "--name", "Event Tester" }).status == 0;
    })) << "xev shows no window";
    viewer.send([](rfbClient* client) { SendPointerEvent(client, 150, 150, 0); });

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
                viewer.send([keysym, shifted](rfbClient* client) {
                    if (shifted)
                        SendKeyEvent(client, XK_Shift_L, TRUE);
                    SendKeyEvent(client, uint32_t(keysym), TRUE);
                    SendKeyEvent(client, uint32_t(keysym), FALSE);
                    if (shifted)
                        SendKeyEvent(client, XK_Shift_L, FALSE);
                });
                sent.push_back(keysym);
            }
        }
        // Each layout's keys are through before the next map is set.
        EXPECT_TRUE(hx::test::eventually(
            [&] { return pressedKeysyms(hx::test::readFile(events)).size() >= sent.size(); }, 60000))
            << layout.name << ": " << pressedKeysyms(hx::test::readFile(events)).size() << " of " << sent.size();
        std::vector<unsigned long> const got = pressedKeysyms(hx::test::readFile(events));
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
    kill(xev, SIGTERM);
    waitpid(xev, nullptr, 0);
}

} // namespace vnc_key_table_test
