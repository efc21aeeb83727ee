// application::dm::InquiryRdModelProjection: the read model of one support request, as the user
// interface, the support-request services and the user objects follow it. An open request has an
// active read model, bound to the request and the objects around it; an archived one a read model
// of its archived record. Both are local objects named "InquiryRdModelProjection~<the request's
// object name>".
//
// Followers learn of changes through seven signals, each carrying what is now bound (the archived
// form never emits): supporter, session, client, chat, history, notes and the read model itself.
// subscribeInquiryModelChange connects a follower to the last one and calls it once at once.
// After onShutdownBegin every connection the read model holds is cut.
//
// Lives on the domain model's thread; no lock.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/Identity.h"

#include <string>

namespace application::dm {

class Chat;
class Inquiry;
class LoggedOnUser;
class Session;
class Supporter;

class InquiryRdModelProjection : public DomainObjectTraits<DomainObjectBehaviour::LocalObject>,
                                 public hx::delegate::CallBack {
public:
    using ReadModelSignal = hx::delegate::signal1<SmartPtr<InquiryRdModelProjection> const&>;

    // The type part of every read model's name; the objects are of the two kinds below it.
    static std::string type() { return "InquiryRdModelProjection"; }

    ~InquiryRdModelProjection() override;
    void onShutdownBegin() override;

    // The identity of the request shown.
    virtual InquiryIdentity identity() const = 0;
    // The live request; empty for an archived one.
    virtual SmartPtr<Inquiry> inquiry() const = 0;
    // The request's session; empty outside a session.
    virtual SmartPtr<Session> assignedSession() const = 0;
    // The source (the request or the archived record) is bound.
    virtual bool isValid() const = 0;
    virtual bool isActiveInquiry() const = 0;
    // No supporter was ever assigned.
    virtual bool isNew() const = 0;
    // An assigned supporter is bound.
    virtual bool isAssigned() const = 0;
    // Closed or erased.
    virtual bool isFinished() const = 0;
    virtual bool isErased() const = 0;

    hx::delegate::signal1<SmartPtr<Supporter> const&>& supporterChangedEvent() const { return mSupporterChangedEvent; }
    hx::delegate::signal1<SmartPtr<Session> const&>& sessionChangedEvent() const { return mSessionChangedEvent; }
    hx::delegate::signal1<SmartPtr<LoggedOnUser> const&>& clientChangedEvent() const { return mClientChangedEvent; }
    hx::delegate::signal1<SmartPtr<Chat> const&>& chatChangedEvent() const { return mChatChangedEvent; }
    hx::delegate::signal1<SmartPtr<Chat> const&>& historyChangedEvent() const { return mHistoryChangedEvent; }
    hx::delegate::signal1<SmartPtr<Chat> const&>& notesChangedEvent() const { return mNotesChangedEvent; }
    ReadModelSignal& inquiryModelChangedEvent() const { return mInquiryModelChangedEvent; }

    // Connects the follower's member to inquiryModelChangedEvent on the emitting thread and, when
    // that connection is new, calls it once with this read model before returning.
    template <class T, class U>
    void subscribeInquiryModelChange(T* follower, void (U::*function)(SmartPtr<InquiryRdModelProjection> const&))
    {
        if (mInquiryModelChangedEvent.connect(follower, function))
            (follower->*function)(SmartPtr<InquiryRdModelProjection>(this));
    }

private:
    // Followers connect through the const accessors.
    mutable hx::delegate::signal1<SmartPtr<Supporter> const&> mSupporterChangedEvent;
    mutable hx::delegate::signal1<SmartPtr<Session> const&> mSessionChangedEvent;
    mutable hx::delegate::signal1<SmartPtr<LoggedOnUser> const&> mClientChangedEvent;
    mutable hx::delegate::signal1<SmartPtr<Chat> const&> mChatChangedEvent;
    mutable hx::delegate::signal1<SmartPtr<Chat> const&> mHistoryChangedEvent;
    mutable hx::delegate::signal1<SmartPtr<Chat> const&> mNotesChangedEvent;
    mutable ReadModelSignal mInquiryModelChangedEvent;
};

} // namespace application::dm
