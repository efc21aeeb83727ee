/*
 * Plays the keys, buttons and pointer moves of all clients into an X display through XTEST.
 * start() has to succeed first, as it loads the keyboard map that key() searches for a key and the
 * modifier changes giving a keysym. Where no key gives it, a spare keycode is bound to it.
 * takeEvent() only marks the map as stale, and the next key press loads it again. What each client
 * holds is recorded, so a key or button goes up only when its last holder lets go.
 */
#include "InputPlayer.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <bit>
#include <cstdio>

namespace vncserver {

namespace {

// Keysyms whose keys set a modifier while held (not the locking ones).
bool holdsModifier(KeySym keysym)
{
    switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R:
    case XK_Control_L:
    case XK_Control_R:
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R:
    case XK_ISO_Level3_Shift:
    case XK_ISO_Level5_Shift:
    case XK_Mode_switch:
        return true;
    default:
        return false;
    }
}

// The mods must already be cut down to the type's mask. A combination the type does not list means
// the first level, as XKB defines it.
int levelOf(XkbKeyTypePtr type, unsigned mods)
{
    for (int at = 0; at < type->map_count; ++at) {
        XkbKTMapEntryRec const& entry = type->map[at];
        if (entry.active && entry.mods.mask == mods)
            return entry.level;
    }
    return 0;
}

constexpr int cGroups = 4;

} // namespace

InputPlayer::InputPlayer(Display* display)
    : mDisplay(display)
{
}

InputPlayer::~InputPlayer()
{
    // Keys go up first, while their keycodes still have their bindings.
    releaseAll();
    // Only the bindings the map still holds are ours to give back.
    if (mMap)
        loadMap();
    // A single NoSymbol empties a keycode. XSync then waits until the server has handled these
    // requests.
    KeySym none = NoSymbol;
    for (auto const& [keycode, keysym] : mBound)
        XChangeKeyboardMapping(mDisplay, keycode, 1, &none, 1);
    XSync(mDisplay, False);
    if (mMap)
        XkbFreeKeyboard(mMap, 0, True);
}

bool InputPlayer::start()
{
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    int opcode = 0;
    int error = 0;
    int xtestEvent = 0;
    int xtestError = 0;
    if (!XkbQueryExtension(mDisplay, &opcode, &mXkbEvent, &error, &major, &minor)
        || !XTestQueryExtension(mDisplay, &xtestEvent, &xtestError, &major, &minor)) {
        std::fputs("the display lacks XKB or XTEST\n", stderr);
        return false;
    }
    // Selected before the map is loaded, so a change made during the load is still reported.
    XkbSelectEvents(mDisplay, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
        XkbMapNotifyMask | XkbNewKeyboardNotifyMask);
    loadMap();
    return true;
}

// True means the event was a keyboard change and is dealt with. Loading waits for the next key
// press, so a burst of changes costs one load.
bool InputPlayer::takeEvent(XEvent const& event)
{
    if (event.type == mXkbEvent || event.type == MappingNotify) {
        mStale = true;
        return true;
    }
    return false;
}

