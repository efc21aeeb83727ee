// The colours that stand for something else in a layered bitmap's global palette: transparent
// pixels of palette tiles (index 253), an entry no cloud fills (index 254), and the colour sent in
// place of a real colour that happens to equal one of the two.
#pragma once

#include <cstdint>

namespace service::bmp_processing {

constexpr uint32_t TRANSPARENT_STAMP = 0xFF55FF;
constexpr uint32_t EMPTY_STAMP = 0xFF56FF;
constexpr uint32_t STAMP_REPLACEMENT = 0xFF57FF;

constexpr uint32_t cTransparentIndex = 253;
constexpr uint32_t cEmptyIndex = 254;

} // namespace service::bmp_processing
