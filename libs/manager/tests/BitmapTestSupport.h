// Helpers of the bitmap tests: recognisable pixel patterns and whole-picture snapshots.
#pragma once

#include "graphic/Bitmap.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace bitmaptest {

// Every pixel different, with varied top bytes.
inline uint32_t patternAt(int x, int y, uint32_t seed = 0)
{
    uint32_t v = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    return v ^ (v >> 15);
}

inline void paint(hx::Bitmap& b, uint32_t seed = 0)
{
    for (int y = 0; y < b.m_height; ++y)
        for (int x = 0; x < b.m_width; ++x)
            b.row(y)[x] = patternAt(x, y, seed);
}

inline std::vector<uint32_t> snapshot(hx::Bitmap const& b)
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < b.m_height && b.pitch(); ++y)
        for (int x = 0; x < b.m_width; ++x)
            pixels.push_back(b.row(y)[x]);
    return pixels;
}

// The pixels set to `color`, as "(x,y) " in row order.
inline std::string pixelsOfColor(hx::Bitmap const& b, uint32_t color)
{
    std::ostringstream out;
    for (int y = 0; y < b.m_height; ++y)
        for (int x = 0; x < b.m_width; ++x)
            if (b.row(y)[x] == color)
                out << "(" << x << "," << y << ") ";
    return out.str();
}

// Red, green, blue bytes of every pixel in row order, as ImageMagick's "rgb:" form writes them.
inline std::string rgbBytes(hx::Bitmap const& b)
{
    std::string out;
    for (int y = 0; y < b.m_height && b.pitch(); ++y) {
        for (int x = 0; x < b.m_width; ++x) {
            uint32_t const v = b.row(y)[x];
            out += char(v >> 16);
            out += char(v >> 8);
            out += char(v);
        }
    }
    return out;
}

inline bool contains(hx::Rect const& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace bitmaptest
