/*
 * Keeps one deflate and one inflate stream per priority level and sets them up on first use. Each
 * stream lives on across messages, so later ones can refer back to earlier data; both peers must
 * therefore process a level's messages in the same order and start it anew at the same point.
 * mState records what zlib holds for a level, and end() relies on it to release each pair once.
 */
#include "transport/Channels/FramingStreams.h"

#include "FullLog.h"

#include <zlib.h>

namespace sl {

namespace {

// A 2^14 = 16384-byte window. The inflater must have at least the window the peer deflated with,
// so lowering this on one side breaks decoding.
constexpr int cFramingWindowBits = 14;
constexpr int cMemoryLevel = 7;

// Wipes the old state pointer too, so a live stream must be ended first or its memory leaks. Null
// allocators make zlib use its own.
void resetAllocator(z_stream& stream)
{
    stream = z_stream {};
    stream.zalloc = Z_NULL;
    stream.zfree = Z_NULL;
    stream.opaque = Z_NULL;
}

} // namespace

FramingStreams::FramingStreams(int compressionLevel)
    : mCompressionLevel(compressionLevel)
{
    for (int level = 0; level < cLevels; ++level) {
        mDeflate[level] = std::make_unique<z_stream_s>();
        mInflate[level] = std::make_unique<z_stream_s>();
    }
}

FramingStreams::~FramingStreams()
{
    for (int level = 0; level < cLevels; ++level) {
        end(static_cast<PriorityLevel>(level));
    }
}

hx::ErrorID FramingStreams::initializeCompressionState(PriorityLevel level)
{
    mOwner.checkThread("FramingStreams::initializeCompressionState");
    // Releases any earlier pair, so calling this on a running level restarts it with empty
    // history.
    end(level);
    z_stream& deflater = *mDeflate[level];
    z_stream& inflater = *mInflate[level];
    resetAllocator(deflater);
    int result
        = deflateInit2(&deflater, mCompressionLevel, Z_DEFLATED, cFramingWindowBits, cMemoryLevel, Z_DEFAULT_STRATEGY);
    if (result != Z_OK) {
        HX_LOG(LogError) << "deflateInit2 returned error: " << result << " " << (deflater.msg ? deflater.msg : "")
                         << ", close the stack!" << std::endl;
        return hx::sl_InsufficientRessources;
    }
    mState[level] = DeflateSetUp;
    resetAllocator(inflater);
    result = inflateInit2(&inflater, cFramingWindowBits);
    if (result != Z_OK) {
        HX_LOG(LogError) << "inflateInit2 returned error: " << result << " " << (inflater.msg ? inflater.msg : "")
                         << ", close the stack!" << std::endl;
        // end() frees only a complete pair, so the deflater already set up must be released here.
        deflateEnd(&deflater);
        mState[level] = NotSetUp;
        return hx::sl_InsufficientRessources;
    }
    mState[level] = BothSetUp;
    return hx::NoError;
}

hx::ErrorID FramingStreams::ensure(PriorityLevel level)
{
    return mState[level] == BothSetUp ? hx::NoError : initializeCompressionState(level);
}

hx::ErrorID FramingStreams::compress(PriorityLevel level, hx::mem::MemoryAtomList& bytes)
{
    mOwner.checkThread("FramingStreams::compress");
    if (hx::ErrorID error = ensure(level)) {
        return error;
    }
    // A sync flush brings out all of this message's bytes but keeps the history for the next one.
    return bytes.compress(mDeflate[level].get(), Z_SYNC_FLUSH);
}

hx::ErrorID FramingStreams::decompress(PriorityLevel level, hx::mem::MemoryAtomList& bytes, uint32_t expected)
{
    mOwner.checkThread("FramingStreams::decompress");
    // The upper limit keeps the cast to int below from turning negative.
    if (bytes.empty() || expected > static_cast<uint32_t>(INT32_MAX)) {
        return hx::sl_DataContentError;
    }
    if (hx::ErrorID error = ensure(level)) {
        return error;
    }
    if (hx::ErrorID error = bytes.decompress(mInflate[level].get(), static_cast<int>(expected))) {
        return error;
    }
    if (bytes.size() != expected) {
        HX_LOG(LogError) << "inflated " << bytes.size() << " bytes, the message announced " << expected << std::endl;
        return hx::sl_DataContentError;
    }
    return hx::NoError;
}

void FramingStreams::releaseCompressionStates()
{
    mOwner.checkThread("FramingStreams::releaseCompressionStates");
    for (int level = 0; level < cLevels; ++level) {
        end(static_cast<PriorityLevel>(level));
    }
}

// The level stays usable: the next compress or decompress sets it up again through ensure, without
// history.
void FramingStreams::releaseCompressionStates(PriorityLevel level)
{
    mOwner.checkThread("FramingStreams::releaseCompressionStates");
    end(level);
}

void FramingStreams::end(PriorityLevel level)
{
    if (mState[level] == BothSetUp) {
        inflateEnd(mInflate[level].get());
        deflateEnd(mDeflate[level].get());
    }
    // Resetting the state makes a repeated call harmless, as when the destructor follows a
    // release.
    mState[level] = NotSetUp;
}

} // namespace sl
