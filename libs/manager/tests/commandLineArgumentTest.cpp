/*
 * Pins down how option slots turn text into integers, floats, enumeration values and strings.
 * parseArgument takes the text and a position and says whether the text was accepted; afterwards
 * the typed getters give the value, or getErrorText the reason for refusal. Tables of inputs drive
 * the syntax cases, and single checks cover ranges, defaults and the names of the kinds. The last
 * test shows that copies made by getCopy and clPtr are independent objects that keep kind, range,
 * names and access.
 */
#include "command_line/commandLineArgument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The rows cover prefixes for base 16, 8 and 2, leftover text, and inputs that come out as zero.
TEST(CommandLineArgument, IntegerValueSyntaxes)
{
    // "$ff" is 15 * 16 + 15 = 255, "o17" is 8 + 7 = 15 and "b'101" is 4 + 1 = 5; without its
    // apostrophe "b101" is refused. Trailing text is dropped after a number, so "12abc" gives 12.
    // A zero result needs text that reads as zero: "000" and "" pass, "abc" and " 0" do not.
    // Sixteen F digits set all 64 bits and give -1.
    struct Case {
        char const* value;
        bool accepted;
        int64_t result;
    } const cases[] = {
        { "0x1F", true, 31 },
        { "0X1f", true, 31 },
        { "$ff", true, 255 },
        { "o17", true, 15 },
        { "O17", true, 15 },
        { "b'101", true, 5 },
        { "B'11", true, 3 },
        { "12abc", true, 12 },
        { "007", true, 7 },
        { "0", true, 0 },
        { "000", true, 0 },
        { "", true, 0 },
        { "0x", true, 0 },
        { "-5", true, -5 },
        { " 42", true, 42 },
        { "+9", true, 9 },
        { "abc", false, 0 },
        { "0xg", false, 0 },
        { "b101", false, 0 },
        { "o9", false, 0 },
        { " 0", false, 0 },
        { "9223372036854775807", true, std::numeric_limits<int64_t>::max() },
        { "$FFFFFFFFFFFFFFFF", true, -1 },
    };
    for (auto const& c : cases) {
        hx::cLArgInteger slot;
        // 17 is just a recognisable position; the slot must keep it for refused text too.
        EXPECT_EQ(slot.parseArgument(c.value, 17), c.accepted) << '"' << c.value << '"';
        EXPECT_EQ(slot.getPosition(), 17);
        if (c.accepted) {
            EXPECT_EQ(slot.intValue(), c.result) << '"' << c.value << '"';
        } else {
            EXPECT_EQ(slot.getErrorText(),
                std::string("can't understand the argument \"") + c.value + "\", it should be an 32 bit integer");
        }
    }
}

TEST(CommandLineArgument, IntegerRangeIsInclusiveAndEqualBoundsMeanNone)
{
    // The order is default, upper bound, lower bound: default 5 within 1 to 10.
    hx::cLArgInteger ranged(5, 10, 1);
    EXPECT_TRUE(ranged.hasDefault());
    EXPECT_TRUE(ranged.hasRange());
    EXPECT_EQ(ranged.intValue(), 5);
    // "$a" is 10, so both bounds themselves are accepted.
    for (char const* ok : { "1", "10", "$a" })
        EXPECT_TRUE(ranged.parseArgument(ok, 0)) << ok;
    // These are valid integers, so the message speaks of the range and not of the syntax.
    for (char const* out : { "11", "0", "-1" }) {
        EXPECT_FALSE(ranged.parseArgument(out, 0)) << out;
        EXPECT_EQ(ranged.getErrorText(), std::string("the argument \"") + out + "\" is out of range");
    }
    // Bounds of 3 and 3 switch the check off; they do not restrict the slot to 3, as 1000000
    // shows.
    hx::cLArgInteger unbounded(5, 3, 3);
    EXPECT_FALSE(unbounded.hasRange());
    EXPECT_TRUE(unbounded.parseArgument("1000000", 0));
}

