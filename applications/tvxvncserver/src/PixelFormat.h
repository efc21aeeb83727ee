// How a client wants its pixels, and the translation of the screen's pixels (32 bits, 0x00RRGGBB
// in host order) into that form. Only true-colour forms of 8, 16 and 32 bits are served.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vncserver {

struct PixelFormat {
    uint8_t bitsPerPixel = 32;
    uint8_t depth = 24;
    bool bigEndian = false;
    bool trueColour = true;
    uint16_t redMax = 255;
    uint16_t greenMax = 255;
    uint16_t blueMax = 255;
    uint8_t redShift = 16;
    uint8_t greenShift = 8;
    uint8_t blueShift = 0;

    // The 16 bytes of the protocol's pixel format.
    static PixelFormat fromWire(uint8_t const* bytes);
    void appendTo(std::string& out) const;
    // A form this server can produce: true colour, 8, 16 or 32 bits, each colour inside the pixel.
    bool servable() const;
    int bytesPerPixel() const { return bitsPerPixel / 8; }
    // Tight's three-byte pixel: 32 bits, depth 24, every colour eight bits wide.
    bool tightPacked() const;
    // ZRLE's compact pixel: three bytes when 32-bit pixels leave one byte unused.
    int compactSize() const;
};

class PixelTranslator {
public:
    explicit PixelTranslator(PixelFormat const& format);

    PixelFormat const& format() const { return mFormat; }
    uint32_t value(uint32_t screenPixel) const
    {
        return mRed[(screenPixel >> 16) & 0xff] | mGreen[(screenPixel >> 8) & 0xff] | mBlue[screenPixel & 0xff];
    }
    // A pixel's bytes in the client's size and byte order; returns the bytes written.
    int put(uint32_t value, uint8_t* out) const;
    // ZRLE's compact pixel of a value; returns the bytes written.
    int putCompact(uint32_t value, uint8_t* out) const;
    // A row of screen pixels in the client's form.
    void translateRow(uint32_t const* row, int count, std::string& out) const;

private:
    PixelFormat mFormat;
    std::array<uint32_t, 256> mRed {};
    std::array<uint32_t, 256> mGreen {};
    std::array<uint32_t, 256> mBlue {};
    int mCompactOffset = 0;
    int mCompactSize = 4;
};

} // namespace vncserver
