// The facade's support-request operations: each hands its request to a new inquiry factory.
#include "service/DO_Repository.h"

#include "service/InquiryFactory.h"

namespace application::service {

void DO_Repository::createInquiryBySupporterWithSession(SmartPtr<dm::Supporter> const& supporter,
    SmartPtr<dm::RemoteAccessConfigurationValue> const& configuration, OnFound const& onCreated, OnError const& onError)
{
    checkThread("DO_Repository::createInquiryBySupporterWithSession");
    if (!connected(onError) || !given(bool(supporter), onError))
        return;
    InquiryFactory::create(this)->createAndAddBySupporterWithSession(supporter, configuration, onCreated, onError);
}

void DO_Repository::createInquiryBySupporterForRH_Access(SmartPtr<dm::Supporter> const& supporter,
    SmartPtr<dm::RemoteAccessConfigurationValue> const& configuration, OnFound const& onCreated, OnError const& onError)
{
    checkThread("DO_Repository::createInquiryBySupporterForRH_Access");
    if (!connected(onError) || !given(bool(supporter), onError))
        return;
    InquiryFactory::create(this)->createAndAddBySupporterForRH_Access(supporter, configuration, onCreated, onError);
}

void DO_Repository::createInquiryBySupporterWoSession(
    SmartPtr<dm::Supporter> const& supporter, OnFound const& onCreated, OnError const& onError)
{
    checkThread("DO_Repository::createInquiryBySupporterWoSession");
    if (!connected(onError) || !given(bool(supporter), onError))
        return;
    InquiryFactory::create(this)->createAndAddBySupporterWoSession(supporter, onCreated, onError);
}

void DO_Repository::createInquiryByClient(dm::CompanyAccountNameIdentity const& company,
    SmartPtr<dm::LoggedOnUser> const& user, std::string const& clientCompanyName, std::string const& clientName,
    std::string const& clientPhone, std::string const& description, std::string const& title, OnFound const& onCreated,
    OnError const& onError)
{
    checkThread("DO_Repository::createInquiryByClient");
    if (!connected(onError))
        return;
    InquiryFactory::create(this)->createByClient(
        company, user, clientCompanyName, clientName, clientPhone, description, title, onCreated, onError);
}

void DO_Repository::destroyInquiry(SmartPtr<dm::Inquiry> const& inquiry, OnDone const& onDone, OnError const& onError)
{
    checkThread("DO_Repository::destroyInquiry");
    if (!connected(onError) || !given(bool(inquiry), onError))
        return;
    InquiryFactory::create(this)->destroy(inquiry, onDone, onError);
}

} // namespace application::service
