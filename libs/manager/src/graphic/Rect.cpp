#include "graphic/Rect.h"

#include "FullLog.h"
#include "basic_service.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace hx {

namespace {

// Largest multiple of g not above v; g >= 1.
int64_t floorTo(int64_t v, int64_t g)
{
    if (v < 0)
        v += 1 - g;
    return v - v % g;
}

// Smallest multiple of g not below v; g >= 1.
int64_t ceilTo(int64_t v, int64_t g)
{
    if (v > 0)
        v += g - 1;
    return v - v % g;
}

int64_t wideWidth(Rect const& r)
{
    return r.IsEmpty() ? 0 : int64_t(r.right) - r.left;
}
int64_t wideHeight(Rect const& r)
{
    return r.IsEmpty() ? 0 : int64_t(r.bottom) - r.top;
}

// Width and height are below 2^32 each, so their product fits 64 unsigned bits.
uint64_t wideRectArea(Rect const& r)
{
    return uint64_t(wideWidth(r)) * uint64_t(wideHeight(r));
}

} // namespace

std::string Point::toString() const
{
    char text[512];
    std::snprintf(text, size_t(basic_service::set_final_char(text, sizeof text)), "    x: %i, y: %i", x, y);
    return text;
}

int32_t Rect::Width() const
{
    return Point::wrap(wideWidth(*this));
}

int32_t Rect::Height() const
{
    return Point::wrap(wideHeight(*this));
}

int32_t Rect::Area() const
{
    return Point::wrap(int64_t(wideRectArea(*this)));
}

Rect Rect::Intersect(Rect const& other) const
{
    Rect common { std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
        std::min(bottom, other.bottom) };
    return common.IsEmpty() ? Rect {} : common;
}

int Rect::Derivation(Rect const& other) const
{
    unsigned __int128 sum = (unsigned __int128)wideRectArea(*this) + wideRectArea(other);
    if (sum == 0)
        return 0;
    return int((unsigned __int128)200 * wideRectArea(Intersect(other)) / sum);
}

void Rect::AssignSnap(Point grid)
{
    *this = Snap(grid);
}

Rect Rect::Snap(Point grid) const
{
    return { Point::wrap(floorTo(left, grid.x)), Point::wrap(floorTo(top, grid.y)), Point::wrap(ceilTo(right, grid.x)),
        Point::wrap(ceilTo(bottom, grid.y)) };
}

Rect Rect::SnapMin(Point grid) const
{
    return { Point::wrap(ceilTo(left, grid.x)), Point::wrap(ceilTo(top, grid.y)), Point::wrap(floorTo(right, grid.x)),
        Point::wrap(floorTo(bottom, grid.y)) };
}

Rect Rect::AssignSubtractArea(int area, bool fromLeft)
{
    uint64_t width = uint64_t(wideWidth(*this));
    uint64_t height = uint64_t(wideHeight(*this));
    if (width == 0 || height == 0)
        return {};
    // The whole number of columns nearest to `area` pixels; a negative area counts as huge.
    uint64_t columns = std::min<uint64_t>((height / 2 + uint32_t(area)) / height, width);
    Rect strip = *this;
    if (fromLeft) {
        strip.right = Point::wrap(int64_t(left) + int64_t(columns));
        left = strip.right;
    } else {
        strip.left = Point::wrap(int64_t(right) - int64_t(columns));
        right = strip.left;
    }
    return strip;
}

std::string Rect::toString() const
{
    char text[512];
    std::snprintf(text, size_t(basic_service::set_final_char(text, sizeof text)), "    rect: %s, %ix%i",
        Point { left, top }.toString().c_str(), Width(), Height());
    return text;
}

std::ostream& operator<<(std::ostream& out, Point const& point)
{
    return out << point.toString();
}

std::ostream& operator<<(std::ostream& out, Rect const& rect)
{
    return out << rect.toString();
}

std::ostream& operator<<(std::ostream& out, Rectlist const& list)
{
    for (Rect const& r : list)
        out << tab << r.toString() << std::endl;
    return out;
}

void Rectlist::CopyFrom(std::vector<Rect> const& rects)
{
    assign(rects.begin(), rects.end());
}

uint32_t Rectlist::Area() const
{
    uint32_t sum = 0;
    for (Rect const& r : *this)
        sum += uint32_t(r.Area());
    return sum;
}

void RelativeCorner::Set(X_Pos xPos, int xPart, int xOffset, Y_Pos yPos, int yPart, int yOffset)
{
    mXPos = xPos;
    mXPart = xPart;
    mXOffset = xOffset;
    mYPos = yPos;
    mYPart = yPart;
    mYOffset = yOffset;
}

Point RelativeCorner::Absolute(Rect const& r) const
{
    int64_t x = mXPos != FromLeft ? r.right : r.left;
    if (mXPart != 0)
        x += wideWidth(r) * mXPart / 10000;
    x += mXOffset;
    int64_t y = mYPos != FromTop ? r.bottom : r.top;
    if (mYPart != 0)
        y += wideHeight(r) * mYPart / 10000;
    y += mYOffset;
    return { Point::wrap(x), Point::wrap(y) };
}

} // namespace hx
