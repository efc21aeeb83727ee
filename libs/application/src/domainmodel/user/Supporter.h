// application::dm::Supporter: the user object of a supporter working for a company account. Besides
// the common user it carries the company account logged in to (empty while logged off), the
// account's name object, e-mail, phone, account name, logon time and role bits
// (service::SupporterRole), copied from his configuration, which a login makes and the supporter
// follows. The owning process logs in and off through the login object and announces the
// supporter in the company account (SupporterAccount.cpp, beside the login object); other
// processes hold copies, found by the address that is also the user identity. The owning process
// also makes sure this computer's server record exists once the server connection is up
// (SupporterComputer.cpp): every connection change tries again until one attempt found it.
//
// File transfers go through this process's task list. An upload reads and sends files of this
// machine, so only this process itself may start one. A download fetches the files a user offers:
// this process or the process of that user (the customer who dropped them) may start it. Any other
// caller gets hx_AccessDenied.
//
// It answers two questions of other participants through hooks the user interface sets:
// "askForJoinRemoteAccess" (yes joins the request as a client first) and
// "askForAllowRemoteSupport"; without a hook it answers yes, as nobody has a screen to ask on.
//
// Record "Supporter": the "User" record, company account, name object, e-mail, phone, account
// name (from "1.1"), logon time (from "1.3"), role (from "1.4").
//
// Lives on the domain model's thread like every domain object; no lock.
#pragma once

#include "domainmodel/DateTime.h"
#include "domainmodel/user/User.h"

#include <cstdint>
#include <functional>
#include <string>

namespace application::dm {

class Authentication;
class SupporterConfig;
class TaskList;

class Supporter : public UserImpl {
public:
    using Done = std::function<void(hx::ErrorID)>;
    using JoinHook = std::function<void(Answer const&, UserIdentity const&, InquiryIdentity const&)>;
    using AskHook = std::function<void(Answer const&, UserIdentity const&)>;
    using JoinedHook = std::function<void(InquiryIdentity const&)>;

    static std::string type() { return "Supporter"; }

    Supporter();
    ~Supporter() override;

    std::string getType() const override { return type(); }
    void onCreationDone() override;
    void serialize(sl::Message& message) const override;
    DistributedDO_Base* deserialize(sl::Message& message) override;
    DistributedDO_Base* deserialize(sl::Message& message, vorna::VersionInfo const& version) override;

    // The configuration step of a supporter made by the facade before it is published.
    using UserImpl::set;
    void set(std::string const& displayName, std::string const& accountName, std::string const& email,
        std::string const& phone, int32_t roles, CompanyAccountIdentity const& companyAccount = {});

    // Joins the request's server object as a client; a found object of another type is sl_WrongType.
    void joinInquiry(std::string const& caller, InquiryIdentity const& inquiry, OnResult const& onSuccess,
        OnFailure const& onFailure) override;
    void leaveInquiry(InquiryIdentity const& inquiry, OnResult const& onSuccess, OnFailure const& onFailure) override;
    // Started by the task list, which answers; without one vorna_NotImplemented as every user.
    void downloadFrom(std::string const& caller, UserIdentity const& user, SessionIdentity const& session,
        Files const& files, OnResult const& onSuccess, OnFailure const& onFailure) override;
    void uploadTo(std::string const& caller, UserIdentity const& user, SessionIdentity const& session,
        Files const& files, OnResult const& onSuccess, OnFailure const& onFailure) override;
    bool isSameUser(SmartPtr<User> const& other) const override;
    // Passes the name to the configuration; nothing before the first login.
    void alias(std::string const& value) override;
    using UserImpl::alias;
    // The computer UUID, "/", the logon name.
    std::string logonPath() const override;

