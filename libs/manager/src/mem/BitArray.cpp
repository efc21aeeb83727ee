#include "mem/BitArray.h"

#include "graphic/Region.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace hx {

namespace {

// The bits below `n` (0..32).
inline uint32_t lowMask(int64_t n)
{
    return n >= 32 ? ~0u : (uint32_t(1) << n) - 1;
}

// The bits of the word starting at column `wordStart` that fall into columns [a, b).
inline uint32_t runMask(int64_t a, int64_t b, int64_t wordStart)
{
    return lowMask(std::min<int64_t>(b - wordStart, 32)) & ~lowMask(std::max<int64_t>(a - wordStart, 0));
}

inline int popcount(uint32_t w)
{
    return std::popcount(w);
}

uint32_t wordsForBits(int64_t bits)
{
    return uint32_t((bits + 31) / 32);
}

Point nonNegative(Point p)
{
    return Point { std::max(p.x, 0), std::max(p.y, 0) };
}

} // namespace

BitArray::BitArray(Point const& size)
    : mSize(nonNegative(size))
    , mWordsPerRow(wordsForBits(mSize.x))
    , mRows(mSize.y)
{
    mBits.reset(new uint32_t[size_t(mWordsPerRow) * size_t(mRows)]());
}

BitArray::BitArray(BitArray const& other)
{
    *this = other;
}

BitArray& BitArray::operator=(BitArray const& other)
{
    if (this == &other)
        return *this;
    size_t const n = size_t(other.mWordsPerRow) * size_t(other.mRows);
    std::unique_ptr<uint32_t[]> bits(new uint32_t[n]);
    if (n)
        std::memcpy(bits.get(), other.mBits.get(), n * sizeof(uint32_t));
    mBits = std::move(bits);
    mSize = other.mSize;
    mWordsPerRow = other.mWordsPerRow;
    mRows = other.mRows;
    return *this;
}

int BitArray::Resize(Point const& requested, bool withCount, std::vector<int>* rowCounts)
{
    Point const size = nonNegative(requested);
    int64_t const w = mWordsPerRow;
    int64_t const n = mRows;
    int64_t stride = w;
    int64_t rows = n;
    if (32 * w < size.x)
        stride = std::max<int64_t>(wordsForBits(size.x), std::min(3 * w / 2, w + 16));
    if (n < size.y)
        rows = std::max<int64_t>(size.y, std::min(3 * n / 2, w + 256));
    if (stride != w || rows != n) {
        std::unique_ptr<uint32_t[]> bits(new uint32_t[size_t(stride) * size_t(rows)]());
        for (int64_t row = 0; row < n; ++row)
            std::memcpy(bits.get() + row * stride, mBits.get() + row * w, size_t(w) * sizeof(uint32_t));
        mBits = std::move(bits);
        mWordsPerRow = uint32_t(stride);
        mRows = int32_t(rows);
    }

    Region outside(Rect { 0, 0, mSize.x, mSize.y });
    outside.SubRect(Rect { 0, 0, size.x, size.y });
    int result = -1;
    if (withCount && rowCounts)
        result = ResetWCount(outside, *rowCounts);
    else
        Reset(outside);
    mSize = size;
    return result;
}

bool BitArray::clip(Rect const& r, Rect& clipped) const
{
    clipped = r.Intersect(Rect { 0, 0, mSize.x, mSize.y });
    return !clipped.IsEmpty();
}

template <class Op> void BitArray::forEachRunWord(Rect const& clipped, Op op)
{
    uint32_t const first = uint32_t(clipped.left) / 32;
    uint32_t const last = uint32_t(clipped.right - 1) / 32;
    uint32_t const firstMask = runMask(clipped.left, clipped.right, int64_t(first) * 32);
    uint32_t const lastMask = runMask(clipped.left, clipped.right, int64_t(last) * 32);
    for (int32_t y = clipped.top; y < clipped.bottom; ++y) {
        uint32_t* row = rowPtr(y);
        if (first == last) {
            op(y, row[first], firstMask);
            continue;
        }
        op(y, row[first], firstMask);
        for (uint32_t k = first + 1; k < last; ++k)
            op(y, row[k], ~0u);
        op(y, row[last], lastMask);
    }
}

void BitArray::Set(Rect const& r)
{
    setCounted(r, nullptr);
}

