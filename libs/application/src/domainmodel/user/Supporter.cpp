#include "domainmodel/user/Supporter.h"

#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/LogID.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/user/SupporterConfig.h"

#include "FullLog.h"
#include "presentation/LogText.h"
#include "presentation/Message.h"
#include "rpc/Addr.h"
#include "rpc/ArgCoding.h"
#include "vorna/VersionInfo.h"

namespace application::dm {

namespace {

bool supporterFormHas(vorna::VersionInfo const& version, char const* since)
{
    return version.isAny() || !version.less(vorna::VersionInfo(since));
}

} // namespace

Supporter::Supporter() = default;

Supporter::~Supporter()
{
    disconnect_all();
}

void Supporter::onCreationDone()
{
    UserImpl::onCreationDone();
    registerFunction("askForJoinRemoteAccess", &Supporter::askForJoinRemoteAccess);
    registerFunction("askForAllowRemoteSupport", &Supporter::askForAllowRemoteSupport);
    if (!isMyself())
        return;
    bindLoginObject();
    followServerConnection();
}

void Supporter::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "Supporter");
    UserImpl::serialize(message);
    message.WriteString(mCompanyAccountIdentity);
    message.WriteString(mCompanyAccountNameIdentity);
    message.WriteString(mEmail);
    message.WriteString(mPhone);
    message.WriteString(mAccountName);
    mLogonTime.serialize(message);
    message.WriteSignedInt(mRole);
}

DistributedDO_Base* Supporter::deserialize(sl::Message& message)
{
    return Supporter::deserialize(message, vorna::VersionInfo(getVersion().c_str()));
}

DistributedDO_Base* Supporter::deserialize(sl::Message& message, vorna::VersionInfo const& version)
{
    std::string companyAccount;
    std::string companyAccountName;
    std::string email;
    std::string phone;
    std::string accountName = mAccountName;
    DateTime logonTime = mLogonTime;
    int role = mRole;
    {
        sl::Message::ReadComplexType record(message);
        UserImpl::deserialize(message, version);
        message.ReadString(companyAccount);
        message.ReadString(companyAccountName);
        message.ReadString(email);
        message.ReadString(phone);
        if (supporterFormHas(version, "1.1"))
            message.ReadString(accountName);
        if (supporterFormHas(version, "1.3"))
            logonTime.deserialize(message);
        if (supporterFormHas(version, "1.4"))
            message.ReadSignedInt(role);
    }
    mCompanyAccountIdentity.assign(companyAccount);
    mCompanyAccountNameIdentity.assign(companyAccountName);
    mEmail = email;
    mPhone = phone;
    mAccountName = accountName;
    mLogonTime = logonTime;
    mRole = role;
    return this;
}

void Supporter::set(std::string const& displayName, std::string const& accountName, std::string const& email,
    std::string const& phone, int32_t roles, CompanyAccountIdentity const& companyAccount)
{
    UserImpl::alias(displayName);
    mAccountName = accountName;
    mEmail = email;
    mPhone = phone;
    mRole = roles;
    mCompanyAccountIdentity = companyAccount;
}

void Supporter::joinInquiry(
    std::string const&, InquiryIdentity const& inquiry, OnResult const& onSuccess, OnFailure const& onFailure)
{
    checkThread("Supporter::joinInquiry");
    if (!mRepository) {
        onFailure(hx::sl_WrongState);
        return;
    }
    hx::delegate::signal<void(SmartPtr<DomainObject> const&, OnResult const&, OnFailure const&)> found;
    found.connect(this, &Supporter::onInquiryForAttendingFound);
    mRepository->findOnServer(
        inquiry,
        [found, onSuccess, onFailure](SmartPtr<DomainObject> const& object) { found(object, onSuccess, onFailure); },
        onFailure);
}

void Supporter::onInquiryForAttendingFound(
    SmartPtr<DomainObject> const& found, OnResult const& onSuccess, OnFailure const& onFailure)
{
    SmartPtr<Inquiry> const inquiry = hx::smart_ptr::dynamic_pointer_cast<Inquiry>(found);
    if (!inquiry) {
        HX_LOG(LogWarning) << "supporter " << sl::textForLog(getIdentity())
                           << ": the object to join is no support request; not joined" << std::endl;
        onFailure(hx::sl_WrongType);
        return;
    }
    inquiry->attendVeryFirstTime(
        SmartPtr<User>(this), [onSuccess] { onSuccess(oneEmptyString()); }, onFailure);
}

