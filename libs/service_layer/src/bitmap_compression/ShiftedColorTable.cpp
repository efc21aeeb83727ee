#include "bitmap_compression/ShiftedColorTable.h"

namespace service::bmp_processing {

std::array<uint32_t, 256> gShiftedColorTable {};

void InitializeShiftedColorTable()
{
    for (uint32_t value = 0; value < gShiftedColorTable.size(); ++value) {
        uint32_t spread = 0;
        for (uint32_t bit = 0; bit < 8; ++bit)
            spread |= ((value >> bit) & 1u) << (4 * bit);
        gShiftedColorTable[value] = spread;
    }
}

} // namespace service::bmp_processing
