#include "remote_control/InputActions.h"

#include <istream>
#include <ostream>

namespace service::remote_control {

// One unit, so the tables are built in this order before main: shapes, modifiers, keysyms.
hx::EnumNameMap const MOUSE_SHAPE_NAME2String = {
    { QX_ARROW, "QX_ARROW" },
    { QX_IBEAM, "QX_IBEAM" },
    { QX_WAIT, "QX_WAIT" },
    { QX_CROSS, "QX_CROSS" },
    { QX_UPARROW, "QX_UPARROW" },
    { QX_SIZEALL, "QX_SIZEALL" },
    { QX_APPSTARTING, "QX_APPSTARTING" },
    { QX_SIZENWSE, "QX_SIZENWSE" },
    { QX_SIZENESW, "QX_SIZENESW" },
    { QX_SIZEWE, "QX_SIZEWE" },
    { QX_SIZENS, "QX_SIZENS" },
    { QX_SIZE, "QX_SIZE" },
    { QX_ICON, "QX_ICON" },
    { QX_HAND, "QX_HAND" },
    { QX_HELP, "QX_HELP" },
    { QX_NONE, "QX_NONE" },
};

hx::EnumNameMap const MODIFIERS2String = {
    { rfbNone, "rfbNone" },
    { rfbButton1MaskUp, "rfbButton1MaskUp" },
    { rfbButton2MaskUp, "rfbButton2MaskUp" },
    { rfbButton3MaskUp, "rfbButton3MaskUp" },
    { rfbButton4MaskUp, "rfbButton4MaskUp" },
    { rfbButton1MaskDown, "rfbButton1MaskDown" },
    { rfbButton2MaskDown, "rfbButton2MaskDown" },
    { rfbButton3MaskDown, "rfbButton3MaskDown" },
    { rfbButton4MaskDown, "rfbButton4MaskDown" },
    { rfbLShift, "rfbLShift" },
    { rfbLAlt, "rfbLAlt" },
    { rfbLControl, "rfbLControl" },
    { rfbLSuper, "rfbLSuper" },
    { rfbLHyper, "rfbLHyper" },
    { rfbLMeta, "rfbLMeta" },
    { rfbRShift, "rfbRShift" },
    { rfbRAlt, "rfbRAlt" },
    { rfbRControl, "rfbRControl" },
    { rfbRSuper, "rfbRSuper" },
    { rfbRHyper, "rfbRHyper" },
    { rfbRMeta, "rfbRMeta" },
    { rfbCapsLock, "rfbCapsLock" },
    { rfbShiftLock, "rfbShiftLock" },
    { rfbKeyPressed, "rfbKeyPressed" },
    { rfbKeyReleased, "rfbKeyReleased" },
    { rfbKeyExtended, "rfbKeyExtended" },
    { rfbKeyBlocked, "rfbKeyBlocked" },
    { rfbKeyFromVorna, "rfbKeyFromVorna" },
    { rfbKeyFlags, "rfbKeyFlags" },
    { rfbMouseUpFlags, "rfbMouseUpFlags" },
    { rfbMouseDownFlags, "rfbMouseDownFlags" },
    { rfbMouseFlags, "rfbMouseFlags" },
};

hx::EnumNameMap const X11ToString = {
#define HX_X11_KEY(name, value) { cXK_##name, "cXK_" #name },
#include "remote_control/X11KeyList.h"
#undef HX_X11_KEY
};

namespace {

hx::ReverseEnumMap gShapeNames { nullptr };
hx::ReverseEnumMap gModifierNames { nullptr };
hx::ReverseEnumMap gKeysymNames { nullptr };

} // namespace

KeyboardAction::KeyboardAction(unsigned int keysym, unsigned int character, bool pressed, bool synthetic)
    : mX11(keysym)
    , mUnicode(character)
    , mPressed(pressed)
    , mSynthetic(synthetic)
{
}

MouseAction::MouseAction()
    : mCreation(hx::time::DateTime::Current())
{
}

MouseAction::MouseAction(MODIFIERS modifiers, hx::Point const& position, int wheel)
    : mModifiers(modifiers)
    , mPos(position)
    , mWheel(wheel)
    , mCreation(hx::time::DateTime::Current())
{
}

MouseAction::MouseAction(
    MODIFIERS modifiers, hx::Point const& position, int wheel, MOUSE_SHAPE_NAME shape, bool synthetic)
    : mModifiers(modifiers)
    , mPos(position)
    , mWheel(wheel)
    , mShape(shape)
    , mSynthetic(synthetic)
    , mCreation(hx::time::DateTime::Current())
{
}

void MouseAction::update(
    MODIFIERS modifiers, hx::Point const& position, int wheel, MOUSE_SHAPE_NAME shape, bool synthetic)
{
    mModifiers = modifiers;
    mPos = position;
    mWheel = wheel;
    mShape = shape;
    mSynthetic = synthetic;
}

bool MouseAction::equals(MouseAction const& other) const
{
    return mModifiers == other.mModifiers && mWheel == other.mWheel && mPos.x == other.mPos.x && mPos.y == other.mPos.y;
}

std::ostream& operator<<(std::ostream& out, X11 keysym)
{
    return hx::writeEnum(out, X11ToString, "X11", keysym);
}

std::ostream& operator<<(std::ostream& out, MODIFIERS modifiers)
{
    return hx::writeEnum(out, MODIFIERS2String, "MODIFIERS", modifiers);
}

std::ostream& operator<<(std::ostream& out, MOUSE_SHAPE_NAME shape)
{
    return hx::writeEnum(out, MOUSE_SHAPE_NAME2String, "MOUSE_SHAPE_NAME", shape);
}

std::ostream& operator<<(std::ostream& out, KeyboardAction const& action)
{
    out << (action.mPressed ? "pressed" : "released") << " " << (action.mSynthetic ? "synthetic" : "local")
        << ", x11: " << static_cast<X11>(action.mX11) << ", unicode: 0x" << std::hex << action.mUnicode;
    return out << std::dec;
}

std::ostream& operator<<(std::ostream& out, MouseAction const& action)
{
    hx::time::DateTime const now = hx::time::DateTime::Current();
    int64_t const ageMs = (now.seconds() - action.mCreation.seconds()) * 1000
        + (int64_t(now.milliseconds()) - int64_t(action.mCreation.milliseconds()));
    return out << "Pos: " << action.mPos << " Modifier: " << action.mModifiers << " Shape: " << action.mShape
               << " Synthetic: " << action.mSynthetic << " comment: " << action.mComment << " created before: " << ageMs
               << " ms";
}

std::istream& operator>>(std::istream& in, X11& keysym)
{
    return hx::readEnum(in, X11ToString, gKeysymNames, keysym);
}

std::istream& operator>>(std::istream& in, MODIFIERS& modifiers)
{
    return hx::readEnum(in, MODIFIERS2String, gModifierNames, modifiers);
}

std::istream& operator>>(std::istream& in, MOUSE_SHAPE_NAME& shape)
{
    return hx::readEnum(in, MOUSE_SHAPE_NAME2String, gShapeNames, shape);
}

} // namespace service::remote_control
