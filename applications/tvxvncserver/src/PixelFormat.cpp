#include "PixelFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vncserver {

namespace {

uint16_t wireShort(uint8_t const* bytes)
{
    return uint16_t(bytes[0] << 8 | bytes[1]);
}

// Highest bit a colour of that maximum and shift reaches, plus one.
int colourTop(uint16_t max, uint8_t shift)
{
    int bits = 0;
    while (bits < 16 && (max >> bits) != 0)
        ++bits;
    return bits + shift;
}

} // namespace

PixelFormat PixelFormat::fromWire(uint8_t const* bytes)
{
    PixelFormat format;
    format.bitsPerPixel = bytes[0];
    format.depth = bytes[1];
    format.bigEndian = bytes[2] != 0;
    format.trueColour = bytes[3] != 0;
    format.redMax = wireShort(bytes + 4);
    format.greenMax = wireShort(bytes + 6);
    format.blueMax = wireShort(bytes + 8);
    format.redShift = bytes[10];
    format.greenShift = bytes[11];
    format.blueShift = bytes[12];
    return format;
}

void PixelFormat::appendTo(std::string& out) const
{
    uint8_t const bytes[16] = { bitsPerPixel, depth, uint8_t(bigEndian), uint8_t(trueColour), uint8_t(redMax >> 8),
        uint8_t(redMax), uint8_t(greenMax >> 8), uint8_t(greenMax), uint8_t(blueMax >> 8), uint8_t(blueMax), redShift,
        greenShift, blueShift, 0, 0, 0 };
    out.append(reinterpret_cast<char const*>(bytes), sizeof bytes);
}

bool PixelFormat::servable() const
{
    if (!trueColour || (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 32))
        return false;
    if (redMax == 0 || greenMax == 0 || blueMax == 0)
        return false;
    return colourTop(redMax, redShift) <= bitsPerPixel && colourTop(greenMax, greenShift) <= bitsPerPixel
        && colourTop(blueMax, blueShift) <= bitsPerPixel;
}

bool PixelFormat::tightPacked() const
{
    return bitsPerPixel == 32 && depth == 24 && redMax == 255 && greenMax == 255 && blueMax == 255;
}

int PixelFormat::compactSize() const
{
    if (bitsPerPixel != 32 || depth > 24)
        return bytesPerPixel();
    int const top
        = std::max({ colourTop(redMax, redShift), colourTop(greenMax, greenShift), colourTop(blueMax, blueShift) });
    bool const lowBytes = top <= 24;
    bool const highBytes = redShift >= 8 && greenShift >= 8 && blueShift >= 8;
    return lowBytes || highBytes ? 3 : 4;
}

PixelTranslator::PixelTranslator(PixelFormat const& format)
    : mFormat(format)
{
    for (uint32_t level = 0; level < 256; ++level) {
        mRed[level] = (level * format.redMax + 127) / 255 << format.redShift;
        mGreen[level] = (level * format.greenMax + 127) / 255 << format.greenShift;
        mBlue[level] = (level * format.blueMax + 127) / 255 << format.blueShift;
    }
    mCompactSize = format.compactSize();
    if (mCompactSize == 3) {
        int const top = std::max({ colourTop(format.redMax, format.redShift),
            colourTop(format.greenMax, format.greenShift), colourTop(format.blueMax, format.blueShift) });
        bool const lowBytes = top <= 24;
        // The unused byte is dropped: the last one in memory order or the first.
        mCompactOffset = lowBytes == format.bigEndian ? 1 : 0;
    }
}

int PixelTranslator::put(uint32_t value, uint8_t* out) const
{
    int const size = mFormat.bytesPerPixel();
    for (int at = 0; at < size; ++at) {
        int const shift = mFormat.bigEndian ? 8 * (size - 1 - at) : 8 * at;
        out[at] = uint8_t(value >> shift);
    }
    return size;
}

int PixelTranslator::putCompact(uint32_t value, uint8_t* out) const
{
    if (mCompactSize != 3)
        return put(value, out);
    // The three bytes of the four that carry colour, in the client's byte order.
    for (int at = 0; at < 3; ++at) {
        int const byte = mCompactOffset + at;
        out[at] = uint8_t(value >> (mFormat.bigEndian ? 8 * (3 - byte) : 8 * byte));
    }
    return 3;
}

void PixelTranslator::translateRow(uint32_t const* row, int count, std::string& out) const
{
    size_t const start = out.size();
    out.resize(start + size_t(count) * size_t(mFormat.bytesPerPixel()));
    auto* target = reinterpret_cast<uint8_t*>(out.data() + start);
    if (mFormat.bitsPerPixel == 32 && !mFormat.bigEndian && std::endian::native == std::endian::little) {
        if (mFormat.redShift == 16 && mFormat.greenShift == 8 && mFormat.blueShift == 0 && mFormat.redMax == 255
            && mFormat.greenMax == 255 && mFormat.blueMax == 255) {
            std::memcpy(target, row, size_t(count) * 4);
            return;
        }
        for (int at = 0; at < count; ++at) {
            uint32_t const translated = value(row[at]);
            std::memcpy(target + 4 * at, &translated, 4);
        }
        return;
    }
    for (int at = 0; at < count; ++at)
        target += put(value(row[at]), target);
}

} // namespace vncserver
