// This computer's support request as the local computer knows it now, which every state of both
// roles asks rather than trusting the request an event carried. Main thread, where the domain
// objects live.
#pragma once

#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "service/DO_Repository.h"

// This computer's support-request membership; empty while the local computer has none.
inline SmartPtr<application::dm::LocalComputerInquiryImpl> localMembership(
    application::service::DO_Repository& repository)
{
    SmartPtr<application::dm::LocalComputer> const here = repository.instance<application::dm::LocalComputer>();
    return here ? here->localComputerInquiry() : nullptr;
}

// The membership's current request; empty without a membership or a request.
inline SmartPtr<application::dm::InquiryRdModelProjection> localCurrentInquiry(
    application::service::DO_Repository& repository)
{
    SmartPtr<application::dm::LocalComputerInquiryImpl> const membership = localMembership(repository);
    return membership ? membership->currentInquiry() : nullptr;
}
