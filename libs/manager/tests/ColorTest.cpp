/*
 * Pins down the arithmetic and the byte form of two colour types. RGBQUAD packs transparency, red,
 * green and blue from the top byte down, with 0 in the top byte meaning opaque. ColorFilter holds
 * an offset and a factor in 256ths for four channels, plus one flag for the offsets and one for
 * the factors; comparing, printing and serializing follow those flags. The constructor derives the
 * flags from the values, whereas code that writes the fields directly has to look after the flags
 * itself.
 */
#include "graphic/ColorFilter.h"
#include "graphic/RGBQUAD.h"
#include "mem/MemoryAtomList.h"

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using hx::ColorFilter;
using hx::RGBQUAD;

using hx::test::streamed;

ColorFilter disabled()
{
    // Offset 0 and factor 1.0 change nothing, so the constructor leaves both flags off. Arguments
    // go in pairs of offset and factor: red, green, blue, alpha.
    return ColorFilter(0, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f);
}

TEST(RGBQUAD, DistancesWeighChannelsByOpacity)
{
    struct Case {
        uint32_t a, b;
        unsigned rgb, argb;
    };
    // The weight of a colour is 255 less its transparency, plus one from 127 up: transparency 0
    // weighs 256, 0x80 weighs 128, 0x81 weighs 126 and 0xFF weighs 0. Channels are multiplied by
    // it and shifted right by 8 before they are compared. ArgbSquareDistance adds three times the
    // squared difference of the weights, 3 * 2 * 2 = 12 in the last case.
    Case const cases[] = {
        { 0x000000, 0x030400, 25, 25 }, // red 3, green 4: 9 + 16
        { 0xFF123456, 0xFF654321, 0, 0 }, // fully transparent: colour does not count
        { 0x000000, 0xFF000000, 0, 3 * 256 * 256 }, // opaque black against transparent black
        { 0x80FF0000, 0x00FF0000, 128 * 128, 128 * 128 + 3 * 128 * 128 }, // weight 128: 255 * 128 >> 8 = 127
        { 0x81FF0000, 0x81FF0000, 0, 0 },
        { 0x81FF0000, 0x80FF0000, 4, 4 + 3 * 4 }, // weight 126 (125) against 128 (127): 127 is skipped
    };
    for (Case const& c : cases) {
        EXPECT_EQ(RGBQUAD::RgbSquareDistance(c.a, c.b), c.rgb) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(RGBQUAD::RgbSquareDistance(c.b, c.a), c.rgb) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(RGBQUAD::ArgbSquareDistance(c.a, c.b), c.argb) << std::hex << c.a << " " << c.b;
    }
}

TEST(RGBQUAD, InterimValueScalesChannelDifferencesAndKeepsTransparency)
{
    RGBQUAD out(0xAB000000);
    // Red goes from 0x10 to 0x30 and blue from 0x30 to 0x10, yet both give 0x20: the difference
    // loses its sign before it is multiplied by the factor in 1024ths. A negative result therefore
    // comes from a negative factor. The top byte of out, 0xAB, is kept.
    RGBQUAD::InterimValue(out, RGBQUAD(0x00102030), RGBQUAD(0x00302010), 1024);
    EXPECT_EQ(out.value, 0xAB200020u);

    RGBQUAD::InterimValue(out, RGBQUAD(0x00FF0000), RGBQUAD(0x00000000), 512);
    EXPECT_EQ(out.value, 0xAB7F0000u); // 512 x 255 / 1024 = 127

    RGBQUAD::InterimValue(out, RGBQUAD(0x00FF0000), RGBQUAD(0x00000000), 4096);
    EXPECT_EQ(out.value, 0xABFC0000u); // 1020: only the low 8 bits stay

    RGBQUAD::InterimValue(out, RGBQUAD(0x00000005), RGBQUAD(0x00000000), -1024);
    EXPECT_EQ(out.value, 0xAB0000FBu); // -5 toward zero, low 8 bits
}

