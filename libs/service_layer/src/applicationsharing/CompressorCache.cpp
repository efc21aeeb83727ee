#include "applicationsharing/CompressorCache.h"

#include "threading/ThreadObj.h"

namespace service {

namespace {

bool isSlot(int slot)
{
    return slot >= 0 && slot < CompressorCache::cSlots;
}

} // namespace

hx::CompressState& CompressorCache::claimed(hx::CompressState& state)
{
    if (!state.isOnBoundThread())
        state.moveTo(hx::threading::ThreadObj::currentThreadObj());
    return state;
}

hx::CompressState* CompressorCache::compressor(int slot)
{
    return isSlot(slot) ? &claimed(mCompressors[size_t(slot)]) : nullptr;
}

hx::CompressState* CompressorCache::decompressor(int slot)
{
    return isSlot(slot) ? &claimed(mDecompressors[size_t(slot)]) : nullptr;
}

void CompressorCache::removeClients(hx::BitArray const& clients)
{
    for (hx::CompressState& state : mCompressors)
        claimed(state).removeClients(clients);
    for (hx::CompressState& state : mDecompressors)
        claimed(state).removeClients(clients);
}

} // namespace service
