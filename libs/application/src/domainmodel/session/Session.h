// application::dm::Session: a support session: a remote access or a presentation belonging to one
// support request. A distributed object: its owner (the supporter's process that made it) runs its
// logic and publishes it; others hold copies filled from its record and reach the owner through its
// remote functions. A copy sees only the states open (7) and closed (0). The session
// implementation derives from it. Lives on the domain model's thread.
#pragma once

#include "domainmodel/DateTime.h"
#include "domainmodel/DistributedDO.h"
#include "domainmodel/user/User.h"

#include <cstdint>
#include <string>

namespace application::dm {

class LastingUserDescription;

// The numbers are fixed; callers compare them.
enum SessionState : int32_t {
    Constructed = -1,
    Closed = 0,
    Closing = 1,
    RecordingStopped = 2,
    CollectingCaseComments = 3,
    WaitingForEndComments = 4,
    EndCommentsDone = 5,
    GeneratingReport = 6,
    Open = 7,
};

class Session : public DistributedDO {
public:
    static std::string type() { return "Session"; }
    std::string getType() const override { return type(); }

    virtual DateTime creationTime() const = 0;
    // "SessionName~" and the session ID. The ID comes from the session's owner, maybe a peer.
    virtual std::string sessionNameIdentity() const = 0;
    // Whole seconds the session's time meter counted, or since its creation when it counted none.
    virtual int64_t durationSec() const = 0;
    // The remote function "close": answers once the session has closed and left its request.
    virtual void close(std::string const& caller, OnResult const& onResult, OnFailure const& onFailure) = 0;
    // Open, and the user is one of its customers or its owner. A session that keeps no
    // participants answers false, and empty identities.
    virtual bool isInSession(UserIdentity const&) const { return false; }
    // The user is one of its customers or its owner, open or not; false for an empty user.
    virtual bool isSessionParticipant(SmartPtr<User> const&) const { return false; }
    // Somebody presents, and it is the user given; false for an empty user.
    virtual bool isCurrentPresentingParticipant(SmartPtr<User> const&) const { return false; }
    // Open, and a copy has read its whole record.
    virtual bool isOpenAndInSync() const { return false; }
    // Empty while nobody presents or controls.
    virtual UserIdentity currentPresentingParticipantIdentity() const { return UserIdentity(); }
    virtual UserIdentity currentControlingParticipantIdentity() const { return UserIdentity(); }
    // Their descriptions; empty while nobody presents or controls.
    virtual SmartPtr<LastingUserDescription> currentPresentingParticipant() const { return nullptr; }
    virtual SmartPtr<LastingUserDescription> currentControlingParticipant() const { return nullptr; }
    // The identity of the session's own chat; empty for a session that keeps none.
    virtual std::string sessionChatIdentity() const { return {}; }
    // Drops the session comments still asked for, so a closing session goes on; a session that
    // asks for none has nothing to drop.
    virtual void ignoreRemainingComments() { }
    // Made by this process, not a copy of another program's session.
    bool isLocalCreatedSession() const { return !isForeignCopy(); }
};

} // namespace application::dm
