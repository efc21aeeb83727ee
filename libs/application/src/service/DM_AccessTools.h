// application::DM_AccessTools: the mix-in through which states, views, trays, dialogs and
// factories reach the domain model: the repository facade, not owned, and its service repository.
// As a binder it is bound to the thread that makes it (the facade's thread), which its users name
// for their connections; the repository may be given later with setup. Its look-ups are the
// repository's own.
#pragma once

#include "domainmodel/DO_Binder.h"
#include "domainmodel/DO_Shortcuts.h"

namespace service {
class ServiceRepository;
}

namespace application {

namespace service {
class DO_Repository;
}

class DM_AccessTools : public dm::DO_Binder, public dm::DO_Shortcuts {
public:
    explicit DM_AccessTools(service::DO_Repository* repository = nullptr);
    ~DM_AccessTools() override;

    void setup(service::DO_Repository* repository) { mRepository = repository; }
    service::DO_Repository* objects() const { return mRepository; }
    // The facade's service repository; a repository must be set.
    ::service::ServiceRepository* services() const;
    bool hasObjects() const { return mRepository != nullptr; }

    // The facade's look-ups; without a repository nothing is found and an empty list answers.
    SmartPtr<dm::DomainObject> localInstance(std::string const& type) override;
    SmartPtr<dm::DomainObject> findLocalObject(std::string const& type) const override;
    SmartPtr<dm::DomainObject> createDistributedObject(std::string const& type) override;
    void findDistributed(std::deque<dm::Identity> const& identities, OnList const& onDone) override;
    // Without a repository sl_NotConnectedToServer, posted.
    void createInquiryRdModelProjection(
        dm::InquiryIdentity const& identity, OnFound const& onCreated, OnError const& onError) override;
    void createInquiryRdModelProjection(
        SmartPtr<dm::Inquiry> const& inquiry, OnFound const& onCreated, OnError const& onError) override;
    void createInquiryRdModelProjection(
        SmartPtr<dm::InquiryArchived> const& archived, OnFound const& onCreated, OnError const& onError) override;
    void recreateInquiryFromArchive(SmartPtr<dm::InquiryArchived> const& archived, SmartPtr<dm::Inquiries> const& list,
        OnFound const& onCreated, OnError const& onError) override;
    SmartPtr<dm::PeriodicUpdater> instanceOfPeriodicUpdaterWithCurrentProperties() override;
    // Without a repository these fail with sl_NotConnectedToServer, posted, or make nothing.
    void findOnServer(dm::Identity const& identity, OnFound const& onFound, OnError const& onError) override;
    void createOrFindCompanyAccountForLocalAdmin(
        dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError) override;
    void createOrFindCompanyAccountForTeamAdmin(SmartPtr<::service::CompanyProperties> const& properties,
        dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError) override;
    SmartPtr<dm::SupporterConfig> createSupporterConfig(
        SmartPtr<::service::SupporterDescriptionValue> const& description, dm::Supporter const& supporter) override;
    void findComputerInquiriesOf(dm::Identity const& computer, OnFound const& onFound, OnError const& onError) override;
    void createOrFindComputer(OnFound const& onFound, OnError const& onError) override;
    void createSessionOf(SmartPtr<dm::RemoteAccessConfigurationValue> const& configuration,
        SmartPtr<dm::Inquiry> const& inquiry, SmartPtr<dm::Supporter> const& supporter, OnFound const& onCreated,
        OnError const& onError) override;
    void findSessionOf(SmartPtr<dm::Inquiry> const& inquiry, OnFound const& onFound, OnError const& onError) override;
    void destroySessionAt(
        dm::SessionIdentity const& session, dm::DO_Shortcuts::OnDone const& onDone, OnError const& onError) override;
    void findChat(dm::Identity const& identity, OnFound const& onFound, OnError const& onError) override;
    void destroyInquiry(
        SmartPtr<dm::Inquiry> const& inquiry, dm::DO_Shortcuts::OnDone const& onDone, OnError const& onError) override;

private:
    // Without a repository: sl_NotConnectedToServer posted to onError, and true.
    bool refusedWithoutRepository(OnError const& onError) const;

    service::DO_Repository* mRepository;
};

} // namespace application
