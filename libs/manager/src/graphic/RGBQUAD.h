// hx::RGBQUAD: one 32-bit pixel value as bitmaps and screen tiles store it: blue in the low byte,
// then green and red, and transparency in the top byte (0 opaque, 255 fully transparent).
// Colour distances weighted by opacity, a random colour and byte-order swapping of pixel rows
// for the tile codec. A plain value without locks; the array functions work on the caller's memory.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace hx {

struct RGBQUAD {
    static constexpr uint32_t BLACK_C = 0;
    static constexpr uint32_t WHITE_C = 0xFFFFFF;
    static constexpr uint32_t RED_C = 0xFF0000;
    static constexpr uint32_t GREEN_C = 0xFF00;
    static constexpr uint32_t BLUE_C = 0xFF;
    static constexpr uint32_t TRANSPARENT_C = 0xFF000000;
    static constexpr uint32_t OPAQUE_C = 0;
    static constexpr uint32_t cMagicColor = 0xBADF0D;

    uint32_t value = 0;

    constexpr RGBQUAD() = default;
    constexpr RGBQUAD(uint32_t v)
        : value(v)
    {
    }
    constexpr operator uint32_t() const { return value; }

    constexpr uint8_t blue() const { return uint8_t(value); }
    constexpr uint8_t green() const { return uint8_t(value >> 8); }
    constexpr uint8_t red() const { return uint8_t(value >> 16); }
    constexpr uint8_t transparency() const { return uint8_t(value >> 24); }

    // A colour from three readings of the microsecond clock; opaque.
    void SetRandomColor();

    // Channels weighted by opacity, then the summed squares of their differences.
    static unsigned RgbSquareDistance(unsigned a, unsigned b);
    // RgbSquareDistance plus three times the squared difference of the opacity weights.
    static unsigned ArgbSquareDistance(unsigned a, unsigned b);
    // Each colour channel of out becomes the low byte of k x |p - q| / 1024; its top byte stays.
    static void InterimValue(RGBQUAD& out, RGBQUAD const& p, RGBQUAD const& q, int k);
    // Swaps byte 0 and byte 2 of each value in place.
    static void FlipBGRAToRGBAArea(unsigned* values, int count);
};

// "red: R, green: G, blue: B" in decimal.
std::ostream& operator<<(std::ostream& out, RGBQUAD const& color);

} // namespace hx
