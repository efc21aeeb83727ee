#include "presentation/UI/StartViewModel.h"

#include "FullLog.h"
#include "UiTools.h"
#include "delegate/Signal.h"
#include "delegate/Task.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/SessionIdDeEncoderPolicy.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "service/DO_Repository.h"
#include "threading/ThreadCheck.h"

using application::dm::CompanyAccount;
using application::dm::CompanyAccountNameIdentity;
using application::dm::Inquiry;
using application::dm::SessionNameIdentity;

namespace {

// Both data and live subscription: what a joinable request has.
uint32_t const cSyncedAndSubscribed = application::dm::ServerDO::DataReceived | application::dm::ServerDO::Subscribed;

} // namespace

StartViewModel::StartViewModel(application::service::DO_Repository& repository)
    : mRepository(&repository)
    , mHomeThread(pthread_self())
{
}

StartViewModel::~StartViewModel()
{
    disconnect_all();
}

void StartViewModel::checkHomeThread([[maybe_unused]] char const* entry) const
{
    HX_CHECK_THREAD(pthread_equal(pthread_self(), mHomeThread), mHomeThread, entry);
}

void StartViewModel::notifyChange()
{
    checkHomeThread("StartViewModel::notifyChange");
    hx::delegate::Observable::notifyChange();
}

void StartViewModel::setSessionName(std::string const& text)
{
    checkHomeThread("StartViewModel::setSessionName");
    std::string name = text;
    tools::isSessionID(&name);
    if (name == mSessionName.name())
        return;
    mSessionName = SessionNameIdentity(name);
    updateViewModel();
    notifyChange();
}

void StartViewModel::setCompanyName(std::string const& text)
{
    checkHomeThread("StartViewModel::setCompanyName");
    std::string name = text;
    if (!tools::extractRawCompanyID(&name))
        name.clear();
    if (name == mCompanyName.name())
        return;
    mCompanyName = CompanyAccountNameIdentity(name);
    updateViewModel();
    notifyChange();
}

bool StartViewModel::hasOpenInquiry() const
{
    checkHomeThread("StartViewModel::hasOpenInquiry");
    return mInquiry && mInquiry->isOpen() && mInquiry->syncState() == cSyncedAndSubscribed;
}

bool StartViewModel::sessionIdHasValidFormat(SessionNameIdentity const& name)
{
    return sessionIdDeEncoderPolicy()->hasValidFormat(name.name());
}

SmartPtr<application::dm::SessionIdDeEncoderPolicy> StartViewModel::sessionIdDeEncoderPolicy()
{
    return SmartPtr<application::dm::SessionIdDeEncoderPolicy>(new application::dm::SessionIdDeEncoderPolicy());
}

void StartViewModel::updateViewModel()
{
    checkHomeThread("StartViewModel::updateViewModel");
    if (mInquiryLookupState != NoVerdict) {
        mInquiryLookupState = NoVerdict;
        notifyChange();
    }
    using hx::delegate::ABind1;
    using InquirySignal = hx::delegate::signal<void(SmartPtr<Inquiry> const&, SessionNameIdentity const&)>;
    using SessionFailure = hx::delegate::signal<void(hx::ErrorID, SessionNameIdentity const&)>;
    using CompanySignal = hx::delegate::signal<void(SmartPtr<CompanyAccount> const&, SessionNameIdentity const&)>;
    using ObjectSignal
        = hx::delegate::signal<void(SmartPtr<application::dm::DomainObject> const&, CompanyAccountNameIdentity const&)>;
    using CompanyFailure = hx::delegate::signal<void(hx::ErrorID, CompanyAccountNameIdentity const&)>;

    // Each answer goes through a slot this model owns, so that none arrives after its end.
    InquirySignal inquiryFound;
    inquiryFound.connect(this, &StartViewModel::inquiryFoundFor);
    SessionFailure inquiryMissing;
    inquiryMissing.connect(this, &StartViewModel::inquiryNotFoundFor);
    mRepository->findInquiryBySessionNameIdentity(mSessionName,
        ABind1<InquirySignal, SessionNameIdentity>(inquiryFound, mSessionName),
        ABind1<SessionFailure, SessionNameIdentity>(inquiryMissing, mSessionName));

    CompanySignal ownerFound;
    ownerFound.connect(this, &StartViewModel::companyOfInquiryFoundFor);
    SessionFailure ownerMissing;
    ownerMissing.connect(this, &StartViewModel::companyOfInquiryNotFoundFor);
    mRepository->findCompanyAccountOfInquiryOwnerBySessionNameIdentity(mSessionName,
        ABind1<CompanySignal, SessionNameIdentity>(ownerFound, mSessionName),
        ABind1<SessionFailure, SessionNameIdentity>(ownerMissing, mSessionName));

    ObjectSignal accountFound;
    accountFound.connect(this, &StartViewModel::companyAccountFoundFor);
    CompanyFailure accountMissing;
    accountMissing.connect(this, &StartViewModel::companyAccountNotFoundFor);
    mRepository->findCompanyAccountFromCompanyAccountNameIdentity(mCompanyName,
        ABind1<ObjectSignal, CompanyAccountNameIdentity>(accountFound, mCompanyName),
        ABind1<CompanyFailure, CompanyAccountNameIdentity>(accountMissing, mCompanyName));
}

