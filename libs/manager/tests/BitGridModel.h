// A plain model of a bit grid (one byte per bit) and checks that a hx::BitArray holds exactly its
// bits and nothing outside its logical size.
#pragma once

#include "mem/BitArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace bitgridtest {

struct Grid {
    int w = 0;
    int h = 0;
    std::vector<uint8_t> bits;

    Grid(int width, int height)
        : w(width)
        , h(height)
        , bits(size_t(width) * size_t(height))
    {
    }
    bool get(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && bits[size_t(y) * w + x]; }
    void set(int x, int y, bool v)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            bits[size_t(y) * w + x] = v;
    }
    int count() const
    {
        int n = 0;
        for (uint8_t b : bits)
            n += b;
        return n;
    }
    int rowCount(int y) const
    {
        int n = 0;
        for (int x = 0; x < w; ++x)
            n += get(x, y);
        return n;
    }
};

// Same size, same bits, and every stored bit outside the logical size clear.
inline ::testing::AssertionResult sameBits(hx::BitArray const& a, Grid const& m)
{
    if (a.size().x != m.w || a.size().y != m.h)
        return ::testing::AssertionFailure() << "size " << a.size() << ", model " << m.w << "x" << m.h;
    for (int y = 0; y < a.rows(); ++y) {
        for (uint32_t k = 0; k < a.wordsPerRow(); ++k) {
            uint32_t const word = a.word(k, y);
            for (int b = 0; b < 32; ++b) {
                int const x = int(k) * 32 + b;
                bool const bit = (word >> b) & 1u;
                if (bit != m.get(x, y))
                    return ::testing::AssertionFailure() << "bit (" << x << ", " << y << ") is " << bit;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

inline Grid modelOf(hx::BitArray const& a)
{
    Grid m(a.size().x, a.size().y);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            m.set(x, y, a.get(unsigned(x), unsigned(y)));
    return m;
}

inline hx::BitArray gridOf(Grid const& m)
{
    hx::BitArray a(hx::Point { m.w, m.h });
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            if (m.get(x, y))
                a.Set(unsigned(x), unsigned(y));
    return a;
}

struct RandomGrids {
    std::mt19937 rng;
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    // About a third of the bits set.
    Grid grid(int w, int h)
    {
        Grid m(w, h);
        for (auto& b : m.bits)
            b = pick(0, 2) == 0;
        return m;
    }
};

// Row union (set) or subtraction over the common width: source rows srcRow.. into rows destRow..
inline void combineRows(Grid& m, Grid const& s, int destRow, int srcRow, int rows, bool set)
{
    int const c = std::min(m.w, s.w);
    for (int i = 0; i < rows; ++i)
        for (int x = 0; x < c; ++x)
            if (s.get(x, srcRow + i))
                m.set(x, destRow + i, set);
}

// Each factorX x factorY block of source rows ORed into one bit.
inline void downsize(Grid& m, Grid const& s, int destRow, int srcRow, int rows, int factorX, int factorY)
{
    for (int i = 0; i < rows; ++i)
        for (int x = 0; x < s.w; ++x)
            if (s.get(x, srcRow + i))
                m.set(x / factorX, destRow + i / factorY, true);
}

inline Grid resized(Grid const& m, int w, int h)
{
    Grid out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.set(x, y, m.get(x, y));
    return out;
}

} // namespace bitgridtest
