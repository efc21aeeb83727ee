/*
 * Turns a walk of skipped and active tile positions into variable-length codes and back. A writer
 * gathers one pair in mSkip and mActive and encodes it only when a new skip run, a full active run
 * or finish closes it. A reader counts the current pair down in next and decodes another once both
 * counters are zero. Both directions share mCodeBuffer and mReadPos, which is the append position
 * when writing and the read position when reading.
 */
#include "bitmap_compression/ProcessTileFrequency.h"

#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <cstring>

namespace service::bmp_processing {

namespace {

// Codes are appended in blocks once this many bytes wait; a code is at most 4 bytes.
constexpr uint64_t cFlushAt = sizeof(ProcessTileFrequency::mCodeBuffer) - 5;

unsigned codeBytes(ProcessTileFrequency::CodeEntry const& e)
{
    return unsigned(e.prefixBits + e.skipBits + e.activeBits) / 8;
}

} // namespace

ProcessTileFrequency::ProcessTileFrequency(hx::mem::MemoryAtomList& list, bool reading)
    : mList(&list)
    , mReading(reading)
{
}

ProcessTileFrequency::~ProcessTileFrequency()
{
    finish();
}

void ProcessTileFrequency::active()
{
    if (mInSkipRun) {
        mInSkipRun = false;
        mActive = 1;
        return;
    }
    if (mActive == cMaxActive) {
        // The run goes on in a pair of its own that skips nothing.
        EncodeActiveTiles();
        flush();
        mSkip = 0;
        mActive = 0;
    }
    ++mActive;
}

void ProcessTileFrequency::skipped()
{
    if (mInSkipRun) {
        ++mSkip;
    } else {
        EncodeActiveTiles();
        mSkip = 1;
        mActive = 0;
        mInSkipRun = true;
    }
    flush();
}

void ProcessTileFrequency::finish()
{
    if (mReading || mFinished)
        return;
    mFinished = true;
    if (mSkip != 0 || mActive != 0) {
        // A trailing skip run has no active position, but a code cannot express zero of them, so
        // one is added; the reader's walk ends before reaching it.
        mActive = std::max<uint64_t>(mActive, 1);
        EncodeActiveTiles();
    }
    mList->push_back(mCodeBuffer, uint32_t(mReadPos));
    mReadPos = 0;
}

void ProcessTileFrequency::flush()
{
    if (mReadPos < cFlushAt)
        return;
    mList->push_back(mCodeBuffer, uint32_t(mReadPos));
    mReadPos = 0;
}

void ProcessTileFrequency::EncodeActiveTiles()
{
    for (CodeEntry const& e : g_ActiveCodePage) {
        // Skip 3 with active 2 fits the first entry: 0 << 6 | 3 << 1 | 1 gives the single byte
        // 0x07. The active count is stored less one, so mActive must be at least 1 here.
        if (mSkip >= (uint64_t(1) << e.skipBits) || mActive - 1 >= (uint64_t(1) << e.activeBits))
            continue;
        unsigned const bytes = codeBytes(e);
        uint32_t const code = uint32_t(e.prefix) << (e.skipBits + e.activeBits) | uint32_t(mSkip) << e.activeBits
            | uint32_t(mActive - 1);
        for (unsigned b = bytes; b-- > 0;)
            mCodeBuffer[mReadPos++] = uint8_t(code >> (8 * b));
        return;
    }
}

bool ProcessTileFrequency::refill()
{
    // Past this test at most 4 unread bytes remain, so adding cRefillBytes never exceeds the
    // 128-byte buffer. An empty list is not a failure, because the bytes in hand may still hold
    // codes.
    if (mFill - mReadPos > 4 || mList->empty())
        return true;
    uint64_t const left = mFill - mReadPos;
    std::memmove(mCodeBuffer, mCodeBuffer + mReadPos, left);
    mReadPos = 0;
    uint32_t const take = uint32_t(std::min<uint64_t>(mList->size(), cRefillBytes));
    if (!mList->pop_front(mCodeBuffer + left, take))
        return false;
    mFill = left + take;
    return true;
}

bool ProcessTileFrequency::DecodeActiveTiles()
{
    if (!refill() || mReadPos >= mFill)
        return false;
    uint8_t const first = mCodeBuffer[mReadPos];
    for (CodeEntry const& e : g_ActiveCodePage) {
        if (first >> (8 - e.prefixBits) != e.prefix)
            continue;
        unsigned const bytes = codeBytes(e);
        if (mFill - mReadPos < bytes)
            return false;
        uint32_t v = 0;
        for (unsigned b = 0; b < bytes; ++b)
            v = v << 8 | mCodeBuffer[mReadPos++];
        mSkip = (v >> e.activeBits) & ((uint32_t(1) << e.skipBits) - 1);
        mActive = (v & ((uint32_t(1) << e.activeBits) - 1)) + 1;
        return true;
    }
    return false;
}

bool ProcessTileFrequency::next(bool* ok)
{
    if (mSkip == 0 && mActive == 0 && !DecodeActiveTiles()) {
        *ok = false;
        return false;
    }
    // Every decoded pair has at least one active position, so mActive cannot be zero once the
    // skips are used up.
    if (mSkip > 0) {
        --mSkip;
        return false;
    }
    --mActive;
    return true;
}

} // namespace service::bmp_processing
