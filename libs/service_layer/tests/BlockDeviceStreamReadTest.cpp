// A file stream client's read of a byte range: which ranges can be asked, which pieces count, the
// progress while blocks arrive, and the range cut from the joined blocks. The file is a pattern
// of 150000 bytes whose blocks arrive deflated with the owner side's settings, as zlib makes them.
#include "DeflatedBlock.h"

#include "block_device/BlockDeviceStreamRead.h"
#include "block_device/StreamBlock.h"

#include "hx_test/AtomBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

// Named, so that its helpers meet no other file's in a unity batch.
namespace block_read_test {

using hx::mem::MemoryAtomList;
using service::block_device::cBlockBytes;
using PendingRead = service::block_device::BlockDeviceStreamPendingRead;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t cFileBytes = 150000;

Bytes const& file()
{
    static Bytes const bytes = [] {
        Bytes made(cFileBytes);
        for (uint32_t i = 0; i < cFileBytes; ++i)
            made[i] = uint8_t(i * 13 + i / 509);
        return made;
    }();
    return bytes;
}

Bytes slice(uint64_t from, uint64_t to)
{
    from = std::min<uint64_t>(from, cFileBytes);
    to = std::min<uint64_t>(to, cFileBytes);
    return Bytes(file().begin() + long(from), file().begin() + long(to));
}

MemoryAtomList deflated(Bytes const& bytes)
{
    Bytes const out = file_stream_test::deflated(bytes);
    return MemoryAtomList(out.data(), uint32_t(out.size()));
}

// A whole block of the file, as the owner side sends it: one deflated piece.
MemoryAtomList block(uint32_t n)
{
    return deflated(slice(uint64_t(n) * cBlockBytes, uint64_t(n + 1) * cBlockBytes));
}

TEST(BlockDeviceStreamRead, ARangeFitsWhenNotEmptyAndEndingInBounds)
{
    struct Case {
        uint32_t offset;
        uint32_t length;
        bool fits;
    };
    Case const cases[] = {
        { 0, 0, false },
        { 70000, 0, false },
        { 0, 1, true },
        { 0, 4294901760u, true },
        { 4294901759u, 1, true },
        { 4294901760u, 1, false },
        { 1, 4294901760u, false },
        { 0xFFFFFFFFu, 0xFFFFFFFFu, false },
    };
    for (Case const& c : cases)
        EXPECT_EQ(PendingRead::fits(c.offset, c.length), c.fits) << c.offset << " + " << c.length;
    PendingRead const last(1, 4294901759u, 1);
    EXPECT_EQ(last.mFirstBlock, 65534u);
    EXPECT_EQ(last.mEndBlock, 65535u);
}

struct ReadCase {
    char const* name;
    uint32_t offset;
    uint32_t length;
    uint32_t firstBlock;
    uint32_t endBlock;
};

TEST(BlockDeviceStreamRead, TheBlocksOfTheRangeJoinToTheRange)
{
    ReadCase const cases[] = {
        { "within one block", 10, 100, 0, 1 },
        { "across two blocks", 70000, 70000, 1, 3 },
        { "a whole block", cBlockBytes, cBlockBytes, 1, 2 },
        { "past the end of the file", 100000, 200000, 1, 5 },
        { "wholly past the end", 200000, 10, 3, 4 },
    };
    for (ReadCase const& c : cases) {
        SCOPED_TRACE(c.name);
        PendingRead read(7, c.offset, c.length);
        EXPECT_EQ(read.mFirstBlock, c.firstBlock);
        EXPECT_EQ(read.mEndBlock, c.endBlock);
        EXPECT_EQ(read.mBlocksMissing, int(c.endBlock - c.firstBlock));
        // The order of arrival does not matter: last block first.
        for (uint32_t n = c.endBlock; n-- > c.firstBlock;) {
            EXPECT_FALSE(read.complete());
            ASSERT_EQ(read.append(n, block(n), true, true, true), hx::NoError);
        }
        ASSERT_TRUE(read.complete());
        MemoryAtomList out;
        ASSERT_EQ(read.move(out), hx::NoError);
        EXPECT_EQ(hx::test::bytesOf(out), slice(c.offset, uint64_t(c.offset) + c.length));
        EXPECT_EQ(read.mBlocks.totalBytes(), 0u);
    }
}

// A peer cannot finish a read early: only the last piece of a block of the range counts, and each
// block once.
TEST(BlockDeviceStreamRead, EachBlockOfTheRangeCountsOnce)
{
    PendingRead read(7, 70000, 70000);
    struct Step {
        char const* name;
        uint32_t block;
        bool first;
        bool last;
        int missing;
    };
    Step const steps[] = {
        { "before the range", 0, true, true, 2 },
        { "after the range", 3, true, true, 2 },
        { "far after the range", 0xFFFFFFFFu, true, true, 2 },
        { "a first piece only", 1, true, false, 2 },
        { "its last piece", 1, false, true, 1 },
        { "the same block again", 1, true, true, 1 },
        { "the other block", 2, true, true, 0 },
    };
    MemoryAtomList const raw(file().data(), 1000);
    for (Step const& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(read.append(step.block, raw, false, step.first, step.last), hx::NoError);
        EXPECT_EQ(read.mBlocksMissing, step.missing);
    }
    EXPECT_EQ(read.mBlocks.totalBytes(), 3000u) << "pieces outside the range or of a complete block are not kept";
}

TEST(BlockDeviceStreamRead, ProgressCountsWholeBlocksUpToTheLength)
{
    PendingRead read(7, 0, 100000);
    EXPECT_EQ(read.getRequestProgress(), std::make_pair(0u, 131072u));
    ASSERT_EQ(read.append(0, block(0), true, true, false), hx::NoError);
    EXPECT_EQ(read.getRequestProgress(), std::make_pair(0u, 131072u)) << "a block counts once complete";
    ASSERT_EQ(read.append(0, MemoryAtomList(), true, false, true), hx::NoError);
    EXPECT_EQ(read.getRequestProgress(), std::make_pair(65536u, 131072u));
    ASSERT_EQ(read.append(1, block(1), true, true, true), hx::NoError);
    EXPECT_EQ(read.getRequestProgress(), std::make_pair(100000u, 131072u));
}

// A block larger than a block can be, or one that does not inflate to a whole block, gives no data.
TEST(BlockDeviceStreamRead, ABlockBeyondItsBoundsFailsTheRead)
{
    Bytes const tooLong(cBlockBytes + 1, 0x41);
    MemoryAtomList broken = block(1);
    broken.pop_back(4);
    struct Case {
        char const* name;
        MemoryAtomList data;
        bool compressed;
        hx::ErrorID appended;
    };
    Case const cases[] = {
        { "raw, one byte more than a block", MemoryAtomList(tooLong.data(), uint32_t(tooLong.size())), false,
            hx::sl_DataContentError },
        { "deflated, inflating one byte beyond a block", deflated(tooLong), true, hx::NoError },
        { "deflated, cut short", broken, true, hx::NoError },
        { "not deflated at all", MemoryAtomList(file().data(), 3000), true, hx::NoError },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PendingRead read(7, 0, 2 * cBlockBytes);
        ASSERT_EQ(read.append(0, block(0), true, true, true), hx::NoError);
        ASSERT_EQ(read.append(1, c.data, c.compressed, true, true), c.appended);
        if (c.appended != hx::NoError)
            continue;
        MemoryAtomList out;
        EXPECT_EQ(read.move(out), hx::sl_DataContentError);
        EXPECT_TRUE(out.empty());
    }
}

} // namespace block_read_test
