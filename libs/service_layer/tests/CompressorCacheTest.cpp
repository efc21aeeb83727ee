// The per-slot streams of a bitmap content: a slot number from a peer reaches a state only
// inside 0-7, and clients that leave are no longer in step with any slot.

#include "applicationsharing/CompressorCache.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

namespace {

using service::CompressorCache;

TEST(CompressorCache, OnlySlotsZeroToSevenHaveStates)
{
    struct Row {
        int slot;
        bool present;
    };
    std::vector<Row> const rows = {
        { INT_MIN, false },
        { -1, false },
        { 0, true },
        { 5, true },
        { 7, true },
        { 8, false },
        { INT_MAX, false },
    };
    CompressorCache cache;
    std::set<hx::CompressState const*> seen;
    for (Row const& row : rows) {
        hx::CompressState* const compressor = cache.compressor(row.slot);
        hx::CompressState* const decompressor = cache.decompressor(row.slot);
        EXPECT_EQ(compressor != nullptr, row.present) << row.slot;
        EXPECT_EQ(decompressor != nullptr, row.present) << row.slot;
        if (row.present) {
            EXPECT_TRUE(seen.insert(compressor).second) << row.slot;
            EXPECT_TRUE(seen.insert(decompressor).second) << row.slot;
            EXPECT_EQ(cache.compressor(row.slot), compressor) << row.slot;
        }
    }
}

TEST(CompressorCache, RemovedClientsLeaveEveryStream)
{
    CompressorCache cache;
    hx::BitArray clients(hx::Point { 64, 1 });
    for (unsigned client : { 1u, 33u, 40u })
        clients.Set(client, 0);
    hx::BitArray leaving(hx::Point { 64, 1 });
    leaving.Set(33, 0);
    for (hx::CompressState* state : { cache.compressor(1), cache.compressor(6), cache.decompressor(7) }) {
        ASSERT_EQ(state == cache.decompressor(7) ? state->initializeDecompressionStates(14)
                                                 : state->initializeCompressionStates(1),
            0);
        state->updateConnectedClients(clients);
        ASSERT_TRUE(state->connectedClients().get(33, 0));
    }
    cache.removeClients(leaving);
    for (hx::CompressState* state : { cache.compressor(1), cache.compressor(6), cache.decompressor(7) }) {
        EXPECT_FALSE(state->connectedClients().get(33, 0));
        EXPECT_TRUE(state->connectedClients().get(1, 0));
        EXPECT_TRUE(state->connectedClients().get(40, 0));
    }
}

} // namespace