// Rebuilds everything drawn from the map. On failure mMap stays null and the tables empty, so
// callers check mMap before using it.
void InputPlayer::loadMap()
{
    if (mMap)
        XkbFreeKeyboard(mMap, 0, True);
    mMap = XkbGetMap(mDisplay, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, XkbUseCoreKbd);
    mPlaces.clear();
    mSpares.clear();
    std::fill(std::begin(mModifierKeys), std::end(mModifierKeys), KeyCode(0));
    mStale = false;
    if (!mMap)
        return;
    // A map set since (a person's new layout) replaced our bindings with its own keys.
    std::erase_if(mBound, [this](auto const& item) {
        // A binding counts as ours while the key's first level still has the keysym recorded for
        // it. mBoundOrder drops the keycode too, as both must list the same keys.
        KeyCode const keycode = item.first;
        bool const kept = keycode >= mMap->min_key_code && keycode <= mMap->max_key_code
            && XkbKeyNumGroups(mMap, keycode) > 0 && XkbKeySymEntry(mMap, keycode, 0, 0) == item.second;
        if (!kept)
            std::erase(mBoundOrder, keycode);
        return !kept;
    });
    for (int keycode = mMap->min_key_code; keycode <= mMap->max_key_code; ++keycode) {
        int const groups = XkbKeyNumGroups(mMap, keycode);
        // Our own bound keys are listed along with the empty ones; bindSpare() tells them apart by
        // mBound.
        if (groups == 0 || mBound.count(KeyCode(keycode)))
            mSpares.push_back(KeyCode(keycode));
        if (groups == 0)
            continue;
        // A key with fewer groups than the keyboard wraps the group round.
        for (int group = 0; group < cGroups; ++group) {
            // With two groups, group 3 uses the key's group 1; a key with one group gives the same
            // keysyms in all four.
            int const own = group % groups;
            int const width = XkbKeyGroupWidth(mMap, keycode, own);
            for (int level = 0; level < width; ++level) {
                KeySym const keysym = XkbKeySymEntry(mMap, keycode, level, own);
                if (keysym != NoSymbol)
                    mPlaces[group].insert({ keysym, Place { KeyCode(keycode), level } });
            }
        }
        // The lowest keycode that holds a modifier stands for it. Locking keys are left out, as a
        // press and release would leave the lock changed.
        unsigned const mods = mMap->map->modmap[keycode];
        if (mods != 0 && holdsModifier(XkbKeySymEntry(mMap, keycode, 0, 0)))
            for (int bit = 0; bit < 8; ++bit)
                if (mods & (1u << bit) && mModifierKeys[bit] == 0)
                    mModifierKeys[bit] = KeyCode(keycode);
    }
}

// The fewest modifiers to press or let go for this key to give its level, or -1 if no combination
// does. With Shift held and the first level wanted, the cost is 1 and `changes` is Shift.
int InputPlayer::costOf(Place const& place, XkbStateRec const& state, unsigned& changes) const
{
    int const groups = XkbKeyNumGroups(mMap, place.keycode);
    XkbKeyTypePtr const type = XkbKeyKeyType(mMap, place.keycode, groups ? state.group % groups : 0);
    unsigned const mask = type->mods.mask;
    unsigned pressable = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (mModifierKeys[bit] != 0)
            pressable |= 1u << bit;
    // Locked and latched modifiers do not end when a key is let go, so they are taken as given.
    unsigned const fixed = unsigned(state.locked_mods | state.latched_mods);
    unsigned const variable = mask & pressable & ~fixed;
    unsigned const held = state.mods & variable;
    int best = -1;
    // Counts down through all subsets of `variable`: 101, 100, 001, 000. The test for zero stands
    // at the end so that the empty subset is tried as well.
    for (unsigned sub = variable;; sub = (sub - 1) & variable) {
        unsigned const mods = ((state.mods & ~variable) | sub) & mask;
        if (levelOf(type, mods) == place.level) {
            int const cost = std::popcount(sub ^ held);
            if (best < 0 || cost < best) {
                best = cost;
                changes = sub ^ held;
            }
        }
        if (sub == 0)
            break;
    }
    return best;
}

// The cheapest of all keys with this keysym in the current group; among equals the first one
// stays. `chosen` and `changes` are meaningful only on true.
bool InputPlayer::find(uint32_t keysym, XkbStateRec const& state, Place& chosen, unsigned& changes) const
{
    auto const group = mPlaces.find(state.group % cGroups);
    if (group == mPlaces.end())
        return false;
    int best = -1;
    auto const places = group->second.equal_range(keysym);
    for (auto at = places.first; at != places.second; ++at) {
        unsigned placeChanges = 0;
        int const cost = costOf(at->second, state, placeChanges);
        if (cost >= 0 && (best < 0 || cost < best)) {
            best = cost;
            chosen = at->second;
            changes = placeChanges;
        }
    }
    return best >= 0;
}

