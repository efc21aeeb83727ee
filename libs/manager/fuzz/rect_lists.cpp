// Decodes rectangle lists from arbitrary bytes. Decoding must stop at the buffer's end with an
// error, never read past it, and a decoded list must code and decode back to as many rectangles.
#include "graphic/Rect.h"
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    hx::mem::MemoryAtomList buffer(data, uint32_t(size));
    hx::Rectlist list;
    hx::ErrorID result = list.deserialize(buffer);
    if (result == hx::NoError) {
        hx::mem::MemoryAtomList again;
        list.serialize(again);
        hx::Rectlist back;
        if (back.deserialize(again) != hx::NoError || back.size() != list.size() || again.size() != 0)
            std::abort();
    }
    return 0;
}
