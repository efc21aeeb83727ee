/*
 * Checks the generator's number stream against values computed on their own: a plain 64-bit
 * remainder step supplies the expected draws. Seeding folds the number to a start state and passes
 * over one value, while slongrand sets the state and skips nothing. Copies of a generator serve as
 * bookmarks: comparing the next draw of a copy and of the original shows whether a call in between
 * consumed numbers.
 */
#include "plumo_rand.h"
#include "graphic/Rect.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <set>
#include <thread>

namespace {

// The plain definition the division-free step must agree with.
uint64_t referenceNext(uint64_t x)
{
    // With x below 2^31 the product stays under 2^46, so 64 bits hold it before the remainder is
    // taken.
    return (16807 * x) % 2147483647;
}

TEST(PlumoRand, SelfTestReachesTheReferenceValue)
{
    hx::plumo_rand gen(42);
    testing::internal::CaptureStdout();
    EXPECT_EQ(gen.chkrnd(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "seed 1 for 10000 reps...\n1043618065\n");
    // The generator is left in the final state of the run.
    EXPECT_EQ(static_cast<uint64_t>(gen.getRand()), referenceNext(1043618065));
}

TEST(PlumoRand, StepAgreesWithTheModularDefinition)
{
    // The last edge is the modulus minus 1 and acts as -1, so its successor is 2147483647 - 16807
    // = 2147466840.
    uint64_t const edges[] = { 1, 2, 16807, 0xFFFF, 0x10000, 0x7FFF0000, 2147483645, 2147483646 };
    for (uint64_t x : edges)
        EXPECT_EQ(static_cast<uint64_t>(hx::plumo_rand::nextlongrand(static_cast<int64_t>(x))), referenceNext(x)) << x;
    // A spread of states, walked by an independent 64-bit LCG.
    uint64_t probe = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 100000; ++i) {
        probe = probe * 6364136223846793005ull + 1442695040888963407ull;
        // The shift leaves 31 bits, which the remainder plus 1 maps to 1..2147483646. That keeps
        // out 0 and 2147483647, the two states the step cannot leave.
        uint64_t const x = 1 + (probe >> 33) % 2147483646;
        ASSERT_EQ(static_cast<uint64_t>(hx::plumo_rand::nextlongrand(static_cast<int64_t>(x))), referenceNext(x)) << x;
    }
}

TEST(PlumoRand, SeedingFoldsTheNumberAndSkipsTheStartValue)
{
    EXPECT_EQ(hx::plumo_rand::createWithSeed(0).getRand(), 282475249u); // 16807^2: starts from 1
    // The fold is (((a >> 23) ^ a) & 0x7FFFFF) ^ (a >> 46); the first draw is the second value after it.
    struct Case {
        uint64_t seed;
        uint64_t folded;
    } const cases[] = {
        { 1, 1 },
        { 0x800000, 1 },
        { 0x123456789ABCDEFull, 0x210671 },
        { 0xFFFFFFFFFFFFFFFFull, 0x3FFFF },
    };
    // For 0x800000 the shift by 23 gives 1, the xor 0x800001, and the mask leaves 1. For all ones
    // the masked part cancels to 0 and the top 18 bits remain, 0x3FFFF.
    for (auto const& c : cases) {
        // The fold has at most 23 bits, which a float holds exactly, so exact comparison is right
        // here.
        EXPECT_EQ(hx::plumo_rand::createValidSeed(c.seed), static_cast<float>(c.folded)) << c.seed;
        uint64_t const start = c.folded == 0 ? 1 : c.folded;
        EXPECT_EQ(hx::plumo_rand(c.seed).getRand(), referenceNext(referenceNext(start))) << c.seed;
    }
}

TEST(PlumoRand, SameSeedSameStreamAndCancelledBitsDoNotMatter)
{
    uint64_t const seed = 0x0123456789ABCDEFull;
    hx::plumo_rand a = hx::plumo_rand::createWithSeed(seed);
    hx::plumo_rand b(seed);
    // Bit 0 and bit 23 cancel in the fold.
    hx::plumo_rand c = hx::plumo_rand::createWithSeed(seed ^ 0x800001);
    hx::plumo_rand d = hx::plumo_rand::createWithSeed(seed ^ 1);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        uint64_t const v = a.getRand();
        EXPECT_EQ(v, b.getRand());
        EXPECT_EQ(v, c.getRand());
        differs |= v != d.getRand();
        EXPECT_GE(v, 1u);
        EXPECT_LE(v, 2147483646u);
    }
    EXPECT_TRUE(differs);
}