TEST(CommandLineArgument, FloatingValues)
{
    // As with integers, zero has to be recognisable: "-.0" and "+0." pass, while "0e5" and "0.0e1"
    // are refused although their value is zero. "2x" keeps the 2.
    struct Case {
        char const* value;
        bool accepted;
        float result;
    } const cases[] = {
        { "1.5", true, 1.5f },
        { "1e3", true, 1000.0f },
        { "-.0", true, 0.0f },
        { "+0.", true, 0.0f },
        { "", true, 0.0f },
        { "2x", true, 2.0f },
        { "abc", false, 0.0f },
        { "0e5", false, 0.0f },
        { "0.0e1", false, 0.0f },
    };
    for (auto const& c : cases) {
        // Equal bounds again mean no range, so these rows test the syntax alone.
        hx::cLArgFloat slot(-1.0f, 0.0f, 0.0f);
        EXPECT_EQ(slot.parseArgument(c.value, 3), c.accepted) << '"' << c.value << '"';
        // After a refusal the slot holds 0, not the -1 it was built with.
        EXPECT_EQ(slot.floatValue(), c.accepted ? c.result : 0.0f) << '"' << c.value << '"';
        if (!c.accepted) {
            EXPECT_EQ(slot.getErrorText(),
                std::string("can't understand the argument \"") + c.value + "\", it should be an floating point value");
        }
    }
    // For floats a first value of -1 means that there is no default. 0.5 is one although it lies
    // outside 1 to 2, so a default is not held against the range.
    hx::cLArgFloat noDefault(-1.0f, 2.0f, 1.0f);
    EXPECT_FALSE(noDefault.hasDefault());
    hx::cLArgFloat withDefault(0.5f, 2.0f, 1.0f);
    EXPECT_TRUE(withDefault.hasDefault());
    EXPECT_EQ(withDefault.toStr(), "0.500000");

    // With two floats there is no default, only the upper and then the lower bound.
    hx::cLArgFloat ranged(2.0f, 1.0f);
    EXPECT_FALSE(ranged.hasDefault());
    EXPECT_TRUE(ranged.parseArgument("1.0", 0));
    EXPECT_TRUE(ranged.parseArgument("2", 0));
    // "nan" fails every ordered comparison, so the check has to ask whether a value is inside the
    // bounds; asking whether it is outside would let it through.
    for (char const* out : { "2.01", "0.5", "nan", "inf" }) {
        EXPECT_FALSE(ranged.parseArgument(out, 0)) << out;
        EXPECT_EQ(ranged.getErrorText(), std::string("the argument \"") + out + "\" is out of range");
    }
}

TEST(CommandLineArgument, EnumerationsTakeNumbersAndNamesLastAddedFirst)
{
    // The null name ends the list, so "ignored" is not added and is refused below.
    hx::cLArgEnum colour({ { "red", 1 }, { "green", 2 }, { nullptr, 0 }, { "ignored", 3 } });
    EXPECT_FALSE(colour.hasDefault());
    EXPECT_EQ(colour.getHelpText(), "enum");
    EXPECT_EQ(colour.getType(), 1);
    // shown is the text from toStr. A number that has a name is shown by it, so "2" becomes
    // "green", while 7 has none and stays a number. Names match with their case.
    struct Case {
        char const* value;
        bool accepted;
        int64_t result;
        char const* shown;
    } const cases[] = {
        { "red", true, 1, "red" },
        { "green", true, 2, "green" },
        { "7", true, 7, "7" },
        { "2", true, 2, "green" },
        { "ignored", false, 0, "" },
        { "Red", false, 0, "" },
    };
    // One slot serves all rows, so each parse must replace the outcome of the one before.
    for (auto const& c : cases) {
        EXPECT_EQ(colour.parseArgument(c.value, 0), c.accepted) << c.value;
        if (c.accepted) {
            EXPECT_EQ(colour.intValue(), c.result) << c.value;
            EXPECT_EQ(colour.toStr(), c.shown) << c.value;
        } else {
            EXPECT_EQ(colour.getErrorText(),
                std::string("can't understand the argument \"") + c.value + "\", it should be an integer or enum");
        }
    }
    // A value without a name is printed unsigned, so -1 appears as 2 to the power of 64, less 1.
    colour.parseArgument("-1", 0);
    EXPECT_EQ(colour.toStr(), "18446744073709551615");

    // Lookups run from the last added entry in both directions: "same" gives 2, not 1, and 9 is
    // shown as "uno", not "one". The leading 4 is the default and needs no name.
    hx::cLArgEnum twice(4, { { "same", 1 }, { "same", 2 }, { "one", 9 }, { "uno", 9 } });
    EXPECT_TRUE(twice.hasDefault());
    EXPECT_EQ(twice.intValue(), 4);
    ASSERT_TRUE(twice.parseArgument("same", 0));
    EXPECT_EQ(twice.intValue(), 2);
    ASSERT_TRUE(twice.parseArgument("one", 0));
    EXPECT_EQ(twice.toStr(), "uno");
    twice.addEnum("late", 11);
    ASSERT_TRUE(twice.parseArgument("late", 0));
    EXPECT_EQ(twice.intValue(), 11);
}

