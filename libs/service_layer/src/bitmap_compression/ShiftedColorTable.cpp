#include "bitmap_compression/ShiftedColorTable.h"

namespace service::bmp_processing {

namespace {

constexpr std::array<uint32_t, 256> spreadBitsTable()
{
    std::array<uint32_t, 256> table {};
    for (uint32_t value = 0; value < table.size(); ++value) {
        uint32_t spread = 0;
        for (uint32_t bit = 0; bit < 8; ++bit)
            spread |= ((value >> bit) & 1u) << (4 * bit);
        table[value] = spread;
    }
    return table;
}

} // namespace

// Filled when the program is loaded: an empty table gives every colour the key 0, and a cloud set
// then merges every colour into its first cloud without any error.
constinit std::array<uint32_t, 256> gShiftedColorTable = spreadBitsTable();

void InitializeShiftedColorTable()
{
    gShiftedColorTable = spreadBitsTable();
}

} // namespace service::bmp_processing
