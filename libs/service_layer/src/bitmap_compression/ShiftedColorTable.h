// The interleaved colour key's table of the screen tile codec: entry v holds the bits of the byte v
// spread out so that bit i of v lands on bit 4i (3 gives 0x11, 255 gives 0x11111111). It holds
// its values from program load on, so no cloud set can meet it empty; the service layer's start
// fills it again with the same values. Only read afterwards, from any thread.
#pragma once

#include <array>
#include <cstdint>

namespace service::bmp_processing {

extern std::array<uint32_t, 256> gShiftedColorTable;

void InitializeShiftedColorTable();

} // namespace service::bmp_processing
