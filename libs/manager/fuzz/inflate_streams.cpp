// Inflates peer bytes through a compression state: whatever the bytes, inflating ends with a
// result, never writes more than the cap allows and leaves a consistent buffer.
// Input: byte 0 picks the window bits (14 or 15) and how the bytes are sliced, bytes 1-2 the
// expected length (0xFFFF: unknown, the general limit applies), the rest is the stream.
#include "deflate/CompressState.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 3)
        return 0;
    hx::mem::MemoryAtomList::gInflateLimit = 1u << 20;
    unsigned const windowBits = (data[0] & 1) ? 15 : 14;
    size_t const slice = 1 + (data[0] >> 1);
    unsigned const expected = uint32_t(data[1]) | uint32_t(data[2]) << 8;
    unsigned const cap = expected == 0xFFFF || expected == 0 ? 1u << 20 : expected;
    hx::mem::MemoryAtomList buffer;
    for (size_t at = 3; at < size; at += slice) {
        size_t const n = std::min(slice, size - at);
        buffer.push_back(data + at, uint32_t(n));
    }
    hx::CompressState state;
    require(state.initializeDecompressionStates(windowBits) == 0);
    hx::ErrorID const result = state.inflate(buffer, expected == 0xFFFF ? 0xFFFFFFFF : expected);
    require(result == hx::NoError || result == hx::sl_DataContentError);
    require(buffer.size() <= cap);
    uint64_t sum = 0;
    for (auto const* a = buffer.mHead.get(); a != nullptr; a = a->mRight.get()) {
        require(a->CheckIntegrity());
        sum += a->mLen;
    }
    require(sum == buffer.size());
    return 0;
}
