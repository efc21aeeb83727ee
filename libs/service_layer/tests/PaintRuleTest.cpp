// A layered bitmap follows its rule in debug builds: its own thread, or, once an owner's lock guards
// it, the write side of that lock on any thread. Release compiles the checks out.
#include "bitmap_compression/LayeredBitmapEx.h"
#include "graphic/Bitmap.h"
#include "graphic/ColorFilter.h"
#include "threading/ReaderWriterLockable.h"

#include "hx_test/ThreadRuleCases.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using hx::test::callFromIntruder;
using service::bmp_processing::LayeredBitmapEx;

namespace {

#ifndef NDEBUG

// The pixel at (0, 0) after painting empty tiles in `background` onto black.
unsigned int paintOnce(LayeredBitmapEx& tiles, unsigned int background = 0x123456)
{
    // The target starts filled with 0, so a result equal to the non-zero background can only have
    // been put there by the call to Paint.
    hx::Bitmap target(32, 32, false, 0u);
    tiles.Paint(target, hx::Point {}, hx::ColorFilter(0, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f), background);
    // The mask drops the top byte, so callers compare plain 24-bit colours such as 0x123456.
    return target.getPixel(0u, 0u) & 0xFFFFFF;
}

// One way of breaking the rule. The whole scenario sits inside breakRule, so locks and bitmap are
// created where the process is expected to end; message is a pattern, as the .* for the thread
// name shows.
struct PaintRuleCase {
    char const* name;
    std::function<void()> breakRule;
    char const* message;
};

std::vector<PaintRuleCase> const cPaintRuleCases = {
    { "UnguardedOnAnotherThread",
        [] {
            // Built on the thread that runs the case, while the paint below comes from the
            // intruder. With no guardBy call the bitmap is still bound to its own thread.
            LayeredBitmapEx tiles(hx::Point { 2, 2 });
            callFromIntruder([&] { paintOnce(tiles); });
        },
        "Thread rule broken: LayeredBitmapEx::Paint called on thread 'intruder'" },
    { "GuardedWithoutTheLock",
        [] {
            // Declared before the bitmap, so it is destroyed after it: guardBy receives the
            // address of this lock.
            hx::threading::ReaderWriterLockable owner;
            LayeredBitmapEx tiles(hx::Point { 2, 2 });
            tiles.guardBy(&owner);
            paintOnce(tiles);
        },
        "Lock rule broken: LayeredBitmapEx::Paint called on thread .* without holding the write lock" },
    { "GuardedWithTheReadSideOnly",
        [] {
            hx::threading::ReaderWriterLockable owner;
            LayeredBitmapEx tiles(hx::Point { 2, 2 });
            tiles.guardBy(&owner);
            // Held until the end of the lambda, so the paint runs with the read side taken. That
            // must count as not holding the lock.
            hx::threading::ScopedReadLock reading(&owner);
            paintOnce(tiles);
        },
        "Lock rule broken: LayeredBitmapEx::Paint" },
};

class PaintRule : public testing::TestWithParam<PaintRuleCase> { };

TEST_P(PaintRule, BrokenEndsTheProcessNamingTheEntry)
{
    hx::test::expectRuleBreakEnds(GetParam().breakRule, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PaintRule, testing::ValuesIn(cPaintRuleCases),
    [](testing::TestParamInfo<PaintRuleCase> const& info) { return std::string(info.param.name); });

TEST(PaintRuleGuard, TheWriteLockLetsAnyThreadPaint)
{
    hx::threading::ReaderWriterLockable owner;
    LayeredBitmapEx tiles(hx::Point { 2, 2 });
    tiles.guardBy(&owner);
    unsigned int painted = 0;
    // The result leaves the lambda through painted, which is read after callFromIntruder returns.
    // The write lock is released when the lambda ends, so the same lock can be taken again below.
    callFromIntruder([&] {
        hx::threading::ScopedWriteLock writing(&owner);
        painted = paintOnce(tiles);
    });
    EXPECT_EQ(painted, 0x123456u);
    hx::threading::ScopedWriteLock writing(&owner);
    // A second background colour proves that this paint, now from the test's own thread, produced
    // the value and not the earlier one.
    EXPECT_EQ(paintOnce(tiles, 0x654321), 0x654321u);
}

#endif

} // namespace
