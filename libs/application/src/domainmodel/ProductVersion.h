// application::dm::ProductVersion: the running product's four-part version. Its major part is what
// session IDs carry and what the start view compares with the version inside a session ID. One
// local domain object per process, made and filled by the repository facade on its first request;
// every part is -1 (unset) until then. Main thread only (checked in debug builds).
#pragma once

#include "domainmodel/DomainObject.h"
#include "vorna/VersionInfo.h"

#include <cstdint>
#include <string>

namespace application::dm {

class ProductVersion : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "ProductVersion"; }
    std::string getType() const override;

    void set(vorna::VersionInfo const& version)
    {
        checkThread("ProductVersion::set");
        mVersion = version;
    }
    vorna::VersionInfo const& fullVersion() const
    {
        checkThread("ProductVersion::fullVersion");
        return mVersion;
    }
    int32_t majorVersion() const
    {
        checkThread("ProductVersion::majorVersion");
        return mVersion.part(0);
    }

private:
    vorna::VersionInfo mVersion;
};

} // namespace application::dm
