// service::PixelMask: which pixels of a W by H tile an operation touches, one bit per pixel in row
// order (pixel p = W y + x is bit p mod 64 of word p / 64). Tile operations take the shared
// all-set instance g_allSet by address for the common whole-tile case so that they need not count
// bits; any mask with every bit set behaves like it. A plain value; g_allSet is read-only.
#pragma once

#include "graphic/Region.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace service {

template <int W, int H> class PixelMask {
public:
    static constexpr int cPixels = W * H;
    static constexpr int cWords = (cPixels + 63) / 64;
    static_assert(cPixels % 64 == 0, "a mask holds whole words");

    bool test(int p) const { return (mBits[p / 64] >> (p % 64)) & 1u; }
    bool test(int x, int y) const { return test(W * y + x); }
    void set(int p) { mBits[p / 64] |= uint64_t(1) << (p % 64); }
    void set(int x, int y) { set(W * y + x); }
    constexpr void clear() { mBits.fill(0); }
    constexpr void setAll() { mBits.fill(~uint64_t(0)); }

    int count() const
    {
        int n = 0;
        for (uint64_t word : mBits)
            n += std::popcount(word);
        return n;
    }
    bool isEmpty() const
    {
        return std::all_of(mBits.begin(), mBits.end(), [](uint64_t word) { return word == 0; });
    }
    // The shared instance or any mask with every pixel set.
    bool isWhole() const { return this == &g_allSet || count() == cPixels; }

    // Replaces the mask by the pixels of a region in tile coordinates, clipped to the tile;
    // returns the pixels set (the clipped areas summed).
    int AddMask(hx::Region const& region)
    {
        hx::Rectlist rects;
        region.GetRegionData(rects, true, true, 0);
        if (rects.size() == 1 && rects.front().Area() == cPixels) {
            setAll();
            return cPixels;
        }
        clear();
        int area = 0;
        for (hx::Rect const& r : rects) {
            int const left = std::clamp(r.left, 0, W);
            int const right = std::clamp(r.right, 0, W);
            int const top = std::clamp(r.top, 0, H);
            int const bottom = std::clamp(r.bottom, 0, H);
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x)
                    set(x, y);
            if (left < right && top < bottom)
                area += (right - left) * (bottom - top);
        }
        return area;
    }

    // All bits set from the start (constant-initialised): a user never sees it clear.
    static PixelMask const g_allSet;

    static constexpr PixelMask allSet()
    {
        PixelMask all;
        all.setAll();
        return all;
    }

    std::array<uint64_t, cWords> mBits {};
};

template <int W, int H> constinit PixelMask<W, H> const PixelMask<W, H>::g_allSet = PixelMask<W, H>::allSet();

} // namespace service
