// The facade's session operations: each hands its request to a new session factory.
#include "service/DO_Repository.h"

#include "domainmodel/session/Session.h"
#include "service/ChainedLookup.h"
#include "service/SessionFactory.h"

namespace application::service {

void DO_Repository::createSession(SmartPtr<dm::RemoteAccessConfigurationValue> const& configuration,
    SmartPtr<dm::Inquiry> const& inquiry, SmartPtr<dm::Supporter> const& supporter, OnFound const& onCreated,
    OnError const& onError)
{
    checkThread("DO_Repository::createSession");
    if (!connected(onError))
        return;
    SmartPtr<SessionFactory> const factory = SessionFactory::create(this);
    factory->createSession(inquiry, configuration, supporter, factory, onCreated, onError);
}

void DO_Repository::destroySession(SmartPtr<dm::Session> const& session, OnDone const& onDone, OnError const& onError)
{
    checkThread("DO_Repository::destroySession");
    if (!connected(onError))
        return;
    SessionFactory::create(this)->destroy(session, onDone, onError);
}

void DO_Repository::destroySessionByIdentity(
    dm::SessionIdentity const& identity, OnDone const& onDone, OnError const& onError)
{
    checkThread("DO_Repository::destroySessionByIdentity");
    if (!connected(onError))
        return;
    mDistributedRepo->find(identity, bindStep(this, &DO_Repository::destroySession, onDone, onError), onError);
}

} // namespace application::service
