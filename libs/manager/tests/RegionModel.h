// Checkers for the band region engine: a plain pixel-mask model of a small window, pixman's
// regions as an independent implementation, and the band invariants every result must keep.
#pragma once

#include "graphic/Region.h"
#include "graphic/ZRegion.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace hx {
// Box order: x1, x2, y1, y2.
inline std::ostream& operator<<(std::ostream& out, Box const& b)
{
    return out << "(" << b.x1 << ", " << b.x2 << ", " << b.y1 << ", " << b.y2 << ")";
}
} // namespace hx

namespace regiontest {

inline std::vector<hx::Box> boxesOf(hx::_ZRegion const* r)
{
    return std::vector<hx::Box>(r->boxes, r->boxes + r->count);
}

inline std::vector<hx::Box> boxesOf(pixman_region32_t* p)
{
    int n = 0;
    pixman_box32_t const* b = pixman_region32_rectangles(p, &n);
    std::vector<hx::Box> out;
    for (int i = 0; i < n; ++i)
        out.push_back(hx::Box { b[i].x1, b[i].x2, b[i].y1, b[i].y2 });
    return out;
}

inline std::string describe(std::vector<hx::Box> const& boxes)
{
    std::ostringstream out;
    for (auto const& b : boxes)
        out << b << " ";
    return out.str();
}

// Invariants 1 to 6 of the engine's results.
inline ::testing::AssertionResult bandsConsistent(hx::_ZRegion const* r)
{
    auto fail = [r](char const* what, int64_t i) {
        return ::testing::AssertionFailure() << what << " at box " << i << " of " << describe(boxesOf(r));
    };
    if (r->capacity < 1 || r->count < 0 || r->count > r->capacity)
        return ::testing::AssertionFailure() << "capacity " << r->capacity << ", count " << r->count;
    if (r->count == 0) {
        if (!(r->extents == hx::Box {}))
            return ::testing::AssertionFailure() << "empty region with extents " << r->extents;
        return ::testing::AssertionSuccess();
    }
    hx::Box const* b = r->boxes;
    int64_t bandStart = 0;
    hx::Box e { b[0].x1, b[0].x2, b[0].y1, b[r->count - 1].y2 };
    for (int64_t i = 0; i < r->count; ++i) {
        if (b[i].x1 >= b[i].x2 || b[i].y1 >= b[i].y2)
            return fail("empty box", i);
        e.x1 = std::min(e.x1, b[i].x1);
        e.x2 = std::max(e.x2, b[i].x2);
        if (i == 0)
            continue;
        if (b[i].y1 == b[i - 1].y1) {
            if (b[i].y2 != b[i - 1].y2)
                return fail("band with two bottoms", i);
            if (b[i - 1].x2 >= b[i].x1)
                return fail("boxes of a band overlap or touch", i);
            continue;
        }
        if (b[i].y1 < b[i - 1].y2)
            return fail("bands overlap or are out of order", i);
        if (b[i].y1 == b[i - 1].y2) {
            // The band before this one runs from bandStart to i; equal spans must have been merged.
            int64_t end = i + 1;
            while (end < r->count && b[end].y1 == b[i].y1)
                ++end;
            if (end - i == i - bandStart) {
                bool same = true;
                for (int64_t k = 0; k < end - i && same; ++k)
                    same = b[bandStart + k].x1 == b[i + k].x1 && b[bandStart + k].x2 == b[i + k].x2;
                if (same)
                    return fail("uncoalesced bands", i);
            }
        }
        bandStart = i;
    }
    if (!(e == r->extents))
        return ::testing::AssertionFailure() << "extents " << r->extents << ", boxes span " << e;
    return ::testing::AssertionSuccess();
}

// The pixels of the square window [cOrigin, cOrigin + cSide) in both axes, one bit each.
struct PixelMask {
    static constexpr int cOrigin = -64;
    static constexpr int cSide = 256;
    static constexpr int cWordsPerRow = cSide / 64;
    std::vector<uint64_t> words = std::vector<uint64_t>(cSide * cWordsPerRow);