// Two clients, or two keysyms such as a and A, can hold one keycode. Callers erase their own entry
// first, so this asks about the others.
bool InputPlayer::heldByAnyone(KeyCode keycode) const
{
    return std::any_of(mHeld.begin(), mHeld.end(), [keycode](auto const& item) { return item.second == keycode; });
}

// False when every spare is bound and held. An empty spare is preferred, since taking over a
// binding loses its old keysym.
bool InputPlayer::bindSpare(KeySym keysym)
{
    KeyCode chosen = 0;
    for (KeyCode const spare : mSpares) {
        if (mBound.count(spare) == 0) {
            chosen = spare;
            break;
        }
    }
    if (chosen == 0) {
        // The binding used longest ago whose key is not held.
        for (KeyCode const keycode : mBoundOrder) {
            if (!heldByAnyone(keycode)) {
                chosen = keycode;
                break;
            }
        }
    }
    if (chosen == 0)
        return false;
    // A letter gets its case pair, so Caps Lock works on it as on the keyboard's letters; anything
    // else gives the keysym on both levels, whatever modifiers are held.
    KeySym lower = keysym;
    KeySym upper = keysym;
    XConvertCase(keysym, &lower, &upper);
    KeySym symbols[2] = { keysym, keysym };
    if (lower != upper) {
        symbols[0] = lower;
        symbols[1] = upper;
    }
    XChangeKeyboardMapping(mDisplay, chosen, 2, symbols, 1);
    // The first level is what loadMap() compares, so for an upper-case letter the lower-case one
    // is recorded.
    mBound[chosen] = symbols[0];
    std::erase(mBoundOrder, chosen);
    mBoundOrder.push_back(chosen);
    // Loaded at once because key() searches again straight after; the server handles the new
    // mapping before this request.
    loadMap();
    return true;
}

// Adds each key it plays to `played`, from which key() undoes the change. For a press, each bit
// needs an entry in mModifierKeys, which costOf() ensures by varying no other modifiers.
void InputPlayer::setModifiers(unsigned bits, bool down, std::vector<KeyCode>& played)
{
    if (down) {
        for (int bit = 0; bit < 8; ++bit) {
            if (bits & (1u << bit)) {
                XTestFakeKeyEvent(mDisplay, mModifierKeys[bit], True, CurrentTime);
                played.push_back(mModifierKeys[bit]);
            }
        }
        return;
    }
    // Every held key that makes one of these modifiers is let go.
    char keys[32] = {};
    // Asks the server, since a modifier may be held on the real keyboard and not by a client.
    XQueryKeymap(mDisplay, keys);
    for (int keycode = mMap->min_key_code; keycode <= mMap->max_key_code; ++keycode) {
        if ((keys[keycode / 8] & (1 << (keycode % 8))) && (mMap->map->modmap[keycode] & bits)) {
            XTestFakeKeyEvent(mDisplay, unsigned(keycode), False, CurrentTime);
            played.push_back(KeyCode(keycode));
        }
    }
}

