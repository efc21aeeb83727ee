// The two records in which every step of remote control travels: KeyboardAction (one key pressed
// or released) and MouseAction (buttons and modifier keys, position, wheel and cursor shape of one
// mouse step), with the three enumerations that give them their vocabulary and the names of those.
//
// Plain values: copied member by member, no identity, no lock. The name tables are filled before
// main and only read afterwards, so any thread may write names; the reverse map a reader needs is
// made once, on the first read of its enumeration, whichever threads race for it.
//
// Names are looked up exactly: a MODIFIERS value that is a combination of bits without a name of
// its own is written "unknown MODIFIERS id (<value>)", never decomposed.
#pragma once

#include "EnumNames.h"
#include "graphic/Rect.h"
#include "time/DateTime.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace service::remote_control {

// Marks in the character field of a key that produces no plain character.
inline constexpr uint32_t NOT_A_CHARACTER = 0xFFFF;
inline constexpr uint32_t LOWER_PUC = 0xE000;
inline constexpr uint32_t DEAD_CODE = 0xE000;
inline constexpr uint32_t MODIFIER_KEY = 0xE001;
inline constexpr uint32_t UPPER_PUC = 0xE002;

// Button and key bits. Buttons are numbered as in X11: 1 left, 2 middle, 3 right. A down bit means
// the button is pressed in this step, an up bit that it was released in it.
enum MODIFIERS : uint32_t {
    rfbNone = 0,
    rfbButton1MaskUp = 0x1,
    rfbButton2MaskUp = 0x2,
    rfbButton3MaskUp = 0x4,
    rfbButton4MaskUp = 0x8,
    rfbButton1MaskDown = 0x10,
    rfbButton2MaskDown = 0x20,
    rfbButton3MaskDown = 0x40,
    rfbButton4MaskDown = 0x80,
    rfbLShift = 0x100,
    rfbLAlt = 0x200,
    rfbLControl = 0x400,
    rfbLSuper = 0x800,
    rfbLHyper = 0x1000,
    rfbLMeta = 0x2000,
    rfbRShift = 0x4000,
    rfbRAlt = 0x8000,
    rfbRControl = 0x10000,
    rfbRSuper = 0x20000,
    rfbRHyper = 0x40000,
    rfbRMeta = 0x80000,
    rfbCapsLock = 0x100000,
    rfbShiftLock = 0x200000,
    rfbKeyPressed = 0x400000,
    rfbKeyReleased = 0x800000,
    rfbKeyExtended = 0x1000000,
    rfbKeyBlocked = 0x2000000,
    rfbKeyFromVorna = 0x4000000,
    // Bits 8 to 15 and 17 to 24: right Control is not in it.
    rfbKeyFlags = 0x1FEFF00,
    rfbMouseUpFlags = 0xF,
    rfbMouseDownFlags = 0xF0,
    rfbMouseFlags = 0xFF,
};

enum MOUSE_SHAPE_NAME : uint32_t {
    QX_ARROW = 0,
    QX_IBEAM = 1,
    QX_WAIT = 2,
    QX_CROSS = 3,
    QX_UPARROW = 4,
    QX_SIZEALL = 5,
    QX_APPSTARTING = 6,
    QX_SIZENWSE = 7,
    QX_SIZENESW = 8,
    QX_SIZEWE = 9,
    QX_SIZENS = 10,
    QX_SIZE = 11,
    QX_ICON = 12,
    QX_HAND = 13,
    QX_HELP = 14,
    QX_NONE = 15,
};

enum X11 : uint32_t {
#define HX_X11_KEY(name, value) cXK_##name = value,
#include "remote_control/X11KeyList.h"
#undef HX_X11_KEY
};

// Value to name; the remote-screen widget finds a cursor image by its shape's name.
extern hx::EnumNameMap const MOUSE_SHAPE_NAME2String;
extern hx::EnumNameMap const MODIFIERS2String;
extern hx::EnumNameMap const X11ToString;

class KeyboardAction {
public:
    KeyboardAction() = default;
    KeyboardAction(unsigned int keysym, unsigned int character, bool pressed, bool synthetic);

    uint32_t mX11 = cXK_VoidSymbol;
    uint32_t mUnicode = NOT_A_CHARACTER;
    bool mPressed = false;
    bool mSynthetic = false;
};

class MouseAction {
public:
    // Every constructor stamps the action with the current time.
    MouseAction();
    MouseAction(MODIFIERS modifiers, hx::Point const& position, int wheel);
    MouseAction(MODIFIERS modifiers, hx::Point const& position, int wheel, MOUSE_SHAPE_NAME shape, bool synthetic);

    void update(hx::Point const& position) { mPos = position; }
    void update(MODIFIERS modifiers) { mModifiers = modifiers; }
    void update(MOUSE_SHAPE_NAME shape) { mShape = shape; }
    // Creation time and comment stay.
    void update(MODIFIERS modifiers, hx::Point const& position, int wheel, MOUSE_SHAPE_NAME shape, bool synthetic);

    void setComment(std::string const& comment) { mComment = comment; }
    std::string const& getComment() const { return mComment; }
    void setCreation(hx::time::DateTime const& creation) { mCreation = creation; }
    hx::time::DateTime const& getCreationTime() const { return mCreation; }

    // Same step: modifiers, wheel and position; shape, flag, time and comment do not count.
    bool equals(MouseAction const& other) const;

    MODIFIERS mModifiers = rfbNone;
    hx::Point mPos;
    // 0 none, positive away from the user, negative towards.
    int32_t mWheel = 0;
    MOUSE_SHAPE_NAME mShape = QX_NONE;
    bool mSynthetic = false;
    hx::time::DateTime mCreation;
    // The remote-screen widget numbers its actions here.
    std::string mComment;
};

std::ostream& operator<<(std::ostream& out, X11 keysym);
std::ostream& operator<<(std::ostream& out, MODIFIERS modifiers);
std::ostream& operator<<(std::ostream& out, MOUSE_SHAPE_NAME shape);
// "pressed local, x11: cXK_a, unicode: 0x61"; leaves the stream in decimal.
std::ostream& operator<<(std::ostream& out, KeyboardAction const& action);
// Position, modifiers, shape, flag, comment and age in milliseconds; the wheel is not written.
std::ostream& operator<<(std::ostream& out, MouseAction const& action);

// One word, exactly as written (case counts, digits are no name); an unknown word sets the fail
// flag and leaves the value alone.
std::istream& operator>>(std::istream& in, X11& keysym);
std::istream& operator>>(std::istream& in, MODIFIERS& modifiers);
std::istream& operator>>(std::istream& in, MOUSE_SHAPE_NAME& shape);

} // namespace service::remote_control
