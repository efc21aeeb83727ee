// The input actions: their defaults and text forms, and the three name tables written and read
// back. The keysym table is checked against the X11 headers installed on the machine.
#include "remote_control/InputActions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace input_actions_test {

using namespace service::remote_control;

template <class T> std::string written(T const& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

struct StandardKeysym {
    uint32_t value;
    // The header's group, such as "MISCELLANY" or "LATIN1".
    std::string group;
};

// The value and group the X11 standard's header defines for each keysym name.
std::map<std::string, StandardKeysym> standardKeysyms()
{
    std::ifstream header("/usr/include/X11/keysymdef.h");
    EXPECT_TRUE(header) << "the X11 keysym header (libx11-dev) is missing";
    std::regex const define(R"(^#define XK_(\w+)\s+0x([0-9a-fA-F]+))");
    std::regex const group(R"(^#ifdef XK_(\w+))");
    std::map<std::string, StandardKeysym> keysyms;
    std::string current;
    std::smatch match;
    for (std::string line; std::getline(header, line);) {
        if (std::regex_search(line, match, group))
            current = match[1].str();
        else if (std::regex_search(line, match, define))
            keysyms.emplace(
                match[1].str(), StandardKeysym { uint32_t(std::stoul(match[2].str(), nullptr, 16)), current });
    }
    return keysyms;
}

TEST(InputActionNames, EveryKeysymNameCarriesTheStandardsValue)
{
    std::map<std::string, StandardKeysym> const standard = standardKeysyms();
    ASSERT_FALSE(standard.empty());
    for (auto const& [value, name] : X11ToString) {
        ASSERT_EQ(name.rfind("cXK_", 0), 0u) << name;
        auto it = standard.find(name.substr(4));
        ASSERT_NE(it, standard.end()) << name;
        EXPECT_EQ(it->second.value, uint32_t(value)) << name;
    }
}

// Void, the whole Miscellany group and the whole Latin-1 group, each value once.
TEST(InputActionNames, TheKeysymTableCoversItsGroupsWhole)
{
    std::map<std::string, StandardKeysym> const standard = standardKeysyms();
    size_t miscellany = 0;
    size_t latin1 = 0;
    for (auto const& [value, name] : X11ToString) {
        uint32_t const v = uint32_t(value);
        miscellany += v >= 0xFF00 && v <= 0xFFFF;
        latin1 += v < 0x100;
        EXPECT_TRUE(
            v == 0xFFFFFF || (v >= 0xFF00 && v <= 0xFFFF) || (v >= 0x20 && v <= 0x7E) || (v >= 0xA0 && v <= 0xFF))
            << name;
    }
    EXPECT_EQ(X11ToString.size(), 329u);
    EXPECT_EQ(miscellany, 137u);
    EXPECT_EQ(latin1, 191u);
    // Every value the standard defines in those groups has its name here.
    for (auto const& [name, keysym] : standard)
        if (keysym.group == "MISCELLANY" || keysym.group == "LATIN1") {
            EXPECT_EQ(X11ToString.count(int32_t(keysym.value)), 1u) << name;
        }
}

TEST(InputActionNames, TheHeldNameOfAValueWithAliasesIsWrittenAndOnlyItIsRead)
{
    struct Row {
        uint32_t value;
        char const* held;
        std::vector<char const*> aliases;
    };
    std::vector<Row> const rows = {
        { 0xFF55, "cXK_Prior", { "cXK_Page_Up" } },
        { 0xFF56, "cXK_Next", { "cXK_Page_Down" } },
        { 0xFFC8, "cXK_F11", { "cXK_L1" } },
        { 0xFFD2, "cXK_F21", { "cXK_R1" } },
        { 0x27, "cXK_apostrophe", { "cXK_quoteright" } },
        { 0x60, "cXK_grave", { "cXK_quoteleft" } },
        { 0xD0, "cXK_ETH", { "cXK_Eth" } },
        { 0xD8, "cXK_Ooblique", { "cXK_Oslash" } },
        { 0xDE, "cXK_THORN", { "cXK_Thorn" } },
        { 0xF8, "cXK_oslash", { "cXK_ooblique" } },
        { 0xFF23, "cXK_Henkan_Mode", { "cXK_Henkan" } },
        { 0xFF7E, "cXK_Mode_switch", { "cXK_script_switch" } },
        { 0xFF9A, "cXK_KP_Prior", { "cXK_KP_Page_Up" } },
        { 0xFF37, "cXK_Codeinput", { "cXK_Kanji_Bangou" } },
        { 0xFF3E, "cXK_PreviousCandidate", { "cXK_Mae_Koho" } },
    };
    for (Row const& row : rows) {
        EXPECT_EQ(written(static_cast<X11>(row.value)), row.held);
        X11 read = cXK_VoidSymbol;
        std::istringstream in(row.held);
        in >> read;
        EXPECT_FALSE(in.fail()) << row.held;
        EXPECT_EQ(uint32_t(read), row.value) << row.held;
        for (char const* alias : row.aliases) {
            X11 kept = cXK_a;
            std::istringstream aliasIn(alias);
            aliasIn >> kept;
            EXPECT_TRUE(aliasIn.fail()) << alias;
            EXPECT_EQ(kept, cXK_a) << alias;
        }
    }
}

TEST(InputActionNames, ValuesOutsideTheTablesAreWrittenAsUnknown)
{
    struct Row {
        std::string text;
        char const* expected;
    };
    std::vector<Row> const rows = {
        { written(static_cast<X11>(0x1000000)), "unknown X11 id (16777216)" },
        { written(static_cast<MODIFIERS>(rfbButton1MaskDown | rfbLShift)), "unknown MODIFIERS id (272)" },
        { written(static_cast<MODIFIERS>(0x1FFFF00)), "unknown MODIFIERS id (33554176)" },
        { written(static_cast<MOUSE_SHAPE_NAME>(16)), "unknown MOUSE_SHAPE_NAME id (16)" },
        { written(static_cast<MODIFIERS>(0xFFFFFFFF)), "unknown MODIFIERS id (-1)" },
    };
    for (Row const& row : rows)
        EXPECT_EQ(row.text, row.expected);
    std::ostringstream hex;
    hex << std::hex << static_cast<MOUSE_SHAPE_NAME>(31);
    EXPECT_EQ(hex.str(), "unknown MOUSE_SHAPE_NAME id (1f)");
}

TEST(InputActionNames, ModifierAndShapeNamesRoundTrip)
{
    EXPECT_EQ(MODIFIERS2String.size(), 32u);
    EXPECT_EQ(MOUSE_SHAPE_NAME2String.size(), 16u);
    for (auto const& [value, name] : MODIFIERS2String) {
        EXPECT_EQ(written(static_cast<MODIFIERS>(value)), name);
        MODIFIERS read = static_cast<MODIFIERS>(0x12345);
        std::istringstream in(name);
        in >> read;
        EXPECT_EQ(uint32_t(read), uint32_t(value)) << name;
    }
    for (auto const& [value, name] : MOUSE_SHAPE_NAME2String) {
        EXPECT_EQ(name.rfind("QX_", 0), 0u);
        MOUSE_SHAPE_NAME read = static_cast<MOUSE_SHAPE_NAME>(99);
        std::istringstream in(name);
        in >> read;
        EXPECT_EQ(uint32_t(read), uint32_t(value)) << name;
    }
    EXPECT_EQ(written(rfbKeyFlags), "rfbKeyFlags");
    EXPECT_EQ(uint32_t(rfbKeyFlags), 0x1FEFF00u);
    EXPECT_EQ(written(QX_HAND), "QX_HAND");
    EXPECT_EQ(written(rfbMouseFlags), "rfbMouseFlags");
}

TEST(InputActionNames, AWordThatIsNoNameFailsAndLeavesTheTarget)
{
    for (char const* text :
        { "rfbbutton1maskdown", "RFBBUTTON1MASKDOWN", "16", "0x10", "", "   ", "rfbButton1MaskDow" }) {
        MODIFIERS target = rfbLAlt;
        std::istringstream in(text);
        in >> target;
        EXPECT_TRUE(in.fail()) << '"' << text << '"';
        EXPECT_EQ(target, rfbLAlt) << '"' << text << '"';
    }
}

TEST(InputActionNames, ReadingTakesOneWordAndLeavesTheRest)
{
    std::istringstream in("  QX_HAND further");
    MOUSE_SHAPE_NAME shape = QX_NONE;
    in >> shape;
    EXPECT_FALSE(in.fail());
    EXPECT_FALSE(in.eof());
    EXPECT_EQ(shape, QX_HAND);
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, " further");

    std::istringstream last("rfbButton1MaskDown");
    MODIFIERS modifiers = rfbNone;
    last >> modifiers;
    EXPECT_FALSE(last.fail());
    EXPECT_TRUE(last.eof());
    EXPECT_EQ(modifiers, rfbButton1MaskDown);
}

