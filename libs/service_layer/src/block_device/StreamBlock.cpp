#include "block_device/StreamBlock.h"

#include "deflate/CompressState.h"

#include <atomic>
#include <zlib.h>

namespace service::block_device {

namespace {

constexpr int cDeflateLevel = 1;
constexpr int cWindowBits = 14;
constexpr int cMemoryLevel = 7;

// Whether the inflate stream has reached the end of its zlib stream: input that stops early is
// all taken in, yet it is not a whole block.
bool reachedStreamEnd(z_stream& stream)
{
    unsigned char spare = 0;
    stream.next_in = nullptr;
    stream.avail_in = 0;
    stream.next_out = &spare;
    stream.avail_out = 1;
    return ::inflate(&stream, Z_NO_FLUSH) == Z_STREAM_END;
}

} // namespace

uint32_t maxDeflatedBlockBytes()
{
    static std::atomic<uint32_t> gBound { 0 };
    uint32_t bound = gBound.load(std::memory_order_relaxed);
    if (bound != 0)
        return bound;
    z_stream stream {};
    if (deflateInit2(&stream, cDeflateLevel, Z_DEFLATED, cWindowBits, cMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return 0;
    bound = uint32_t(deflateBound(&stream, cBlockBytes));
    deflateEnd(&stream);
    gBound.store(bound, std::memory_order_relaxed);
    return bound;
}

hx::ErrorID inflateBlock(hx::mem::MemoryAtomList& data)
{
    if (data.size() > maxDeflatedBlockBytes()) {
        data = hx::mem::MemoryAtomList();
        return hx::sl_DataContentError;
    }
    return inflateStream(data, cBlockBytes);
}

hx::ErrorID inflateStream(hx::mem::MemoryAtomList& data, uint32_t limit)
{
    if (data.empty())
        return hx::NoError;
    hx::ErrorID result = hx::sl_DataContentError;
    hx::CompressState& state = hx::CompressStateSingleton::get();
    if (limit != 0 && state.initializeDecompressionStates(cWindowBits) == Z_OK
        && state.inflate(data, limit) == hx::NoError && reachedStreamEnd(*state.mStream))
        result = hx::NoError;
    if (result != hx::NoError)
        data = hx::mem::MemoryAtomList();
    return result;
}

} // namespace service::block_device