TEST(RGBQUAD, FlipSwapsRedAndBlueOnly)
{
    unsigned values[] = { 0xAA112233u, 0x00FF0000u, 0x12345678u, 0xDEADBEEFu };
    RGBQUAD::FlipBGRAToRGBAArea(values, 3);
    EXPECT_EQ(values[0], 0xAA332211u);
    EXPECT_EQ(values[1], 0x000000FFu);
    EXPECT_EQ(values[2], 0x12785634u);
    EXPECT_EQ(values[3], 0xDEADBEEFu); // beyond the count

    // A count of zero or below does nothing; another flip would have turned the first value back
    // into 0xAA112233.
    RGBQUAD::FlipBGRAToRGBAArea(values, 0);
    RGBQUAD::FlipBGRAToRGBAArea(values, -4);
    EXPECT_EQ(values[0], 0xAA332211u);
}

TEST(RGBQUAD, RandomColourIsOpaqueAndBelowTheModulus)
{
    RGBQUAD c(0xFFFFFFFF);
    for (int i = 0; i < 100; ++i) {
        c.SetRandomColor();
        // Below 0xFFFFFF the top byte is 0, so the colour is opaque although c started out fully
        // transparent.
        EXPECT_LT(c.value, 16777215u);
    }
}

TEST(RGBQUAD, TextForm)
{
    EXPECT_EQ(streamed(RGBQUAD(0x7F010203)), "red: 1, green: 2, blue: 3");
    EXPECT_EQ(RGBQUAD(0x7F010203).transparency(), 0x7F);
}

TEST(ColorFilter, ConstructorStoresFactorsIn256thsAndKeepsTheInvariant)
{
    ColorFilter const off = disabled();
    EXPECT_FALSE(off.offsetActive);
    EXPECT_FALSE(off.scalingActive);
    EXPECT_EQ(streamed(off), "color filter is disabled.");

    ColorFilter const f(10, 0.5f, -3, 1.0f, 0, 2.0f, 7, 0.001f);
    EXPECT_TRUE(f.offsetActive);
    EXPECT_TRUE(f.scalingActive);
    EXPECT_EQ(f.redOffset, 10);
    EXPECT_EQ(f.greenOffset, -3);
    EXPECT_EQ(f.alphaOffset, 7);
    EXPECT_EQ(f.redScaling, 128);
    EXPECT_EQ(f.greenScaling, 256);
    EXPECT_EQ(f.blueScaling, 512);
    EXPECT_EQ(f.alphaScaling, 0); // 0.256 + 0.5 cut toward zero
    EXPECT_EQ(streamed(f),
        "red, offset: 10, scaling: 128; green, offset: -3, scaling: 256; blue, offset: 0, scaling: 512; alpha, "
        "offset: 7, scaling: 0");

    ColorFilter const offsets(1, 1.0f, 2, 1.0f, 3, 1.0f, 4, 1.0f);
    EXPECT_EQ(streamed(offsets), "red, offset: 1; green, offset: 2; blue, offset: 3; alpha, offset: 4");
    // One factor other than 1.0 activates the whole part, so the neutral channels are printed too,
    // as 256.
    ColorFilter const factors(0, 1.0f, 0, 0.75f, 0, 1.0f, 0, 1.0f);
    EXPECT_EQ(streamed(factors), "red, scaling: 256; green, scaling: 192; blue, scaling: 256; alpha, scaling: 256");

    // Factors beyond what 16 bits or 32-bit integers hold stay defined.
    ColorFilter const extreme(0, 1e30f, 0, -2.0f, 0, 1.0f, 0, 1.0f);
    EXPECT_TRUE(extreme.scalingActive);
    // -2.0 * 256 + 0.5 = -511.5 is cut toward zero to -511 and stored modulo 65536 as 65025.
    EXPECT_EQ(extreme.greenScaling, uint16_t(-511));
}

