#include "graphic/ColorFilter.h"

#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace hx {

namespace {

// f x 256 rounded half up, cut toward zero, kept in 16 bits; out-of-range and NaN
// factors are clamped first so that the conversion stays defined.
uint16_t toFactor(float f)
{
    double const scaled = double(f) * 256.0 + 0.5;
    if (std::isnan(scaled))
        return 0;
    double const limited = std::clamp(scaled, -2147483648.0, 2147483647.0);
    return uint16_t(int64_t(limited));
}

int16_t combineOffset(int16_t a, int16_t b)
{
    return int16_t(std::clamp(int(a) + int(b), 0, 255));
}

// The product of two factors in 1/256, kept within the field.
uint16_t combineFactor(uint16_t a, uint16_t b)
{
    return uint16_t(std::min<uint32_t>((uint32_t(a) * b) >> 8, 0xFFFF));
}

constexpr uint8_t cOffsetsFollow = 2;
constexpr uint8_t cFactorsFollow = 1;

void put(unsigned char*& p, uint16_t v)
{
    *p++ = uint8_t(v);
    *p++ = uint8_t(v >> 8);
}

uint16_t take(unsigned char const*& p)
{
    uint16_t const v = uint16_t(p[0] | (p[1] << 8));
    p += 2;
    return v;
}

} // namespace

ColorFilter::ColorFilter(short redOffsetIn, float redScalingIn, short greenOffsetIn, float greenScalingIn,
    short blueOffsetIn, float blueScalingIn, short alphaOffsetIn, float alphaScalingIn)
    : blueOffset(blueOffsetIn)
    , greenOffset(greenOffsetIn)
    , redOffset(redOffsetIn)
    , alphaOffset(alphaOffsetIn)
    , blueScaling(toFactor(blueScalingIn))
    , greenScaling(toFactor(greenScalingIn))
    , redScaling(toFactor(redScalingIn))
    , alphaScaling(toFactor(alphaScalingIn))
    , offsetActive(true)
    , scalingActive(true)
{
    CheckOffsetFilter();
    CheckScalingFilter();
}

void ColorFilter::CheckOffsetFilter()
{
    if (blueOffset == 0 && greenOffset == 0 && redOffset == 0 && alphaOffset == 0)
        offsetActive = false;
}

void ColorFilter::CheckScalingFilter()
{
    if (blueScaling == 256 && greenScaling == 256 && redScaling == 256 && alphaScaling == 256)
        scalingActive = false;
}

void ColorFilter::AssignCombination(ColorFilter const& other)
{
    if (offsetActive || other.offsetActive) {
        if (other.offsetActive) {
            blueOffset = combineOffset(blueOffset, other.blueOffset);
            greenOffset = combineOffset(greenOffset, other.greenOffset);
            redOffset = combineOffset(redOffset, other.redOffset);
            alphaOffset = combineOffset(alphaOffset, other.alphaOffset);
        }
        offsetActive = true;
        CheckOffsetFilter();
    }
    if (scalingActive || other.scalingActive) {
        if (other.scalingActive) {
            blueScaling = combineFactor(blueScaling, other.blueScaling);
            greenScaling = combineFactor(greenScaling, other.greenScaling);
            redScaling = combineFactor(redScaling, other.redScaling);
            alphaScaling = combineFactor(alphaScaling, other.alphaScaling);
        }
        scalingActive = true;
        CheckScalingFilter();
    }
}

bool ColorFilter::equals(ColorFilter const& other) const
{
    if (offsetActive != other.offsetActive || scalingActive != other.scalingActive)
        return false;
    if (offsetActive
        && (blueOffset != other.blueOffset || greenOffset != other.greenOffset || redOffset != other.redOffset
            || alphaOffset != other.alphaOffset))
        return false;
    if (scalingActive
        && (blueScaling != other.blueScaling || greenScaling != other.greenScaling || redScaling != other.redScaling
            || alphaScaling != other.alphaScaling))
        return false;
    return true;
}

void ColorFilter::serialize(mem::MemoryAtomList& list) const
{
    unsigned char bytes[17];
    unsigned char* p = bytes + 1;
    bytes[0] = uint8_t((offsetActive ? cOffsetsFollow : 0) | (scalingActive ? cFactorsFollow : 0));
    if (offsetActive) {
        for (int16_t v : { blueOffset, greenOffset, redOffset, alphaOffset })
            put(p, uint16_t(v));
    }
    if (scalingActive) {
        for (uint16_t v : { blueScaling, greenScaling, redScaling, alphaScaling })
            put(p, v);
    }
    list.push_back(bytes, uint32_t(p - bytes));
}

bool ColorFilter::deserialize(mem::MemoryAtomList& list)
{
    unsigned char bytes[17];
    if (!list.copy_front(bytes, 1))
        return false;
    bool const offsets = bytes[0] > 1;
    bool const factors = (bytes[0] & cFactorsFollow) != 0;
    uint32_t const n = 1 + (offsets ? 8 : 0) + (factors ? 8 : 0);
    if (!list.pop_front(bytes, n))
        return false;
    unsigned char const* p = bytes + 1;
    offsetActive = offsets;
    scalingActive = factors;
    if (offsets) {
        for (int16_t* v : { &blueOffset, &greenOffset, &redOffset, &alphaOffset })
            *v = int16_t(take(p));
        CheckOffsetFilter();
    }
    if (factors) {
        for (uint16_t* v : { &blueScaling, &greenScaling, &redScaling, &alphaScaling })
            *v = take(p);
        CheckScalingFilter();
    }
    return true;
}

std::ostream& operator<<(std::ostream& out, ColorFilter const& f)
{
    if (f.offsetActive && f.scalingActive)
        return out << "red, offset: " << f.redOffset << ", scaling: " << f.redScaling
                   << "; green, offset: " << f.greenOffset << ", scaling: " << f.greenScaling
                   << "; blue, offset: " << f.blueOffset << ", scaling: " << f.blueScaling
                   << "; alpha, offset: " << f.alphaOffset << ", scaling: " << f.alphaScaling;
    if (f.offsetActive)
        return out << "red, offset: " << f.redOffset << "; green, offset: " << f.greenOffset
                   << "; blue, offset: " << f.blueOffset << "; alpha, offset: " << f.alphaOffset;
    if (f.scalingActive)
        return out << "red, scaling: " << f.redScaling << "; green, scaling: " << f.greenScaling
                   << "; blue, scaling: " << f.blueScaling << "; alpha, scaling: " << f.alphaScaling;
    return out << "color filter is disabled.";
}

} // namespace hx
