// The per-slot streams of a bitmap content: a slot number from a peer reaches a state only
// inside 0-7, clients that leave are no longer in step with any slot, and the re-serving
// figures (resets, time spent) with their text form.

#include "applicationsharing/CompressorCache.h"

#include "FullLog.h"
#include "mem/MemoryAtomList.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using service::CompressorCache;

// Both accessors' pointers go into one set, so the test also proves that a slot's compressor and
// decompressor are separate objects and that no two of the slots tried share one: rows 0, 5 and 7
// must yield six different addresses.
TEST(CompressorCache, OnlySlotsZeroToSevenHaveStates)
{
    struct Row {
        int slot;
        bool present;
    };
    // -1 and 8 are the nearest numbers outside the range; INT_MIN and INT_MAX are the furthest a
    // slot number can go.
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
            // A second request must return the same object, because a stream carries its state
            // from one call to the next.
            EXPECT_EQ(cache.compressor(row.slot), compressor) << row.slot;
        }
    }
}

TEST(CompressorCache, RemovedClientsLeaveEveryStream)
{
    CompressorCache cache;
    hx::BitArray clients(hx::Point { 64, 1 });
    // The numbers are picked to catch a slip in the bit arithmetic. 33 is the one that leaves; 40
    // lies in the same group of 32 bits and 1 is 33 modulo 32, so clearing a whole group or
    // wrapping the index would also drop a client that stays.
    for (unsigned client : { 1u, 33u, 40u })
        clients.Set(client, 0);
    hx::BitArray leaving(hx::Point { 64, 1 });
    leaving.Set(33, 0);
    for (hx::CompressState* state : { cache.compressor(1), cache.compressor(6), cache.decompressor(7) }) {
        // The loop mixes both kinds of state, so comparing with slot 7's decompressor picks the
        // matching initialisation. Either one returns 0 on success.
        ASSERT_EQ(state == cache.decompressor(7) ? state->initializeDecompressionStates(14)
                                                 : state->initializeCompressionStates(1),
            0);
        state->updateConnectedClients(clients);
        // Without this check the later EXPECT_FALSE would also pass for a client that was never
        // entered.
        ASSERT_TRUE(state->connectedClients().get(33, 0));
    }
    cache.removeClients(leaving);
    for (hx::CompressState* state : { cache.compressor(1), cache.compressor(6), cache.decompressor(7) }) {
        EXPECT_FALSE(state->connectedClients().get(33, 0));
        EXPECT_TRUE(state->connectedClients().get(1, 0));
        EXPECT_TRUE(state->connectedClients().get(40, 0));
    }
}

// Bytes that deflate and inflate for a while: a measured time above 0 whatever the clock's grain.
hx::mem::MemoryAtomList cacheTestBytes(uint32_t n)
{
    std::vector<uint8_t> bytes(n);
    uint32_t seed = 7;
    for (uint8_t& byte : bytes) {
        // A fixed seed gives the same bytes on every run, and the unsigned arithmetic wraps by
        // definition. The top byte is used because the low bits of such a generator repeat after
        // short periods.
        seed = seed * 1103515245u + 12345u;
        byte = uint8_t(seed >> 24);
    }
    return hx::mem::MemoryAtomList(bytes.data(), n);
}

// A compressor that has sent data and started afresh `resets` times, then sends once more.
void cacheTestRestart(hx::CompressState& state, int resets)
{
    // The loop runs resets + 1 times: the first round only opens the stream and each later one
    // restarts it. With resets = 2 there are three initialisations, of which two count as resets.
    for (int i = 0; i <= resets; ++i) {
        // A failed ASSERT leaves only this helper; the calling test records the failure and
        // carries on.
        ASSERT_EQ(state.initializeCompressionStates(1), 0);
        hx::mem::MemoryAtomList data = cacheTestBytes(64);
        ASSERT_EQ(state.deflate(data), hx::NoError);
    }
}

