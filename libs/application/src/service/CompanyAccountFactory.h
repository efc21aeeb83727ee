// application::service::CompanyAccountFactory: finds a company account for one request of the
// facade, or makes it on the server with everything a new account needs: a public number (a
// "CompanyAccountName" object under ten digits 0-8, guarded by a fresh lock code and naming the
// account), its three lists ("Inquiries", "AssignedComputers", "InquiriesArchive") and the account.
//
// Counted; one factory serves one request. A plain find takes no reference to itself, so it ends
// when its creator drops it. A find-or-create holds itself until it has reported once, or until the
// facade's destruction ends it without a report. A taken number is tried again with a new one and a
// new lock code, at most cMaxNumberAttempts times in all: without that bound a store that refuses
// every write (the connection gone, the store full) would be asked again and again without end.
//
// Bound to the facade's thread; every step runs there; no lock.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/Identity.h"
#include "policies/CallPolicy.h"
#include "service/DO_Repository.h"

#include "ErrorID.h"

#include <string>

namespace service {
class CompanyProperties;
}

namespace application::service {

class CompanyAccountFactory : public hx::smart_ptr::Obj, public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
    static constexpr int cMaxNumberAttempts = 10;

    static SmartPtr<CompanyAccountFactory> create(DO_Repository* facade);
    ~CompanyAccountFactory() override;

    // The account on the server, as the facade's findOnServer reports it.
    void find(
        dm::CompanyAccountIdentity const& identity, DO_Repository::OnFound const& onFound, OnError const& onError);
    // Without a logged-in "Authentication" both fail with sl_SessionNotAuthenticated within the
    // call. A found account is reported as it is, for a team admin after it took the properties;
    // an account the server does not have (hx_DoesNotExists) is created: read-only for a local
    // admin, with the properties and not read-only for a team admin. Every other failure, of the
    // find as well, is reported once, posted, unchanged.
    void findOrCreateForLocalAdmin(
        dm::CompanyAccountIdentity const& identity, DO_Repository::OnFound const& onFound, OnError const& onError);
    void findOrCreateForTeamAdmin(SmartPtr<::service::CompanyProperties> const& properties,
        dm::CompanyAccountIdentity const& identity, DO_Repository::OnFound const& onFound, OnError const& onError);
    // Ends a request without a report.
    void shutdown();

    // Ten digits 0-8.
    static std::string generateCompanyAccountName();

private:
    explicit CompanyAccountFactory(DO_Repository* facade);

    void findOrCreate(SmartPtr<::service::CompanyProperties> const& properties,
        dm::CompanyAccountIdentity const& identity, bool readOnly, DO_Repository::OnFound const& onFound,
        OnError const& onError);
    void onCompanyAccountFound(SmartPtr<dm::DomainObject> const& account);
    void onCompanyAccountError(hx::ErrorID error);
    void tryCreateCompanyAccountName(std::string const& number);
    void onCompanyAccountNameCreated(SmartPtr<dm::DomainObject> const& name);
    void onCompanyAccountNameError(hx::ErrorID error);
    // The three lists are made: the account itself, reported by the repository to the caller.
    void onAllObjsFound();
    void onFailure(hx::ErrorID error);
    // Cuts every connection, lets go of what the request holds and of the self-reference.
    void end();

    DO_Repository* mFacade;
    SmartPtr<::service::CompanyProperties> mProperties;
    dm::CompanyAccountIdentity mIdentity;
    hx::ErrorID mError = hx::NoError;
    DO_Repository::OnFound mOnFound;
    OnError mOnError;
    SmartPtr<CompanyAccountFactory> mSelf;
    bool mReadOnly = false;
    int mNumberAttempts = 0;
    SmartPtr<dm::DomainObject> mCompanyAccountName;
};

} // namespace application::service
