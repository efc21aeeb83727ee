// application::dm::SessionImpl: the class made for the type name "Session". Its copies carry the
// session-name identity its owner gave it; the creation time is when this object was made.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/session/Session.h"

#include <string>

namespace application::dm {

class SessionImpl : public Session {
public:
    SessionImpl();

    using Session::getVersion;
    std::string getVersion() const override { return "1.1"; }

    DateTime creationTime() const override { return mCreationTime; }
    std::string sessionNameIdentity() const override { return mSessionNameIdentity; }
    int64_t durationSec() const override;

    void serialize(sl::Message& message) const override;
    DistributedDO_Base* deserialize(sl::Message& message) override;

private:
    DateTime mCreationTime;
    std::string mSessionNameIdentity;
};

} // namespace application::dm