TEST(InputActionNames, AReaderThatWantsExceptionsGetsOneForAnUnknownName)
{
    std::istringstream in("QX_POINTER");
    in.exceptions(std::ios::failbit);
    MOUSE_SHAPE_NAME shape = QX_WAIT;
    EXPECT_THROW(in >> shape, std::ios::failure);
    EXPECT_EQ(shape, QX_WAIT);
}

TEST(KeyboardAction, DefaultsAndTextForm)
{
    KeyboardAction const plain;
    EXPECT_EQ(plain.mX11, 0xFFFFFFu);
    EXPECT_EQ(plain.mUnicode, NOT_A_CHARACTER);
    EXPECT_EQ(written(plain), "released local, x11: cXK_VoidSymbol, unicode: 0xffff");

    struct Row {
        KeyboardAction action;
        char const* expected;
    };
    std::vector<Row> const rows = {
        { KeyboardAction(0x61, 0x61, true, false), "pressed local, x11: cXK_a, unicode: 0x61" },
        { KeyboardAction(0xFFE1, MODIFIER_KEY, false, true), "released synthetic, x11: cXK_Shift_L, unicode: 0xe001" },
        { KeyboardAction(0x1000000, 0x20AC, true, true),
            "pressed synthetic, x11: unknown X11 id (16777216), unicode: 0x20ac" },
        { KeyboardAction(0xFE51, DEAD_CODE, true, false),
            "pressed local, x11: unknown X11 id (65105), unicode: 0xe000" },
    };
    for (Row const& row : rows)
        EXPECT_EQ(written(row.action), row.expected);
    EXPECT_EQ(DEAD_CODE, LOWER_PUC);
    EXPECT_EQ(UPPER_PUC, 0xE002u);
}