TEST(ColorFilter, CombinationAddsOffsetsWithinAByteAndMultipliesFactors)
{
    struct Case {
        short offsetA, offsetB;
        float factorA, factorB;
        short offset;
        uint16_t factor;
        bool offsetActive, scalingActive;
    };
    // 200 + 100 stops at 255, and -50 + 20 stops at 0, which also switches the offsets off.
    // Factors multiply as 128 * 128 / 256 = 64. With 200.0 twice, the product 51200 * 51200 no
    // longer fits a signed 32-bit integer, and the result is limited to 0xFFFF.
    Case const cases[] = {
        { 200, 100, 1.0f, 1.0f, 255, 256, true, false }, { -50, 20, 1.0f, 1.0f, 0, 256, false, false },
        { 0, 20, 0.5f, 0.5f, 20, 64, true, true },
        { 5, 0, 1.0f, 0.5f, 5, 128, true, true }, // other without offsets: ours stay
        { 0, 0, 1.0f, 1.0f, 0, 256, false, false }, // two neutral factors stay neutral
        { 0, 0, 200.0f, 200.0f, 0, 0xFFFF, false, true }, // limited to the field
    };
    for (Case const& c : cases) {
        ColorFilter a(c.offsetA, c.factorA, 0, 1.0f, 0, 1.0f, 0, 1.0f);
        ColorFilter const b(c.offsetB, c.factorB, 0, 1.0f, 0, 1.0f, 0, 1.0f);
        a.AssignCombination(b);
        EXPECT_EQ(a.redOffset, c.offset) << c.offsetA << " + " << c.offsetB;
        EXPECT_EQ(a.redScaling, c.factor) << c.factorA << " x " << c.factorB;
        EXPECT_EQ(a.offsetActive, c.offsetActive) << c.offsetA << " + " << c.offsetB;
        EXPECT_EQ(a.scalingActive, c.scalingActive) << c.factorA << " x " << c.factorB;
    }
}

TEST(ColorFilter, EqualsComparesOnlyActiveParts)
{
    ColorFilter a(5, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f);
    ColorFilter b(5, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f);
    b.redScaling = 99; // inactive part
    EXPECT_TRUE(a.equals(b));
    b.greenOffset = 1;
    EXPECT_FALSE(a.equals(b));
    EXPECT_FALSE(a.equals(disabled()));
    EXPECT_TRUE(disabled().equals(disabled()));

    ColorFilter c(0, 0.5f, 0, 1.0f, 0, 1.0f, 0, 1.0f);
    ColorFilter d(0, 0.5f, 0, 1.0f, 0, 1.0f, 0, 1.0f);
    d.alphaScaling = 300;
    EXPECT_FALSE(c.equals(d));
}

TEST(ColorFilter, ChecksOnlyEverClearTheFlags)
{
    ColorFilter f = disabled();
    // Writing a field does not switch its part on: CheckOffsetFilter clears the flag when the
    // offsets are 0 but leaves a cleared flag alone.
    f.redOffset = 4;
    f.CheckOffsetFilter();
    EXPECT_FALSE(f.offsetActive);
    f.offsetActive = true;
    f.redOffset = 0;
    f.CheckOffsetFilter();
    EXPECT_FALSE(f.offsetActive);

    f.greenScaling = 100;
    f.CheckScalingFilter();
    EXPECT_FALSE(f.scalingActive);
}

std::vector<uint8_t> wire(ColorFilter const& f)
{
    hx::mem::MemoryAtomList list;
    f.serialize(list);
    std::vector<uint8_t> bytes(list.size());
    list.copy(bytes.data());
    return bytes;
}

