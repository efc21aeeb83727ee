// application::dm::Session: what the session documentation reads of a support session: when it was
// created, its session ID (the name part of its session-name identity) and how long it has run.
// A distributed object: its owner publishes it, others find it under the address that their
// inquiry names. The session implementation derives from it. Lives on the domain model's thread.
#pragma once

#include "domainmodel/DateTime.h"
#include "domainmodel/DistributedDO.h"

#include <cstdint>
#include <string>

namespace application::dm {

class Session : public DistributedDO {
public:
    static std::string type() { return "Session"; }
    std::string getType() const override { return type(); }

    virtual DateTime creationTime() const = 0;
    // "SessionName~" and the session ID. The ID comes from the session's owner, maybe a peer.
    virtual std::string sessionNameIdentity() const = 0;
    // Whole seconds the session's time meter counted, or since its creation when it counted none.
    virtual int64_t durationSec() const = 0;

    // Made by this process, not a copy of another program's session.
    bool isLocalCreatedSession() const { return !isForeignCopy(); }
};

} // namespace application::dm
