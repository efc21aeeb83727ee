#include "graphic/Rect.h"

#include <algorithm>

namespace hx {

namespace {

    // Bits 0-5 as a signed 6-bit number.
    int32_t signed6(unsigned bits) { return (bits & 0x20) ? int32_t(bits & 0x3F) - 64 : int32_t(bits & 0x3F); }

} // namespace

uint16_t Rectlist::EncodeDeltaRect(Rect const& previous, Rect const& current)
{
    constexpr uint16_t cNoDelta = 0xFFFF;
    if (current.top != previous.bottom)
        return cNoDelta;
    int64_t height = 0;
    if (current.left < current.right) {
        height = int64_t(current.bottom) - previous.bottom;
        if (height > 15)
            return cNoDelta;
        height = std::max<int64_t>(height, 0);
    }
    int64_t dLeft = int64_t(previous.left) - current.left;
    int64_t dRight = int64_t(previous.right) - current.right;
    if (dLeft < -31 || dLeft > 31 || dRight < -31 || dRight > 31)
        return cNoDelta;
    return uint16_t((height << 12) | ((dLeft & 0x3F) << 6) | (dRight & 0x3F));
}

Rect Rectlist::DecodeDeltaRect(Rect const& previous, uint16_t code)
{
    return { Point::wrap(int64_t(previous.left) - signed6(code >> 6)), previous.bottom,
        Point::wrap(int64_t(previous.right) - signed6(code)), Point::wrap(int64_t(previous.bottom) + (code >> 12)) };
}

} // namespace hx
