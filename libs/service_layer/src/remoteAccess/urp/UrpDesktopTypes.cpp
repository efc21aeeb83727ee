#include "remoteAccess/urp/UrpDesktopTypes.h"

namespace service {

TypeInfoList const& urpDesktopTypes()
{
    return GetWindowManagerStaticTypeInfo<UrpDesktopStore>();
}

} // namespace service
