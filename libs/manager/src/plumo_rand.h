// hx::plumo_rand: the program's own pseudo-random generator, the Park-Miller minimal standard
// (16807 x mod 2^31-1, computed without division). A seed always gives the same stream on every
// platform, which the scrambling of stored texts relies on; create() seeds from the machine and the
// moment instead. A plain value without a lock: one thread at a time per generator.
// Never used for secrets: those come from the kernel (see str_utils.h).
#pragma once

#include <cstdint>

namespace hx {

struct Rect;

class plumo_rand {
public:
    explicit plumo_rand(uint64_t seed);

    static plumo_rand createWithSeed(uint64_t seed);
    // Seeded from the process, the thread, the time and the network hardware addresses.
    static plumo_rand create();

    // The folded seed, below 2^23 and therefore exact as a float.
    static float createValidSeed(uint64_t number);
    // Seeds from the float's integer part.
    void initGenerator(float seed);

    // Advances the state and returns it (1 .. 2147483646 for every seed but the degenerate ones).
    uint64_t getRand();
    int64_t longrand() { return static_cast<int64_t>(getRand()); }
    // Sets the state to the seed's low 31 bits (1 for 0); does not advance.
    void slongrand(uint64_t seed);
    // The value that follows `value` in the sequence; the state is not touched.
    static int64_t nextlongrand(int64_t value);
    // Self-test on the standard output; a correct generator ends in the state 1043618065.
    int chkrnd();

    // A random sub-rectangle inside `rect` (possibly empty); an empty rect comes back unchanged.
    Rect operator()(Rect const& rect);

    // sqrt(0.5 / factor / 10^(level / 10)).
    void setStandardDerivation(float levelDb, float factor);
    float getStandardDerivation() const { return mStandardDerivation; }
    // A Gaussian deviate with mean 0 and deviation 1 (polar Box-Muller, one spare kept).
    float getGasDev();

private:
    void seedFrom(uint64_t folded);

    float mStandardDerivation = 0.0f;
    int32_t mHasSpare = 0;
    float mSpareDeviate = 0.0f;
    uint64_t mState = 1;
};

} // namespace hx