int BitArray::setCounted(Rect const& r, std::vector<int>* rowCounts)
{
    Rect c;
    int total = 0;
    if (!clip(r, c))
        return 0;
    forEachRunWord(c, [&](int32_t y, uint32_t& w, uint32_t mask) {
        uint32_t const newly = mask & ~w;
        w |= newly;
        if (rowCounts) {
            int const n = popcount(newly);
            (*rowCounts)[size_t(y)] += n;
            total += n;
        }
    });
    return total;
}

void BitArray::Reset(Rect const& r)
{
    Rect c;
    if (clip(r, c))
        forEachRunWord(c, [](int32_t, uint32_t& w, uint32_t mask) { w &= ~mask; });
}

int BitArray::ResetWCount(Rect const& r, std::vector<int>& rowCounts)
{
    Rect c;
    int total = 0;
    if (!clip(r, c))
        return 0;
    forEachRunWord(c, [&](int32_t y, uint32_t& w, uint32_t mask) {
        int const cleared = popcount(w & mask);
        w &= ~mask;
        total += cleared;
        // Counts of rows past the vector (rows being dropped by a resize) are not kept.
        if (size_t(y) < rowCounts.size())
            rowCounts[size_t(y)] -= cleared;
    });
    return total;
}

void BitArray::Set(Region const& g)
{
    _ZRegion const* r = g.engineRegion();
    for (int64_t i = 0; i < r->count; ++i)
        Set(Rect { r->boxes[i].x1, r->boxes[i].y1, r->boxes[i].x2, r->boxes[i].y2 });
}

void BitArray::Reset(Region const& g)
{
    _ZRegion const* r = g.engineRegion();
    for (int64_t i = 0; i < r->count; ++i)
        Reset(Rect { r->boxes[i].x1, r->boxes[i].y1, r->boxes[i].x2, r->boxes[i].y2 });
}

int BitArray::ResetWCount(Region const& g, std::vector<int>& rowCounts)
{
    _ZRegion const* r = g.engineRegion();
    int total = 0;
    for (int64_t i = 0; i < r->count; ++i)
        total += ResetWCount(Rect { r->boxes[i].x1, r->boxes[i].y1, r->boxes[i].x2, r->boxes[i].y2 }, rowCounts);
    return total;
}

namespace {

// The words of a row-wise operation over the common width c of two grids: every word before
// `last` is combined whole; in the last one the source counts only below c and the result keeps
// nothing at or beyond this grid's width.
struct CommonSpan {
    CommonSpan(int32_t thisWidth, int32_t srcWidth)
    {
        int32_t const c = std::min(thisWidth, srcWidth);
        if (c <= 0)
            return;
        valid = true;
        last = uint32_t(c - 1) / 32;
        srcMask = lowMask(int64_t(c) - int64_t(last) * 32);
        thisMask = lowMask(int64_t(thisWidth) - int64_t(last) * 32);
    }
    bool valid = false;
    uint32_t last = 0;
    uint32_t srcMask = 0;
    uint32_t thisMask = 0;
};

// Source row pointer, or null when the row lies outside the source's physical rows (reads as 0).
inline uint32_t const* sourceRow(BitArray const& src, int64_t row, uint32_t const* base)
{
    return row >= 0 && row < src.rows() ? base + size_t(row) * src.wordsPerRow() : nullptr;
}

} // namespace

bool BitArray::AssignIntersect(int destRow, BitArray const& src, int srcRow, int rows)
{
    CommonSpan const span(mSize.x, src.mSize.x);
    if (!span.valid)
        return false;
    bool equal = true;
    int const n = std::min(rows, std::min(mSize.y, src.mSize.y));
    for (int i = 0; i < n; ++i) {
        if (!logicalRow(int64_t(destRow) + i))
            continue;
        uint32_t* d = rowPtr(destRow + i);
        uint32_t const* s = sourceRow(src, int64_t(srcRow) + i, src.mBits.get());
        for (uint32_t k = 0; k < span.last; ++k) {
            uint32_t const sw = s ? s[k] : 0;
            equal = equal && d[k] == sw;
            d[k] &= sw;
        }
        uint32_t const sw = (s ? s[span.last] : 0) & span.srcMask;
        equal = equal && (d[span.last] & span.thisMask) == sw;
        d[span.last] &= sw & span.thisMask;
    }
    return equal;
}

