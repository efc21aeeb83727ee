// application::dm::ComputerIODevicesPolicy: what a session may do with a computer's screen, input
// and desktop. Each value is one bit; a computer's policy is a set of them, stored by the company
// account and the computer list and applied by the session's device control. The names travel in
// logs; writing and reading follow the other named enumerations of the domain model (unknown
// values are written as "unknown ComputerIODevicesPolicy id (<n>)", reading is exact and sets the
// fail flag on an unknown word). The name table is complete before main; the reverse table is
// built on the first read.
#pragma once

#include "EnumNames.h"

#include <cstdint>
#include <iosfwd>

namespace application::dm {

enum ComputerIODevicesPolicy : int32_t {
    IODevicesDefault = 1,
    Viewable_noInput = 2,
    Blackscreen_noInput = 4,
    // 8 is not used.
    DisableWallpaper = 16,
    DisableEffects = 32,
};

extern hx::EnumNameMap const cComputerIODevicesPolicy2String;
extern hx::ReverseEnumMap _reverseComputerIODevicesPolicy14;

std::ostream& operator<<(std::ostream& out, ComputerIODevicesPolicy value);
std::istream& operator>>(std::istream& in, ComputerIODevicesPolicy& value);

} // namespace application::dm
