// hx::StatBitArray: a bit grid (hx::BitArray) that always knows how many of its bits are set, per
// row and in total, so that "is anything set" and "how many in this row" cost nothing. Used for
// client and channel sets, scratch sets, the free-element maps of the pooled allocator and tile
// masks. Every changing operation updates the counts in the same pass from the population count
// of each changed word, and most return the change of the total (new total minus old).
//
// A value owned by whoever holds it; one thread at a time. Rows and positions outside the grid
// are ignored, as for hx::BitArray.
#pragma once

#include "mem/BitArray.h"

#include <cstdint>
#include <vector>

namespace hx {

class StatBitArray {
public:
    explicit StatBitArray(Point size);
    explicit StatBitArray(BitArray const& src);
    StatBitArray(StatBitArray const&) = default;
    StatBitArray& operator=(StatBitArray const& other) = default;
    // Becomes a copy of src's bits with fresh counts.
    StatBitArray& operator=(BitArray const& src);

    BitArray const& grid() const { return mGrid; }
    Point const& size() const { return mGrid.size(); }
    int32_t sum() const { return mSumSetPositions; }
    std::vector<int32_t> const& rowCounts() const { return mRowCounts; }
    bool get(unsigned x, unsigned y) const { return mGrid.get(x, y); }

    // Copies whole rows and their counts from a grid of the same width.
    int Assign(int destRow, StatBitArray const& src, int srcRow, int rows);
    // ANDs source rows in across this grid's whole width (0 or negative change).
    int AssignIntersect(int destRow, BitArray const& src, int srcRow, int rows);
    // Over the common width (0 or positive, 0 or negative change).
    int AssignUnion(int destRow, BitArray const& src, int srcRow, int rows);
    int AssignSubtract(int destRow, BitArray const& src, int srcRow, int rows);
    int AssignDownsizedTiles(int destRow, BitArray const& src, int srcRow, int srcRows, int factorX, int factorY);

    // Returns the number of bits cleared outside the new size.
    int Resize(Point const& size);
    // Clears every bit and count.
    void Reset();
    int Reset(unsigned x, unsigned y) { return count(y, mGrid.Reset(x, y)); }
    int Reset(int x, int y);
    int Set(unsigned x, unsigned y) { return count(y, mGrid.Set(x, y)); }
    // Return the number of bits cleared / newly set.
    int Reset(Rect const& r);
    int Reset(Region const& g);
    int Set(Rect const& r);
    int Set(Region const& g);
    // Sets every bit of the logical size.
    void Set();
    void Negate();

    bool equals(StatBitArray const& other) const;
    // 1: every set bit of other is set here (also when other has none); 2: some; 0: none.
    int bitArrayInBitArray(StatBitArray const& other) const;
    // Recounts every row and the total; logs and answers false on a mismatch.
    bool checkConsistency() const;

private:
    // Books a single bit's change in row y; returns it.
    int count(unsigned y, int change)
    {
        if (change) {
            mRowCounts[y] += change;
            mSumSetPositions += change;
        }
        return change;
    }

    std::vector<int32_t> mRowCounts;
    int32_t mSumSetPositions = 0;
    BitArray mGrid;
};

} // namespace hx
