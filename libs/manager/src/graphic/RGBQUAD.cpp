#include "graphic/RGBQUAD.h"

#include "time/Time.h"

#include <ostream>

namespace hx {

namespace {

// 256 for opaque down to 0 for fully transparent, skipping 127 so that both ends are exact.
int opacityWeight(unsigned value)
{
    int const t = int(value >> 24);
    return t <= 128 ? 256 - t : 255 - t;
}

int weighted(int weight, unsigned value, int shift)
{
    return (weight * int((value >> shift) & 0xFF)) >> 8;
}

} // namespace

void RGBQUAD::SetRandomColor()
{
    uint64_t const c1 = time::time_qs();
    uint64_t const c2 = time::time_qs();
    uint64_t const c3 = time::time_qs();
    value = uint32_t((c1 ^ (c2 << 8) ^ (c3 << 16)) % 16777215u);
}

unsigned RGBQUAD::RgbSquareDistance(unsigned a, unsigned b)
{
    int const wa = opacityWeight(a);
    int const wb = opacityWeight(b);
    unsigned sum = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int const d = weighted(wa, a, shift) - weighted(wb, b, shift);
        sum += unsigned(d * d);
    }
    return sum;
}

unsigned RGBQUAD::ArgbSquareDistance(unsigned a, unsigned b)
{
    int const d = opacityWeight(a) - opacityWeight(b);
    return RgbSquareDistance(a, b) + 3u * unsigned(d * d);
}

void RGBQUAD::InterimValue(RGBQUAD& out, RGBQUAD const& p, RGBQUAD const& q, int k)
{
    uint32_t result = out.value & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        int64_t const pc = (p.value >> shift) & 0xFF;
        int64_t const qc = (q.value >> shift) & 0xFF;
        int64_t const diff = pc > qc ? pc - qc : qc - pc;
        result |= (uint32_t((int64_t(k) * diff) / 1024) & 0xFFu) << shift;
    }
    out.value = result;
}

void RGBQUAD::FlipBGRAToRGBAArea(unsigned* values, int count)
{
    for (int i = 0; i < count; ++i) {
        unsigned const v = values[i];
        values[i] = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
    }
}

std::ostream& operator<<(std::ostream& out, RGBQUAD const& color)
{
    return out << "red: " << int(color.red()) << ", green: " << int(color.green()) << ", blue: " << int(color.blue());
}

} // namespace hx