TEST(CommandLineArgument, TextsLoseOneQuoteAtEachEndAndPathsGainASeparator)
{
    // The quotes are dropped independently, so one at a single end goes as well, and only one per
    // end: two around x leave one pair. The path gains "/" unless it is empty or already ends in a
    // slash or backslash.
    struct Case {
        char const* value;
        char const* text;
        char const* path;
    } const cases[] = {
        { "\"a b\"", "a b", "a b/" },
        { "abc\"", "abc", "abc/" },
        { "\"abc", "abc", "abc/" },
        { "\"", "", "" },
        { "\"\"x\"\"", "\"x\"", "\"x\"/" },
        { "dir", "dir", "dir/" },
        { "dir/", "dir/", "dir/" },
        { "c:\\dir\\", "c:\\dir\\", "c:\\dir\\" },
        { "", "", "" },
    };
    for (auto const& c : cases) {
        hx::cLArgString text;
        EXPECT_TRUE(text.parseArgument(c.value, 0));
        EXPECT_EQ(text.strValue(), c.text) << c.value;
        // toStr puts quotes around the text whether or not the input had them.
        EXPECT_EQ(text.toStr(), std::string("\"") + c.text + "\"");
        hx::cLArgPath path;
        EXPECT_TRUE(path.parseArgument(c.value, 0));
        EXPECT_EQ(path.strValue(), c.path) << c.value;
        hx::cLArgFile file(hx::FA_READ);
        EXPECT_TRUE(file.parseArgument(c.value, 0));
        EXPECT_EQ(file.strValue(), c.text) << c.value;
    }
    // A value given to the constructor does not pass through parseArgument, so no separator is
    // added.
    EXPECT_EQ(hx::cLArgPath("dir").strValue(), "dir");
    EXPECT_TRUE(hx::cLArgPath("dir").hasDefault());
    EXPECT_FALSE(hx::cLArgPath().hasDefault());
}

// Enumerations share type 1 with integers, and text, path and file share type 3; the help name is
// what tells them apart here.
TEST(CommandLineArgument, KindsNamesAndTheBaseRefusingEverything)
{
    hx::commandLineArgument base;
    hx::cLArgInteger integer;
    hx::cLArgFloat floating(1.0f, 0.0f);
    hx::cLArgEnum enumeration({});
    hx::cLArgString text;
    hx::cLArgPath path;
    hx::cLArgFile file(hx::FA_READ);
    struct Case {
        hx::commandLineArgument* slot;
        int32_t type;
        char const* help;
    } const cases[] = {
        { &base, 0, "option" },
        { &integer, 1, "int" },
        { &floating, 2, "float" },
        { &enumeration, 1, "enum" },
        { &text, 3, "string" },
        { &path, 3, "path" },
        { &file, 3, "file" },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.slot->getType(), c.type) << c.help;
        EXPECT_EQ(c.slot->getHelpText(), c.help);
        EXPECT_FALSE(c.slot->hasDefault()) << c.help;
        // Called through the base pointer, getCopy must still produce the derived kind.
        EXPECT_EQ(c.slot->getCopy()->getType(), c.type) << c.help;
        EXPECT_EQ(c.slot->getCopy()->getHelpText(), c.help);
    }
    // The base class refuses text without leaving a message, but it records the position.
    EXPECT_FALSE(base.parseArgument("anything", 9));
    EXPECT_EQ(base.getPosition(), 9);
    EXPECT_EQ(base.getErrorText(), "");
    EXPECT_EQ(base.toStr(), "?");
    EXPECT_TRUE(hx::commandLineArgument(std::string("x")).hasDefault());
    EXPECT_TRUE(hx::commandLineArgument(int64_t(3)).hasDefault());
    EXPECT_EQ(hx::commandLineArgument(2.5f).floatValue(), 2.5f);
    base.setHelpText("level");
    EXPECT_EQ(base.getHelpText(), "level");
}

TEST(CommandLineArgument, CopiesAreDeepAndKeepKindAndRange)
{
    hx::cLArgInteger source(5, 10, 1);
    source.setHelpText("count");
    // clPtr takes over the new object from getCopy.
    hx::clPtr original(source.getCopy());
    // Copying a clPtr clones the slot, so parsing into copy below leaves original at 5.
    hx::clPtr copy = original;
    ASSERT_NE(copy.get(), original.get());
    EXPECT_EQ(copy->getHelpText(), "count");
    EXPECT_TRUE(copy->hasDefault());
    EXPECT_FALSE(copy->parseArgument("11", 4)); // the range travelled with the copy
    EXPECT_TRUE(copy->parseArgument("7", 4));
    EXPECT_EQ(copy->intValue(), 7);
    EXPECT_EQ(original->intValue(), 5);

    // Starts as a string slot to show that assignment replaces the whole object, including its
    // kind.
    hx::clPtr assigned(std::make_unique<hx::cLArgString>("x"));
    assigned = original;
    EXPECT_EQ(assigned->getType(), 1);
    EXPECT_NE(assigned.get(), original.get());

    hx::cLArgEnum named({ { "on", 1 } });
    hx::clPtr enumCopy(named.getCopy());
    ASSERT_TRUE(enumCopy->parseArgument("on", 0)); // the names travelled with the copy
    EXPECT_EQ(enumCopy->toStr(), "on");

    hx::cLArgFile file(hx::FA_READ);
    auto fileCopy = file.getCopy();
    // The casts show that the copy really is a file slot and has kept its access mode.
    ASSERT_NE(dynamic_cast<hx::cLArgFile*>(fileCopy.get()), nullptr);
    EXPECT_EQ(dynamic_cast<hx::cLArgFile*>(fileCopy.get())->access(), hx::FA_READ);

    hx::clPtr empty;
    // An empty pointer has nothing to clone; its copy is empty as well.
    hx::clPtr emptyCopy = empty;
    EXPECT_FALSE(emptyCopy);
}

} // namespace
