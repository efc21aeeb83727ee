#include "domainmodel/computer/ComputerIODevicesPolicy.h"

namespace application::dm {

hx::EnumNameMap const cComputerIODevicesPolicy2String = {
    { IODevicesDefault, "IODevicesDefault" },
    { Viewable_noInput, "Viewable_noInput" },
    { Blackscreen_noInput, "Blackscreen_noInput" },
    { DisableWallpaper, "DisableWallpaper" },
    { DisableEffects, "DisableEffects" },
};

hx::ReverseEnumMap _reverseComputerIODevicesPolicy14 { nullptr };

std::ostream& operator<<(std::ostream& out, ComputerIODevicesPolicy value)
{
    return hx::writeEnum(out, cComputerIODevicesPolicy2String, "ComputerIODevicesPolicy", value);
}

std::istream& operator>>(std::istream& in, ComputerIODevicesPolicy& value)
{
    return hx::readEnum(in, cComputerIODevicesPolicy2String, _reverseComputerIODevicesPolicy14, value);
}

} // namespace application::dm