// The modifiers are changed just for the press and put back right after it, while the key itself
// stays down until its release comes.
void InputPlayer::key(void const* client, bool down, uint32_t keysym)
{
    if (!down) {
        // Found by client and keysym, so the keycode pressed is the one let go even if the map has
        // changed since.
        auto const held = mHeld.find({ client, keysym });
        if (held == mHeld.end())
            return;
        KeyCode const keycode = held->second;
        mHeld.erase(held);
        if (!heldByAnyone(keycode))
            XTestFakeKeyEvent(mDisplay, keycode, False, CurrentTime);
        XFlush(mDisplay);
        return;
    }
    if (mStale || !mMap)
        loadMap();
    if (!mMap)
        return;
    XkbStateRec state {};
    XkbGetState(mDisplay, XkbUseCoreKbd, &state);
    Place chosen { 0, 0 };
    unsigned changes = 0;
    if (!find(keysym, state, chosen, changes) && !(bindSpare(keysym) && find(keysym, state, chosen, changes)))
        return;
    // Moves the binding to the end of the order, so the one used longest ago is replaced first.
    if (mBound.count(chosen.keycode)) {
        std::erase(mBoundOrder, chosen.keycode);
        mBoundOrder.push_back(chosen.keycode);
    }
    std::vector<KeyCode> released;
    std::vector<KeyCode> pressed;
    // Unwanted modifiers go up and missing ones down before the key, as the server works out the
    // level from the state at the press.
    setModifiers(changes & state.mods, false, released);
    setModifiers(changes & ~unsigned(state.mods), true, pressed);
    XTestFakeKeyEvent(mDisplay, chosen.keycode, True, CurrentTime);
    for (auto at = pressed.rbegin(); at != pressed.rend(); ++at)
        XTestFakeKeyEvent(mDisplay, *at, False, CurrentTime);
    for (KeyCode const keycode : released)
        XTestFakeKeyEvent(mDisplay, keycode, True, CurrentTime);
    // A repeat that found another key (the map or the modifiers changed) lets go of the first.
    KeyCode& held = mHeld[{ client, keysym }];
    // A new entry starts as 0, which is no valid keycode, so a first press lets go of nothing.
    KeyCode const before = held;
    held = chosen.keycode;
    if (before != 0 && before != chosen.keycode && !heldByAnyone(before))
        XTestFakeKeyEvent(mDisplay, before, False, CurrentTime);
    XFlush(mDisplay);
}

int InputPlayer::allButtons() const
{
    int buttons = 0;
    for (auto const& [client, held] : mButtons)
        buttons |= held;
    return buttons;
}

// A button is down while any client holds it.
void InputPlayer::playButtons(int before)
{
    // Only the buttons whose combined state changed are played: a second client pressing a held
    // button causes no event. Bit 0 is X button 1, so a mask of 5 means buttons 1 and 3.
    int const after = allButtons();
    for (int button = 0; button < 8; ++button) {
        int const bit = 1 << button;
        if ((after & bit) != (before & bit))
            XTestFakeButtonEvent(mDisplay, unsigned(button + 1), (after & bit) != 0, CurrentTime);
    }
}

void InputPlayer::pointer(void const* client, int buttons, int x, int y)
{
    // The move comes first so that a click lands at the new position; -1 means the screen the
    // pointer is on.
    XTestFakeMotionEvent(mDisplay, -1, x, y, CurrentTime);
    // Taken before the table changes, as playButtons() compares it with the state afterwards.
    int const before = allButtons();
    if (buttons != 0)
        mButtons[client] = buttons;
    else
        mButtons.erase(client);
    playButtons(before);
    XFlush(mDisplay);
}

// For a client that goes away. Its entries are erased one at a time before the check, so a keycode
// it holds under two keysyms goes up with the last.
void InputPlayer::release(void const* client)
{
    for (auto at = mHeld.begin(); at != mHeld.end();) {
        if (at->first.first != client) {
            ++at;
            continue;
        }
        KeyCode const keycode = at->second;
        at = mHeld.erase(at);
        if (!heldByAnyone(keycode))
            XTestFakeKeyEvent(mDisplay, keycode, False, CurrentTime);
    }
    int const before = allButtons();
    mButtons.erase(client);
    playButtons(before);
    XFlush(mDisplay);
}

void InputPlayer::releaseAll()
{
    std::vector<KeyCode> keycodes;
    for (auto const& [holder, keycode] : mHeld)
        keycodes.push_back(keycode);
    // Several holders may share a keycode; without duplicates each key gets a single release.
    std::sort(keycodes.begin(), keycodes.end());
    keycodes.erase(std::unique(keycodes.begin(), keycodes.end()), keycodes.end());
    for (KeyCode const keycode : keycodes)
        XTestFakeKeyEvent(mDisplay, keycode, False, CurrentTime);
    mHeld.clear();
    int const before = allButtons();
    mButtons.clear();
    playButtons(before);
    XFlush(mDisplay);
}

} // namespace vncserver
