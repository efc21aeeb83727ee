// application::dm::Taxameter: the time meter of a session, a distributed object its owner
// publishes beside the session. It carries no value yet.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/DistributedDO.h"

#include <string>

namespace application::dm {

class Taxameter : public DistributedDO {
public:
    static std::string type() { return "Taxameter"; }
    std::string getType() const override { return type(); }

    void serialize(sl::Message& message) const override;
    DistributedDO_Base* deserialize(sl::Message& message) override;
};

} // namespace application::dm
