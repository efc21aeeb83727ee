// hx::ColorFilter: a change of the four channels of every pixel of a shared window, an offset
// and a factor (in 1/256) per channel. The window tree carries it in its messages, combines the
// filters of nested windows into one and compares them. A plain value without locks.
//
// Invariant: offsetActive is false when all offsets are 0, scalingActive is false when all
// factors are 256. A filter with both flags false is disabled.
//
// Wire form: a flag byte (2 when the offsets follow, plus 1 when the factors follow), then the
// present parts, blue, green, red, alpha, 2 bytes each, little-endian.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace hx {

namespace mem {
class MemoryAtomList;
}

class ColorFilter {
public:
    ColorFilter(short redOffset, float redScaling, short greenOffset, float greenScaling, short blueOffset,
        float blueScaling, short alphaOffset, float alphaScaling);

    void CheckOffsetFilter();
    void CheckScalingFilter();
    // Applies `other` on top of this filter: offsets add (limited to 0..255), factors multiply.
    void AssignCombination(ColorFilter const& other);
    // Flags equal, and the fields of each active part equal.
    bool equals(ColorFilter const& other) const;

    void serialize(mem::MemoryAtomList& list) const;
    // Takes the wire form from the front of list. False, with nothing taken and the filter
    // unchanged, when the list holds fewer bytes than its flag byte announces.
    bool deserialize(mem::MemoryAtomList& list);

    int16_t blueOffset = 0;
    int16_t greenOffset = 0;
    int16_t redOffset = 0;
    int16_t alphaOffset = 0;
    uint16_t blueScaling = 256;
    uint16_t greenScaling = 256;
    uint16_t redScaling = 256;
    uint16_t alphaScaling = 256;
    bool offsetActive = false;
    bool scalingActive = false;
};

std::ostream& operator<<(std::ostream& out, ColorFilter const& filter);

} // namespace hx
