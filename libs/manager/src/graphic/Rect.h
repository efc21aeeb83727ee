// Integer screen geometry: points (also sizes and grid steps), half-open rectangles and ordered
// rectangle lists, plus positions relative to a rectangle's corner. Plain values, copied freely,
// usable on any thread. Arithmetic that could leave 32 bits is done wider, so extreme coordinates
// give defined (wrapped) results, never undefined behaviour.
//
// Rules: a rectangle is empty when left >= right or top >= bottom; an empty rectangle has width
// and height 0 whatever its fields hold. Right and bottom are exclusive.
#pragma once

#include "ErrorID.h"

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace hx {

namespace mem {
class MemoryAtomList;
}

struct Point {
    int32_t x = 0;
    int32_t y = 0;

    // "    x: %i, y: %i"
    std::string toString() const;

    friend bool operator==(Point const&, Point const&) = default;
    // Ordered by x, then y (maps keyed by sizes rely on it).
    friend auto operator<=>(Point const&, Point const&) = default;
    friend Point operator+(Point a, Point b) { return { wrap(int64_t(a.x) + b.x), wrap(int64_t(a.y) + b.y) }; }
    friend Point operator-(Point a, Point b) { return { wrap(int64_t(a.x) - b.x), wrap(int64_t(a.y) - b.y) }; }

    // The low 32 bits of a wide result, as two's complement.
    static int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
};

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool IsEmpty() const { return left >= right || top >= bottom; }
    int32_t Width() const;
    int32_t Height() const;
    // Width x height, wrapped to 32 bits.
    int32_t Area() const;
    // The common part; all fields 0 when the two do not overlap.
    Rect Intersect(Rect const& other) const;

    // Overlap as a percentage 0..100: 200 x common area / (sum of areas); 0 when both are empty.
    int Derivation(Rect const& other) const;

    // Grows outward to the grid (steps at least 1); an empty rectangle may become non-empty.
    void AssignSnap(Point grid);
    Rect Snap(Point grid) const;
    // Shrinks inward to the grid; empty when no whole cell fits.
    Rect SnapMin(Point grid) const;

    // Cuts a full-height strip of about `area` pixels off the left (or right) side and returns
    // it; this rectangle keeps the rest. All fields 0 and no change for an empty rectangle.
    Rect AssignSubtractArea(int area, bool fromLeft);

    // The corner point's text, then "    rect: %s, %ix%i" with it, the width and the height.
    std::string toString() const;

    friend bool operator==(Rect const&, Rect const&) = default;
};

std::ostream& operator<<(std::ostream& out, Point const& point);
std::ostream& operator<<(std::ostream& out, Rect const& rect);

// Rectangles in the order they were added; nothing sorts or merges them.
class Rectlist : public std::vector<Rect> {
public:
    using std::vector<Rect>::vector;

    void CopyFrom(std::vector<Rect> const& rects);
    // Sum of the non-empty rectangles' areas, wrapped to 32 bits.
    uint32_t Area() const;

    // Appends the compact delta-coded form to the end of the buffer.
    void serialize(mem::MemoryAtomList& buffer) const;
    // Takes one coded list from the front of the buffer and appends its rectangles. A buffer that
    // ends inside the list gives sl_DataContentError; what was decoded before stays appended.
    ErrorID deserialize(mem::MemoryAtomList& buffer);

    // The delta word for `current` after `previous`, or 0xFFFF when it has no delta form.
    static uint16_t EncodeDeltaRect(Rect const& previous, Rect const& current);
    static Rect DecodeDeltaRect(Rect const& previous, uint16_t code);
};

// Each rectangle on a line of its own, indented by the calling thread's log indentation.
std::ostream& operator<<(std::ostream& out, Rectlist const& list);

// A position defined against a rectangle given later: a corner, a proportion of the size in
// 1/10000, and a pixel offset, per axis.
class RelativeCorner {
public:
    enum X_Pos : int32_t { FromLeft = 0, FromRight = 1 };
    enum Y_Pos : int32_t { FromTop = 0, FromBottom = 1 };

    void Set(X_Pos xPos, int xPart, int xOffset, Y_Pos yPos, int yPart, int yOffset);
    Point Absolute(Rect const& r) const;

    X_Pos mXPos = FromLeft;
    Y_Pos mYPos = FromTop;
    int32_t mXPart = 0;
    int32_t mYPart = 0;
    int32_t mXOffset = 0;
    int32_t mYOffset = 0;
};

} // namespace hx
