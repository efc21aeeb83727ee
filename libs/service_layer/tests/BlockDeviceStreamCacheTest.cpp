// The file stream block cache: pieces of a block and the bounds of a block, freeing least recently
// used complete blocks, and joining the blocks in order with deflated ones inflated. Deflated
// blocks are made here with zlib directly, with the owner side's settings.
#include "DeflatedBlock.h"

#include "block_device/BlockDeviceStreamCache.h"
#include "block_device/StreamBlock.h"

#include "hx_test/AtomBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

// Named, so that its helpers meet no other file's in a unity batch.
namespace block_cache_test {

using hx::mem::MemoryAtomList;
using service::block_device::BlockDeviceStreamCache;
using service::block_device::cBlockBytes;
using service::block_device::maxDeflatedBlockBytes;
using Bytes = std::vector<uint8_t>;

Bytes pattern(uint32_t size)
{
    Bytes bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

Bytes noise(uint32_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& byte : bytes)
        byte = uint8_t(random());
    return bytes;
}

MemoryAtomList listOf(Bytes const& bytes)
{
    return MemoryAtomList(bytes.data(), uint32_t(bytes.size()));
}

using file_stream_test::deflated;

Bytes operator+(Bytes a, Bytes const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(BlockDeviceStreamCache, AbsentBlocksAreNotFoundAndNotTouched)
{
    BlockDeviceStreamCache cache;
    EXPECT_FALSE(cache.find(0));
    ASSERT_EQ(cache.append(1, listOf(pattern(10)), false, true, true), hx::NoError);
    cache.find(1)->mLastAccessMs = 5;
    cache.touch(2);
    EXPECT_FALSE(cache.find(2));
    EXPECT_EQ(cache.find(1)->mLastAccessMs, 5u);
    EXPECT_EQ(cache.totalBytes(), 10u);
    cache.touch(1);
    EXPECT_GT(cache.find(1)->mLastAccessMs, 5u);
}

// Sizes that stand for the deflated block's bound and one byte past it.
constexpr uint32_t cAtBound = 0xFFFFFFF0;
constexpr uint32_t cPastBound = 0xFFFFFFF1;

struct Piece {
    uint32_t size;
    bool compressed;
    bool first;
    bool complete;
    hx::ErrorID result;
};

struct AppendCase {
    char const* name;
    std::vector<Piece> pieces;
    // The pieces the block holds at the end, in order; none: the block is not held.
    std::vector<size_t> kept;
    bool complete;
};

constexpr hx::ErrorID ok = hx::NoError;
constexpr hx::ErrorID refused = hx::sl_DataContentError;

AppendCase const cAppendCases[] = {
    { "TheFirstPieceMakesTheBlock", { { 100, false, true, true, ok } }, { 0 }, true },
    { "LaterPiecesExtendIt",
        { { 100, false, true, false, ok }, { 50, false, false, false, ok }, { 30, false, false, true, ok } },
        { 0, 1, 2 }, true },
    { "FirstStartsItAfresh", { { 100, false, true, true, ok }, { 40, false, true, false, ok } }, { 1 }, false },
    { "APieceWithoutItsStartIsRefused", { { 100, false, false, true, refused } }, {}, false },
    { "RawPiecesFillTheBlockSize", { { 65000, false, true, false, ok }, { 536, false, false, true, ok } }, { 0, 1 },
        true },
    { "RawPiecesPastTheBlockSizeDropIt", { { 65000, false, true, false, ok }, { 537, false, false, true, refused } },
        {}, false },
    { "ARawPiecePastTheBlockSize", { { 65537, false, true, true, refused } }, {}, false },
    { "ADeflatedBlockUpToTheBound", { { cAtBound, true, true, true, ok } }, { 0 }, true },
    { "ADeflatedBlockMayExceedTheRawSize", { { 65537, true, true, true, ok } }, { 0 }, true },
    { "ADeflatedPiecePastTheBound", { { cPastBound, true, true, true, refused } }, {}, false },
    { "DeflatedPiecesPastTheBoundDropIt", { { 1000, true, true, false, ok }, { cAtBound, true, false, true, refused } },
        {}, false },
    { "DeflatedAndRawDoNotMix", { { 100, true, true, false, ok }, { 100, false, false, true, refused } }, {}, false },
    { "AFreshStartTakesTheNewForm", { { 100, true, true, true, ok }, { 200, false, true, true, ok } }, { 1 }, true },
};

class AppendPieces : public testing::TestWithParam<AppendCase> { };

TEST_P(AppendPieces, TheBlockHoldsWhatItMayTake)
{
    AppendCase const& c = GetParam();
    constexpr uint32_t cBlock = 3;
    BlockDeviceStreamCache cache;
    Bytes const neighbour = pattern(20);
    ASSERT_EQ(cache.append(cBlock + 1, listOf(neighbour), false, true, true), hx::NoError);
    std::vector<Bytes> sent;
    for (Piece const& piece : c.pieces) {
        uint32_t const size = piece.size == cAtBound ? maxDeflatedBlockBytes()
            : piece.size == cPastBound               ? maxDeflatedBlockBytes() + 1
                                                     : piece.size;
        // Each piece has bytes of its own, so the order of the kept ones shows.
        sent.push_back(Bytes(size, uint8_t(sent.size() + 1)));
        EXPECT_EQ(
            cache.append(cBlock, listOf(sent.back()), piece.compressed, piece.first, piece.complete), piece.result)
            << "piece " << sent.size() - 1;
    }
    uint64_t total = neighbour.size();
    for (size_t index : c.kept)
        total += sent[index].size();
    EXPECT_EQ(cache.totalBytes(), total) << "the total is what the blocks hold";
    SmartPtr<BlockDeviceStreamCache::DataChunk> const chunk = cache.find(cBlock);
    if (c.kept.empty()) {
        EXPECT_FALSE(chunk);
    } else {
        ASSERT_TRUE(chunk);
        Bytes expected;
        for (size_t index : c.kept)
            expected = expected + sent[index];
        EXPECT_EQ(hx::test::bytesOf(chunk->mData), expected);
        EXPECT_EQ(chunk->mComplete, c.complete);
        EXPECT_EQ(chunk->mCompressed, c.pieces[c.kept.front()].compressed);
    }
    ASSERT_TRUE(cache.find(cBlock + 1));
    EXPECT_EQ(hx::test::bytesOf(cache.find(cBlock + 1)->mData), neighbour);
}

INSTANTIATE_TEST_SUITE_P(Cases, AppendPieces, testing::ValuesIn(cAppendCases),
    [](testing::TestParamInfo<AppendCase> const& info) { return std::string(info.param.name); });

TEST(BlockDeviceStreamCache, TheDeflatedBoundHoldsAnIncompressibleBlock)
{
    Bytes const packed = deflated(noise(cBlockBytes, 1));
    EXPECT_GE(maxDeflatedBlockBytes(), packed.size());
    BlockDeviceStreamCache cache;
    EXPECT_EQ(cache.append(0, listOf(packed), true, true, true), hx::NoError);
}

struct Held {
    uint32_t block;
    uint32_t size;
    uint64_t lastAccessMs;
    bool complete;
};

struct FreeCase {
    char const* name;
    std::vector<Held> held;
    uint32_t bytes;
    std::set<uint32_t> freed;
};

FreeCase const cFreeCases[] = {
    { "OneByteFreesTheLeastRecentlyUsedBlock", { { 0, 10, 300, true }, { 1, 20, 100, true }, { 2, 30, 200, true } }, 1,
        { 1 } },
    { "NoCompleteBlockFreesNothing", { { 0, 10, 1, false }, { 1, 20, 2, false } }, 1, {} },
    { "AnOlderIncompleteBlockStays", { { 0, 10, 1, false }, { 1, 20, 5, true }, { 2, 30, 9, true } }, 1, { 1 } },
    { "EqualTimesGoInBlockOrder", { { 2, 10, 50, true }, { 0, 20, 50, true }, { 1, 30, 50, true } }, 1, { 0 } },
    { "FreesUntilEnoughIsFreed", { { 0, 10, 1, true }, { 1, 20, 2, true }, { 2, 30, 3, true } }, 25, { 0, 1 } },
    { "MoreThanHeldFreesEveryCompleteBlock", { { 0, 10, 1, true }, { 1, 20, 2, false }, { 2, 30, 3, true } }, 1000,
        { 0, 2 } },
    { "NothingAskedNothingFreed", { { 0, 10, 1, true } }, 0, {} },
};

class FreeContent : public testing::TestWithParam<FreeCase> { };

TEST_P(FreeContent, FreesCompleteBlocksOldestFirst)
{
    FreeCase const& c = GetParam();
    BlockDeviceStreamCache cache;
    uint32_t total = 0;
    uint32_t freedBytes = 0;
    for (Held const& held : c.held) {
        ASSERT_EQ(cache.append(held.block, listOf(pattern(held.size)), false, true, held.complete), hx::NoError);
        cache.find(held.block)->mLastAccessMs = held.lastAccessMs;
        total += held.size;
        if (c.freed.count(held.block))
            freedBytes += held.size;
    }
    EXPECT_EQ(cache.freeContent(c.bytes), freedBytes);
    EXPECT_EQ(cache.totalBytes(), total - freedBytes);
    for (Held const& held : c.held)
        EXPECT_EQ(bool(cache.find(held.block)), c.freed.count(held.block) == 0) << "block " << held.block;
}

INSTANTIATE_TEST_SUITE_P(Cases, FreeContent, testing::ValuesIn(cFreeCases),
    [](testing::TestParamInfo<FreeCase> const& info) { return std::string(info.param.name); });

TEST(BlockDeviceStreamCache, MoveJoinsTheBlocksInOrderAndEmptiesTheCache)
{
    Bytes const block0 = pattern(cBlockBytes);
    Bytes const block1 = noise(cBlockBytes, 2);
    Bytes const block2 = noise(1000, 3);
    BlockDeviceStreamCache cache;
    Bytes const packed2 = deflated(block2);
    // Block 2 comes first and in two pieces.
    size_t const half = packed2.size() / 2;
    ASSERT_EQ(cache.append(2, listOf(Bytes(packed2.begin(), packed2.begin() + half)), true, true, false), hx::NoError);
    ASSERT_EQ(cache.append(0, listOf(deflated(block0)), true, true, true), hx::NoError);
    ASSERT_EQ(cache.append(2, listOf(Bytes(packed2.begin() + half, packed2.end())), true, false, true), hx::NoError);
    ASSERT_EQ(cache.append(1, listOf(block1), false, true, true), hx::NoError);

    Bytes const before = pattern(5);
    MemoryAtomList out = listOf(before);
    EXPECT_EQ(cache.move(out), hx::NoError);
    EXPECT_EQ(hx::test::bytesOf(out), before + block0 + block1 + block2);
    EXPECT_EQ(cache.totalBytes(), 0u);
    for (uint32_t block = 0; block < 3; ++block)
        EXPECT_FALSE(cache.find(block)) << "block " << block;
}

struct InflateCase {
    char const* name;
    Bytes block;
    // The bytes the block gives; ignored when it is refused.
    Bytes inflated;
    hx::ErrorID result;
};

std::vector<InflateCase> inflateCases()
{
    Bytes const whole = noise(cBlockBytes, 4);
    Bytes const truncated = deflated(pattern(cBlockBytes));
    Bytes const small = noise(1000, 5);
    return {
        { "AWholeBlock", deflated(whole), whole, ok },
        { "TheEmptyLastBlock", file_stream_test::cEmptyDeflatedBlock, {}, ok },
        { "NoBytesForTheEmptyLastBlock", {}, {}, ok },
        { "InflatesPastTheBlock", deflated(pattern(cBlockBytes + 1)), {}, refused },
        { "StopsBeforeItsEnd", Bytes(truncated.begin(), truncated.end() - 4), {}, refused },
        { "HasBytesBehindIt", deflated(small) + Bytes { 0 }, {}, refused },
        { "IsNoZlibStream", noise(500, 6), {}, refused },
    };
}

class MoveDeflatedBlock : public testing::TestWithParam<InflateCase> { };

TEST_P(MoveDeflatedBlock, GivesAWholeBlockOrNothing)
{
    InflateCase const& c = GetParam();
    Bytes const block0 = pattern(cBlockBytes);
    BlockDeviceStreamCache cache;
    ASSERT_EQ(cache.append(0, listOf(deflated(block0)), true, true, true), hx::NoError);
    ASSERT_EQ(cache.append(1, listOf(c.block), true, true, true), hx::NoError);
    Bytes const before = pattern(3);
    MemoryAtomList out = listOf(before);
    EXPECT_EQ(cache.move(out), c.result);
    EXPECT_EQ(hx::test::bytesOf(out), c.result == hx::NoError ? before + block0 + c.inflated : before);
    EXPECT_EQ(cache.totalBytes(), 0u);
    EXPECT_FALSE(cache.find(0));
    EXPECT_FALSE(cache.find(1));
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveDeflatedBlock, testing::ValuesIn(inflateCases()),
    [](testing::TestParamInfo<InflateCase> const& info) { return std::string(info.param.name); });

TEST(BlockDeviceStreamCache, ClearAnswersWhatTheBlocksHeld)
{
    BlockDeviceStreamCache cache;
    ASSERT_EQ(cache.append(0, listOf(pattern(100)), false, true, true), hx::NoError);
    ASSERT_EQ(cache.append(0, listOf(pattern(60)), false, true, true), hx::NoError);
    ASSERT_EQ(cache.append(1, listOf(pattern(40)), false, true, true), hx::NoError);
    cache.find(0)->mLastAccessMs = 0;
    EXPECT_EQ(cache.freeContent(1), 60u);
    EXPECT_EQ(cache.clear(), 40u) << "the replaced 100 bytes left with their block's fresh start";
    EXPECT_EQ(cache.totalBytes(), 0u);
    EXPECT_FALSE(cache.find(1));
    EXPECT_EQ(cache.clear(), 0u);
}

// A peer that starts one block afresh over and over: each round's bytes replace the last's, where
// 65,536 rounds used to carry the total past 2^32.
TEST(BlockDeviceStreamCache, ABlockSentAgainAndAgainKeepsTheTotalAtItsSize)
{
    BlockDeviceStreamCache cache;
    MemoryAtomList const block = listOf(pattern(cBlockBytes));
    for (int round = 0; round < 1000; ++round)
        ASSERT_EQ(cache.append(5, block, false, true, true), hx::NoError);
    EXPECT_EQ(cache.totalBytes(), cBlockBytes);
    EXPECT_EQ(cache.clear(), cBlockBytes);
}

// Byte counts are 64-bit: a request to free 2^32 bytes or more frees every complete block.
TEST(BlockDeviceStreamCache, FreeingTakesA64BitCount)
{
    BlockDeviceStreamCache cache;
    ASSERT_EQ(cache.append(0, listOf(pattern(100)), false, true, true), hx::NoError);
    ASSERT_EQ(cache.append(1, listOf(pattern(30)), false, true, true), hx::NoError);
    uint64_t const wanted = uint64_t(1) << 32;
    EXPECT_EQ(cache.freeContent(wanted), 130u);
    EXPECT_EQ(cache.totalBytes(), 0u);
}

} // namespace block_cache_test
