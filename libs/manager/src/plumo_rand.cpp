#include "plumo_rand.h"

#include "graphic/Rect.h"
#include "threading/Thread.h"

#include <QByteArray>
#include <QNetworkInterface>
#include <cmath>
#include <cstdio>
#include <sys/time.h>

namespace hx {

namespace {

constexpr uint64_t cModulus = 2147483647; // 2^31 - 1

// 16807 x mod (2^31 - 1) by Carta's method: two partial products and at most two corrections.
uint64_t step(uint64_t x)
{
    uint64_t lo = 16807 * (x & 0xFFFF);
    uint64_t const hi = 16807 * (x >> 16);
    lo += (hi & 0x7FFF) << 16;
    if (lo > cModulus)
        lo = (lo & cModulus) + 1;
    lo += hi >> 15;
    if (lo > cModulus)
        lo = (lo & cModulus) + 1;
    return lo;
}

uint64_t fold(uint64_t a)
{
    return (((a >> 23) ^ a) & 0x7FFFFF) ^ (a >> 46);
}

} // namespace

plumo_rand::plumo_rand(uint64_t seed)
{
    seedFrom(fold(seed));
}

plumo_rand plumo_rand::createWithSeed(uint64_t seed)
{
    return plumo_rand(seed);
}

plumo_rand plumo_rand::create()
{
    int onThisStack = 0;
    timeval now {};
    gettimeofday(&now, nullptr);
    uint64_t seed = static_cast<uint64_t>(threading::GetCurrentProcessID());
    seed ^= reinterpret_cast<uintptr_t>(&onThisStack);
    seed ^= static_cast<uint64_t>(now.tv_sec) * 1000000 + static_cast<uint64_t>(now.tv_usec);
    seed ^= static_cast<uint64_t>(threading::GetCurrentThreadId()) << 32;
    // Tells machines apart that start at the same moment.
    for (QNetworkInterface const& card : QNetworkInterface::allInterfaces()) {
        if (card.flags() & QNetworkInterface::IsLoopBack)
            continue;
        QByteArray const address = card.hardwareAddress().toLatin1();
        for (qsizetype k = 0; k < address.size(); ++k)
            seed ^= static_cast<uint64_t>(static_cast<unsigned char>(address[k])) << (8 * (k % 8));
    }
    return plumo_rand(seed);
}

float plumo_rand::createValidSeed(uint64_t number)
{
    return static_cast<float>(fold(number));
}

void plumo_rand::initGenerator(float seed)
{
    // A negative, NaN or too large float has no integer part we could convert; it seeds as 0.
    uint64_t whole = 0;
    if (seed >= 1.0f && seed < 18446744073709551616.0f)
        whole = static_cast<uint64_t>(seed);
    seedFrom(whole);
}

void plumo_rand::seedFrom(uint64_t folded)
{
    mHasSpare = 0;
    mSpareDeviate = 0.0f;
    uint64_t const start = folded == 0 ? 1 : (folded & cModulus);
    mState = step(start);
}

uint64_t plumo_rand::getRand()
{
    mState = step(mState);
    return mState;
}

void plumo_rand::slongrand(uint64_t seed)
{
    mState = seed == 0 ? 1 : (seed & cModulus);
}

int64_t plumo_rand::nextlongrand(int64_t value)
{
    return static_cast<int64_t>(step(static_cast<uint64_t>(value)));
}

int plumo_rand::chkrnd()
{
    long const seed = 1;
    long const reps = 10000;
    std::printf("seed %ld for %ld reps...\n", seed, reps);
    slongrand(seed);
    for (long i = 0; i < reps; ++i)
        getRand();
    std::printf("%ld\n", static_cast<long>(mState));
    return 0;
}

Rect plumo_rand::operator()(Rect const& rect)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return rect;
    // 64 bits: the extent of an extreme rectangle does not fit 32.
    int64_t const width = int64_t(rect.right) - rect.left;
    int64_t const height = int64_t(rect.bottom) - rect.top;
    int64_t const e = static_cast<int64_t>(getRand() % static_cast<uint64_t>(width));
    int64_t const f = static_cast<int64_t>(getRand() % static_cast<uint64_t>(height));
    int64_t const g = static_cast<int64_t>(getRand() % static_cast<uint64_t>(width - e));
    int64_t const h = static_cast<int64_t>(getRand() % static_cast<uint64_t>(height - f));
    return Rect { static_cast<int32_t>(rect.left + e), static_cast<int32_t>(rect.top + f),
        static_cast<int32_t>(rect.left + e + g), static_cast<int32_t>(rect.top + f + h) };
}

void plumo_rand::setStandardDerivation(float levelDb, float factor)
{
    mStandardDerivation = static_cast<float>(std::sqrt(0.5 / factor / std::exp(levelDb * 0.2302585093)));
}

float plumo_rand::getGasDev()
{
    if (mHasSpare) {
        mHasSpare = 0;
        return mSpareDeviate;
    }
    float y1 = 0.0f;
    float y2 = 0.0f;
    float r = 0.0f;
    // r == 0 would make the factor 0 * infinity; draw again as for r >= 1.
    do {
        float const u1 = static_cast<float>(getRand()) / static_cast<float>(cModulus);
        float const u2 = static_cast<float>(getRand()) / static_cast<float>(cModulus);
        y1 = 2.0f * u1 - 1.0f;
        y2 = 2.0f * u2 - 1.0f;
        r = y1 * y1 + y2 * y2;
    } while (r >= 1.0f || r == 0.0f);
    float const fac = static_cast<float>(std::sqrt(-2.0 * std::log(static_cast<double>(r)) / r));
    mSpareDeviate = y1 * fac;
    mHasSpare = 1;
    return y2 * fac;
}

} // namespace hx
