// The bytes a MemoryAtomList holds, copied into one vector, for comparing with what a test expects.
#pragma once

#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <vector>

namespace hx::test {

inline std::vector<uint8_t> bytesOf(hx::mem::MemoryAtomList const& list)
{
    std::vector<uint8_t> bytes(list.size());
    list.copy(bytes.data());
    return bytes;
}

} // namespace hx::test