void Supporter::leaveInquiry(InquiryIdentity const& inquiry, OnResult const& onSuccess, OnFailure const& onFailure)
{
    checkThread("Supporter::leaveInquiry");
    if (!mRepository) {
        onFailure(hx::sl_WrongState);
        return;
    }
    hx::delegate::signal<void(SmartPtr<DomainObject> const&, OnResult const&, OnFailure const&)> found;
    found.connect(this, &Supporter::onInquiryForLeaveIt);
    mRepository->findOnServer(
        inquiry,
        [found, onSuccess, onFailure](SmartPtr<DomainObject> const& object) { found(object, onSuccess, onFailure); },
        onFailure);
}

void Supporter::onInquiryForLeaveIt(
    SmartPtr<DomainObject> const& found, OnResult const& onSuccess, OnFailure const& onFailure)
{
    SmartPtr<Inquiry> const inquiry = hx::smart_ptr::dynamic_pointer_cast<Inquiry>(found);
    if (!inquiry) {
        HX_LOG(LogWarning) << "supporter " << sl::textForLog(getIdentity())
                           << ": the object to leave is no support request; not left" << std::endl;
        onFailure(hx::sl_WrongType);
        return;
    }
    inquiry->leaveByClientItself(
        SmartPtr<User>(this),
        [onSuccess] {
            if (onSuccess)
                onSuccess(oneEmptyString());
        },
        onFailure);
}

void Supporter::downloadFrom(std::string const& caller, UserIdentity const& user, SessionIdentity const& session,
    Files const& files, OnResult const& onSuccess, OnFailure const& onFailure)
{
    checkThread("Supporter::downloadFrom");
    // The user's own process offers its files: its home leads the user's address.
    std::string const offering = ::service::middleware::Addr(std::string(user)).home;
    if (SmartPtr<TaskList> const tasks = transferTasks(caller, offering, "downloadFrom", onFailure))
        tasks->createAndStartFileDownload(user, session, files, onSuccess, onFailure);
}

void Supporter::uploadTo(std::string const& caller, UserIdentity const& user, SessionIdentity const& session,
    Files const& files, OnResult const& onSuccess, OnFailure const& onFailure)
{
    checkThread("Supporter::uploadTo");
    if (SmartPtr<TaskList> const tasks = transferTasks(caller, "", "uploadTo", onFailure))
        tasks->createAndStartFileUpload(user, session, files, onSuccess, onFailure);
}

SmartPtr<TaskList> Supporter::transferTasks(
    std::string const& caller, std::string const& alsoAllowed, char const* what, OnFailure const& onFailure) const
{
    std::string const home = ownHome();
    if (caller.empty() || (caller != home && caller != alsoAllowed)) {
        HX_LOG(LogWarning) << "supporter " << sl::textForLog(getIdentity()) << ": " << what << " from "
                           << sl::textForLog(caller) << ", neither this process nor the offering user's; refused"
                           << std::endl;
        onFailure(hx::hx_AccessDenied);
        return nullptr;
    }
    SmartPtr<TaskList> const tasks = mRepository ? mRepository->instance<TaskList>() : nullptr;
    if (!tasks)
        onFailure(hx::vorna_NotImplemented);
    return tasks;
}

bool Supporter::isSameUser(SmartPtr<User> const& other) const
{
    return UserImpl::isSameUser(other) && displayName() == other->displayName();
}

void Supporter::alias(std::string const& value)
{
    if (mConfig)
        mConfig->name(value);
}

std::string Supporter::logonPath() const
{
    return std::string(computerUUID()).append("/").append(logonName());
}

void Supporter::email(std::string const& value)
{
    if (mConfig)
        mConfig->email(value);
}

void Supporter::phone(std::string const& value)
{
    if (mConfig)
        mConfig->phone(value);
}

void Supporter::companyAccountIdentity(CompanyAccountIdentity const& identity)
{
    if (identity == mCompanyAccountIdentity)
        return;
    mCompanyAccountIdentity = identity;
    notifyChange();
}

void Supporter::companyAccountNameIdentity(CompanyAccountNameIdentity const& identity)
{
    if (identity == mCompanyAccountNameIdentity)
        return;
    mCompanyAccountNameIdentity = identity;
    notifyChange();
}

