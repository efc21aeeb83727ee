// Reads colour filters from arbitrary bytes until the input runs out. A short input must be
// refused without taking anything; every filter read must write and read back equal.
#include "graphic/ColorFilter.h"
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    hx::mem::MemoryAtomList buffer(data, uint32_t(size));
    hx::ColorFilter filter(0, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f);
    while (true) {
        uint32_t const before = buffer.size();
        if (!filter.deserialize(buffer)) {
            if (buffer.size() != before)
                std::abort();
            break;
        }
        hx::mem::MemoryAtomList again;
        filter.serialize(again);
        hx::ColorFilter back(1, 2.0f, 3, 3.0f, 4, 4.0f, 5, 5.0f);
        if (!back.deserialize(again) || !back.equals(filter) || again.size() != 0)
            std::abort();
    }
    return 0;
}
