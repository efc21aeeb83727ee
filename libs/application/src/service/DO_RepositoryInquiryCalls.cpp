// The calls a support request and this computer make of the facade that keeps them, each handed to
// the facade's own look-up, session operation or factory with the caller's callbacks.
#include "service/DO_Repository.h"

#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/Session.h"
#include "service/ComputerFactory.h"

namespace application::service {

void DO_Repository::findComputerInquiriesOf(
    dm::Identity const& computer, OnFound const& onFound, OnError const& onError)
{
    findComputerInquiriesByComputerIdentity(
        computer, [onFound](SmartPtr<dm::ComputerInquiries> const& list) { onFound(list); }, onError);
}

void DO_Repository::createOrFindComputer(OnFound const& onFound, OnError const& onError)
{
    SmartPtr<ComputerFactory> const factory = ComputerFactory::create(this);
    factory->createOrFindComputer(onFound, onError, factory);
}

void DO_Repository::createSessionOf(SmartPtr<dm::RemoteAccessConfigurationValue> const& configuration,
    SmartPtr<dm::Inquiry> const& inquiry, SmartPtr<dm::Supporter> const& supporter, OnFound const& onCreated,
    OnError const& onError)
{
    createSession(configuration, inquiry, supporter, onCreated, onError);
}

void DO_Repository::findSessionOf(SmartPtr<dm::Inquiry> const& inquiry, OnFound const& onFound, OnError const& onError)
{
    findSessionByInquiry(
        inquiry, [onFound](SmartPtr<dm::Session> const& session) { onFound(session); }, onError);
}

void DO_Repository::destroySessionAt(dm::SessionIdentity const& session, OnDone const& onDone, OnError const& onError)
{
    destroySessionByIdentity(session, onDone, onError);
}

} // namespace application::service
