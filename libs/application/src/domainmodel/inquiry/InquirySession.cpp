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

} // namespace application::dm
