// hx::Region: an arbitrary pixel area (changed areas of a desktop, window shapes, view and clip
// regions) kept as one record of the band region engine (graphic/ZRegion.h) that each region owns
// alone. Adds building from rectangles, set operations in place and as new values, moving and
// scaling to tile grids, queries, ordering, the ordered rectangle list, cutting into cost-optimised
// rectangle lists, and conversion to and from QRegion.
//
// Shared through SmartPtr or used as a value. No lock: one region is used by one thread at a time;
// different regions may be used on different threads at once. Nothing here throws except
// std::bad_alloc when a region cannot get its record at construction.
//
// 16-bit path: AddRect (and everything documented as adding through it) passes each rectangle
// through the engine's 16-bit rectangle record, so coordinates beyond -32768..32767 and sizes beyond
// 65535 are reduced to their low 16 bits there. The constructors, Reset, SubRect and SetRectsRgn keep
// full 32-bit coordinates.
#pragma once

#include "delegate/SmartPtr.h"
#include "graphic/Rect.h"
#include "graphic/ZRegion.h"

#include <cstdint>
#include <iosfwd>

class QRegion;

namespace hx {

// Rectangles given to a region are clamped to -MaxPtTypeValue .. MaxPtTypeValue.
constexpr int32_t MaxPtTypeValue = 2147483647;

class Region : public smart_ptr::Obj {
public:
    Region();
    Region(Rect const& r);
    Region(Rectlist const& list);
    Region(Region const& other);
    ~Region() override;
    // Copies boxes and extents only; the shared-object identity stays.
    Region& operator=(Region const& other);

    void CopyFrom(Region const& other);
    // Empty; keeps the box array for reuse.
    void Clear();
    void Reset(Rect const& r);
    void SetRectsRgn(Rectlist const& list);
    // Installs boxes that already satisfy the band invariants, and their exact bounding box.
    // Nothing is validated.
    void SetExtentsAndOrderedRects(Rect const& extents, Rectlist const& boxes);

    void AddRect(Rect const& r);
    void AddRect(int x, int y, int width, int height);
    void SubRect(Rect const& r);
    void AssignUnion(Region const& other);
    void AssignIntersect(Region const& other);
    void AssignSubtract(Region const& other);
    void AssignXor(Region const& other);
    void OffsetRgn(Point const& d);
    // Multiplies every box by mul, snaps it to the grid snap (inward: only whole cells) and
    // divides it by div. A snap grid with a component below 1 is refused (logged; no change).
    void AssignScale(Point mul, Point snap, bool inward, Point div);

    Region Union(Region const& other) const;
    Region Intersect(Region const& other) const;
    Region Subtract(Region const& other) const;

    // (0, 0, 0, 0) for an empty region.
    Rect GetRgnBox() const;
    int NumRects() const;
    // Sum of the box areas modulo 2^32.
    uint32_t Area() const;
    // Overlap score 0..100: 200 x area(this and other) / (area(this) + area(other)).
    int Derivation(Region const& other) const;
    bool equals(Region const& other) const;
    // This region equals other moved by offset.
    bool equals(Region const& other, Point offset) const;
    // Strict order: extents, then box count, then the boxes.
    bool Less(Region const& other) const;
    bool MightBeRelative() const;
    bool PointInRegion(Point const& p) const;
    // RectangleOut (0), RectangleIn (1) or RectanglePart (2).
    int RectInRegion(Rect const& r) const;
    // The single box of largest area (the first of equal ones).
    Rect GetLargestIncludedRect() const;
    Rect GetRectFromPoint(Point const& p) const;
    // The boxes in the chosen order, each cut into full-width strips of at most maxArea pixels
    // where at least one row fits (maxArea 0 or below a box's width: the box whole).
    bool GetRegionData(Rectlist& out, bool leftToRight, bool topToBottom, int maxArea) const;
    bool check_integrity() const { return true; }

    // Greedy merging under a cost per pixel and per rectangle. rectCost below 3 would never end:
    // it is logged and out receives the boxes unmerged.
    void MinimizeRectCosts(int pixelCost, int rectCost, Rectlist& out) const;
    // Appends a grid-snapped cover whose merged rectangles stay within maxArea. A grid component
    // below 1 is refused (logged; nothing appended).
    void ScaleAndMinimzeCosts(Point grid, unsigned maxArea, Rectlist& out) const;
    // The boxes above the first step line at which at least `area` pixels lie above. A step
    // below 1 is refused (logged; out empty).
    void GetAreaAsRegionData(unsigned area, int step, Rectlist& out) const;
    // Takes about `area` pixels from the start (or end) into the returned region; this one keeps
    // the rest.
    Region AssignSubtractArea(int area, bool fromStart);

    static QRegion asQRegion(Region const& r);
    static Region fromQRegion(QRegion const& q);

    // The engine record, for readers that walk the boxes directly.
    _ZRegion const* engineRegion() const { return mRegion; }

private:
    _ZRegion* mRegion;
};

// "num rects <n> extents <x>,<y> <w>x<h>", then one line "rect <x>,<y> <w>x<h>" per box, indented
// one log level deeper than the calling thread's current log indentation.
std::ostream& operator<<(std::ostream& out, Region const& region);

} // namespace hx
