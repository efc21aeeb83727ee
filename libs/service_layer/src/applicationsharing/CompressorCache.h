// service::CompressorCache: the zlib streams of one bitmap content, one compressor and one
// decompressor per compressor slot. A slot's stream spans every message sent on it, so a
// receiver decodes a message only if it decoded all earlier ones of the slot; the compressor's
// connected clients are the subscribers whose decoders are in step with it.
//
// The slot number of a received update comes from the peer: a slot outside 0-7 has no state.
// Threads: the thread that delivers the content's calls and the manager's thread that re-serves
// it both use the states, never at once: only under the content's write lock. Whichever thread
// holds the lock takes a state over when it asks for it, so the state's own one-thread check
// still holds for every use in between. The figures and the text form read the states' counters
// only, under the same lock.
#pragma once

#include "deflate/CompressState.h"
#include "mem/BitArray.h"

#include <array>
#include <cstdint>
#include <iosfwd>

namespace service {

class CompressorCache {
public:
    static constexpr int cSlots = 8;

    // Null for a slot outside 0-7.
    hx::CompressState* compressor(int slot);
    hx::CompressState* decompressor(int slot);

    // The clients leave the connected set of all sixteen states.
    void removeClients(hx::BitArray const& clients);

    // Resets of the compressor states that are compressors now.
    int32_t GetNumberCompressorReset() const;
    // Resets of the eight decompressor states.
    int32_t GetNumberDecompressorReset() const;
    // Time spent compressing by the eight compressor states, and decompressing by the eight
    // decompressor states, in microseconds.
    uint64_t GetTimeCompressingQs() const;
    uint64_t GetTimeDecompressingQs() const;

private:
    static hx::CompressState& claimed(hx::CompressState& state);

    std::array<hx::CompressState, cSlots> mCompressors;
    std::array<hx::CompressState, cSlots> mDecompressors;

    friend std::ostream& operator<<(std::ostream& out, CompressorCache const& cache);
};

// " reset compressor: <n>, reset decompressor: <n>", then one line per compressor state, indented
// one level: "compressor (<slot>) " and the state's own text.
std::ostream& operator<<(std::ostream& out, CompressorCache const& cache);

} // namespace service
