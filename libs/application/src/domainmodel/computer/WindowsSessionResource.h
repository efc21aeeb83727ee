// application::dm::WindowsSessionResource: the resource of one login session, a distributed object
// that each login session publishes and others find by its address. WindowsSessionResourceImpl is
// the class the distributed repository makes for its type name; it carries no state yet.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/DistributedDO.h"

#include <string>

namespace application::dm {

class WindowsSessionResource : public DistributedDO {
public:
    static std::string type() { return "WindowsSessionResource"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.3"; }
};

class WindowsSessionResourceImpl : public WindowsSessionResource {
public:
    void serialize(sl::Message& message) const override;
    DistributedDO_Base* deserialize(sl::Message& message) override;
};

} // namespace application::dm
