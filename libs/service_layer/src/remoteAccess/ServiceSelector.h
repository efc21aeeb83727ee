// service::ServiceSelector: the services of a remote screen that a viewer lets its user use, one
// bit each. A view is given its set when it is made and keeps it.
#pragma once

#include <cstdint>

namespace service {

using ServiceSelector = uint32_t;

inline constexpr ServiceSelector cClipboardService = 0x02;
inline constexpr ServiceSelector cRemoteControlService = 0x04;
inline constexpr ServiceSelector cPointerMouseService = 0x20;

} // namespace service
