/*
 * Checks the region operations against three references: boxes worked out by hand, a mask with one
 * bit per pixel and pixman's 32-bit regions. Regions are built by uniting rectangles one at a
 * time, so even the set-up runs through the union code. In the random tests a Tracked holds the
 * same area in all three forms; engineOp, modelOp and pixmanOp apply one operation to each, and
 * the results are compared after each step. Destinations often are one of the operands or already
 * hold boxes, because the operations must cope with both.
 */
#include "graphic/ZRegion.h"

#include "RegionModel.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <climits>
#include <functional>
#include <memory>
#include <random>
#include <utility>

namespace {

using hx::_ZRegion;
using hx::Box;
using namespace regiontest;

// Lets unique_ptr release regions through ZDestroyRegion, so they are freed even when a failed
// ASSERT leaves a test early.
struct Destroy {
    void operator()(_ZRegion* r) const { hx::ZDestroyRegion(r); }
};
using Rgn = std::unique_ptr<_ZRegion, Destroy>;

// EXPECT does not stop the caller: after a failed creation the null pointer is still returned and
// the test goes on with it.
Rgn fresh()
{
    Rgn r(hx::ZCreateRegion());
    EXPECT_TRUE(r);
    return r;
}

// A region of boxes given in Box order (x1, x2, y1, y2), united one by one.
Rgn made(std::vector<Box> const& boxes)
{
    Rgn r = fresh();
    for (auto const& b : boxes) {
        // Box lists both x values first, while the rectangle record wants x, y, width and height.
        // Its fields are 16 bits wide, so boxes passed to made must fit: positions from -32768 to
        // 32767, sizes up to 65535.
        hx::ZRectangle rect { static_cast<int16_t>(b.x1), static_cast<int16_t>(b.y1),
            static_cast<uint16_t>(b.x2 - b.x1), static_cast<uint16_t>(b.y2 - b.y1) };
        hx::ZUnionRectWithRegion(&rect, r.get(), r.get());
    }
    return r;
}

using BinaryOp = std::function<int(_ZRegion*, _ZRegion*, _ZRegion*)>;

TEST(ZRegion, CreatedRegionIsEmptyWithRoomForOneBox)
{
    Rgn r = fresh();
    EXPECT_EQ(r->count, 0);
    // The same capacity of 1 is expected again after a result becomes empty, in
    // ResultArraysAreTrimmed.
    EXPECT_EQ(r->capacity, 1);
    EXPECT_TRUE(hx::ZEmptyRegion(r.get()));
    EXPECT_TRUE(bandsConsistent(r.get()));
}

TEST(ZRegion, OperationsGiveTheirBandedResults)
{
    struct Case {
        char const* what;
        BinaryOp op;
        std::vector<Box> a, b, expected;
    };
    // Right and bottom edges are exclusive, so 0-10 and 10-20 touch without overlapping: their
    // union is one box and their intersection is empty. Boxes are cut into horizontal bands. For
    // "union splits bands", y 0-5 has only the first square (x 0-10), y 5-10 has both (x 0-15) and
    // y 10-15 only the second (x 5-15).
    Case const cases[] = {
        { "touching boxes fuse", hx::ZUnionRegion, { { 0, 10, 0, 10 } }, { { 10, 20, 0, 10 } }, { { 0, 20, 0, 10 } } },
        { "equal bands coalesce", hx::ZUnionRegion, { { 0, 10, 0, 10 } }, { { 0, 10, 10, 20 } }, { { 0, 10, 0, 20 } } },
        { "union splits bands", hx::ZUnionRegion, { { 0, 10, 0, 10 } }, { { 5, 15, 5, 15 } },
            { { 0, 10, 0, 5 }, { 0, 15, 5, 10 }, { 5, 15, 10, 15 } } },
        { "hole in one band", hx::ZSubtractRegion, { { 0, 10, 0, 10 } }, { { 5, 6, 0, 10 } },
            { { 0, 5, 0, 10 }, { 6, 10, 0, 10 } } },
        { "subtract a corner", hx::ZSubtractRegion, { { 0, 10, 0, 10 } }, { { 5, 20, 5, 20 } },
            { { 0, 10, 0, 5 }, { 0, 5, 5, 10 } } },
        { "subtract everything", hx::ZSubtractRegion, { { 0, 10, 0, 10 } }, { { -5, 20, -5, 20 } }, {} },
        { "extents only touch", hx::ZIntersectRegion, { { 0, 10, 0, 10 } }, { { 10, 20, 0, 10 } }, {} },
        { "intersect", hx::ZIntersectRegion, { { 0, 10, 0, 10 }, { 20, 30, 0, 10 } }, { { 5, 25, 5, 15 } },
            { { 5, 10, 5, 10 }, { 20, 25, 5, 10 } } },
        { "xor of overlapping squares", hx::ZXorRegion, { { 0, 10, 0, 10 } }, { { 5, 15, 0, 10 } },
            { { 0, 5, 0, 10 }, { 10, 15, 0, 10 } } },
        { "xor with itself", hx::ZXorRegion, { { 0, 10, 0, 10 } }, { { 0, 10, 0, 10 } }, {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // dest starts with a box far from all the operands, so anything left of its former content
        // would show in the result, most clearly in the rows that expect no boxes.
        Rgn a = made(c.a), b = made(c.b), dest = made({ { 100, 200, 100, 200 } });
        c.op(a.get(), b.get(), dest.get());
        // Comparing descriptions instead of the boxes themselves makes a failure print both lists.
        EXPECT_EQ(describe(boxesOf(dest.get())), describe(c.expected));
        EXPECT_TRUE(bandsConsistent(dest.get()));
    }
}

TEST(ZRegion, EqualityIgnoresExtentsOfEmptyRegionsAndHonoursOffsets)
{
    Rgn a = fresh(), b = fresh();
    // Overwrites the extents of a region that has no boxes. Equality must not be misled by them.
    b->extents = Box { 1, 2, 3, 4 };
    EXPECT_TRUE(hx::ZEqualRegion(a.get(), b.get()));

    Rgn p = made({ { 0, 10, 0, 10 }, { 20, 30, 5, 15 } });
    Rgn q = made({ { 5, 15, 0, 10 }, { 25, 35, 5, 15 } });
    EXPECT_FALSE(hx::ZEqualRegion(p.get(), q.get()));
    // The offset belongs to the second region: q equals p moved by 5. With the arguments exchanged
    // p would have to equal q moved by 5, which is 10 away, so that check fails.
    EXPECT_TRUE(hx::ZEqualRegionWOffset(q.get(), p.get(), 5, 0));
    EXPECT_FALSE(hx::ZEqualRegionWOffset(q.get(), p.get(), 5, 1));
    EXPECT_FALSE(hx::ZEqualRegionWOffset(p.get(), q.get(), 5, 0));
    // Moves p in place, so it has to follow the checks that need p at its old position.
    hx::ZOffsetRegion(p.get(), 5, 0);
    EXPECT_TRUE(hx::ZEqualRegion(p.get(), q.get()));
}

TEST(ZRegion, RectInRegionTellsOutsideInsideAndPartly)
{
    // A square of 10 by 10 with the column at x = 5 missing, so being inside the extents does not
    // mean being inside the region.
    Rgn r = made({ { 0, 5, 0, 10 }, { 6, 10, 0, 10 } });
    struct Case {
        int x, y;
        unsigned w, h;
        int expected;
    };
    // The full square is only partly covered because of the gap. x 5 with width 1 lies exactly in
    // the gap and is outside, while x 4 with width 2 takes one column from each. The last row
    // starts at -3 and shares just the pixel at 0,0.
    Case const cases[] = {
        { 0, 0, 10, 10, hx::RectanglePart },
        { 0, 0, 5, 10, hx::RectangleIn },
        { 6, 2, 4, 3, hx::RectangleIn },
        { 20, 0, 5, 5, hx::RectangleOut },
        { 5, 0, 1, 10, hx::RectangleOut },
        { 4, 0, 2, 1, hx::RectanglePart },
        { -3, -3, 4, 4, hx::RectanglePart },
    };
    for (auto const& c : cases)
        EXPECT_EQ(hx::ZRectInRegion(r.get(), c.x, c.y, c.w, c.h), c.expected) << c.x << "," << c.y;
    Rgn empty = fresh();
    EXPECT_EQ(hx::ZRectInRegion(empty.get(), 0, 0, 10, 10), hx::RectangleOut);
}

TEST(ZRegion, ShrinkErodesAndGrowsRuns)
{
    struct Case {
        int dx, dy;
        std::vector<Box> expected;
    };
    // A positive amount takes that much off both sides and a negative one adds it, separately for
    // each axis: dx = 2, dy = -2 turns 0-10 into x 2-8 and y -2-12. At dx = 5 the two sides meet
    // and nothing is left.
    Case const cases[] = {
        { 1, 0, { { 1, 9, 0, 10 } } },
        { -1, 0, { { -1, 11, 0, 10 } } },
        { 0, 3, { { 0, 10, 3, 7 } } },
        { 2, -2, { { 2, 8, -2, 12 } } },
        { 5, 0, {} },
    };
    for (auto const& c : cases) {
        // Shrinking changes the region in place, so each row needs its own square.
        Rgn r = made({ { 0, 10, 0, 10 } });
        EXPECT_EQ(hx::ZShrinkRegion(r.get(), c.dx, c.dy), 0);
        EXPECT_EQ(describe(boxesOf(r.get())), describe(c.expected)) << c.dx << "," << c.dy;
        EXPECT_TRUE(bandsConsistent(r.get()));
    }
}

TEST(ZRegion, SixteenBitRectangleRecordTruncates)
{
    Rgn r = fresh();
    // A width of 0 makes the rectangle empty whatever its height. The union then returns 0 and
    // adds nothing.
    hx::ZRectangle none { 5, 5, 0, 7 };
    EXPECT_EQ(hx::ZUnionRectWithRegion(&none, r.get(), r.get()), 0);
    EXPECT_TRUE(hx::ZEmptyRegion(r.get()));

    // The largest x with the largest width puts the right edge at 98302, beyond 16 bits. The
    // region must keep it, as its boxes hold wider integers than the record.
    hx::ZRectangle edge { 32767, -32768, 65535, 1 };
    EXPECT_EQ(hx::ZUnionRectWithRegion(&edge, r.get(), r.get()), 1);
    EXPECT_EQ(describe(boxesOf(r.get())), describe({ { 32767, 32767 + 65535, -32768, -32767 } }));

    hx::ZRectangle clip {};
    hx::ZClipBox(r.get(), &clip);
    EXPECT_EQ(clip.x, 32767);
    EXPECT_EQ(clip.y, -32768);
    EXPECT_EQ(clip.width, 65535);
    EXPECT_EQ(clip.height, 1);

    Rgn wide = fresh();
    // Extents set by hand on a region without boxes show that the clip box is taken from the
    // extents. Each field is cut to 16 bits: the width 70000 becomes 4464 and y = -40000 becomes
    // 25536.
    wide->extents = Box { 0, 70000, -40000, 10 };
    hx::ZClipBox(wide.get(), &clip);
    EXPECT_EQ(clip.width, static_cast<uint16_t>(70000));
    EXPECT_EQ(clip.y, static_cast<int16_t>(-40000));
}

TEST(ZRegion, OffsetWrapsAtTheThirtyTwoBitEdge)
{
    Rgn r = made({ { 0, 10, 0, 10 } });
    // x1 goes from 0 to INT_MAX, while x2 = 10 passes the edge and comes out as INT_MIN + 9. Since
    // x1 is then greater than x2, the fields are compared directly here.
    hx::ZOffsetRegion(r.get(), INT_MAX, INT_MIN);
    EXPECT_EQ(r->boxes[0].x1, INT_MAX);
    EXPECT_EQ(r->boxes[0].x2, INT_MIN + 9);
    EXPECT_EQ(r->boxes[0].y1, INT_MIN);
    Rgn empty = fresh();
    hx::ZOffsetRegion(empty.get(), 7, 7);
    EXPECT_TRUE(bandsConsistent(empty.get()));
}

TEST(ZRegion, ResultArraysAreTrimmed)
{
    // 100 boxes, each 2 wide with a gap of 1, so none of them fuse and the count stays at 100.
    std::vector<Box> comb;
    for (int i = 0; i < 100; ++i)
        comb.push_back({ i * 3, i * 3 + 2, 0, 10 });
    Rgn r = made(comb);
    ASSERT_EQ(r->count, 100);
    Rgn small = made({ { 0, 8, 0, 1 } });
    // The strip from 0 to 8 meets just the boxes 0-2, 3-5 and 6-8. The result goes back into the
    // region that held 100, and its capacity must come down to 3 along with the count.
    hx::ZIntersectRegion(r.get(), small.get(), r.get());
    EXPECT_EQ(r->count, 3);
    EXPECT_EQ(r->capacity, 3);
    Rgn far = made({ { 1000, 1001, 0, 1 } });
    // Nothing overlaps here, so r becomes empty, and the next call intersects that empty region
    // with itself into itself. Both calls just have to finish.
    hx::ZIntersectRegion(r.get(), far.get(), r.get());
    hx::ZIntersectRegion(r.get(), r.get(), r.get());
    Rgn big = made(comb);
    // One region serves as both operands and as destination. The result is empty, and the capacity
    // falls back to the 1 of a new region.
    hx::ZSubtractRegion(big.get(), big.get(), big.get());
    EXPECT_EQ(big->count, 0);
    EXPECT_EQ(big->capacity, 1);
    EXPECT_TRUE(bandsConsistent(big.get()));
}

// A region, its pixel model and pixman's region of the same pixels, changed in step.
struct Tracked {
    Rgn r = fresh();
    PixelMask m;
    pixman_region32_t p;
    // pixman regions need an init before first use and a fini at the end, because they may own a
    // separate block of boxes.
    Tracked() { pixman_region32_init(&p); }
    ~Tracked() { pixman_region32_fini(&p); }
    // Copying is ruled out: a plain copy of the pixman struct would share that block, and both
    // destructors would release it.
    Tracked(Tracked const&) = delete;
    Tracked& operator=(Tracked const&) = delete;
};

void addRandomRects(Tracked& t, std::mt19937& rng, int maxRects)
{
    // Sizes start at 0 on purpose, to feed empty rectangles to the engine. Positions and sizes
    // together keep the boxes between -50 and 165.
    std::uniform_int_distribution<int> count(1, maxRects), pos(-50, 120), size(0, 45);
    for (int n = count(rng); n > 0; --n) {
        int const x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
        hx::ZRectangle rect { static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w),
            static_cast<uint16_t>(h) };
        hx::ZUnionRectWithRegion(&rect, t.r.get(), t.r.get());
        // An empty rectangle goes to the engine alone. The mask and pixman are left as they are,
        // so the later comparison shows whether the engine ignored it.
        if (w && h) {
            t.m.fill({ x, x + w, y, y + h });
            pixman_region32_union_rect(&t.p, &t.p, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
        }
    }
}

// OpCount must stay last, as the random choice draws from 0 to OpCount - 1. Shrink and Offset take
// a single region and are handled by the test itself; the three functions below treat whatever
// they do not name as Xor, so those two must not be passed to them.
enum Op { Union, Intersect, Subtract, Xor, Shrink, Offset, OpCount };

void pixmanOp(Op op, pixman_region32_t* a, pixman_region32_t* b, pixman_region32_t* dest)
{
    // The result is built in t and copied to dest at the end, so dest may be a or b. This matters
    // for Xor, which reads both operands a second time after its first subtraction.
    pixman_region32_t t, u;
    pixman_region32_init(&t);
    pixman_region32_init(&u);
    switch (op) {
    case Union:
        pixman_region32_union(&t, a, b);
        break;
    case Intersect:
        pixman_region32_intersect(&t, a, b);
        break;
    case Subtract:
        pixman_region32_subtract(&t, a, b);
        break;
    default:
        // Xor is composed of two differences, a without b and b without a, which are then united.
        pixman_region32_subtract(&t, a, b);
        pixman_region32_subtract(&u, b, a);
        pixman_region32_union(&t, &t, &u);
    }
    pixman_region32_copy(dest, &t);
    pixman_region32_fini(&t);
    pixman_region32_fini(&u);
}

// Works on 64 pixels at once, one bit each. PixelMask::combined calls it through a lambda that
// fixes op.
uint64_t modelOp(Op op, uint64_t a, uint64_t b)
{
    switch (op) {
    case Union:
        return a | b;
    case Intersect:
        return a & b;
    case Subtract:
        return a & ~b;
    default:
        return a ^ b;
    }
}

// Hands dest on unchanged, without a temporary as in pixmanOp, so that the engine has to deal with
// a destination that is also an operand.
int engineOp(Op op, _ZRegion* a, _ZRegion* b, _ZRegion* dest)
{
    switch (op) {
    case Union:
        return hx::ZUnionRegion(a, b, dest);
    case Intersect:
        return hx::ZIntersectRegion(a, b, dest);
    case Subtract:
        return hx::ZSubtractRegion(a, b, dest);
    default:
        return hx::ZXorRegion(a, b, dest);
    }
}

// A move of at most `limit` that keeps the region's pixels inside the model's window.
int keptInWindow(std::mt19937& rng, int limit, int low, int high)
{
    // low + move must not fall below the window's origin and high + move must not pass its far
    // side. With 5 pixels of room on the left and plenty on the right, a limit of 12 allows moves
    // from -5 to 12. If no move fits, the answer is 0.
    int const lo = std::max(-limit, PixelMask::cOrigin - low);
    int const hi = std::min(limit, PixelMask::cOrigin + PixelMask::cSide - high);
    return lo > hi ? 0 : std::uniform_int_distribution<int>(lo, hi)(rng);
}

TEST(ZRegion, RandomOperationsAgreeWithPixelModelAndPixman)
{
    std::mt19937 rng(20240601);
    for (int trial = 0; trial < 80; ++trial) {
        Tracked a;
        addRandomRects(a, rng, 12);
        // The steps of a trial build on each other, so later ones work on regions shaped by a
        // mixture of operations and not only on fresh unions.
        for (int step = 0; step < 10; ++step) {
            Op const op = static_cast<Op>(std::uniform_int_distribution<int>(0, OpCount - 1)(rng));
            // Drawn for every step but used only by the operations with two operands, where it
            // decides which region plays which part.
            int const mode = std::uniform_int_distribution<int>(0, 3)(rng);
            SCOPED_TRACE(
                ::testing::Message() << "trial " << trial << " step " << step << " op " << op << " mode " << mode);
            // A copy, taken before the step changes the region; the limits for moving and growing
            // are worked out from it.
            Box const e = a.r->extents;
            if (op == Offset) {
                int const dx = keptInWindow(rng, 12, e.x1, e.x2), dy = keptInWindow(rng, 12, e.y1, e.y2);
                hx::ZOffsetRegion(a.r.get(), dx, dy);
                a.m = a.m.moved(dx, dy);
                pixman_region32_translate(&a.p, dx, dy);
            } else if (op == Shrink) {
                int dx = std::uniform_int_distribution<int>(-4, 4)(rng);
                int dy = std::uniform_int_distribution<int>(-4, 4)(rng);
                // Growing must keep the pixels inside the model's window.
                auto fits = [](int d, int low, int high) {
                    // Eroding always fits. Growing has a negative d, so low + d moves left and
                    // high - d moves right: with d = -4, the range 10 to 20 becomes 6 to 24.
                    return d >= 0
                        || (low + d >= PixelMask::cOrigin && high - d <= PixelMask::cOrigin + PixelMask::cSide);
                };
                if (!fits(dx, e.x1, e.x2))
                    dx = 0;
                if (!fits(dy, e.y1, e.y2))
                    dy = 0;
                hx::ZShrinkRegion(a.r.get(), dx, dy);
                a.m = a.m.shrunk(dx, dy);
                // pixman's region is rebuilt from the mask, since there is no counterpart to the
                // shrink call here. For this step the box comparison therefore checks the banding
                // of the model's own result.
                pixmanFromMask(a.m, &a.p);
            } else {
                Tracked c;
                addRandomRects(c, rng, 12);
                if (mode == 0) { // a = a op c, into a
                    engineOp(op, a.r.get(), c.r.get(), a.r.get());
                    a.m = a.m.combined(c.m, [op](uint64_t x, uint64_t y) { return modelOp(op, x, y); });
                    pixmanOp(op, &a.p, &c.p, &a.p);
                } else if (mode == 1) { // a = c op a, into a
                    engineOp(op, c.r.get(), a.r.get(), a.r.get());
                    a.m = c.m.combined(a.m, [op](uint64_t x, uint64_t y) { return modelOp(op, x, y); });
                    pixmanOp(op, &c.p, &a.p, &a.p);
                } else if (mode == 2) { // a = a op c, into a third region that held other boxes
                    Tracked d;
                    addRandomRects(d, rng, 4);
                    engineOp(op, a.r.get(), c.r.get(), d.r.get());
                    // Makes the result the tracked region. The old operand moves to d and is freed
                    // with it, while the mask and the pixman region still hold a's former pixels
                    // for the two lines below.
                    std::swap(a.r, d.r);
                    a.m = a.m.combined(c.m, [op](uint64_t x, uint64_t y) { return modelOp(op, x, y); });
                    pixmanOp(op, &a.p, &c.p, &a.p);
                } else { // a = a op a, into a
                    engineOp(op, a.r.get(), a.r.get(), a.r.get());
                    a.m = a.m.combined(a.m, [op](uint64_t x, uint64_t y) { return modelOp(op, x, y); });
                    pixmanOp(op, &a.p, &a.p, &a.p);
                }
                // c was only an operand, so it must come out of the operation with its own pixels
                // and valid bands.
                ASSERT_TRUE(bandsConsistent(c.r.get()));
                ASSERT_TRUE(samePixels(c.r.get(), c.m));
            }
            // ASSERT ends the test here, as every later step would start from a wrong region. The
            // pixel check finds a wrong area; the box check also finds a right area cut into
            // different boxes.
            ASSERT_TRUE(bandsConsistent(a.r.get()));
            ASSERT_TRUE(samePixels(a.r.get(), a.m));
            ASSERT_TRUE(sameBoxes(a.r.get(), &a.p));
        }
    }
}

TEST(ZRegion, PointAndRectTestsAgreeWithPixelModel)
{
    std::mt19937 rng(77);
    // Positions reach beyond the -50 to 165 that the boxes can cover, so some probes fall wholly
    // outside.
    std::uniform_int_distribution<int> pos(-70, 200), size(1, 40);
    for (int trial = 0; trial < 40; ++trial) {
        Tracked a, b;
        addRandomRects(a, rng, 15);
        addRandomRects(b, rng, 15);
        // Subtracting a second random set leaves holes and ragged edges, which plain unions would
        // seldom give.
        hx::ZSubtractRegion(a.r.get(), b.r.get(), a.r.get());
        a.m = a.m.combined(b.m, [](uint64_t x, uint64_t y) { return x & ~y; });
        for (int probe = 0; probe < 200; ++probe) {
            int const x = pos(rng), y = pos(rng);
            ASSERT_EQ(hx::ZPointInRegion(a.r.get(), x, y), a.m.get(x, y)) << x << "," << y;
            unsigned const w = static_cast<unsigned>(size(rng)), h = static_cast<unsigned>(size(rng));
            // Counts the covered pixels one by one. None means outside, all w * h of them means
            // inside and anything between means partly, so the expected answer does not depend on
            // bands at all.
            int covered = 0;
            for (int yy = y; yy < y + static_cast<int>(h); ++yy)
                for (int xx = x; xx < x + static_cast<int>(w); ++xx)
                    covered += a.m.get(xx, yy);
            int const expected = covered == 0        ? hx::RectangleOut
                : covered == static_cast<int>(w * h) ? hx::RectangleIn
                                                     : hx::RectanglePart;
            ASSERT_EQ(hx::ZRectInRegion(a.r.get(), x, y, w, h), expected) << x << "," << y << " " << w << "x" << h;
        }
    }
}

TEST(ZRegion, SixteenBitCoordinatesAgreeWithPixman)
{
    std::mt19937 rng(4242);
    // Positions use the full signed 16-bit range, and with sizes up to 20000 the right and bottom
    // edges can reach 52767. That is too wide for the pixel mask, so pixman is the sole reference
    // here.
    std::uniform_int_distribution<int> pos(-32768, 32767), size(1, 20000), count(1, 30);
    auto randomRegion = [&](Rgn& r, pixman_region32_t* p) {
        for (int n = count(rng); n > 0; --n) {
            int const x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
            hx::ZRectangle rect { static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w),
                static_cast<uint16_t>(h) };
            hx::ZUnionRectWithRegion(&rect, r.get(), r.get());
            pixman_region32_union_rect(p, p, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
        }
    };
    for (int trial = 0; trial < 60; ++trial) {
        // Both operands serve all four operations, each of which gets a new destination, so a call
        // that altered an operand would upset the ones after it.
        Rgn a = fresh(), b = fresh();
        pixman_region32_t pa, pb;
        pixman_region32_init(&pa);
        pixman_region32_init(&pb);
        randomRegion(a, &pa);
        randomRegion(b, &pb);
        EXPECT_TRUE(sameBoxes(a.get(), &pa));
        for (Op op : { Union, Intersect, Subtract, Xor }) {
            Rgn dest = fresh();
            pixman_region32_t pd;
            pixman_region32_init(&pd);
            engineOp(op, a.get(), b.get(), dest.get());
            pixmanOp(op, &pa, &pb, &pd);
            // EXPECT lets the test run on after a failure, so the fini calls below are still
            // reached. These pixman regions are plain locals with no destructor to release them.
            EXPECT_TRUE(bandsConsistent(dest.get())) << op;
            EXPECT_TRUE(sameBoxes(dest.get(), &pd)) << op;
            pixman_region32_fini(&pd);
        }
        pixman_region32_fini(&pa);
        pixman_region32_fini(&pb);
    }
}

} // namespace