void BitArray::AssignUnion(int destRow, BitArray const& src, int srcRow, int rows)
{
    unionRows(destRow, src, srcRow, std::min(rows, std::min(mSize.y, src.mSize.y)), nullptr);
}

void BitArray::AssignSubtract(int destRow, BitArray const& src, int srcRow, int rows)
{
    subtractRows(destRow, src, srcRow, rows, nullptr);
}

namespace {

// Applies `combine` to the words of the common span of each row pair and, given rowCounts, moves
// each destination row's entry by its change in set bits. Returns the total change.
template <class Combine>
int combineRows(BitArray& dest, uint32_t* destBits, int destRow, BitArray const& src, uint32_t const* srcBits,
    int srcRow, int rows, std::vector<int>* rowCounts, Combine combine)
{
    CommonSpan const span(dest.size().x, src.size().x);
    if (!span.valid)
        return 0;
    // The rows whose destination is inside this grid and whose source is stored; other source
    // rows read as 0 and change nothing.
    int64_t const from = std::max<int64_t>({ 0, -int64_t(destRow), -int64_t(srcRow) });
    int64_t const to = std::min<int64_t>({ rows, int64_t(dest.size().y) - destRow, int64_t(src.rows()) - srcRow });
    if (from >= to)
        return 0;
    uint32_t const stride = dest.wordsPerRow();
    uint32_t* d = destBits + size_t(destRow + from) * stride;
    uint32_t const* s = srcBits + size_t(srcRow + from) * src.wordsPerRow();
    // Equal widths and strides: whole stored rows combine as one run (bits past the width are 0
    // on both sides).
    if (!rowCounts && dest.size().x == src.size().x && stride == src.wordsPerRow()) {
        for (size_t k = 0, n = size_t(to - from) * stride; k < n; ++k)
            d[k] = combine(d[k], s[k]);
        return 0;
    }
    int total = 0;
    for (int64_t i = from; i < to; ++i, d += stride, s += src.wordsPerRow()) {
        int change = 0;
        for (uint32_t k = 0; k < span.last; ++k) {
            uint32_t const before = d[k];
            d[k] = combine(before, s[k]);
            if (rowCounts)
                change += popcount(d[k]) - popcount(before);
        }
        uint32_t const before = d[span.last];
        d[span.last] = combine(before, s[span.last] & span.srcMask) & span.thisMask;
        if (rowCounts) {
            change += popcount(d[span.last]) - popcount(before);
            (*rowCounts)[size_t(destRow + i)] += change;
            total += change;
        }
    }
    return total;
}

} // namespace

int BitArray::unionRows(int destRow, BitArray const& src, int srcRow, int rows, std::vector<int>* rowCounts)
{
    return combineRows(*this, mBits.get(), destRow, src, src.mBits.get(), srcRow, rows, rowCounts,
        [](uint32_t d, uint32_t s) { return d | s; });
}

int BitArray::subtractRows(int destRow, BitArray const& src, int srcRow, int rows, std::vector<int>* rowCounts)
{
    return combineRows(*this, mBits.get(), destRow, src, src.mBits.get(), srcRow, rows, rowCounts,
        [](uint32_t d, uint32_t s) { return d & ~s; });
}

void BitArray::AssignDownsizedTiles(int destRow, BitArray const& src, int srcRow, int srcRows, int factorX, int factorY)
{
    if (factorX < 1 || factorY < 1)
        return;
    uint32_t const srcWords = wordsForBits(src.mSize.x);
    for (int i = 0; i < srcRows; ++i) {
        int64_t const j = int64_t(srcRow) + i;
        int64_t const dRow = int64_t(destRow) + i / factorY;
        if (j < 0 || j >= src.mSize.y || !logicalRow(dRow))
            continue;
        uint32_t const* s = src.rowPtr(int32_t(j));
        uint32_t* d = rowPtr(int32_t(dRow));
        for (uint32_t k = 0; k < srcWords; ++k) {
            for (uint32_t w = s[k]; w; w &= w - 1) {
                int64_t const column = (int64_t(k) * 32 + std::countr_zero(w)) / factorX;
                if (column < mSize.x)
                    d[column / 32] |= uint32_t(1) << (column % 32);
            }
        }
    }
}