TEST(PlumoRand, CreatedGeneratorsDifferFromMomentToMoment)
{
    std::set<uint64_t> firsts;
    for (int i = 0; i < 8; ++i) {
        hx::plumo_rand gen = hx::plumo_rand::create();
        uint64_t const v = gen.getRand();
        EXPECT_GE(v, 1u);
        EXPECT_LE(v, 2147483646u);
        firsts.insert(v);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    EXPECT_GT(firsts.size(), 1u);
}

TEST(PlumoRand, DirectStateSettingAndDegenerateSeeds)
{
    hx::plumo_rand gen(7);
    // A 0 becomes state 1 and no value is skipped, so the first draw is 16807 and not 16807^2.
    gen.slongrand(0);
    EXPECT_EQ(gen.getRand(), 16807u);
    EXPECT_EQ(hx::plumo_rand::nextlongrand(1), 16807);
    gen.slongrand(0x100000005ull); // only the low 31 bits count
    EXPECT_EQ(gen.getRand(), referenceNext(5));

    // Low 31 bits all zero (seed not 0) or all one: the sequence is stuck.
    struct Case {
        uint64_t seed;
        uint64_t stuckAt;
    } const cases[] = { { 0x80000000ull, 0 }, { 0x7FFFFFFFull, 2147483647 }, { 0xFFFFFFFFull, 2147483647 } };
    // The expected values are written out because a plain remainder would turn 2147483647 into 0,
    // while the generator stays where it is.
    for (auto const& c : cases) {
        gen.slongrand(c.seed);
        EXPECT_EQ(gen.getRand(), c.stuckAt) << c.seed;
        EXPECT_EQ(gen.getRand(), c.stuckAt) << c.seed;
    }
    gen.initGenerator(2147483648.0f); // 2^31: not 0, low 31 bits zero
    EXPECT_EQ(gen.getRand(), 0u);
    gen.initGenerator(0.75f); // integer part 0 seeds from 1
    EXPECT_EQ(gen.getRand(), referenceNext(referenceNext(1)));
    gen.initGenerator(hx::plumo_rand::createValidSeed(99));
    EXPECT_EQ(gen.getRand(), hx::plumo_rand(99).getRand());
    // C++ leaves the conversion of these values to an unsigned integer undefined; the test holds
    // them to the same start as seed 1.
    for (float odd : { -5.0f, NAN, INFINITY }) {
        gen.initGenerator(odd);
        EXPECT_EQ(gen.getRand(), referenceNext(referenceNext(1))) << odd;
    }
}

TEST(PlumoRand, SubRectanglesStayInsideAndFollowTheDrawOrder)
{
    hx::plumo_rand gen(77);
    for (hx::Rect const empty : { hx::Rect { 5, 5, 5, 9 }, hx::Rect { 5, 5, 9, 5 }, hx::Rect { 9, 0, 1, 4 } }) {
        hx::plumo_rand before = gen;
        EXPECT_EQ(gen(empty), empty);
        EXPECT_EQ(gen.getRand(), before.getRand()); // no draw
    }
    EXPECT_EQ(gen(hx::Rect { 3, 4, 4, 5 }), (hx::Rect { 3, 4, 3, 4 }));

    // Draw order: left offset, top offset, width, height.
    hx::Rect const area { -10, 20, 90, 70 };
    hx::plumo_rand reference = gen;
    hx::Rect const r = gen(area);
    // The area is 100 by 50. With e = 30 the width is drawn from 0..69, so the right edge is at
    // most 89; as e is at most 99, the divisor 100 - e is at least 1.
    int64_t const e = reference.getRand() % 100;
    int64_t const f = reference.getRand() % 50;
    int64_t const g = reference.getRand() % (100 - e);
    int64_t const h = reference.getRand() % (50 - f);
    EXPECT_EQ(r, (hx::Rect { int32_t(-10 + e), int32_t(20 + f), int32_t(-10 + e + g), int32_t(20 + f + h) }));

    // The sides here are 2^32 - 1 long, more than a signed 32-bit difference can hold.
    hx::Rect const extreme { INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX };
    for (int i = 0; i < 1000; ++i) {
        hx::Rect const small = gen(area);
        EXPECT_TRUE(small.left >= area.left && small.right <= area.right && small.left <= small.right);
        EXPECT_TRUE(small.top >= area.top && small.bottom <= area.bottom && small.top <= small.bottom);
        hx::Rect const big = gen(extreme);
        EXPECT_TRUE(big.left <= big.right && big.top <= big.bottom);
    }
}

TEST(PlumoRand, StandardDeviationFromDecibels)
{
    // The expected value is sqrt(1 / (2 * factor * 10^(level / 10))): level -20 with factor 2
    // gives sqrt(1 / 0.04) = 5.
    struct Case {
        float level;
        float factor;
        double expected;
    } const cases[] = { { 0, 0.5f, 1.0 }, { 10, 0.5f, std::sqrt(0.1) }, { -20, 2.0f, std::sqrt(25.0) },
        { 3, 1.0f, std::sqrt(0.5 / std::pow(10.0, 0.3)) } };
    hx::plumo_rand gen(1);
    for (auto const& c : cases) {
        gen.setStandardDerivation(c.level, c.factor);
        EXPECT_NEAR(gen.getStandardDerivation(), c.expected, 1e-6 * c.expected) << c.level << ' ' << c.factor;
    }
}

TEST(PlumoRand, GaussianDeviatesComeInPairsAndAreStandardNormal)
{
    hx::plumo_rand gen(12345);
    gen.getGasDev();
    hx::plumo_rand afterFirst = gen;
    gen.getGasDev(); // the spare: no draw
    // The draw is made on a temporary copy, so gen itself does not advance and the next deviate is
    // unaffected.
    EXPECT_EQ(hx::plumo_rand(gen).getRand(), afterFirst.getRand());
    hx::plumo_rand beforeThird = gen;
    gen.getGasDev(); // draws again
    EXPECT_NE(hx::plumo_rand(gen).getRand(), beforeThird.getRand());

    // Re-seeding drops a kept spare.
    hx::plumo_rand x(5);
    x.getGasDev();
    x.initGenerator(3.0f);
    hx::plumo_rand y(0);
    y.initGenerator(3.0f);
    // Had the spare survived, x would return the second deviate of seed 5 here instead of the
    // first of the new seed.
    EXPECT_EQ(x.getGasDev(), y.getGasDev());

    double sum = 0;
    double squares = 0;
    int const n = 200000;
    int beyondTwo = 0;
    for (int i = 0; i < n; ++i) {
        double const v = gen.getGasDev();
        ASSERT_TRUE(std::isfinite(v));
        sum += v;
        squares += v * v;
        beyondTwo += std::fabs(v) > 2.0;
    }
    double const mean = sum / n;
    // For 200000 samples the standard error of the mean is about 0.0022, so 0.01 allows some 4.5
    // of them. The fixed seed makes the sample repeatable.
    EXPECT_NEAR(mean, 0.0, 0.01);
    EXPECT_NEAR(std::sqrt(squares / n - mean * mean), 1.0, 0.01);
    EXPECT_NEAR(beyondTwo / double(n), 0.0455, 0.003); // two-sided tail of the normal law
}

} // namespace
