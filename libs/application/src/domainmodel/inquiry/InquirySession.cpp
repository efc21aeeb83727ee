// The session of a support request: started through the facade, recorded under
// "AssignedRemoteAccess" as its address, and forgotten and destroyed at the end of its close.
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DistributedDO.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/Session.h"

#include "delegate/Signal.h"
#include "delegate/Task.h"
#include "threading/Post.h"

namespace application::dm {

namespace {

// Hears the session's answer to "close": the remote call reaches its result through a slot.
class SessionCloseAnswer : public hx::smart_ptr::Obj, public hx::delegate::CallBack {
public:
    explicit SessionCloseAnswer(Inquiry::OnSuccess onSuccess)
        : mOnSuccess(std::move(onSuccess))
    {
    }
    ~SessionCloseAnswer() override { disconnect_all(); }
    void answered()
    {
        if (mOnSuccess)
            mOnSuccess();
    }

private:
    Inquiry::OnSuccess mOnSuccess;
};

} // namespace

void Inquiry::startSession(SmartPtr<RemoteAccessConfigurationValue> const& configuration,
    SmartPtr<Supporter> const& supporter, OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    checkThread("Inquiry::startSession");
    if (!facade()) {
        if (onFailure)
            DistributedDO::postFailure(onFailure, hx::sl_WrongState);
        return;
    }
    // No thread named: the result is handled where the facade reports it.
    hx::delegate::signal<void(SmartPtr<DomainObject> const&, OnSuccess const&, OnFailure const&)> created;
    created.connect(this, &Inquiry::onSessionCreated);
    facade()->createSessionOf(
        configuration, SmartPtr<Inquiry>(this), supporter,
        [created, onSuccess, onFailure](
            SmartPtr<DomainObject> const& session) { created(session, onSuccess, onFailure); },
        onFailure);
}

void Inquiry::onSessionCreated(
    SmartPtr<DomainObject> const& created, OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    SmartPtr<Session> const session = hx::smart_ptr::dynamic_pointer_cast<Session>(created);
    if (!session) {
        if (onFailure)
            onFailure(hx::sl_WrongType);
        return;
    }
    assignSession(session);
    if (onSuccess)
        hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctionTask(onSuccess)));
}

void Inquiry::assignSession(SmartPtr<Session> const& session)
{
    if (!session || assignedSession() == session->getAddr())
        return;
    setExpiringKey("AssignedRemoteAccess", session->getAddr());
    writeLastModified();
}

void Inquiry::eraseSession(
    hx::ErrorID, SessionIdentity const& session, OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    checkThread("Inquiry::eraseSession");
    if (!session.empty() && assignedSession() == session) {
        eraseKey("AssignedRemoteAccess");
        lastAssignedSessionTime(serverTime());
        writeLastModified();
    }
    // A request made only for a session ends with it.
    if (!reasonOfCreationIsAnSupportCase())
        erase();
    if (!facade()) {
        if (onFailure)
            DistributedDO::postFailure(onFailure, hx::sl_WrongState);
        return;
    }
    facade()->destroySessionAt(session, onSuccess, bindLogWarning(session, "destroySessionByIdentity", onFailure));
}

void Inquiry::finishSession(OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    checkThread("Inquiry::finishSession");
    // Read now: a session that cannot be found is still erased under the name it had.
    SessionIdentity const assigned(assignedSession());
    if (!facade()) {
        if (onFailure)
            DistributedDO::postFailure(onFailure, hx::sl_WrongState);
        return;
    }
    // No thread named: the results are handled where the facade reports them.
    hx::delegate::signal<void(SmartPtr<DomainObject> const&, OnSuccess const&, OnFailure const&)> found;
    found.connect(this, &Inquiry::onSessionFoundForClosing);
    hx::delegate::signal<void(hx::ErrorID, SessionIdentity const&, OnSuccess const&, OnFailure const&)> notFound;
    notFound.connect(this, &Inquiry::onSessionNotFoundForClosing);
    facade()->findSessionOf(
        SmartPtr<Inquiry>(this),
        [found, onSuccess, onFailure](SmartPtr<DomainObject> const& session) { found(session, onSuccess, onFailure); },
        [notFound, assigned, onSuccess, onFailure](
            hx::ErrorID error) { notFound(error, assigned, onSuccess, onFailure); });
}

void Inquiry::onSessionFoundForClosing(
    SmartPtr<DomainObject> const& found, OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    SmartPtr<Session> const session = hx::smart_ptr::dynamic_pointer_cast<Session>(found);
    if (!session) {
        if (onFailure)
            onFailure(hx::sl_WrongType);
        return;
    }
    SmartPtr<SessionCloseAnswer> const answer(new SessionCloseAnswer(onSuccess));
    hx::delegate::signal<void()> answered;
    answered.connect(answer.get(), &SessionCloseAnswer::answered);
    // The failure callback keeps the listener as long as the call may still answer.
    session->invoke("close", &Session::close, answered, [answer, onFailure](hx::ErrorID error) {
        if (onFailure)
            onFailure(error);
    });
}

void Inquiry::onSessionNotFoundForClosing(
    hx::ErrorID error, SessionIdentity const& session, OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    eraseSession(error, session, onSuccess, onFailure);
}

} // namespace application::dm
