// application::service::SessionFactory: makes the support session of a support request with what
// belongs to it, and takes it down again. A creation finds the request's history and notes chats
// and the supporter's company account, makes the session chat and the public session name (a
// "SessionName" server object under an eight-digit session ID, guarded by a fresh lock code), then
// the time meter, the log service and the session, which it publishes.
//
// Counted; one factory serves one request. A creation holds the reference it is handed until it
// has reported once, or until the facade's end stops it without a report: the factory holds the
// facade by a raw pointer. A taken session name is tried again with a new ID and a new lock code,
// at most cMaxNameAttempts times in all, so that a store refusing every write does not keep it
// asking without end. A destruction holds nothing; its joiner reports.
//
// Bound to the facade's thread; every step runs there; no lock.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/UrlValues.h"
#include "policies/CallPolicy.h"
#include "service/DO_Repository.h"

#include "ErrorID.h"

#include <string>

namespace application::dm {
class Chat;
class CompanyAccount;
class Inquiry;
class RemoteAccessConfigurationValue;
class Session;
class SessionName;
class Supporter;
} // namespace application::dm

namespace application::service {

class SessionFactory : public hx::SingleThreadPolicy, public hx::smart_ptr::Obj, public hx::delegate::CallBack {
public:
    static constexpr int cMaxNameAttempts = 10;

    static SmartPtr<SessionFactory> create(DO_Repository* facade);
    ~SessionFactory() override;

    // Reports the new session once, or the first error once every request has answered. An empty
    // inquiry or supporter fails with sl_WrongState, a facade without a product version with
    // hx_NotInitialized, both posted. Needs a connected facade.
    void createSession(SmartPtr<dm::Inquiry> const& inquiry,
        SmartPtr<dm::RemoteAccessConfigurationValue> const& configuration, SmartPtr<dm::Supporter> const& supporter,
        SmartPtr<SessionFactory> const& self, DO_Repository::OnFound const& onCreated, OnError const& onError);
    // Removes the session's time meter, the session, its own chat and its session name; one report
    // once all four answered. A session this process did not make fails with sl_WrongState, posted,
    // and nothing is removed.
    void destroy(SmartPtr<dm::Session> const& session, DO_Repository::OnDone const& onDone, OnError const& onError);
    // Ends a creation without a report.
    void shutdown();

    // Eight digits; the first three 0-8, the parity of the last five the product's major version.
    // Empty when the facade has no product version.
    std::string createVersionEncodedSessionId() const;
    // The company account's page for the customer at the session's end; empty without one.
    dm::SplashScreenUrlValue guestEndSplashScreen() const;

protected:
    explicit SessionFactory(DO_Repository* facade);

    // Eight random digits 0-8, before the version goes in.
    virtual std::string drawSessionDigits() const;
    // Eight characters 0-8 and a-y from the kernel's generator (std::createSecretUID).
    virtual std::string drawLockCode() const;

private:
    // Keeps the answer as a T, an object of another class as sl_WrongType; one answer more.
    template <class T> void take(SmartPtr<T>& field, SmartPtr<dm::DomainObject> const& object);
    void onInquiryChatFound(SmartPtr<dm::DomainObject> const& chat);
    void onNotesChatFound(SmartPtr<dm::DomainObject> const& chat);
    void onSessionChatCreated(SmartPtr<dm::DomainObject> const& chat);
    void setCompanyAccount(SmartPtr<dm::DomainObject> const& account);
    void onSessionOnServerCreated(SmartPtr<dm::DomainObject> const& name);
    // One more attempt at a free session name.
    void findAndCreateFreeSessionName();
    void onSessionNameCreationError(hx::ErrorID error);
    void onRequestFailed(hx::ErrorID error);
    // One request more has answered; once all five have, the completion or the failure.
    void onAnswer();
    void onAllObjsFound();
    void onFailure(hx::ErrorID error);
    // Logs the profile line of the creation's `stage` with the RPC service's message counts.
    void logProfile(char const* stage) const;
    // Cuts every connection, lets go of what the creation holds, and of the self-reference in a
    // posted task.
    void end();
    void post(OnError const& onError, hx::ErrorID error) const;

    DO_Repository* mFacade;
    SmartPtr<SessionFactory> mSelf;
    SmartPtr<dm::Supporter> mSupporter;
    SmartPtr<dm::Chat> mSessionChat;
    SmartPtr<dm::Chat> mHistoryChat;
    SmartPtr<dm::Chat> mNotesChat;
    SmartPtr<dm::CompanyAccount> mCompanyAccount;
    SmartPtr<dm::Inquiry> mInquiry;
    SmartPtr<dm::SessionName> mSessionName;
    SmartPtr<dm::RemoteAccessConfigurationValue> mConfiguration;
    DO_Repository::OnFound mOnCreated;
    OnError mOnError;
    hx::ErrorID mError = hx::NoError;
    int mOutstanding = 0;
    int mNameAttempts = 0;
};

} // namespace application::service