    std::string accountName() const { return mAccountName; }
    std::string email() const { return mEmail; }
    void email(std::string const& value);
    std::string phone() const { return mPhone; }
    void phone(std::string const& value);
    // Empty while logged off.
    CompanyAccountIdentity const& companyAccountIdentity() const { return mCompanyAccountIdentity; }
    void companyAccountIdentity(CompanyAccountIdentity const& identity);
    // The public number of that account; empty otherwise.
    CompanyAccountNameIdentity const& companyAccountNameIdentity() const { return mCompanyAccountNameIdentity; }
    void companyAccountNameIdentity(CompanyAccountNameIdentity const& identity);
    DateTime const& logonTime() const { return mLogonTime; }
    void logonTime(DateTime const& time);
    int32_t supporterRole() const { return mRole; }
    bool isLoggedIn() const { return !mCompanyAccountIdentity.empty(); }
    SmartPtr<SupporterConfig> const& supporterConfig() const { return mConfig; }
    // This computer's server record was found or made once.
    bool computerFound() const { return mComputerFound; }

    // Each ends with one call of done (0 on success); on a copy sl_WrongState at once.
    void loginAsTeamAdmin(std::string const& accountName, std::string const& password, Done const& done);
    void logoff(Done const& done);

    void hookRequestJoinRemoteAccess(JoinHook const& hook);
    void unhookRequestJoinRemoteAccess();
    void hookAskForAllowRemoteSupport(AskHook const& hook);
    void unhookAskForAllowRemoteSupport();
    void hookInquiryJoinedCallback(JoinedHook const& hook);
    void unhookInquiryJoinedCallback();

    void askForJoinRemoteAccess(std::string const& caller, InquiryIdentity const& inquiry, UserIdentity const& user,
        OnResult const& onSuccess, OnFailure const& onFailure);
    void askForAllowRemoteSupport(
        std::string const& caller, UserIdentity const& user, OnResult const& onSuccess, OnFailure const& onFailure);

private:
    // The login object and the session resource of this process; SupporterAccount.cpp.
    void bindLoginObject();
    void onLoginResult(hx::ErrorID error, Done const& done);
    // The server connection and this computer's record; SupporterComputer.cpp.
    void followServerConnection();
    void onNetworkConnectionChanged();
    void onComputerFound(SmartPtr<DomainObject> const& found);
    void onComputerFailed(hx::ErrorID error);
    // The task list for a transfer asked by `caller`, who must be this process or `alsoAllowed`
    // (when not empty); empty after answering onFailure.
    SmartPtr<TaskList> transferTasks(
        std::string const& caller, std::string const& alsoAllowed, char const* what, OnFailure const& onFailure) const;
    void onCompanyAccountFound(SmartPtr<DomainObject> const& account, Done const& done);
    void onCompanyAccountError(hx::ErrorID error, Done const& done);
    void onCompanyAccountFoundForLogoff(SmartPtr<DomainObject> const& account, Done const& done);
    void onCompanyAccountErrorForLogoff(hx::ErrorID error, Done const& done);
    void onSupporterConfigChanged();
    void onInquiryForLeaveIt(
        SmartPtr<DomainObject> const& found, OnResult const& onSuccess, OnFailure const& onFailure);
    void onInquiryForAttendingFound(
        SmartPtr<DomainObject> const& found, OnResult const& onSuccess, OnFailure const& onFailure);
    void evaluateJoinRequestAnswer(
        UserAnswer answer, InquiryIdentity const& inquiry, OnResult const& onSuccess, OnFailure const& onFailure);
    void onInquirySessionJoined(OnResult const& onSuccess, InquiryIdentity const& inquiry);

    SmartPtr<Authentication> mAuthentication;
    CompanyAccountIdentity mCompanyAccountIdentity;
    CompanyAccountNameIdentity mCompanyAccountNameIdentity;
    JoinHook mJoinHook;
    AskHook mAllowSupportHook;
    JoinedHook mJoinedHook;
    SmartPtr<SupporterConfig> mConfig;
    std::string mEmail;
    std::string mPhone;
    std::string mAccountName;
    DateTime mLogonTime;
    int32_t mRole = 1;
    bool mComputerFound = false;
    // One look-up at a time; a failed one leaves the next connection change to try.
    bool mSearchingComputer = false;
};

} // namespace application::dm