TEST(CompressorCache, ResetsCountCompressorsStillOpenAndEveryDecompressor)
{
    struct Row {
        char const* what;
        std::function<void(CompressorCache&)> act;
        int32_t compressorResets;
        int32_t decompressorResets;
    };
    std::vector<Row> const rows = {
        { "fresh", [](CompressorCache&) {}, 0, 0 },
        { "slot 1 restarted once", [](CompressorCache& c) { cacheTestRestart(*c.compressor(1), 1); }, 1, 0 },
        { "slots 1 and 5",
            [](CompressorCache& c) {
                cacheTestRestart(*c.compressor(1), 1);
                cacheTestRestart(*c.compressor(5), 2);
            },
            3, 0 },
        // A compressor closed for good no longer counts.
        { "slot 2 closed",
            [](CompressorCache& c) {
                // Slot 5 contributes its two restarts. Slot 2's single restart drops out once its
                // stream is released, so the sum is 2 and not 3.
                cacheTestRestart(*c.compressor(5), 2);
                cacheTestRestart(*c.compressor(2), 1);
                c.compressor(2)->releaseCompressionStates();
            },
            2, 0 },
        // A decompressor counts each stream it ended, open or not.
        { "decompressors",
            [](CompressorCache& c) {
                // Slot 0's second initialisation ends its first stream and slot 7's release ends
                // its only one, which makes 2. The stream still open in slot 0 is not counted.
                c.decompressor(0)->initializeDecompressionStates(14);
                c.decompressor(0)->initializeDecompressionStates(14);
                c.decompressor(7)->initializeDecompressionStates(14);
                c.decompressor(7)->releaseCompressionStates();
            },
            0, 2 },
    };
    for (Row const& row : rows) {
        // Each row gets a cache of its own, otherwise the counts of earlier rows would add up.
        CompressorCache cache;
        row.act(cache);
        EXPECT_EQ(cache.GetNumberCompressorReset(), row.compressorResets) << row.what;
        EXPECT_EQ(cache.GetNumberDecompressorReset(), row.decompressorResets) << row.what;
    }
}

TEST(CompressorCache, TimesSumTheirOwnKindOfStates)
{
    CompressorCache cache;
    EXPECT_EQ(cache.GetTimeCompressingQs(), 0u);
    EXPECT_EQ(cache.GetTimeDecompressingQs(), 0u);
    hx::CompressState& sender = *cache.compressor(3);
    ASSERT_EQ(sender.initializeCompressionStates(1), 0);
    hx::mem::MemoryAtomList stream = cacheTestBytes(1 << 20);
    // The size is noted before deflate, which leaves the packed bytes in the same list; inflate is
    // later given that list together with the original length.
    uint32_t const length = stream.size();
    ASSERT_EQ(sender.deflate(stream), hx::NoError);
    // With a second sender in another slot, a total that looked at one slot only would come out
    // too small.
    ASSERT_EQ(cache.compressor(6)->initializeCompressionStates(1), 0);
    hx::mem::MemoryAtomList more = cacheTestBytes(1 << 19);
    ASSERT_EQ(cache.compressor(6)->deflate(more), hx::NoError);
    ASSERT_EQ(cache.decompressor(3)->initializeDecompressionStates(14), 0);
    ASSERT_EQ(cache.decompressor(3)->inflate(stream, length), hx::NoError);

    // The expected sums come from the states' own counters, so the test checks the adding and not
    // the clock. The checks against 0 below keep it from passing on empty counters.
    uint64_t const compressing = cache.compressor(3)->mDeflateTime.total + cache.compressor(6)->mDeflateTime.total;
    uint64_t const decompressing = cache.decompressor(3)->mInflateTime.total;
    EXPECT_GT(compressing, 0u);
    EXPECT_GT(decompressing, 0u);
    EXPECT_EQ(cache.GetTimeCompressingQs(), compressing);
    EXPECT_EQ(cache.GetTimeDecompressingQs(), decompressing);
}

TEST(CompressorCache, TextFormGivesTheResetsThenEachCompressorIndented)
{
    CompressorCache cache;
    cacheTestRestart(*cache.compressor(4), 2);
    cache.decompressor(1)->initializeDecompressionStates(14);
    cache.decompressor(1)->releaseCompressionStates();
    std::string expected = " reset compressor: 2, reset decompressor: 1\n";
    // Every slot has a line, also the seven that were never opened. Each state's own text is taken
    // from its stream operator, so only the frame around it is fixed here.
    for (int slot = 0; slot < CompressorCache::cSlots; ++slot) {
        std::ostringstream state;
        state << *cache.compressor(slot);
        expected += "    compressor (" + std::to_string(slot) + ") " + state.str() + "\n";
    }
    std::ostringstream written;
    written << cache;
    EXPECT_EQ(written.str(), expected);
    // The indentation ends with the text.
    EXPECT_EQ(hx::FullLog::currentTab(), 0.0f);
}

} // namespace
