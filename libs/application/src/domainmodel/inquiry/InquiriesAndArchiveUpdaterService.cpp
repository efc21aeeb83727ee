#include "domainmodel/inquiry/InquiriesAndArchiveUpdaterService.h"

#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/user/Supporter.h"
#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"

#include "FullLog.h"
#include "delegate/Signal.h"
#include "presentation/LogText.h"

namespace application::dm {

namespace {

using Self = InquiriesAndArchiveUpdaterService;

// The entries of `found` that are T; every other one is logged and left out, never cast blindly.
template <class T> std::deque<SmartPtr<T>> typedEntries(Self::ObjectList const& found, char const* what)
{
    std::deque<SmartPtr<T>> typed;
    if (!found)
        return typed;
    for (SmartPtr<DomainObject> const& object : *found) {
        if (!object)
            continue;
        if (SmartPtr<T> const entry = hx::smart_ptr::dynamic_pointer_cast<T>(object)) {
            typed.push_back(entry);
            continue;
        }
        HX_LOG(LogError) << "archive pass: " << sl::textForLog(object->getIdentity()) << " is no " << what
                         << ", skipped: " << hx::sl_WrongType << std::endl;
    }
    return typed;
}

InquiryIdentity archivedIdentityOf(SmartPtr<Inquiry> const& inquiry)
{
    return InquiryIdentity(inquiry->getIdentity());
}

} // namespace

Self::~InquiriesAndArchiveUpdaterService()
{
    disconnect_all();
    mFindBound.stop();
}

void Self::set(SmartPtr<Inquiries> const& list, SmartPtr<InquiriesArchive> const& archive,
    SmartPtr<CompanyAccount> const& account, OnResult const& onResult)
{
    mInquiries = list;
    mArchive = archive;
    mAccount = account;
    mOnResult = onResult;
}

void Self::onCreationDone()
{
    checkThread("InquiriesAndArchiveUpdaterService::onCreationDone");
    SmartPtr<Self> const self(this);
    hx::delegate::signal<void(SmartPtr<Self> const&)> found;
    found.connect(this, &Self::onAllObjsFound);
    hx::delegate::signal<void(hx::ErrorID, SmartPtr<Self> const&)> failed;
    failed.connect(this, &Self::onResult);
    SmartPtr<SyncDO_Callbacks> const joiner(new SyncDO_Callbacks(
        [found, self] { found(self); }, [failed, self](hx::ErrorID error) { failed(error, self); }));

    hx::delegate::signal<void(ObjectList const&)> inquiriesFound;
    inquiriesFound.connect(this, &Self::setActiveInquiries);
    hx::delegate::signal<void(ObjectList const&)> supportersFound;
    supportersFound.connect(this, &Self::setAvailableSupporter);
    std::function<void(ObjectList)> const onInquiries
        = joiner->bindDOsSuccessOnly([inquiriesFound](ObjectList const& list) { inquiriesFound(list); });
    std::function<void(ObjectList)> const onSupporters
        = joiner->bindDOsSuccessOnly([supportersFound](ObjectList const& list) { supportersFound(list); });

    // The finds have no failure of their own; the bound ends a pass that one of them holds back.
    mSelfWhileFinding = self;
    mFindBound.start(
        mFindBoundMs, [this] { onFindsTimedOut(); }, "archive pass finds");
    std::deque<Identity> const inquiries = mInquiries ? mInquiries->inquiryTreatments() : std::deque<Identity>();
    std::deque<Identity> const supporters
        = mAccount ? mAccount->availableSupporterIdentities() : std::deque<Identity>();
    repository()->findServerObjects(inquiries, [onInquiries](ObjectList const& list) { onInquiries(list); });
    repository()->findDistributed(supporters, [onSupporters](ObjectList const& list) { onSupporters(list); });
    DomainObjectTraits::onCreationDone();
}

void Self::onShutdownBegin()
{
    disconnect_all();
    mFindBound.stop();
    mFindsOver = true;
    DomainObjectTraits::onShutdownBegin();
    // May end this service: nothing of it is touched after.
    SmartPtr<Self> const self = std::move(mSelfWhileFinding);
}

void Self::setActiveInquiries(ObjectList const& found)
{
    InquiryList typed = typedEntries<Inquiry>(found, "support request");
    mActiveInquiries.swap(typed);
}

void Self::setAvailableSupporter(ObjectList const& found)
{
    mEarliestLogonOfWorkmates = earliestLogonOfWorkmates(found);
    mLatestLogonOfWorkmates = latestLogonOfWorkmates(found);
}

DateTime Self::earliestLogonOfWorkmates(ObjectList const& supporters) const
{
    int64_t earliest = serverTime().totalMs() + cWorkmateArchivedAfterMs;
    for (SmartPtr<Supporter> const& supporter : typedEntries<Supporter>(supporters, "supporter"))
        if (!supporter->isMyself() && supporter->logonTime().totalMs() < earliest)
            earliest = supporter->logonTime().totalMs();
    return DateTime(earliest / 1000, uint32_t(earliest % 1000));
}

DateTime Self::latestLogonOfWorkmates(ObjectList const& supporters) const
{
    DateTime latest;
    for (SmartPtr<Supporter> const& supporter : typedEntries<Supporter>(supporters, "supporter"))
        if (!supporter->isMyself() && supporter->logonTime() > latest)
            latest = supporter->logonTime();
    return latest;
}

void Self::onFindsTimedOut()
{
    if (mFindsOver)
        return;
    mFindsOver = true;
    HX_LOG(LogError) << "archive pass: the support requests or the supporters were not found within " << mFindBoundMs
                     << " ms: " << hx::sl_TimeOut << std::endl;
    SmartPtr<Self> const self = std::move(mSelfWhileFinding);
    onResult(hx::sl_TimeOut, self);
}

void Self::onAllObjsFound(SmartPtr<Self> const& self)
{
    if (mFindsOver)
        return;
    mFindsOver = true;
    mFindBound.stop();
    mSelfWhileFinding = nullptr;
    hx::delegate::signal<void(hx::ErrorID, SmartPtr<Self> const&)> result;
    result.connect(this, &Self::onResult);
    SmartPtr<SyncDO_Callbacks> const joiner(new SyncDO_Callbacks(
        [result, self] { result(hx::NoError, self); }, [result, self](hx::ErrorID error) { result(error, self); }));
    archiveInquiries(joiner, selectArchiveableInquiries(mActiveInquiries));
    deleteInquiries(selectDeletableInquiries(mActiveInquiries));
    joiner->triggerUpdate();
}

Self::InquiryList Self::selectArchiveableInquiries(InquiryList const& inquiries) const
{
    InquiryList selected;
    for (SmartPtr<Inquiry> const& inquiry : inquiries)
        if (shouldBeArchived(inquiry))
            selected.push_back(inquiry);
    return selected;
}

Self::InquiryList Self::selectDeletableInquiries(InquiryList const& inquiries) const
{
    InquiryList selected;
    for (SmartPtr<Inquiry> const& inquiry : inquiries)
        if (canBeDeleted(inquiry))
            selected.push_back(inquiry);
    return selected;
}

void Self::archiveInquiries(SmartPtr<SyncDO_Callbacks> const& joiner, InquiryList const& inquiries)
{
    for (SmartPtr<Inquiry> const& inquiry : inquiries)
        archiveInquiry(joiner, inquiry);
}

void Self::deleteInquiries(InquiryList const& inquiries)
{
    for (SmartPtr<Inquiry> const& inquiry : inquiries)
        eraseInquiry(inquiry);
}

void Self::archiveInquiry(SmartPtr<SyncDO_Callbacks> const& joiner, SmartPtr<Inquiry> const& inquiry)
{
    hx::delegate::signal<void(SmartPtr<InquiryArchived> const&, SmartPtr<Inquiry> const&)> created;
    created.connect(this, &Self::onArchiveCreated);
    SyncDO_Callbacks::Handler const counted = joiner->bindSuccess([created, inquiry](SmartPtr<DomainObject> object) {
        created(hx::smart_ptr::static_pointer_cast<InquiryArchived>(object), inquiry);
    });
    InquiryArchived::create([counted](SmartPtr<InquiryArchived> const& archived) { counted(archived); },
        joiner->bindError(), repository(), inquiry);
}

void Self::onArchiveCreated(SmartPtr<InquiryArchived> const& archived, SmartPtr<Inquiry> const& inquiry)
{
    if (!archived)
        return;
    mArchive->syncInquiry(archived);
    if (canBeRemovedFromActiveInquiryList(inquiry))
        mInquiries->eraseInquiry(archivedIdentityOf(inquiry));
}

void Self::eraseInquiry(SmartPtr<Inquiry> const& inquiry)
{
    InquiryIdentity const identity = archivedIdentityOf(inquiry);
    mInquiries->eraseInquiry(identity);
    mArchive->removeInquiry(identity);
}

void Self::onResult(hx::ErrorID error, SmartPtr<Self> const&)
{
    if (mOnResult)
        mOnResult(error);
}

DateTime Self::serverTime() const
{
    if (services())
        if (SmartPtr<::service::RpcService> const rpc = services()->instance<::service::RpcService>())
            return DateTime(rpc->currentServerTime());
    return DateTime::Current();
}

bool Self::isDeleted(SmartPtr<Inquiry> const& inquiry) const
{
    return inquiry->isErased();
}

bool Self::isClosedSupportCase(SmartPtr<Inquiry> const& inquiry) const
{
    return !inquiry->isOpen() && inquiry->reasonOfCreationIsAnSupportCase();
}

bool Self::shouldBeArchived(SmartPtr<Inquiry> const& inquiry) const
{
    return !inquiry->isOpen() && inquiry->reasonOfCreationIsAnSupportCase() && !inquiry->isErased();
}

bool Self::isFinishedButNoSupportCase(SmartPtr<Inquiry> const& inquiry) const
{
    return !inquiry->reasonOfCreationIsAnSupportCase() && inquiry->assignedSession().empty();
}

bool Self::hasActiveClients(SmartPtr<Inquiry> const& inquiry) const
{
    return inquiry->clientsWithinInquiry().size() != 0;
}

bool Self::canBeDeleted(SmartPtr<Inquiry> const& inquiry) const
{
    return isDeleted(inquiry) || (isFinishedButNoSupportCase(inquiry) && !hasActiveClients(inquiry));
}

bool Self::eachWorkmateHasACopyWithinItsArchive(SmartPtr<Inquiry> const& inquiry) const
{
    return inquiry->lastModified().totalMs() + cWorkmateArchivedAfterMs <= mEarliestLogonOfWorkmates.totalMs();
}

bool Self::noWorkmateIsArchivingIt(SmartPtr<Inquiry> const&) const
{
    return serverTime().totalMs() - mLatestLogonOfWorkmates.totalMs() > cWorkmateStillArchivingMs;
}

bool Self::canBeRemovedFromActiveInquiryList(SmartPtr<Inquiry> const& inquiry) const
{
    if (canBeDeleted(inquiry))
        return true;
    return isClosedSupportCase(inquiry) && eachWorkmateHasACopyWithinItsArchive(inquiry)
        && noWorkmateIsArchivingIt(inquiry);
}

bool Self::isReopened(SmartPtr<Inquiry> const& inquiry) const
{
    return mArchive && mArchive->archivedInquiry(archivedIdentityOf(inquiry));
}

} // namespace application::dm
