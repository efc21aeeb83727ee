/*
 * Hands out the per-slot zlib states, checking the slot number and binding the state to the
 * calling thread first. The figures and the text form add up counters across the slots and leave
 * the thread binding as it is.
 */
#include "applicationsharing/CompressorCache.h"

#include "FullLog.h"
#include "threading/ThreadObj.h"

#include <ostream>

namespace service {

namespace {

bool isSlot(int slot)
{
    return slot >= 0 && slot < CompressorCache::cSlots;
}

} // namespace

// Rebinds only when another thread asks, so repeated use on one thread changes nothing. The caller
// must hold the content's write lock, or a state could be moved while its former thread still
// works on it.
hx::CompressState& CompressorCache::claimed(hx::CompressState& state)
{
    if (!state.isOnBoundThread())
        state.moveTo(hx::threading::ThreadObj::currentThreadObj());
    return state;
}

hx::CompressState* CompressorCache::compressor(int slot)
{
    // The range test comes before the cast to size_t: -1 and 8 both give null and never index the
    // array.
    return isSlot(slot) ? &claimed(mCompressors[size_t(slot)]) : nullptr;
}

hx::CompressState* CompressorCache::decompressor(int slot)
{
    return isSlot(slot) ? &claimed(mDecompressors[size_t(slot)]) : nullptr;
}

void CompressorCache::removeClients(hx::BitArray const& clients)
{
    // Removing clients changes the states, so each is claimed first, under the same lock as
    // compressor().
    for (hx::CompressState& state : mCompressors)
        claimed(state).removeClients(clients);
    for (hx::CompressState& state : mDecompressors)
        claimed(state).removeClients(clients);
}

int32_t CompressorCache::GetNumberCompressorReset() const
{
    int32_t resets = 0;
    for (hx::CompressState const& state : mCompressors) {
        // A state in another mode is left out: resets of 2 and 3 in compressor mode and 4 in
        // another mode give 5.
        if (state.mode() == hx::CompressState::Compressor)
            resets += state.mDeflateResets;
    }
    return resets;
}

int32_t CompressorCache::GetNumberDecompressorReset() const
{
    int32_t resets = 0;
    for (hx::CompressState const& state : mDecompressors)
        resets += state.mInflateResets;
    return resets;
}

uint64_t CompressorCache::GetTimeCompressingQs() const
{
    uint64_t total = 0;
    for (hx::CompressState const& state : mCompressors)
        total += state.mDeflateTime.total;
    return total;
}

uint64_t CompressorCache::GetTimeDecompressingQs() const
{
    uint64_t total = 0;
    for (hx::CompressState const& state : mDecompressors)
        total += state.mInflateTime.total;
    return total;
}

std::ostream& operator<<(std::ostream& out, CompressorCache const& cache)
{
    out << " reset compressor: " << cache.GetNumberCompressorReset()
        << ", reset decompressor: " << cache.GetNumberDecompressorReset() << std::endl;
    // Must be paired with the incTab(-1) below, or later output would stay indented. Decompressors
    // appear only as the total above.
    hx::FullLog::incTab(1);
    for (int slot = 0; slot < CompressorCache::cSlots; ++slot)
        out << hx::tab << "compressor (" << slot << ") " << cache.mCompressors[size_t(slot)] << std::endl;
    hx::FullLog::incTab(-1);
    return out;
}

} // namespace service
