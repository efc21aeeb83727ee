#include "mem/StatBitArray.h"

#include "FullLog.h"
#include "graphic/Region.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace hx {

namespace {

uint32_t lastWordMask(int32_t width)
{
    int32_t const bits = width - ((width - 1) / 32) * 32;
    return bits >= 32 ? ~0u : (uint32_t(1) << bits) - 1;
}

uint32_t wordsForWidth(int32_t width)
{
    return uint32_t((int64_t(width) + 31) / 32);
}

} // namespace

StatBitArray::StatBitArray(Point size)
    : mRowCounts(size_t(std::max(size.y, 0)), 0)
    , mGrid(size)
{
}

StatBitArray::StatBitArray(BitArray const& src)
    : StatBitArray(src.size())
{
    AssignUnion(0, src, 0, src.size().y);
}

StatBitArray& StatBitArray::operator=(BitArray const& src)
{
    Reset();
    mRowCounts.assign(size_t(std::max(src.size().y, 0)), 0);
    mGrid.Resize(src.size(), false, nullptr);
    AssignUnion(0, src, 0, src.size().y);
    return *this;
}

int StatBitArray::Assign(int destRow, StatBitArray const& src, int srcRow, int rows)
{
    int32_t const width = mGrid.mSize.x;
    if (std::min(width, src.mGrid.mSize.x) == 0 || int64_t(srcRow) + rows == 0)
        return 0;
    size_t const bytes = std::min(size_t((int64_t(src.mGrid.mSize.x) + 7) / 8), size_t(mGrid.mWordsPerRow) * 4);
    bool const sameWidth = width == src.mGrid.mSize.x;
    int change = 0;
    for (int i = 0; i < rows; ++i) {
        int64_t const d = int64_t(destRow) + i;
        int64_t const s = int64_t(srcRow) + i;
        if (!mGrid.logicalRow(d))
            continue;
        uint32_t* row = mGrid.rowPtr(int32_t(d));
        if (s >= 0 && s < src.mGrid.mRows)
            std::memcpy(row, src.mGrid.rowPtr(int32_t(s)), bytes);
        else
            std::memset(row, 0, bytes);
        int32_t count = 0;
        if (sameWidth) {
            count = s >= 0 && size_t(s) < src.mRowCounts.size() ? src.mRowCounts[size_t(s)] : 0;
        } else {
            // A wider source would leave bits past this width: drop them and count what stays.
            uint32_t const words = wordsForWidth(width);
            row[words - 1] &= lastWordMask(width);
            std::fill(row + words, row + mGrid.mWordsPerRow, 0u);
            for (uint32_t k = 0; k < words; ++k)
                count += std::popcount(row[k]);
        }
        change += count - mRowCounts[size_t(d)];
        mRowCounts[size_t(d)] = count;
    }
    mSumSetPositions += change;
    return change;
}

int StatBitArray::AssignIntersect(int destRow, BitArray const& src, int srcRow, int rows)
{
    int32_t const width = mGrid.mSize.x;
    bool const nothingInCommon = std::min(width, src.size().x) == 0 && std::min(mGrid.mSize.y, src.size().y) == 0;
    if (nothingInCommon || rows < 1 || width == 0)
        return 0;
    uint32_t const words = wordsForWidth(width);
    uint32_t const lastMask = lastWordMask(width);
    int cleared = 0;
    for (int i = 0; i < rows; ++i) {
        int64_t const d = int64_t(destRow) + i;
        if (!mGrid.logicalRow(d))
            continue;
        int32_t const s = int32_t(int64_t(srcRow) + i);
        uint32_t* row = mGrid.rowPtr(int32_t(d));
        int rowCleared = 0;
        for (uint32_t k = 0; k < words; ++k) {
            uint32_t const kept = row[k] & src.word(k, s) & (k + 1 == words ? lastMask : ~0u);
            rowCleared += std::popcount(row[k] & ~kept);
            row[k] = kept;
        }
        mRowCounts[size_t(d)] -= rowCleared;
        cleared += rowCleared;
    }
    mSumSetPositions -= cleared;
    return -cleared;
}

int StatBitArray::AssignUnion(int destRow, BitArray const& src, int srcRow, int rows)
{
    int const change = mGrid.unionRows(destRow, src, srcRow, rows, &mRowCounts);
    mSumSetPositions += change;
    return change;
}

int StatBitArray::AssignSubtract(int destRow, BitArray const& src, int srcRow, int rows)
{
    int const change = mGrid.subtractRows(destRow, src, srcRow, rows, &mRowCounts);
    mSumSetPositions += change;
    return change;
}

int StatBitArray::AssignDownsizedTiles(
    int destRow, BitArray const& src, int srcRow, int srcRows, int factorX, int factorY)
{
    if (factorX < 1 || factorY < 1 || srcRows < 1)
        return 0;
    // The rows the reduction can reach, and their set bits before it.
    int64_t const first = std::max<int64_t>(destRow, 0);
    int64_t const last = std::min<int64_t>(int64_t(destRow) + (srcRows - 1) / factorY, int64_t(mGrid.mSize.y) - 1);
    uint32_t const words = wordsForWidth(mGrid.mSize.x);
    auto rowBits = [&](int64_t row) {
        uint32_t const* r = mGrid.rowPtr(int32_t(row));
        int n = 0;
        for (uint32_t k = 0; k < words; ++k)
            n += std::popcount(r[k]);
        return n;
    };
    std::vector<int> before;
    for (int64_t row = first; row <= last; ++row)
        before.push_back(rowBits(row));
    mGrid.AssignDownsizedTiles(destRow, src, srcRow, srcRows, factorX, factorY);
    int change = 0;
    for (int64_t row = first; row <= last; ++row) {
        int const added = rowBits(row) - before[size_t(row - first)];
        mRowCounts[size_t(row)] += added;
        change += added;
    }
    mSumSetPositions += change;
    return change;
}

