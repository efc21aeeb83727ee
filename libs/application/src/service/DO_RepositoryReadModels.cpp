// The facade's read-model operations: each hands its request to a new read-model factory; the
// re-creation of an archived request to a new request factory.
#include "service/DO_Repository.h"

#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "service/InquiryFactory.h"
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

void DO_Repository::recreateInquiryFromArchive(SmartPtr<dm::InquiryArchived> const& archived,
    SmartPtr<dm::Inquiries> const& list, OnFound const& onCreated, OnError const& onError)
{
    checkThread("DO_Repository::recreateInquiryFromArchive");
    if (connected(onError) && given(archived && list, onError))
        InquiryFactory::create(this)->createAndAddFromInquiryArchive(archived, list, onCreated, onError);
}

} // namespace application::service
