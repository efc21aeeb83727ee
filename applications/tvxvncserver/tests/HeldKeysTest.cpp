// A viewer whose connection ends while it holds keys and a mouse button leaves nothing pressed on
// the display, also while a second viewer stays, whose own held keys stay held: two supporters are
// two keyboards on one computer, and one leaving does not lift the other's Shift. The server's end
// lets go of everything.
#include "VncTestHarness.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <sys/socket.h>

namespace vnc_held_keys_test {

using namespace vnc_test;

std::string keyMessage(bool down, uint32_t keysym)
{
    // The keysym goes out highest byte first: XK_Shift_L, 0xffe1, ends the message as 00 00 ff e1.
    // The braces make a string of exactly 8 chars, so its zero bytes stay in it.
    return { char(4), char(down ? 1 : 0), 0, 0, char(keysym >> 24), char(keysym >> 16), char(keysym >> 8),
        char(keysym) };
}

std::string pointerMessage(int buttons, int x, int y)
{
    // Bit 0 of buttons is the left button, and a message with that bit clear would release it.
    return { char(5), char(buttons), char(x >> 8), char(x), char(y >> 8), char(y) };
}

// What the display itself reports as down, whichever viewer pressed it. A key held by two viewers
// is in the set once.
struct Pressed {
    std::set<int> keycodes;
    unsigned buttons = 0;
    bool operator==(Pressed const&) const = default;
};

Pressed pressedOn(Display* display)
{
    Pressed pressed;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    // One bit for each keycode, lowest bit first: keycode 38 is bit 6 of keys[4]. X keycodes start
    // at 8.
    for (int keycode = 8; keycode < 256; ++keycode)
        if (keys[keycode / 8] & (1 << (keycode % 8)))
            pressed.keycodes.insert(keycode);
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask);
    // The mask also carries modifiers such as Shift, which would spoil the comparison with a plain
    // Button1Mask; their keys are already in keycodes.
    pressed.buttons = mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask);
    return pressed;
}

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of Pressed.
void PrintTo(Pressed const& pressed, std::ostream* out)
{
    *out << "keycodes";
    for (int const keycode : pressed.keycodes)
        *out << " " << keycode;
    *out << ", buttons " << pressed.buttons;
}

class VncHeldKeys : public ::testing::Test {
protected:
    VncHeldKeys()
        : mDisplay("640x480x24")
    {
    }
    hx::test::VirtualDisplay mDisplay;
};

TEST_F(VncHeldKeys, WhatAViewerHeldIsLetGoWhenItsConnectionOrTheServerEnds)
{
    enum class End { Closed, Reset, ServerStopped };
    // Each round starts a new server on the same display, so a key left down by one round would
    // also upset the next one's exact comparisons.
    for (End const end : { End::Closed, End::Reset, End::ServerStopped }) {
        std::string const name = end == End::Closed ? "closed" : end == End::Reset ? "reset" : "server stopped";
        ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
        Display* const display = XOpenDisplay(mDisplay.name().c_str());
        ASSERT_NE(display, nullptr);
        // The keymap knows keycodes only, so the expected keysyms are translated by this display's
        // own mapping.
        auto const keycode = [display](KeySym keysym) { return int(XKeysymToKeycode(display, keysym)); };
        VncServerChild server(mDisplay.name());
        ASSERT_TRUE(server.listening()) << server.errors();
        server.command("input:on");
        ASSERT_TRUE(hx::test::eventually([&] { return server.errors().find("input played") != std::string::npos; }));
        int const staying = connectTo(server.port());
        int const leaving = connectTo(server.port());
        ASSERT_EQ(authenticate(staying, "secret12"), "") << name;
        ASSERT_EQ(authenticate(leaving, "secret12"), "") << name;

        ASSERT_TRUE(writeAll(staying, keyMessage(true, XK_Shift_L) + keyMessage(true, XK_b)));
        // Shift is held by both viewers; Control, a and the left button by this one alone. The
        // shared key is what tells releasing one viewer's hold from lifting the key.
        ASSERT_TRUE(writeAll(leaving,
            keyMessage(true, XK_Shift_L) + keyMessage(true, XK_Control_L) + keyMessage(true, XK_a)
                + pointerMessage(1, 100, 100)));
        Pressed const stayingHolds { { keycode(XK_Shift_L), keycode(XK_b) }, 0 };
        Pressed const bothHold { { keycode(XK_Shift_L), keycode(XK_b), keycode(XK_Control_L), keycode(XK_a) },
            Button1Mask };
        EXPECT_TRUE(hx::test::eventually([&] { return pressedOn(display) == bothHold; }))
            << name << ": " << ::testing::PrintToString(pressedOn(display));

        if (end == End::ServerStopped) {
            // Both connections are still open here, so the release has to come from the server's
            // own ending. The state is read once, without waiting, after endsOn returns.
            EXPECT_TRUE(server.endsOn(SIGTERM, 10000)) << name;
            EXPECT_EQ(pressedOn(display), Pressed {}) << name << ": " << ::testing::PrintToString(pressedOn(display));
        } else {
            if (end == End::Reset) {
                // Lingering with a time of zero makes close send a reset instead of the normal end
                // of the connection.
                linger const reset { 1, 0 };
                setsockopt(leaving, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            }
            close(leaving);
            // Waits on a key that only the leaving viewer held. The exact comparison after it then
            // requires Control and the button to be up and the shared Shift to be still down.
            EXPECT_TRUE(hx::test::eventually([&] { return pressedOn(display).keycodes.count(keycode(XK_a)) == 0; }))
                << name << ": " << ::testing::PrintToString(pressedOn(display));
            EXPECT_EQ(pressedOn(display), stayingHolds) << name << ": " << ::testing::PrintToString(pressedOn(display));
        }
        close(staying);
        // With the last holder gone, Shift has to go up too; after a stopped server this already
        // holds.
        EXPECT_TRUE(hx::test::eventually([&] { return pressedOn(display) == Pressed {}; }))
            << name << ": " << ::testing::PrintToString(pressedOn(display));
        XCloseDisplay(display);
    }
}

} // namespace vnc_held_keys_test