TEST(KeyboardAction, WritingLeavesTheStreamInDecimal)
{
    std::ostringstream out;
    out << std::hex << KeyboardAction(0x62, 0x62, true, false) << ' ' << 255;
    EXPECT_EQ(out.str(), "pressed local, x11: cXK_b, unicode: 0x62 255");
}

// The age written is that of the creation time against the clock at writing.
int64_t writtenAge(MouseAction const& action)
{
    std::string const text = written(action);
    std::smatch match;
    std::regex const age(R"( created before: (-?\d+) ms$)");
    EXPECT_TRUE(std::regex_search(text, match, age)) << text;
    return match.empty() ? 0 : std::stoll(match[1].str());
}

TEST(MouseAction, TextFormWithoutTheWheel)
{
    MouseAction action(rfbButton1MaskDown, hx::Point { 10, 20 }, 3);
    action.setComment("17");
    std::string const text = written(action);
    EXPECT_EQ(text.substr(0, text.find(" created before: ")),
        "Pos:     x: 10, y: 20 Modifier: rfbButton1MaskDown Shape: QX_NONE Synthetic: 0 comment: 17");

    MouseAction synthetic(static_cast<MODIFIERS>(0x110), hx::Point { -4, 7 }, -1, QX_IBEAM, true);
    std::string const other = written(synthetic);
    EXPECT_EQ(other.substr(0, other.find(" created before: ")),
        "Pos:     x: -4, y: 7 Modifier: unknown MODIFIERS id (272) Shape: QX_IBEAM Synthetic: 1 comment: ");
}

