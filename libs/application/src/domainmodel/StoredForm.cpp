#include "domainmodel/StoredForm.h"

namespace application::dm {

StoredVersion::StoredVersion(std::string const& text)
{
    mVersion.initMin(text.empty() ? "*" : text);
}

bool StoredVersion::atLeast(char const* version) const
{
    vorna::VersionInfo const wanted(version);
    return mVersion.isAny() || wanted.isAny() || !mVersion.less(wanted);
}

} // namespace application::dm
