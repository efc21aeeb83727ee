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

using ArchivePass = InquiriesAndArchiveUpdaterService;

// The entries of `found` that are T; every other one is logged and left out, never cast blindly.
template <class T> std::deque<SmartPtr<T>> typedEntries(ArchivePass::ObjectList const& found, char const* what)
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

ArchivePass::~InquiriesAndArchiveUpdaterService()
{
    disconnect_all();
    mFindBound.stop();
}

void ArchivePass::set(SmartPtr<Inquiries> const& list, SmartPtr<InquiriesArchive> const& archive,
    SmartPtr<CompanyAccount> const& account, OnResult const& onResult)
{
    mInquiries = list;
    mArchive = archive;
    mAccount = account;
    mOnResult = onResult;
}

void ArchivePass::onCreationDone()
{
    checkThread("InquiriesAndArchiveUpdaterService::onCreationDone");
    SmartPtr<ArchivePass> const self(this);
    hx::delegate::signal<void(SmartPtr<ArchivePass> const&)> found;
    found.connect(this, &ArchivePass::onAllObjsFound);
    hx::delegate::signal<void(hx::ErrorID, SmartPtr<ArchivePass> const&)> failed;
    failed.connect(this, &ArchivePass::onResult);
    SmartPtr<SyncDO_Callbacks> const joiner(new SyncDO_Callbacks(
        [found, self] { found(self); }, [failed, self](hx::ErrorID error) { failed(error, self); }));

    hx::delegate::signal<void(ObjectList const&)> inquiriesFound;
    inquiriesFound.connect(this, &ArchivePass::setActiveInquiries);
    hx::delegate::signal<void(ObjectList const&)> supportersFound;
    supportersFound.connect(this, &ArchivePass::setAvailableSupporter);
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

void ArchivePass::onShutdownBegin()
{
    disconnect_all();
    mFindBound.stop();
    mFindsOver = true;
    DomainObjectTraits::onShutdownBegin();
    // May end this service: nothing of it is touched after.
    SmartPtr<ArchivePass> const self = std::move(mSelfWhileFinding);
}

void ArchivePass::setActiveInquiries(ObjectList const& found)
{
    InquiryList typed = typedEntries<Inquiry>(found, "support request");
    mActiveInquiries.swap(typed);
}

void ArchivePass::setAvailableSupporter(ObjectList const& found)
{
    mEarliestLogonOfWorkmates = earliestLogonOfWorkmates(found);
    mLatestLogonOfWorkmates = latestLogonOfWorkmates(found);
}

DateTime ArchivePass::earliestLogonOfWorkmates(ObjectList const& supporters) const
{
    int64_t earliest = serverTime().totalMs() + cWorkmateArchivedAfterMs;
    for (SmartPtr<Supporter> const& supporter : typedEntries<Supporter>(supporters, "supporter"))
        if (!supporter->isMyself() && supporter->logonTime().totalMs() < earliest)
            earliest = supporter->logonTime().totalMs();
    return DateTime(earliest / 1000, uint32_t(earliest % 1000));
}

DateTime ArchivePass::latestLogonOfWorkmates(ObjectList const& supporters) const
{
    DateTime latest;
    for (SmartPtr<Supporter> const& supporter : typedEntries<Supporter>(supporters, "supporter"))
        if (!supporter->isMyself() && supporter->logonTime() > latest)
            latest = supporter->logonTime();
    return latest;
}

void ArchivePass::onFindsTimedOut()
{
    if (mFindsOver)
        return;
    mFindsOver = true;
    HX_LOG(LogError) << "archive pass: the support requests or the supporters were not found within " << mFindBoundMs
                     << " ms: " << hx::sl_TimeOut << std::endl;
    SmartPtr<ArchivePass> const self = std::move(mSelfWhileFinding);
    onResult(hx::sl_TimeOut, self);
}

void ArchivePass::onAllObjsFound(SmartPtr<ArchivePass> const& self)
{
    if (mFindsOver)
        return;
    mFindsOver = true;
    mFindBound.stop();
    mSelfWhileFinding = nullptr;
    hx::delegate::signal<void(hx::ErrorID, SmartPtr<ArchivePass> const&)> result;
    result.connect(this, &ArchivePass::onResult);
    SmartPtr<SyncDO_Callbacks> const joiner(new SyncDO_Callbacks(
        [result, self] { result(hx::NoError, self); }, [result, self](hx::ErrorID error) { result(error, self); }));
    archiveInquiries(joiner, selectArchiveableInquiries(mActiveInquiries));
    deleteInquiries(selectDeletableInquiries(mActiveInquiries));
    joiner->triggerUpdate();
}

ArchivePass::InquiryList ArchivePass::selectArchiveableInquiries(InquiryList const& inquiries) const
{
    InquiryList selected;
    for (SmartPtr<Inquiry> const& inquiry : inquiries)
        if (shouldBeArchived(inquiry))
            selected.push_back(inquiry);
    return selected;
}

ArchivePass::InquiryList ArchivePass::selectDeletableInquiries(InquiryList const& inquiries) const
{
    InquiryList selected;
    for (SmartPtr<Inquiry> const& inquiry : inquiries)
        if (canBeDeleted(inquiry))
            selected.push_back(inquiry);
    return selected;
}

void ArchivePass::archiveInquiries(SmartPtr<SyncDO_Callbacks> const& joiner, InquiryList const& inquiries)
{
    for (SmartPtr<Inquiry> const& inquiry : inquiries)
        archiveInquiry(joiner, inquiry);
}

void ArchivePass::deleteInquiries(InquiryList const& inquiries)
{
    for (SmartPtr<Inquiry> const& inquiry : inquiries)
        eraseInquiry(inquiry);
}

void ArchivePass::archiveInquiry(SmartPtr<SyncDO_Callbacks> const& joiner, SmartPtr<Inquiry> const& inquiry)
{
    hx::delegate::signal<void(SmartPtr<InquiryArchived> const&, SmartPtr<Inquiry> const&)> created;
    created.connect(this, &ArchivePass::onArchiveCreated);
    SyncDO_Callbacks::Handler const counted = joiner->bindSuccess([created, inquiry](SmartPtr<DomainObject> object) {
        created(hx::smart_ptr::static_pointer_cast<InquiryArchived>(object), inquiry);
    });
    InquiryArchived::create([counted](SmartPtr<InquiryArchived> const& archived) { counted(archived); },
        joiner->bindError(), repository(), inquiry);
}

void ArchivePass::onArchiveCreated(SmartPtr<InquiryArchived> const& archived, SmartPtr<Inquiry> const& inquiry)
{
    if (!archived)
        return;
    mArchive->syncInquiry(archived);
    if (canBeRemovedFromActiveInquiryList(inquiry))
        mInquiries->eraseInquiry(archivedIdentityOf(inquiry));
}

void ArchivePass::eraseInquiry(SmartPtr<Inquiry> const& inquiry)
{
    InquiryIdentity const identity = archivedIdentityOf(inquiry);
    mInquiries->eraseInquiry(identity);
    mArchive->removeInquiry(identity);
}

void ArchivePass::onResult(hx::ErrorID error, SmartPtr<ArchivePass> const&)
{
    if (mOnResult)
        mOnResult(error);
}

DateTime ArchivePass::serverTime() const
{
    if (services())
        if (SmartPtr<::service::RpcService> const rpc = services()->instance<::service::RpcService>())
            return DateTime(rpc->currentServerTime());
    return DateTime::Current();
}

bool ArchivePass::isDeleted(SmartPtr<Inquiry> const& inquiry) const
{
    return inquiry->isErased();
}

bool ArchivePass::isClosedSupportCase(SmartPtr<Inquiry> const& inquiry) const
{
    return !inquiry->isOpen() && inquiry->reasonOfCreationIsAnSupportCase();
}

bool ArchivePass::shouldBeArchived(SmartPtr<Inquiry> const& inquiry) const
{
    return !inquiry->isOpen() && inquiry->reasonOfCreationIsAnSupportCase() && !inquiry->isErased();
}

bool ArchivePass::isFinishedButNoSupportCase(SmartPtr<Inquiry> const& inquiry) const
{
    return !inquiry->reasonOfCreationIsAnSupportCase() && inquiry->assignedSession().empty();
}

bool ArchivePass::hasActiveClients(SmartPtr<Inquiry> const& inquiry) const
{
    return inquiry->clientsWithinInquiry().size() != 0;
}

bool ArchivePass::canBeDeleted(SmartPtr<Inquiry> const& inquiry) const
{
    return isDeleted(inquiry) || (isFinishedButNoSupportCase(inquiry) && !hasActiveClients(inquiry));
}

bool ArchivePass::eachWorkmateHasACopyWithinItsArchive(SmartPtr<Inquiry> const& inquiry) const
{
    return inquiry->lastModified().totalMs() + cWorkmateArchivedAfterMs <= mEarliestLogonOfWorkmates.totalMs();
}

bool ArchivePass::noWorkmateIsArchivingIt(SmartPtr<Inquiry> const&) const
{
    return serverTime().totalMs() - mLatestLogonOfWorkmates.totalMs() > cWorkmateStillArchivingMs;
}

bool ArchivePass::canBeRemovedFromActiveInquiryList(SmartPtr<Inquiry> const& inquiry) const
{
    if (canBeDeleted(inquiry))
        return true;
    return isClosedSupportCase(inquiry) && eachWorkmateHasACopyWithinItsArchive(inquiry)
        && noWorkmateIsArchivingIt(inquiry);
}

bool ArchivePass::isReopened(SmartPtr<Inquiry> const& inquiry) const
{
    return mArchive && mArchive->archivedInquiry(archivedIdentityOf(inquiry));
}

} // namespace application::dm
