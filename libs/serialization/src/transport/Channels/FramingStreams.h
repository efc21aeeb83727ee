// sl::FramingStreams: the zlib streams of one compressing framing channel: for each of the nine
// priority levels one deflate stream (window bits 14, memory level 7, the channel's level) for
// sending and one inflate stream (window bits 14) for receiving. A level's two streams are set up
// the first time the level is used and then keep their history until release; each compressed
// XML part ends with a sync flush, so it stops on a byte boundary.
//
// A level whose set-up fails is left with no stream at all (never half made), and the failure is
// returned so the channel closes. Inflate output is bounded by the length the message announces.
//
// Owned by one framing adapter; used only on its owner thread (the constructing thread, checked in
// debug builds). The destructor may run elsewhere once that thread has ended.
#pragma once

#include "ErrorID.h"
#include "mem/MemoryAtomList.h"
#include "policies/CallPolicy.h"
#include "presentation/Serial.h"

#include <array>
#include <cstdint>
#include <memory>

struct z_stream_s;

namespace sl {

class FramingStreams {
public:
    static constexpr int cLevels = 9;
    enum StreamState : int32_t {
        NotSetUp = 0,
        DeflateSetUp = 1,
        BothSetUp = 2,
    };

    explicit FramingStreams(int compressionLevel);
    ~FramingStreams();
    FramingStreams(FramingStreams const&) = delete;
    FramingStreams& operator=(FramingStreams const&) = delete;

    // Sets up both streams of the level (ending any it had); on failure none is left.
    hx::ErrorID initializeCompressionState(PriorityLevel level);
    // Deflates the bytes in place with the level's stream, ending with a sync flush.
    hx::ErrorID compress(PriorityLevel level, hx::mem::MemoryAtomList& bytes);
    // Inflates the bytes in place with the level's stream; exactly `expected` bytes must come out.
    hx::ErrorID decompress(PriorityLevel level, hx::mem::MemoryAtomList& bytes, uint32_t expected);
    // Ends the streams of every level, so the next use starts new ones.
    void releaseCompressionStates();
    void releaseCompressionStates(PriorityLevel level);

    StreamState state(PriorityLevel level) const { return mState[static_cast<size_t>(level)]; }

private:
    hx::ErrorID ensure(PriorityLevel level);
    void end(PriorityLevel level);

    int const mCompressionLevel;
    std::array<StreamState, cLevels> mState {};
    std::array<std::unique_ptr<z_stream_s>, cLevels> mDeflate;
    std::array<std::unique_ptr<z_stream_s>, cLevels> mInflate;
    hx::SingleThreadPolicy mOwner;
};

} // namespace sl
