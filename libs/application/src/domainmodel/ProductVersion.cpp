#include "domainmodel/ProductVersion.h"

namespace application::dm {

std::string ProductVersion::getType() const
{
    return type();
}

} // namespace application::dm
