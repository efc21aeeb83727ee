// Plays a client's keys and pointer on the display with XTest. A key is played as the keyboard
// makes its keysym: the keycode and shift level that give it in the current group (XKB), with the
// modifiers that level needs pressed, and the ones it must not have released, around the key only;
// the user's own modifiers are put back at once. A keysym the map lacks is bound to a spare keycode
// while it is needed.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <vector>

namespace vncserver {

class InputPlayer {
public:
    explicit InputPlayer(Display* display);
    ~InputPlayer();
    InputPlayer(InputPlayer const&) = delete;
    InputPlayer& operator=(InputPlayer const&) = delete;

    // Says on standard error when the display lacks XKB or XTest.
    bool start();
    // A keyboard-map event: the map is read again before the next key.
    bool takeEvent(XEvent const& event);
    void key(bool down, uint32_t keysym);
    // Screen coordinates; `buttons` bit 0 is button 1.
    void pointer(int buttons, int x, int y);
    // Lets go of every key and button a client holds: its connection has ended.
    void releaseAll();

private:
    struct Place {
        KeyCode keycode;
        int level;
    };
    void loadMap();
    // The real modifiers that must differ from `base` (held modifiers) for the keycode to give
    // `level`, or -1 when no pressable modifiers reach it; `changes` gets the bits to toggle.
    int costOf(Place const& place, XkbStateRec const& state, unsigned& changes) const;
    KeyCode spareFor(KeySym keysym);
    void setModifiers(unsigned bits, bool down, std::vector<KeyCode>& played);

    Display* mDisplay;
    XkbDescPtr mMap = nullptr;
    bool mStale = true;
    int mXkbEvent = 0;
    // Per group, each keysym's places.
    std::map<int, std::multimap<KeySym, Place>> mPlaces;
    // A keycode that makes each real modifier while held (0: none can).
    KeyCode mModifierKeys[8] {};
    std::vector<KeyCode> mSpares;
    std::map<KeyCode, KeySym> mBound;
    std::vector<KeyCode> mBoundOrder;
    std::map<uint32_t, KeyCode> mHeld;
    int mButtons = 0;
};

} // namespace vncserver
