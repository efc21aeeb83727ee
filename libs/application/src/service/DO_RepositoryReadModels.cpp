// The facade's read-model operations: each hands its request to a new read-model factory.
#include "service/DO_Repository.h"

#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "service/InquiryRdModelProjectionFactory.h"

namespace application::service {

void DO_Repository::createInquiryRdModelProjection(
    dm::InquiryIdentity const& identity, OnFound const& onCreated, OnError const& onError)
{
    checkThread("DO_Repository::createInquiryRdModelProjection");
    if (connected(onError))
        InquiryRdModelProjectionFactory::create(this)->create(identity, onCreated, onError);
}

void DO_Repository::createInquiryRdModelProjection(
    SmartPtr<dm::Inquiry> const& inquiry, OnFound const& onCreated, OnError const& onError)
{
    checkThread("DO_Repository::createInquiryRdModelProjection");
    if (connected(onError) && given(bool(inquiry), onError))
        InquiryRdModelProjectionFactory::create(this)->create(inquiry, onCreated, onError);
}

void DO_Repository::createInquiryRdModelProjection(
    SmartPtr<dm::InquiryArchived> const& archived, OnFound const& onCreated, OnError const& onError)
{
    checkThread("DO_Repository::createInquiryRdModelProjection");
    if (given(bool(archived), onError))
        InquiryRdModelProjectionFactory::create(this)->create(archived, onCreated, onError);
}

} // namespace application::service