void Supporter::logonTime(DateTime const& time)
{
    if (time == mLogonTime)
        return;
    mLogonTime = time;
    notifyChange();
}

void Supporter::onSupporterConfigChanged()
{
    if (!mConfig)
        return;
    bool changed = false;
    for (auto [field, value] : { std::pair(&mEmail, mConfig->email()), std::pair(&mPhone, mConfig->phone()) })
        if (*field != value) {
            *field = value;
            changed = true;
        }
    if (mRole != mConfig->authRole()) {
        mRole = mConfig->authRole();
        changed = true;
    }
    UserImpl::alias(mConfig->name());
    if (changed)
        notifyChange();
}

void Supporter::hookRequestJoinRemoteAccess(JoinHook const& hook)
{
    checkThread("Supporter::hookRequestJoinRemoteAccess");
    mJoinHook = hook;
}

void Supporter::unhookRequestJoinRemoteAccess()
{
    checkThread("Supporter::unhookRequestJoinRemoteAccess");
    mJoinHook = nullptr;
}

void Supporter::hookAskForAllowRemoteSupport(AskHook const& hook)
{
    checkThread("Supporter::hookAskForAllowRemoteSupport");
    mAllowSupportHook = hook;
}

void Supporter::unhookAskForAllowRemoteSupport()
{
    checkThread("Supporter::unhookAskForAllowRemoteSupport");
    mAllowSupportHook = nullptr;
}

void Supporter::hookInquiryJoinedCallback(JoinedHook const& hook)
{
    checkThread("Supporter::hookInquiryJoinedCallback");
    mJoinedHook = hook;
}

void Supporter::unhookInquiryJoinedCallback()
{
    checkThread("Supporter::unhookInquiryJoinedCallback");
    mJoinedHook = nullptr;
}

void Supporter::askForJoinRemoteAccess(std::string const&, InquiryIdentity const& inquiry, UserIdentity const& user,
    OnResult const& onSuccess, OnFailure const& onFailure)
{
    checkThread("Supporter::askForJoinRemoteAccess");
    if (!mJoinHook) {
        onSuccess(emptyResult());
        return;
    }
    hx::delegate::signal<void(UserAnswer, InquiryIdentity const&, OnResult const&, OnFailure const&)> deliver;
    deliver.connect(this, &Supporter::evaluateJoinRequestAnswer, ownThread());
    mJoinHook(
        [deliver, inquiry, onSuccess, onFailure](UserAnswer answer) { deliver(answer, inquiry, onSuccess, onFailure); },
        user, inquiry);
}

void Supporter::evaluateJoinRequestAnswer(
    UserAnswer answer, InquiryIdentity const& inquiry, OnResult const& onSuccess, OnFailure const& onFailure)
{
    switch (answer) {
    case cAnswerYes: {
        // The join runs as the owner's own call of its function, later on this thread.
        if (!isRegistered("joinInquiry")) {
            postFailure(onFailure, hx::sl_UnknownMethod);
            return;
        }
        hx::delegate::signal<void(OnResult const&, InquiryIdentity const&)> joined;
        joined.connect(this, &Supporter::onInquirySessionJoined);
        OnResult const onJoined = [joined, onSuccess, inquiry](std::string const&) { joined(onSuccess, inquiry); };
        postLocalInvoke(&User::joinInquiry, inquiry, onJoined, onFailure);
        return;
    }
    case cAnswerTimeOut:
        onFailure(hx::sl_TimeOut);
        return;
    case cAnswerTooManySessions:
        onFailure(hx::sl_NoMoreSessionsSupported);
        return;
    default:
        // A refusal, and any answer without a meaning, is no consent.
        onFailure(hx::hx_UserCanceldAction);
        return;
    }
}

void Supporter::onInquirySessionJoined(OnResult const& onSuccess, InquiryIdentity const& inquiry)
{
    if (mJoinedHook)
        mJoinedHook(inquiry);
    onSuccess(oneEmptyString());
}

void Supporter::askForAllowRemoteSupport(
    std::string const&, UserIdentity const& user, OnResult const& onSuccess, OnFailure const& onFailure)
{
    checkThread("Supporter::askForAllowRemoteSupport");
    logEvent(LOG_SESSION_PRESENT_REQUEST);
    if (!mAllowSupportHook) {
        onSuccess(emptyResult());
        return;
    }
    mAllowSupportHook(answerOnOwnThread(onSuccess, onFailure), user);
}

} // namespace application::dm