void BitArray::Negate()
{
    if (mSize.x == 0)
        return;
    uint32_t const last = uint32_t(mSize.x - 1) / 32;
    uint32_t const mask = lowMask(int64_t(mSize.x) - int64_t(last) * 32);
    for (int32_t y = 0; y < mSize.y; ++y) {
        uint32_t* row = rowPtr(y);
        for (uint32_t k = 0; k < last; ++k)
            row[k] = ~row[k];
        row[last] = ~row[last] & mask;
    }
}

bool BitArray::equals(BitArray const& other) const
{
    if (mSize != other.mSize)
        return false;
    uint32_t const words = wordsForBits(mSize.x);
    if (words == 0 || mSize.y == 0)
        return true;
    // Bits past the width are 0 on both sides: equal strides compare as one block.
    if (mWordsPerRow == other.mWordsPerRow)
        return std::memcmp(mBits.get(), other.mBits.get(), size_t(mSize.y) * mWordsPerRow * sizeof(uint32_t)) == 0;
    for (int32_t y = 0; y < mSize.y; ++y) {
        if (std::memcmp(rowPtr(y), other.rowPtr(y), words * sizeof(uint32_t)) != 0)
            return false;
    }
    return true;
}

bool BitArray::equals(Region const& g) const
{
    BitArray bits(mSize);
    bits.Set(g);
    return equals(bits);
}

int64_t BitArray::nextSetBit(int32_t row, int64_t from) const
{
    if (from >= mSize.x)
        return -1;
    uint32_t const* r = rowPtr(row);
    uint32_t const words = wordsForBits(mSize.x);
    uint32_t k = uint32_t(from / 32);
    uint32_t w = r[k] & ~lowMask(from % 32);
    while (!w) {
        if (++k >= words)
            return -1;
        w = r[k];
    }
    return int64_t(k) * 32 + std::countr_zero(w);
}

int64_t BitArray::nextClearBit(int32_t row, int64_t from) const
{
    if (from >= mSize.x)
        return mSize.x;
    uint32_t const* r = rowPtr(row);
    uint32_t const words = wordsForBits(mSize.x);
    uint32_t k = uint32_t(from / 32);
    uint32_t w = ~r[k] & ~lowMask(from % 32);
    while (!w) {
        if (++k >= words)
            return mSize.x;
        w = ~r[k];
    }
    return std::min<int64_t>(int64_t(k) * 32 + std::countr_zero(w), mSize.x);
}

void BitArray::GetRgn(Region& out) const
{
    out.Clear();
    // Unit squares added one by one pass the 16-bit rectangle record; beyond its range build the
    // region exactly that way.
    if (mSize.x > 32768 || mSize.y > 32768) {
        for (int32_t y = mSize.y - 1; y >= 0; --y)
            for (int32_t x = mSize.x - 1; x >= 0; --x)
                if (get(unsigned(x), unsigned(y)))
                    out.AddRect(x, y, 1, 1);
        return;
    }
    // Within it, the banded form of the same pixels is built directly from the row runs:
    // a row with the same runs as the row above extends that band.
    Rectlist boxes;
    size_t bandStart = 0;
    int32_t left = mSize.x;
    int32_t right = 0;
    for (int32_t y = 0; y < mSize.y; ++y) {
        size_t const rowStart = boxes.size();
        for (int64_t x = nextSetBit(y, 0); x >= 0;) {
            int64_t const end = nextClearBit(y, x);
            boxes.push_back(Rect { int32_t(x), y, int32_t(end), y + 1 });
            left = std::min(left, int32_t(x));
            right = std::max(right, int32_t(end));
            x = nextSetBit(y, end);
        }
        size_t const runs = boxes.size() - rowStart;
        bool const extends = runs != 0 && rowStart - bandStart == runs && boxes[bandStart].bottom == y
            && std::equal(boxes.begin() + long(bandStart), boxes.begin() + long(rowStart),
                boxes.begin() + long(rowStart),
                [](Rect const& a, Rect const& b) { return a.left == b.left && a.right == b.right; });
        if (extends) {
            boxes.resize(rowStart);
            for (size_t i = bandStart; i < rowStart; ++i)
                boxes[i].bottom = y + 1;
        } else if (runs != 0) {
            bandStart = rowStart;
        }
    }
    if (!boxes.empty())
        out.SetExtentsAndOrderedRects(Rect { left, boxes.front().top, right, boxes.back().bottom }, boxes);
}