    static bool inWindow(int v) { return v >= cOrigin && v < cOrigin + cSide; }
    static bool boxInWindow(hx::Box const& b)
    {
        return inWindow(b.x1) && inWindow(b.y1) && b.x2 <= cOrigin + cSide && b.y2 <= cOrigin + cSide;
    }
    bool get(int x, int y) const
    {
        if (!inWindow(x) || !inWindow(y))
            return false;
        int const col = x - cOrigin;
        return (words[(y - cOrigin) * cWordsPerRow + col / 64] >> (col % 64)) & 1u;
    }
    void set(int x, int y, bool v)
    {
        int const col = x - cOrigin;
        uint64_t& w = words[(y - cOrigin) * cWordsPerRow + col / 64];
        uint64_t const bit = uint64_t { 1 } << (col % 64);
        w = v ? (w | bit) : (w & ~bit);
    }
    void fill(hx::Box const& b)
    {
        for (int y = b.y1; y < b.y2; ++y)
            for (int x = b.x1; x < b.x2; ++x)
                set(x, y, true);
    }
    // Word by word: f(this word, other word).
    template <class F> PixelMask combined(PixelMask const& o, F f) const
    {
        PixelMask out;
        for (size_t i = 0; i < words.size(); ++i)
            out.words[i] = f(words[i], o.words[i]);
        return out;
    }
    PixelMask moved(int dx, int dy) const
    {
        PixelMask out;
        for (int y = cOrigin; y < cOrigin + cSide; ++y)
            for (int x = cOrigin; x < cOrigin + cSide; ++x)
                if (get(x, y))
                    out.set(x + dx, y + dy, true);
        return out;
    }
    // Every horizontal run loses |d| pixels at each end (gains, for negative d); then vertically.
    // A pixel stays when all pixels within distance |d| along the axis are set (any, for growing).
    PixelMask shrunk(int dx, int dy) const
    {
        auto pass = [](PixelMask const& in, int d, bool horizontal) {
            if (d == 0)
                return in;
            PixelMask out;
            int const n = d < 0 ? -d : d;
            for (int line = cOrigin; line < cOrigin + cSide; ++line) {
                auto at = [&](int k) { return horizontal ? in.get(k, line) : in.get(line, k); };
                int inWindow = 0; // set pixels among k - n .. k + n
                for (int k = cOrigin - n; k < cOrigin + n; ++k)
                    inWindow += at(k);
                for (int k = cOrigin; k < cOrigin + cSide; ++k) {
                    inWindow += at(k + n);
                    bool const v = d > 0 ? inWindow == 2 * n + 1 : inWindow > 0;
                    if (horizontal)
                        out.set(k, line, v);
                    else
                        out.set(line, k, v);
                    inWindow -= at(k - n);
                }
            }
            return out;
        };
        return pass(pass(*this, dx, true), dy, false);
    }
    bool operator==(PixelMask const& o) const { return words == o.words; }
};

// The region's pixels; fails when a box leaves the window.
inline ::testing::AssertionResult render(hx::_ZRegion const* r, PixelMask& out)
{
    out = PixelMask {};
    for (int64_t i = 0; i < r->count; ++i) {
        if (!PixelMask::boxInWindow(r->boxes[i]))
            return ::testing::AssertionFailure() << "box " << r->boxes[i] << " leaves the model's window";
        out.fill(r->boxes[i]);
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult samePixels(hx::_ZRegion const* r, PixelMask const& model)
{
    PixelMask mine;
    if (auto ok = render(r, mine); !ok)
        return ok;
    if (mine == model)
        return ::testing::AssertionSuccess();
    for (int y = PixelMask::cOrigin; y < PixelMask::cOrigin + PixelMask::cSide; ++y)
        for (int x = PixelMask::cOrigin; x < PixelMask::cOrigin + PixelMask::cSide; ++x)
            if (mine.get(x, y) != model.get(x, y))
                return ::testing::AssertionFailure()
                    << "pixel (" << x << ", " << y << ") is " << mine.get(x, y) << ", model says " << model.get(x, y);
    return ::testing::AssertionFailure();
}

// pixman's result for the same pixels must have the very same boxes: with the invariants above
// the banded form of a pixel set is unique.
inline ::testing::AssertionResult sameBoxes(hx::_ZRegion const* r, pixman_region32_t* p)
{
    auto const mine = boxesOf(r);
    auto const theirs = boxesOf(p);
    if (mine.size() == theirs.size() && std::equal(mine.begin(), mine.end(), theirs.begin()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\n ours:   " << describe(mine) << "\n pixman: " << describe(theirs);
}

// A pixman region holding the mask's pixels, made of its row runs.
inline void pixmanFromMask(PixelMask const& m, pixman_region32_t* p)
{
    std::vector<pixman_box32_t> runs;
    for (int y = PixelMask::cOrigin; y < PixelMask::cOrigin + PixelMask::cSide; ++y) {
        for (int x = PixelMask::cOrigin; x < PixelMask::cOrigin + PixelMask::cSide;) {
            if (!m.get(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (m.get(end, y))
                ++end;
            runs.push_back(pixman_box32_t { x, y, end, y + 1 });
            x = end;
        }
    }
    pixman_region32_fini(p);
    pixman_region32_init_rects(p, runs.data(), static_cast<int>(runs.size()));
}

// A list of rectangles as "(left, top, right, bottom) " items, for failure messages.
inline std::string listed(hx::Rectlist const& list)
{
    std::ostringstream out;
    for (hx::Rect const& r : list)
        out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ") ";
    return out.str();
}

// The union of the rectangles, added one by one.
inline hx::Region regionOf(hx::Rectlist const& rects)
{
    hx::Region r;
    for (hx::Rect const& rect : rects)
        r.AddRect(rect);
    return r;
}

} // namespace regiontest
