// hx::BitArray: a two-dimensional grid of bits (one per screen tile, per client or channel, per
// pool block). Set and cleared by bit, rectangle and region; combined row-wise with another grid at
// row offsets; reduced block-wise to a coarser grid; negated, compared, walked bit by bit and
// turned back into a region or into a short list of merged rectangles.
//
// Storage: 32-bit words, row after row; bit (x, y) is bit x % 32 of word x / 32 + y * stride.
// The physical size (stride in words, rows) may exceed the logical size after a resize; reading
// a word outside the physical size yields 0. Every bit outside the logical size is always 0.
//
// A grid is a value owned by whoever holds it; one thread at a time. Positions and rows that lie
// outside the grid are ignored (nothing is written outside the storage), as are block factors
// below 1. Nothing here throws except std::bad_alloc.
#pragma once

#include "graphic/Rect.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hx {

class Region;

class BitArray {
public:
    // Walks the set bits in row-major order; the end position is (0, height).
    class iterator {
    public:
        // On the first set bit at or after start.
        iterator(Point const& start, BitArray const& a);
        void operator++();
        Point const& operator*() const { return mPos; }
        bool atEnd() const { return mPos.y >= mArray->mSize.y; }
        friend bool operator==(iterator const& a, iterator const& b)
        {
            return a.mArray == b.mArray && a.mPos == b.mPos;
        }

        BitArray const* mArray;
        Point mPos;
    };

    BitArray() = default;
    // size.x bits per row, size.y rows, all zero.
    explicit BitArray(Point const& size);
    BitArray(BitArray const& other);
    BitArray& operator=(BitArray const& other);

    Point const& size() const { return mSize; }
    uint32_t wordsPerRow() const { return mWordsPerRow; }
    int32_t rows() const { return mRows; }
    // Word `index` of row `row`; 0 outside the physical size.
    uint32_t word(uint32_t index, int32_t row) const
    {
        return index < mWordsPerRow && uint32_t(row) < uint32_t(mRows) ? mBits[size_t(row) * mWordsPerRow + index] : 0;
    }
    bool get(unsigned x, unsigned y) const { return (word(x / 32, int32_t(y)) >> (x % 32)) & 1u; }

    // Changes the logical size; storage grows with room to spare and never shrinks. Bits of the
    // old area outside the new one are cleared (their rows' counts lowered when withCount is set;
    // rows beyond rowCounts are not counted). Returns the number cleared with withCount, else -1.
    int Resize(Point const& size, bool withCount, std::vector<int>* rowCounts);

    // +1 when the bit was clear, else 0. Inline: the pooled allocator calls these on every
    // allocation and release.
    int Set(unsigned x, unsigned y)
    {
        if (x >= unsigned(mSize.x) || y >= unsigned(mSize.y))
            return 0;
        uint32_t& w = rowPtr(int32_t(y))[x / 32];
        uint32_t const bit = uint32_t(1) << (x % 32);
        if (w & bit)
            return 0;
        w |= bit;
        return 1;
    }
    // -1 when the bit was set, else 0.
    int Reset(unsigned x, unsigned y)
    {
        if (x >= unsigned(mSize.x) || y >= unsigned(mSize.y))
            return 0;
        uint32_t& w = rowPtr(int32_t(y))[x / 32];
        uint32_t const bit = uint32_t(1) << (x % 32);
        if (!(w & bit))
            return 0;
        w &= ~bit;
        return -1;
    }
    // The rectangle clipped to the logical size.
    void Set(Rect const& r);
    void Reset(Rect const& r);
    // Clears and returns the number of bits cleared; each row's entry of rowCounts is lowered by
    // the bits cleared in it.
    int ResetWCount(Rect const& r, std::vector<int>& rowCounts);
    void Set(Region const& g);
    void Reset(Region const& g);
    int ResetWCount(Region const& g, std::vector<int>& rowCounts);

    // Row-wise with src over the common width: source rows srcRow.. into rows destRow..
    // Intersect and union process min(rows, min(heights)) rows, subtract exactly `rows`.
    // AssignIntersect answers whether the rows were already equal over the span.
    bool AssignIntersect(int destRow, BitArray const& src, int srcRow, int rows);
    void AssignUnion(int destRow, BitArray const& src, int srcRow, int rows);
    void AssignSubtract(int destRow, BitArray const& src, int srcRow, int rows);
    // ORs each factorX x factorY block of src's rows srcRow.. into one bit, from row destRow on.
    void AssignDownsizedTiles(int destRow, BitArray const& src, int srcRow, int srcRows, int factorX, int factorY);

    void Negate();
    bool equals(BitArray const& other) const;
    // Equal to a grid of this size with exactly the bits of g set.
    bool equals(Region const& g) const;
    // out = the union of the unit squares of the set bits.
    void GetRgn(Region& out) const;
    // Bounding rectangle of the set bits and their number; (width, height, 0, 0) and 0 when none.
    std::pair<Rect, int> GetRgnBox() const;
    // Sets (y, x) for every set (x, y) of src; this grid must be large enough and is not cleared.
    void assignRotated90(BitArray const& src);

    // Bounding rectangles of runs of rows with set bits at most `gap` empty rows apart.
    static void getConcatenatedStripes(std::vector<Rect>& out, BitArray const& bits, unsigned gap);
    // Non-overlapping rectangles covering every set bit: row stripes crossed with column stripes.
    static void getConcatenatedRects(std::vector<Rect>& out, BitArray const& bits, unsigned gap);

    // Column of the first set bit at or after `from` in a row of the logical size, or -1 when none.
    int64_t nextSetBit(int32_t row, int64_t from) const;

    bool checkConsistency() const { return true; }
    // "logical size: <size>, physical size: <stride in words, rows>"
    std::string toString() const;

private:
    friend class StatBitArray;

    uint32_t* rowPtr(int32_t row) { return mBits.get() + size_t(row) * mWordsPerRow; }
    uint32_t const* rowPtr(int32_t row) const { return mBits.get() + size_t(row) * mWordsPerRow; }
    // Rows written must lie in the logical height: bits outside the logical size stay 0.
    bool logicalRow(int64_t row) const { return row >= 0 && row < mSize.y; }
    // The rectangle clipped to the logical size; false when nothing is left.
    bool clip(Rect const& r, Rect& clipped) const;
    template <class Op> void forEachRunWord(Rect const& clipped, Op op);
    // The counting forms behind Set(Rect), AssignUnion and AssignSubtract: each returns the number
    // of bits changed and, given rowCounts, moves each row's entry by its row's change.
    int setCounted(Rect const& r, std::vector<int>* rowCounts);
    int unionRows(int destRow, BitArray const& src, int srcRow, int rows, std::vector<int>* rowCounts);
    int subtractRows(int destRow, BitArray const& src, int srcRow, int rows, std::vector<int>* rowCounts);
    // Column of the first clear bit at or after `from` in a row, or the width when none.
    int64_t nextClearBit(int32_t row, int64_t from) const;

    std::unique_ptr<uint32_t[]> mBits;
    Point mSize;
    uint32_t mWordsPerRow = 0;
    int32_t mRows = 0;
};

} // namespace hx
