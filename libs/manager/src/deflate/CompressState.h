// hx::CompressState: one zlib stream, used either as a compressor (deflate, window bits 14, memory
// level 7) or as a decompressor, over chained buffers; it counts what passed through it and keeps
// the set of clients whose decoders have seen the compressor's whole history (one stream is
// broadcast to several receivers; a receiver that joins later needs a new stream).
// hx::CompressStateSingleton gives each thread its own state.
//
// States: no stream (mode 0) -> compressor (1) by initializeCompressionStates, or decompressor (2)
// by initializeDecompressionStates; either -> no stream by releaseCompressionStates (also at
// destruction). A compressor is replaced by a new one after a full or finishing flush, and by a
// setup call once it has produced output.
//
// A state belongs to one thread (the one that made it, or the one it was moved to); every
// operation but the destructor runs there, checked in debug builds. Streams are never shared. Inflated output is
// bounded (see MemoryAtomList::decompress): a few bytes from a peer cannot ask for gigabytes.
#pragma once

#include "ErrorID.h"
#include "mem/MemoryAtomList.h"
#include "mem/StatBitArray.h"
#include "policies/CallPolicy.h"
#include "time/Statistic.h"

#include <cstdint>
#include <iosfwd>
#include <memory>

namespace hx {

class CompressState : public SingleThreadPolicy {
public:
    enum Mode : uint32_t { NoStream = 0, Compressor = 1, Decompressor = 2 };

    CompressState();
    CompressState(CompressState const&) = delete;
    CompressState& operator=(CompressState const&) = delete;
    ~CompressState() override;

    // Keeps a compressor that has produced no output yet (whatever its level); otherwise sets up
    // a new one. 0 or zlib's error code (logged; the state is then without stream).
    int initializeCompressionStates(unsigned level);
    // Always a new decompressor. 0 or zlib's error code (logged).
    int initializeDecompressionStates(unsigned windowBits);
    void releaseCompressionStates();

    // The clients that share the compressor's history: narrowed once the stream moved data.
    void updateConnectedClients(BitArray const& clients);
    // False without stream; true before the stream moved data; otherwise whether every given
    // client already shares the history.
    bool hasSufficientState(BitArray const& clients);
    void removeClients(BitArray const& clients);

    // Compresses the buffer in place, ending with a sync flush.
    ErrorID deflate(mem::MemoryAtomList& buffer);
    // Feeds bytes in and appends whatever output comes, without flushing.
    ErrorID deflate(mem::MemoryAtomList& out, mem::MemoryAtomList const& src);
    ErrorID deflate(mem::MemoryAtomList& out, void* data, unsigned n);
    // Decompresses in place; expectedLength caps the output, and more output than that is
    // sl_DataContentError. 0 (or 0xFFFFFFFF) means not known: the buffer's general limit applies.
    ErrorID inflate(mem::MemoryAtomList& buffer, unsigned expectedLength);
    // Flushes into out; after Z_FULL_FLUSH (3) or Z_FINISH (4) a new compressor is set up.
    ErrorID flush(mem::MemoryAtomList& out, int mode);
    // Switch a compressor to storing only and back, each after a sync flush into out.
    ErrorID disableCompression(mem::MemoryAtomList& out);
    ErrorID enableCompression(mem::MemoryAtomList& out);

    uint32_t mode() const { return mMode; }
    uint32_t level() const { return mLevel; }
    uint32_t currentLevel() const { return mCurrentLevel; }
    StatBitArray const& connectedClients() const { return mConnectedClients; }

    StatBitArray mConnectedClients;
    StatBitArray mClientScratch;
    int32_t mDeflateBlocks = 0;
    int32_t mDeflateBytesIn = 0;
    int32_t mDeflateBytesOut = 0;
    int32_t mInflateBlocks = 0;
    int32_t mInflateBytesIn = 0;
    int32_t mInflateBytesOut = 0;
    uint32_t mMode = NoStream;
    std::unique_ptr<z_stream_s> mStream;
    uint32_t mLevel = 0;
    uint32_t mCurrentLevel = 0;
    int32_t mDeflateResets = 0;
    int32_t mInflateResets = 0;
    time::StopWatchCounter mDeflateTime;
    time::StopWatchCounter mInflateTime;

private:
    void endStream();
    // The stream has moved data: a compressor with output, a decompressor with input.
    bool movedData() const;
    void fitClients(BitArray const& clients);
    ErrorID switchLevel(mem::MemoryAtomList& out, uint32_t level);
};

// "in: <n> blocks with <n> bytes, out: <n> bytes, <n> resets; decompressor: <n> blocks with <n>
// bytes, out: <n> bytes, <n> resets;"
std::ostream& operator<<(std::ostream& out, CompressState const& state);

class CompressStateSingleton {
public:
    // The calling thread's state, made on its first call and destroyed when the thread ends.
    static CompressState& get();
};

} // namespace hx
