// Read-only measurements over bitmaps (main colour, equality, PSNR, delta bounds) and the delta copy.
// Bitmaps of different sizes are compared over their common area.
#include "graphic/Bitmap.h"
#include "graphic/BitmapPixels.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace hx {

namespace {

// Width and height, each 0 when either is not positive.
Point bitmapSize(Bitmap const& b)
{
    return b.pitch() ? Point { b.m_width, b.m_height } : Point {};
}

Point common(Bitmap const& a, Bitmap const& b)
{
    Point const sa = bitmapSize(a);
    Point const sb = bitmapSize(b);
    return Point { std::min(sa.x, sb.x), std::min(sa.y, sb.y) };
}

} // namespace

std::pair<unsigned, unsigned> Bitmap::GetMainColor(Region const& r) const
{
    threading::ScopedLock lock(*this);
    Region const& clip = GetClipping();
    Region area = clip.NumRects() ? clip : Region(Rect { 0, 0, m_width, m_height });
    area.AssignIntersect(r);
    area.OffsetRgn(GetOrigin());

    Rectlist rects;
    area.GetRegionData(rects, true, true, 0);
    uint64_t total = 0;
    for (Rect& rect : rects) {
        rect = rect.Intersect(bounds());
        total += uint64_t(rect.Width()) * uint64_t(rect.Height());
    }
    uint64_t const step = std::max<uint64_t>(4, (total + 255) / 256);

    std::map<uint32_t, unsigned> counts;
    uint64_t counter = 0;
    for (Rect const& rect : rects) {
        uint64_t const width = uint64_t(rect.Width());
        uint64_t const pixelCount = width * uint64_t(rect.Height());
        if (counter >= pixelCount) {
            counter -= pixelCount;
            continue;
        }
        for (; counter < pixelCount; counter += step) {
            uint32_t const v = row(int(rect.top + counter / width))[rect.left + counter % width];
            ++counts[v & 0x00FFFFFFu];
        }
        counter -= pixelCount;
    }

    std::pair<unsigned, unsigned> winner { 0, 0 };
    for (auto const& [color, count] : counts) {
        if (count > winner.first)
            winner = { count, color };
    }
    return winner;
}

bool Bitmap::Equal(Bitmap const& other, Point& first, unsigned int* count) const
{
    threading::ScopedLock lock(*this);
    Point const size = bitmapSize(*this);
    if (size != bitmapSize(other))
        return false;
    size_t const n = size_t(size.x) * size_t(size.y);
    if (n == 0 || std::memcmp(m_pixels, other.m_pixels, n * 4) == 0) {
        if (count)
            *count = 0;
        return true;
    }
    unsigned differing = 0;
    for (size_t i = 0; i < n; ++i) {
        if (m_pixels[i] == other.m_pixels[i])
            continue;
        if (differing++ == 0)
            first = Point { int32_t(i % size_t(size.x)), int32_t(i / size_t(size.x)) };
    }
    if (count)
        *count = differing;
    return differing == 0;
}

float Bitmap::ComputePSNR(Bitmap const& other) const
{
    threading::ScopedLock lock(*this);
    Point const size = common(*this, other);
    uint64_t const n = uint64_t(size.x) * uint64_t(size.y);
    if (n == 0)
        return std::numeric_limits<float>::quiet_NaN();
    uint64_t sums[3] = { 0, 0, 0 };
    for (int y = 0; y < size.y; ++y) {
        uint32_t const* a = row(y);
        uint32_t const* b = other.row(y);
        for (int x = 0; x < size.x; ++x) {
            for (int c = 0; c < 3; ++c) {
                int const d = int((a[x] >> (8 * c)) & 0xFF) - int((b[x] >> (8 * c)) & 0xFF);
                sums[c] += uint64_t(d * d);
            }
        }
    }
    double total = 0;
    int counted = 0;
    for (uint64_t sum : sums) {
        if (sum == 0)
            continue;
        total += 10.0 * std::log10(65025.0 / (double(sum) / double(n)));
        ++counted;
    }
    return counted ? float(total / counted) : 0.0f;
}

Rect Bitmap::GetDeltaBoundingRect(Bitmap const& other) const
{
    threading::ScopedLock otherLock(other);
    threading::ScopedLock lock(*this);
    Point const otherSize = bitmapSize(other);
    Rect result { otherSize.x, otherSize.y, 0, 0 };
    if (pitch() == 0 || otherSize.y <= 0)
        return result;
    Point const size = common(*this, other);
    for (int y = 0; y < size.y; ++y) {
        uint32_t const* a = row(y);
        uint32_t const* b = other.row(y);
        for (int x = 0; x < size.x; ++x) {
            if (a[x] == b[x])
                continue;
            result.left = std::min(result.left, x);
            result.top = std::min(result.top, y);
            result.right = std::max(result.right, x);
            result.bottom = std::max(result.bottom, y);
        }
    }
    return result;
}

void Bitmap::CopyDelta(Point const& p, Rect const& rc, Bitmap const& src)
{
    if (m_pixels == nullptr || src.m_pixels == nullptr)
        return;
    Point const shift { Point::wrap(int64_t(p.x) - rc.left), Point::wrap(int64_t(p.y) - rc.top) };
    Rect const t = pixels::movedWithin(rc.Intersect(src.bounds()), shift, bounds());
    for (int y = t.bottom - 1; y >= t.top; --y) {
        uint32_t const* s = pixels::sourcePixel(src, t.left, y, shift);
        uint32_t* d = row(y) + t.left;
        for (int i = 0, n = t.Width(); i < n; ++i)
            d[i] = ((d[i] ^ s[i]) & 0x00FFFFFFu) == 0 ? RGBQUAD::TRANSPARENT_C : s[i];
    }
}

} // namespace hx
