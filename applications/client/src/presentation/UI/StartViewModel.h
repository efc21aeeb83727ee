// StartViewModel (StartView::ViewModel): the two IDs a person types on the start view, the session
// ID and a supporter's company ID, normalised, and the domain objects they lead to on the server:
// the support request of the session ID, the company account of that request's owner, and the
// company account the company ID names. Each found object is followed, so that its changes reach
// the view through this model's change signal; a verdict of the last request look-up tells the
// view whether to call the typed session ID invalid.
//
// Look-up answers are applied only while the name they were asked for is still the current one:
// an answer for a name typed over since then is dropped.
//
// Owned by the start view; made, used and destroyed on the thread of its repository, whose answers
// reach it there: the main thread in the program. Its entries check in debug builds that they run
// on the thread that made it. Lookup state: 0 no verdict -> 1 found, or 2 not found while connected
// with an 8-character ID, or 0 not found otherwise; every updateViewModel() goes back to 0 first.
#pragma once

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Binder.h"
#include "domainmodel/Identity.h"

#include <cstdint>
#include <pthread.h>
#include <string>

namespace application::dm {
class CompanyAccount;
class DomainObject;
class Inquiry;
class SessionIdDeEncoderPolicy;
} // namespace application::dm

namespace application::service {
class DO_Repository;
} // namespace application::service

class StartViewModel : public hx::delegate::Observable,
                       public hx::delegate::CallBack,
                       public application::dm::DO_Binder {
public:
    enum InquiryLookupState : uint32_t { NoVerdict = 0, Found = 1, NotFoundWhileConnected = 2 };

    explicit StartViewModel(application::service::DO_Repository& repository);
    ~StartViewModel() override;

    void notifyChange() override;

    void setSessionName(std::string const& text);
    void setCompanyName(std::string const& text);

    application::dm::SessionNameIdentity getSessionName() const { return mSessionName; }
    application::dm::CompanyAccountNameIdentity getCompanyName() const { return mCompanyName; }
    SmartPtr<application::dm::Inquiry> getInquiry() const { return mInquiry; }
    SmartPtr<application::dm::CompanyAccount> getContactedCompany() const { return mContactedCompany; }
    SmartPtr<application::dm::CompanyAccount> getRequestedCompany() const { return mRequestedCompany; }
    bool hasRequestedCompany() const { return bool(mRequestedCompany); }
    uint32_t inquiryLookupState() const { return mInquiryLookupState; }

    // The request is there, open, and both its data and its live subscription have arrived.
    bool hasOpenInquiry() const;
    static bool sessionIdHasValidFormat(application::dm::SessionNameIdentity const& name);
    static SmartPtr<application::dm::SessionIdDeEncoderPolicy> sessionIdDeEncoderPolicy();

    // Asks the server again for all three objects.
    void updateViewModel();

    void onInquiryFound(SmartPtr<application::dm::Inquiry> const& inquiry);
    void onInquiryNotFound(hx::ErrorID error, application::dm::SessionNameIdentity const& name);
    void onCompanyOfInquiryFound(SmartPtr<application::dm::CompanyAccount> const& company);
    void onCompanyOfInquiryNotFound(hx::ErrorID error);
    void onCompanyAccountFound(SmartPtr<application::dm::CompanyAccount> const& company);
    void onCompanyAccountNotFound(hx::ErrorID error);

private:
    // The repository's answers, with the name each was asked for.
    void inquiryFoundFor(
        SmartPtr<application::dm::Inquiry> const& inquiry, application::dm::SessionNameIdentity const& asked);
    void inquiryNotFoundFor(hx::ErrorID error, application::dm::SessionNameIdentity const& asked);
    void companyOfInquiryFoundFor(
        SmartPtr<application::dm::CompanyAccount> const& company, application::dm::SessionNameIdentity const& asked);
    void companyOfInquiryNotFoundFor(hx::ErrorID error, application::dm::SessionNameIdentity const& asked);
    void companyAccountFoundFor(SmartPtr<application::dm::DomainObject> const& object,
        application::dm::CompanyAccountNameIdentity const& asked);
    void companyAccountNotFoundFor(hx::ErrorID error, application::dm::CompanyAccountNameIdentity const& asked);
    void setLookupState(uint32_t state);
    // Ends the process in debug builds when `entry` runs on another thread than the one that made
    // the model.
    void checkHomeThread(char const* entry) const;

    application::dm::SessionNameIdentity mSessionName;
    application::dm::CompanyAccountNameIdentity mCompanyName;
    SmartPtr<application::dm::Inquiry> mInquiry;
    SmartPtr<application::dm::CompanyAccount> mContactedCompany;
    SmartPtr<application::dm::CompanyAccount> mRequestedCompany;
    application::service::DO_Repository* mRepository;
    uint32_t mInquiryLookupState = NoVerdict;
    pthread_t const mHomeThread;
};
