#include "InputPlayer.h"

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
    releaseAll();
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
    XkbSelectEvents(mDisplay, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
        XkbMapNotifyMask | XkbNewKeyboardNotifyMask);
    loadMap();
    for (int keycode = mMap->min_key_code; keycode <= mMap->max_key_code; ++keycode)
        if (XkbKeyNumGroups(mMap, keycode) == 0)
            mSpares.push_back(KeyCode(keycode));
    return true;
}

bool InputPlayer::takeEvent(XEvent const& event)
{
    if (event.type == mXkbEvent || event.type == MappingNotify) {
        mStale = true;
        return true;
    }
    return false;
}

void InputPlayer::loadMap()
{
    if (mMap)
        XkbFreeKeyboard(mMap, 0, True);
    mMap = XkbGetMap(mDisplay, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, XkbUseCoreKbd);
    mPlaces.clear();
    std::fill(std::begin(mModifierKeys), std::end(mModifierKeys), KeyCode(0));
    mStale = false;
    if (!mMap)
        return;
    for (int keycode = mMap->min_key_code; keycode <= mMap->max_key_code; ++keycode) {
        int const groups = XkbKeyNumGroups(mMap, keycode);
        if (groups == 0)
            continue;
        // A key with fewer groups than the keyboard wraps the group round.
        for (int group = 0; group < cGroups; ++group) {
            int const own = group % groups;
            int const width = XkbKeyGroupWidth(mMap, keycode, own);
            for (int level = 0; level < width; ++level) {
                KeySym const keysym = XkbKeySymEntry(mMap, keycode, level, own);
                if (keysym != NoSymbol)
                    mPlaces[group].insert({ keysym, Place { KeyCode(keycode), level } });
            }
        }
        unsigned const mods = mMap->map->modmap[keycode];
        if (mods != 0 && holdsModifier(XkbKeySymEntry(mMap, keycode, 0, 0)))
            for (int bit = 0; bit < 8; ++bit)
                if (mods & (1u << bit) && mModifierKeys[bit] == 0)
                    mModifierKeys[bit] = KeyCode(keycode);
    }
}

int InputPlayer::costOf(Place const& place, XkbStateRec const& state, unsigned& changes) const
{
    int const groups = XkbKeyNumGroups(mMap, place.keycode);
    XkbKeyTypePtr const type = XkbKeyKeyType(mMap, place.keycode, groups ? state.group % groups : 0);
    unsigned const mask = type->mods.mask;
    unsigned pressable = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (mModifierKeys[bit] != 0)
            pressable |= 1u << bit;
    unsigned const fixed = unsigned(state.locked_mods | state.latched_mods);
    unsigned const variable = mask & pressable & ~fixed;
    unsigned const held = state.mods & variable;
    int best = -1;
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

KeyCode InputPlayer::spareFor(KeySym keysym)
{
    for (auto const& [keycode, bound] : mBound)
        if (bound == keysym)
            return keycode;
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
            bool const held
                = std::any_of(mHeld.begin(), mHeld.end(), [&](auto const& item) { return item.second == keycode; });
            if (!held) {
                chosen = keycode;
                break;
            }
        }
    }
    if (chosen == 0)
        return 0;
    // Both levels alike: the key gives the keysym whatever modifiers are held.
    KeySym symbols[2] = { keysym, keysym };
    XChangeKeyboardMapping(mDisplay, chosen, 2, symbols, 1);
    mBound[chosen] = keysym;
    std::erase(mBoundOrder, chosen);
    mBoundOrder.push_back(chosen);
    loadMap();
    return chosen;
}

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
    XQueryKeymap(mDisplay, keys);
    for (int keycode = mMap->min_key_code; keycode <= mMap->max_key_code; ++keycode) {
        if ((keys[keycode / 8] & (1 << (keycode % 8))) && (mMap->map->modmap[keycode] & bits)) {
            XTestFakeKeyEvent(mDisplay, unsigned(keycode), False, CurrentTime);
            played.push_back(KeyCode(keycode));
        }
    }
}

void InputPlayer::key(bool down, uint32_t keysym)
{
    if (!down) {
        auto const held = mHeld.find(keysym);
        if (held == mHeld.end())
            return;
        XTestFakeKeyEvent(mDisplay, held->second, False, CurrentTime);
        mHeld.erase(held);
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
    int best = -1;
    auto const places = mPlaces[state.group % cGroups].equal_range(keysym);
    for (auto at = places.first; at != places.second; ++at) {
        unsigned placeChanges = 0;
        int const cost = costOf(at->second, state, placeChanges);
        if (cost >= 0 && (best < 0 || cost < best)) {
            best = cost;
            chosen = at->second;
            changes = placeChanges;
        }
    }
    if (best < 0) {
        chosen = { spareFor(keysym), 0 };
        changes = 0;
        if (chosen.keycode == 0)
            return;
    }
    std::vector<KeyCode> released;
    std::vector<KeyCode> pressed;
    setModifiers(changes & state.mods, false, released);
    setModifiers(changes & ~unsigned(state.mods), true, pressed);
    XTestFakeKeyEvent(mDisplay, chosen.keycode, True, CurrentTime);
    for (auto at = pressed.rbegin(); at != pressed.rend(); ++at)
        XTestFakeKeyEvent(mDisplay, *at, False, CurrentTime);
    for (KeyCode const keycode : released)
        XTestFakeKeyEvent(mDisplay, keycode, True, CurrentTime);
    mHeld[keysym] = chosen.keycode;
    XFlush(mDisplay);
}

void InputPlayer::pointer(int buttons, int x, int y)
{
    XTestFakeMotionEvent(mDisplay, -1, x, y, CurrentTime);
    for (int button = 0; button < 8; ++button) {
        int const bit = 1 << button;
        if ((buttons & bit) != (mButtons & bit))
            XTestFakeButtonEvent(mDisplay, unsigned(button + 1), (buttons & bit) != 0, CurrentTime);
    }
    mButtons = buttons;
    XFlush(mDisplay);
}

void InputPlayer::releaseAll()
{
    for (auto const& [keysym, keycode] : mHeld)
        XTestFakeKeyEvent(mDisplay, keycode, False, CurrentTime);
    mHeld.clear();
    for (int button = 0; button < 8; ++button)
        if (mButtons & (1 << button))
            XTestFakeButtonEvent(mDisplay, unsigned(button + 1), False, CurrentTime);
    mButtons = 0;
    XFlush(mDisplay);
}

} // namespace vncserver
