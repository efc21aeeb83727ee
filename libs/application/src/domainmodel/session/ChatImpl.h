// application::dm::ChatImpl: the class made for the type name "Chat"; every chat object is one. A
// chat that lives at the server is joined to its two server objects, its current posting and its
// record of postings, set once by its configuration step.
//
// Lives on the domain model's thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/Identity.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/ChatRecordOnServer.h"
#include "domainmodel/session/CurrentPosting.h"

namespace application::dm {

class ChatImpl : public Chat {
public:
    void set(SmartPtr<CurrentPosting> const& currentPosting) { mCurrentPosting = currentPosting; }
    void set(SmartPtr<ChatRecordOnServer> const& rows) { mRows = rows; }

    SmartPtr<CurrentPosting> const& currentPosting() const { return mCurrentPosting; }
    SmartPtr<ChatRecordOnServer> const& rows() const { return mRows; }
    // The identities of the server objects it was joined to: its rows, then its current posting.
    IdentitiesBase<Identity> usedServerObjects() const;

private:
    SmartPtr<CurrentPosting> mCurrentPosting;
    SmartPtr<ChatRecordOnServer> mRows;
};

} // namespace application::dm
