// service::bmp_processing::ProcessTileFrequency: the run-pair coder of the binary tile format's
// primary stream. A walk over tile positions is a sequence of pairs (skip, active): skip positions
// without a tile, then active positions with one. Each pair is one code of 1, 2 or 4 bytes from
// g_ActiveCodePage, the first entry that holds it, written most significant byte first; every
// byte value starts exactly one code, so a reader knows the entry from the first byte.
//
// A writer gathers codes in mCodeBuffer and appends them to the list in blocks; its last pair and
// waiting bytes go out when it ends (finish, or the destructor). An active run longer than the
// table holds is split into pairs; a skip run cannot be split (every pair carries an active
// position), so writers check their walk for one first. A reader takes at most 124 bytes
// at a time from the front of the list and answers false for a stream that ends before its walk
// or inside a code.
//
// Lives for one layer's write or read on the layered bitmap's thread.
#pragma once

#include <array>
#include <cstdint>

namespace hx::mem {
class MemoryAtomList;
}

namespace service::bmp_processing {

class ProcessTileFrequency {
public:
    struct CodeEntry {
        uint8_t prefix;
        uint8_t prefixBits;
        uint8_t skipBits;
        uint8_t activeBits;
    };
    static constexpr std::array<CodeEntry, 7> g_ActiveCodePage = { {
        { 0x0, 2, 5, 1 },
        { 0x1, 2, 4, 2 },
        { 0x2, 2, 1, 5 },
        { 0xC, 4, 3, 9 },
        { 0xD, 4, 9, 3 },
        { 0xE, 4, 6, 6 },
        { 0xF, 4, 14, 14 },
    } };
    static constexpr uint64_t cMaxSkip = (uint64_t(1) << 14) - 1;
    static constexpr uint64_t cMaxActive = uint64_t(1) << 14;
    static constexpr uint64_t cRefillBytes = 124;

    ProcessTileFrequency(hx::mem::MemoryAtomList& list, bool reading);
    ~ProcessTileFrequency();
    ProcessTileFrequency(ProcessTileFrequency const&) = delete;
    ProcessTileFrequency& operator=(ProcessTileFrequency const&) = delete;

    // Writer: one visited position.
    void active();
    void skipped();
    // Writer: appends the last pair and the waiting bytes; later calls do nothing.
    void finish();

    // Reader: whether the next visited position is active; false in *ok when the stream ended
    // before the walk or inside a code.
    bool next(bool* ok);

    // Appends the pair (mSkip, mActive) to mCodeBuffer.
    void EncodeActiveTiles();
    // Reads the pair at mReadPos; false when the bytes of a whole code are not there.
    bool DecodeActiveTiles();

    hx::mem::MemoryAtomList* mList;
    uint8_t mCodeBuffer[128] {};
    uint64_t mReadPos = 0;
    bool mInSkipRun = true;
    uint64_t mSkip = 0;
    uint64_t mActive = 0;
    uint64_t mFill = 0;
    bool mReading;

private:
    void flush();
    bool refill();
    bool mFinished = false;
};

} // namespace service::bmp_processing