std::pair<Rect, int> BitArray::GetRgnBox() const
{
    Rect box { mSize.x, mSize.y, 0, 0 };
    int count = 0;
    uint32_t const words = wordsForBits(mSize.x);
    for (int32_t y = 0; y < mSize.y; ++y) {
        uint32_t const* row = rowPtr(y);
        bool any = false;
        for (uint32_t k = 0; k < words; ++k) {
            uint32_t const w = row[k];
            if (!w)
                continue;
            any = true;
            count += popcount(w);
            int32_t const offset = int32_t(k * 32);
            if (offset <= box.left)
                box.left = std::min(box.left, offset + std::countr_zero(w));
            if (offset + 32 > box.right)
                box.right = std::max(box.right, offset + 32 - std::countl_zero(w));
        }
        if (any) {
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    return { box, count };
}

void BitArray::assignRotated90(BitArray const& src)
{
    for (iterator it(Point {}, src); !it.atEnd(); ++it)
        Set(unsigned((*it).y), unsigned((*it).x));
}

void BitArray::getConcatenatedStripes(std::vector<Rect>& out, BitArray const& bits, unsigned gap)
{
    out.clear();
    Rect stripe;
    for (int32_t y = 0; y < bits.mSize.y; ++y) {
        int64_t const first = bits.nextSetBit(y, 0);
        if (first < 0)
            continue;
        int32_t lastColumn = int32_t(first);
        uint32_t const* row = bits.rowPtr(y);
        for (uint32_t k = wordsForBits(bits.mSize.x); k-- > 0;) {
            if (row[k]) {
                lastColumn = int32_t(k * 32 + 31 - uint32_t(std::countl_zero(row[k])));
                break;
            }
        }
        if (stripe.IsEmpty()) {
            stripe = Rect { int32_t(first), y, lastColumn + 1, y + 1 };
        } else if (uint64_t(uint32_t(y)) > uint64_t(uint32_t(stripe.bottom)) + gap) {
            out.push_back(stripe);
            stripe = Rect { int32_t(first), y, lastColumn + 1, y + 1 };
        } else {
            stripe.left = std::min(stripe.left, int32_t(first));
            stripe.right = std::max(stripe.right, lastColumn + 1);
            stripe.bottom = y + 1;
        }
    }
    if (!stripe.IsEmpty())
        out.push_back(stripe);
}

void BitArray::getConcatenatedRects(std::vector<Rect>& out, BitArray const& bits, unsigned gap)
{
    out.clear();
    std::vector<Rect> rowStripes;
    getConcatenatedStripes(rowStripes, bits, gap);
    BitArray transposed(Point { bits.mSize.y, bits.mSize.x });
    transposed.assignRotated90(bits);
    std::vector<Rect> columnStripes;
    getConcatenatedStripes(columnStripes, transposed, gap);
    for (Rect const& p : rowStripes) {
        for (Rect const& q : columnStripes) {
            int32_t const left = std::max(p.left, q.top);
            int32_t const top = std::max(p.top, q.left);
            Rect const cell { left, top, std::max(std::min(q.bottom, p.right), left),
                std::max(std::min(q.right, p.bottom), top) };
            if (!cell.IsEmpty())
                out.push_back(cell);
        }
    }
}

std::string BitArray::toString() const
{
    return "logical size: " + mSize.toString()
        + ", physical size: " + Point { int32_t(mWordsPerRow), mRows }.toString();
}

BitArray::iterator::iterator(Point const& start, BitArray const& a)
    : mArray(&a)
{
    int32_t const row = std::clamp(start.y, 0, a.mSize.y);
    if (row == a.mSize.y) {
        mPos = Point { 0, row };
        return;
    }
    mPos = Point { std::max(start.x, 0), row };
    if (mPos.x >= a.mSize.x || !a.get(unsigned(mPos.x), unsigned(row)))
        ++*this;
}

void BitArray::iterator::operator++()
{
    int32_t const height = mArray->mSize.y;
    if (mPos.y >= height)
        return;
    int64_t from = int64_t(mPos.x) + 1;
    for (int32_t y = mPos.y; y < height; ++y, from = 0) {
        int64_t const x = mArray->nextSetBit(y, from);
        if (x >= 0) {
            mPos = Point { int32_t(x), y };
            return;
        }
    }
    mPos = Point { 0, height };
}

} // namespace hx