void StartViewModel::inquiryFoundFor(SmartPtr<Inquiry> const& inquiry, SessionNameIdentity const& asked)
{
    if (asked == mSessionName)
        onInquiryFound(inquiry);
}

void StartViewModel::inquiryNotFoundFor(hx::ErrorID error, SessionNameIdentity const& asked)
{
    if (asked == mSessionName)
        onInquiryNotFound(error, asked);
}

void StartViewModel::companyOfInquiryFoundFor(SmartPtr<CompanyAccount> const& company, SessionNameIdentity const& asked)
{
    if (asked == mSessionName)
        onCompanyOfInquiryFound(company);
}

void StartViewModel::companyOfInquiryNotFoundFor(hx::ErrorID error, SessionNameIdentity const& asked)
{
    if (asked == mSessionName)
        onCompanyOfInquiryNotFound(error);
}

void StartViewModel::companyAccountFoundFor(
    SmartPtr<application::dm::DomainObject> const& object, CompanyAccountNameIdentity const& asked)
{
    if (!(asked == mCompanyName))
        return;
    SmartPtr<CompanyAccount> const company = hx::smart_ptr::dynamic_pointer_cast<CompanyAccount>(object);
    if (company)
        onCompanyAccountFound(company);
    else
        onCompanyAccountNotFound(hx::sl_WrongType);
}

void StartViewModel::companyAccountNotFoundFor(hx::ErrorID error, CompanyAccountNameIdentity const& asked)
{
    if (asked == mCompanyName)
        onCompanyAccountNotFound(error);
}

void StartViewModel::onInquiryFound(SmartPtr<Inquiry> const& inquiry)
{
    checkHomeThread("StartViewModel::onInquiryFound");
    exchangeAndSubscribeDO(inquiry, &mInquiry, this, &StartViewModel::notifyChange);
    setLookupState(Found);
}

void StartViewModel::onInquiryNotFound(hx::ErrorID error, SessionNameIdentity const& name)
{
    checkHomeThread("StartViewModel::onInquiryNotFound");
    exchangeAndSubscribeDO(SmartPtr<Inquiry>(), &mInquiry, this, &StartViewModel::notifyChange);
    if (sessionIdHasValidFormat(name) && mRepository->isConnectedToServer()) {
        HX_LOG(LogError) << "Invalid SessionID, due to " << error << std::endl;
        setLookupState(NotFoundWhileConnected);
        return;
    }
    setLookupState(NoVerdict);
}

void StartViewModel::onCompanyOfInquiryFound(SmartPtr<CompanyAccount> const& company)
{
    checkHomeThread("StartViewModel::onCompanyOfInquiryFound");
    exchangeAndSubscribeDO(company, &mContactedCompany, this, &StartViewModel::notifyChange);
}

void StartViewModel::onCompanyOfInquiryNotFound(hx::ErrorID)
{
    checkHomeThread("StartViewModel::onCompanyOfInquiryNotFound");
    exchangeAndSubscribeDO(SmartPtr<CompanyAccount>(), &mContactedCompany, this, &StartViewModel::notifyChange);
}

void StartViewModel::onCompanyAccountFound(SmartPtr<CompanyAccount> const& company)
{
    checkHomeThread("StartViewModel::onCompanyAccountFound");
    exchangeAndSubscribeDO(company, &mRequestedCompany, this, &StartViewModel::notifyChange);
}

void StartViewModel::onCompanyAccountNotFound(hx::ErrorID)
{
    checkHomeThread("StartViewModel::onCompanyAccountNotFound");
    exchangeAndSubscribeDO(SmartPtr<CompanyAccount>(), &mRequestedCompany, this, &StartViewModel::notifyChange);
}

void StartViewModel::setLookupState(uint32_t state)
{
    if (mInquiryLookupState == state)
        return;
    mInquiryLookupState = state;
    notifyChange();
}