TEST(ColorFilter, WireFormCarriesOnlyTheActiveParts)
{
    using Bytes = std::vector<uint8_t>;
    // The first byte holds the flags, 1 for factors and 2 for offsets. Offsets come before
    // factors, four 16-bit values per part with the low byte first, red in third place and alpha
    // in fourth. That makes 1, 9 or 17 bytes.
    EXPECT_EQ(wire(disabled()), Bytes { 0 });
    EXPECT_EQ(wire(ColorFilter(10, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f)), (Bytes { 2, 0, 0, 0, 0, 10, 0, 0, 0 }));
    EXPECT_EQ(wire(ColorFilter(0, 0.5f, 0, 1.0f, 0, 1.0f, 0, 1.0f)), (Bytes { 1, 0, 1, 0, 1, 128, 0, 0, 1 }));
    EXPECT_EQ(wire(ColorFilter(-2, 1.0f, 0, 1.0f, 0, 1.0f, 0, 3.0f)),
        (Bytes { 3, 0, 0, 0, 0, 0xFE, 0xFF, 0, 0, 0, 1, 0, 1, 0, 1, 0, 3 }));
}

TEST(ColorFilter, ReadsBackWhatItWrites)
{
    ColorFilter const filters[] = { disabled(), ColorFilter(10, 1.0f, -7, 1.0f, 3, 1.0f, 0, 1.0f),
        ColorFilter(0, 0.5f, 0, 2.0f, 0, 1.0f, 0, 1.0f), ColorFilter(-2, 0.25f, 4, 1.0f, 0, 1.5f, 9, 3.0f) };
    hx::mem::MemoryAtomList list;
    for (ColorFilter const& f : filters)
        f.serialize(list);
    for (ColorFilter const& f : filters) {
        // Starts with both parts active, so a flag that deserialize fails to clear shows up in
        // equals. The four filters take 1 + 9 + 9 + 17 bytes from one list, and a read of the
        // wrong length would upset the next one.
        ColorFilter back(1, 2.0f, 3, 3.0f, 4, 4.0f, 5, 5.0f);
        ASSERT_TRUE(back.deserialize(list));
        EXPECT_TRUE(back.equals(f)) << back << " / " << f;
    }
    EXPECT_EQ(list.size(), 0u);
}

TEST(ColorFilter, ReadingKeepsFieldsOfAbsentPartsAndRefusesShortInput)
{
    // Flags 3 with zeros behind them: zero offsets are neutral and switch off, while a factor of 0
    // differs from the neutral 256 and stays active.
    uint8_t zeros[17] = { 3 };
    hx::mem::MemoryAtomList list(zeros, 17);
    ColorFilter f(1, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f);
    ASSERT_TRUE(f.deserialize(list));
    EXPECT_FALSE(f.offsetActive); // all offsets 0
    EXPECT_TRUE(f.scalingActive);
    EXPECT_EQ(f.redScaling, 0);

    uint8_t factorsOnly[9] = { 1, 0, 1, 0, 1, 0, 2, 0, 1 };
    hx::mem::MemoryAtomList factors(factorsOnly, 9);
    ColorFilter g(5, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f);
    ASSERT_TRUE(g.deserialize(factors));
    EXPECT_FALSE(g.offsetActive);
    EXPECT_EQ(g.redOffset, 5); // kept, though inactive now
    EXPECT_EQ(g.redScaling, 512);

    // Flags 3 call for 17 bytes and 10 are there. The refusal takes nothing from the list, not
    // even the flag byte, and leaves the filter as it was.
    uint8_t shortInput[10] = { 3, 1, 0, 2, 0, 3, 0, 4, 0, 1 };
    hx::mem::MemoryAtomList truncated(shortInput, 10);
    ColorFilter h = disabled();
    EXPECT_FALSE(h.deserialize(truncated));
    EXPECT_EQ(truncated.size(), 10u);
    EXPECT_TRUE(h.equals(disabled()));
    hx::mem::MemoryAtomList empty;
    EXPECT_FALSE(h.deserialize(empty));
}

} // namespace