int StatBitArray::Resize(Point const& size)
{
    mRowCounts.resize(size_t(std::max(size.y, 0)), 0);
    int const cleared = mGrid.Resize(size, true, &mRowCounts);
    mSumSetPositions -= cleared;
    return cleared;
}

void StatBitArray::Reset()
{
    if (mGrid.mBits)
        std::memset(mGrid.mBits.get(), 0, size_t(mGrid.mWordsPerRow) * size_t(mGrid.mRows) * sizeof(uint32_t));
    std::fill(mRowCounts.begin(), mRowCounts.end(), 0);
    mSumSetPositions = 0;
}

int StatBitArray::Reset(int x, int y)
{
    return Reset(unsigned(x), unsigned(y));
}

int StatBitArray::Reset(Rect const& r)
{
    int const cleared = mGrid.ResetWCount(r, mRowCounts);
    mSumSetPositions -= cleared;
    return cleared;
}

int StatBitArray::Reset(Region const& g)
{
    int const cleared = mGrid.ResetWCount(g, mRowCounts);
    mSumSetPositions -= cleared;
    return cleared;
}

int StatBitArray::Set(Rect const& r)
{
    int const added = mGrid.setCounted(r, &mRowCounts);
    mSumSetPositions += added;
    return added;
}

int StatBitArray::Set(Region const& g)
{
    _ZRegion const* r = g.engineRegion();
    int added = 0;
    for (int64_t i = 0; i < r->count; ++i)
        added += Set(Rect { r->boxes[i].x1, r->boxes[i].y1, r->boxes[i].x2, r->boxes[i].y2 });
    return added;
}

void StatBitArray::Set()
{
    int32_t const width = mGrid.mSize.x;
    if (width == 0)
        return;
    uint32_t const words = wordsForWidth(width);
    for (int32_t y = 0; y < mGrid.mSize.y; ++y) {
        uint32_t* row = mGrid.rowPtr(y);
        std::fill(row, row + words - 1, ~0u);
        row[words - 1] = lastWordMask(width);
        mRowCounts[size_t(y)] = width;
    }
    mSumSetPositions = width * mGrid.mSize.y;
}

void StatBitArray::Negate()
{
    mGrid.Negate();
    int32_t const width = mGrid.mSize.x;
    for (int32_t& count : mRowCounts) {
        mSumSetPositions += width - 2 * count;
        count = width - count;
    }
}

bool StatBitArray::equals(StatBitArray const& other) const
{
    if (mGrid.mSize != other.mGrid.mSize || mSumSetPositions != other.mSumSetPositions)
        return false;
    auto countAt = [](std::vector<int32_t> const& counts, size_t row) { return row < counts.size() ? counts[row] : 0; };
    for (size_t row = size_t(mGrid.mSize.y); row-- > 0;) {
        if (countAt(mRowCounts, row) != countAt(other.mRowCounts, row))
            return false;
    }
    return mGrid.equals(other.mGrid);
}

int StatBitArray::bitArrayInBitArray(StatBitArray const& other) const
{
    if (other.mSumSetPositions == 0)
        return 1;
    if (mSumSetPositions == 0)
        return 0;
    auto logicalWord = [](BitArray const& g, uint32_t k, int32_t row) {
        return k < wordsForWidth(g.mSize.x) && row < g.mSize.y ? g.word(k, row) : 0u;
    };
    int32_t const height = std::max(mGrid.mSize.y, other.mGrid.mSize.y);
    uint32_t const words = wordsForWidth(std::max(mGrid.mSize.x, other.mGrid.mSize.x));
    bool outside = false;
    bool inside = false;
    for (int32_t row = 0; row < height; ++row) {
        for (uint32_t k = 0; k < words; ++k) {
            uint32_t const t = logicalWord(mGrid, k, row);
            uint32_t const o = logicalWord(other.mGrid, k, row);
            outside = outside || (o & ~t);
            inside = inside || (o & t);
            if (outside && inside)
                return 2;
        }
    }
    return outside ? 0 : 1;
}

bool StatBitArray::checkConsistency() const
{
    uint32_t const words = wordsForWidth(mGrid.mSize.x);
    int64_t sum = 0;
    for (int32_t row = mGrid.mSize.y; row-- > 0;) {
        int counted = 0;
        for (uint32_t k = 0; k < words; ++k)
            counted += std::popcount(mGrid.word(k, row));
        int const stored = size_t(row) < mRowCounts.size() ? mRowCounts[size_t(row)] : 0;
        if (counted != stored) {
            HX_LOG(LogError) << "pixelInRow: " << counted << ", current: " << stored << " at row = " << row
                             << std::endl;
            return false;
        }
        sum += counted;
    }
    if (sum != mSumSetPositions) {
        HX_LOG(LogError) << "sumPixels: " << sum << ", mSumSetPositions: " << mSumSetPositions << std::endl;
        return false;
    }
    return true;
}

} // namespace hx
