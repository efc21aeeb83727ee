#include "applicationsharing/CompressorCache.h"

namespace service {

namespace {

bool isSlot(int slot)
{
    return slot >= 0 && slot < CompressorCache::cSlots;
}

} // namespace

hx::CompressState* CompressorCache::compressor(int slot)
{
    return isSlot(slot) ? &mCompressors[size_t(slot)] : nullptr;
}

hx::CompressState* CompressorCache::decompressor(int slot)
{
    return isSlot(slot) ? &mDecompressors[size_t(slot)] : nullptr;
}

void CompressorCache::removeClients(hx::BitArray const& clients)
{
    for (hx::CompressState& state : mCompressors)
        state.removeClients(clients);
    for (hx::CompressState& state : mDecompressors)
        state.removeClients(clients);
}

} // namespace service
