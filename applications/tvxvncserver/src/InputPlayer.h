// Plays a client's keys and pointer on the display with XTest. A key is played as the keyboard
// makes its keysym: the keycode and shift level that give it in the current group (XKB), with the
// modifiers that level needs pressed, and the ones it must not have released, around the key only;
// the user's own modifiers are put back at once. A keysym the map lacks is bound to a spare keycode
// while it is needed. Each client's keys and buttons are its own: a key or button is let go once no
// client holds it, so one client's end leaves nothing pressed and breaks no other's hold.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <utility>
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
    // `client` names whose key or pointer it is.
    void key(void const* client, bool down, uint32_t keysym);
    // Screen coordinates; `buttons` bit 0 is button 1.
    void pointer(void const* client, int buttons, int x, int y);
    // Lets go of what one client holds: its connection has ended.
    void release(void const* client);
    // Lets go of every key and button: no client steers any more.
    void releaseAll();

private:
    struct Place {
        KeyCode keycode;
        int level;
    };
    void loadMap();
    // The place that gives the keysym in the current group with the fewest modifier changes.
    bool find(uint32_t keysym, XkbStateRec const& state, Place& chosen, unsigned& changes) const;
    // The real modifiers that must differ from `base` (held modifiers) for the keycode to give
    // `level`, or -1 when no pressable modifiers reach it; `changes` gets the bits to toggle.
    int costOf(Place const& place, XkbStateRec const& state, unsigned& changes) const;
    bool heldByAnyone(KeyCode keycode) const;
    bool bindSpare(KeySym keysym);
    void setModifiers(unsigned bits, bool down, std::vector<KeyCode>& played);
    void playButtons(int before);
    int allButtons() const;

    Display* mDisplay;
    XkbDescPtr mMap = nullptr;
    bool mStale = true;
    int mXkbEvent = 0;
    // Per group, each keysym's places.
    std::map<int, std::multimap<KeySym, Place>> mPlaces;
    // A keycode that makes each real modifier while held (0: none can).
    KeyCode mModifierKeys[8] {};
    // The keycodes without symbols in the map, and those we bound, with the first symbol we gave
    // each; a new map from elsewhere keeps only the bindings it still holds.
    std::vector<KeyCode> mSpares;
    std::map<KeyCode, KeySym> mBound;
    // The bindings, least recently used first.
    std::vector<KeyCode> mBoundOrder;
    std::map<std::pair<void const*, uint32_t>, KeyCode> mHeld;
    std::map<void const*, int> mButtons;
};

} // namespace vncserver