TEST(MouseAction, TheAgeCountsFromTheCreationTime)
{
    hx::time::DateTime const now = hx::time::DateTime::Current();
    MouseAction past;
    past.setCreation(hx::time::DateTime(now.seconds() - 5, now.milliseconds()));
    int64_t const pastAge = writtenAge(past);
    EXPECT_GE(pastAge, 5000);
    EXPECT_LT(pastAge, 65000);

    // A creation time ahead of the clock gives a negative age.
    MouseAction ahead;
    ahead.setCreation(hx::time::DateTime(now.seconds() + 60, now.milliseconds()));
    int64_t const aheadAge = writtenAge(ahead);
    EXPECT_GE(aheadAge, -60000);
    EXPECT_LT(aheadAge, 0);

    // Across a second boundary the milliseconds borrow from the seconds.
    MouseAction borrowed;
    borrowed.setCreation(hx::time::DateTime(now.seconds() - 1, 999));
    int64_t const borrowedAge = writtenAge(borrowed);
    EXPECT_GE(borrowedAge, 1000 + int64_t(now.milliseconds()) - 999);
    EXPECT_LT(borrowedAge, 61000);
}

TEST(MouseAction, ConstructorsAndUpdates)
{
    hx::time::DateTime const before = hx::time::DateTime::Current();
    MouseAction const plain;
    EXPECT_EQ(plain.mModifiers, rfbNone);
    EXPECT_EQ(plain.mShape, QX_NONE);
    EXPECT_EQ(plain.mWheel, 0);
    EXPECT_FALSE(plain.mSynthetic);
    EXPECT_TRUE(plain.getComment().empty());
    EXPECT_GE(plain.getCreationTime().toPosixValueMs(), before.toPosixValueMs());

    MouseAction action(rfbButton3MaskDown, hx::Point { 1, 2 }, 0, QX_HELP, true);
    action.setComment("kept");
    hx::time::DateTime const stamp(1000, 250);
    action.setCreation(stamp);
    action.update(rfbButton3MaskUp, hx::Point { 5, 6 }, -2, QX_ARROW, false);
    EXPECT_EQ(action.mModifiers, rfbButton3MaskUp);
    EXPECT_EQ(action.mPos.x, 5);
    EXPECT_EQ(action.mPos.y, 6);
    EXPECT_EQ(action.mWheel, -2);
    EXPECT_EQ(action.mShape, QX_ARROW);
    EXPECT_FALSE(action.mSynthetic);
    EXPECT_EQ(action.getComment(), "kept");
    EXPECT_EQ(action.getCreationTime(), stamp);

    action.update(hx::Point { 9, 9 });
    action.update(rfbLControl);
    action.update(QX_WAIT);
    EXPECT_EQ(action.mPos.x, 9);
    EXPECT_EQ(action.mModifiers, rfbLControl);
    EXPECT_EQ(action.mShape, QX_WAIT);
    EXPECT_EQ(action.mWheel, -2);
}

TEST(MouseAction, EqualityIsModifiersWheelAndPosition)
{
    MouseAction const base(rfbButton1MaskDown, hx::Point { 3, 4 }, 1, QX_ARROW, false);
    auto changed = [&base](auto change) {
        MouseAction other = base;
        change(other);
        return other;
    };
    struct Row {
        char const* what;
        MouseAction other;
        bool equal;
    };
    std::vector<Row> const rows = {
        { "shape", changed([](MouseAction& a) { a.mShape = QX_HAND; }), true },
        { "synthetic", changed([](MouseAction& a) { a.mSynthetic = true; }), true },
        { "comment", changed([](MouseAction& a) { a.setComment("x"); }), true },
        { "creation", changed([](MouseAction& a) { a.setCreation(hx::time::DateTime(7, 7)); }), true },
        { "wheel", changed([](MouseAction& a) { a.mWheel = -1; }), false },
        { "modifiers", changed([](MouseAction& a) { a.mModifiers = rfbButton1MaskUp; }), false },
        { "x", changed([](MouseAction& a) { a.mPos.x = 4; }), false },
        { "y", changed([](MouseAction& a) { a.mPos.y = 5; }), false },
    };
    for (Row const& row : rows) {
        EXPECT_EQ(base.equals(row.other), row.equal) << row.what;
        EXPECT_EQ(row.other.equals(base), row.equal) << row.what;
    }
}

} // namespace input_actions_test
