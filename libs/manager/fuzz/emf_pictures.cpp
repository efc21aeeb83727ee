// Reads metafile pictures from arbitrary bytes until the input runs out. A count beyond the
// input must be refused without taking anything; every picture read must write back its bytes.
#include "graphic/Emf.h"
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    hx::mem::MemoryAtomList buffer(data, uint32_t(size));
    hx::Emf picture;
    while (true) {
        uint32_t const before = buffer.size();
        if (picture.deserialize(buffer) != hx::NoError) {
            if (buffer.size() != before)
                std::abort();
            break;
        }
        if (before - buffer.size() != picture.size() + 4)
            std::abort();
        hx::mem::MemoryAtomList again;
        picture.serialize(again);
        std::vector<uint8_t> bytes(again.size());
        again.copy(bytes.data());
        if (bytes.size() != picture.size() + 4
            || (picture.size() && std::memcmp(bytes.data() + 4, picture.bytes(), picture.size())))
            std::abort();
    }
    return 0;
}
