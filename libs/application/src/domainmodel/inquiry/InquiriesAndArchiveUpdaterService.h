// application::dm::InquiriesAndArchiveUpdaterService: one pass over a company account's support
// requests. Every closed support case gets an archived copy; once every workmate (a supporter of
// the company other than this program's) has had the chance to archive it too, it is taken out
// of the active list. Erased requests, and those made only for a session that has neither session
// nor client any more, are erased from the list and the archive.
//
// Made by type name with the list, the archive, the account and the result function set before
// its creation completes; onCreationDone starts the pass. The result function gets one result:
// the first error of the archive copies, 0 when every copy was made (from the current thread's
// queue when there was nothing to archive), or sl_TimeOut when the requests or the supporters are
// not found within cFindBoundMs. Entries of another class are logged with sl_WrongType and
// skipped. Every pending step holds the service, so it lives until its result is delivered.
//
// Lives on the domain model's thread; no lock. After onShutdownBegin no step reaches it.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DateTime.h"
#include "domainmodel/DomainObject.h"
#include "time/OneShotTimer.h"

#include "ErrorID.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace application::dm {

class CompanyAccount;
class Inquiries;
class InquiriesArchive;
class Inquiry;
class InquiryArchived;

class InquiriesAndArchiveUpdaterService : public DomainObjectTraits<DomainObjectBehaviour::LocalObject>,
                                          public hx::delegate::CallBack {
public:
    using OnResult = std::function<void(hx::ErrorID)>;
    using InquiryList = std::deque<SmartPtr<Inquiry>>;
    using ObjectList = SmartPtr<SyncDO_Callbacks::ObjectList>;

    // How long the two finds may take together.
    static constexpr uint32_t cFindBoundMs = 60000;
    // A workmate who logged on this long after a case's last change has archived it.
    static constexpr int64_t cWorkmateArchivedAfterMs = 3600000;
    // A workmate's logon this recent may still be archiving.
    static constexpr int64_t cWorkmateStillArchivingMs = 599999;

    static std::string type() { return "InquiriesAndArchiveUpdaterService"; }
    std::string getType() const override { return type(); }

    ~InquiriesAndArchiveUpdaterService() override;
    void onCreationDone() override;
    void onShutdownBegin() override;

    // The bound of the finds; tests shorten it.
    void boundFinds(uint32_t ms) { mFindBoundMs = ms; }

    void set(SmartPtr<Inquiries> const& list, SmartPtr<InquiriesArchive> const& archive,
        SmartPtr<CompanyAccount> const& account, OnResult const& onResult);

    bool isDeleted(SmartPtr<Inquiry> const& inquiry) const;
    bool isClosedSupportCase(SmartPtr<Inquiry> const& inquiry) const;
    bool shouldBeArchived(SmartPtr<Inquiry> const& inquiry) const;
    bool isFinishedButNoSupportCase(SmartPtr<Inquiry> const& inquiry) const;
    bool hasActiveClients(SmartPtr<Inquiry> const& inquiry) const;
    bool canBeDeleted(SmartPtr<Inquiry> const& inquiry) const;
    bool eachWorkmateHasACopyWithinItsArchive(SmartPtr<Inquiry> const& inquiry) const;
    // Reads the server time.
    bool noWorkmateIsArchivingIt(SmartPtr<Inquiry> const& inquiry) const;
    bool canBeRemovedFromActiveInquiryList(SmartPtr<Inquiry> const& inquiry) const;
    bool isReopened(SmartPtr<Inquiry> const& inquiry) const;

    // The logons of the found supporters other than this program's, as the pass uses them.
    DateTime earliestLogonOfWorkmates(ObjectList const& supporters) const;
    DateTime latestLogonOfWorkmates(ObjectList const& supporters) const;

private:
    void setActiveInquiries(ObjectList const& found);
    void setAvailableSupporter(ObjectList const& found);
    void onAllObjsFound(SmartPtr<InquiriesAndArchiveUpdaterService> const& self);
    void onFindsTimedOut();
    InquiryList selectArchiveableInquiries(InquiryList const& inquiries) const;
    InquiryList selectDeletableInquiries(InquiryList const& inquiries) const;
    void archiveInquiries(SmartPtr<SyncDO_Callbacks> const& joiner, InquiryList const& inquiries);
    void deleteInquiries(InquiryList const& inquiries);
    void archiveInquiry(SmartPtr<SyncDO_Callbacks> const& joiner, SmartPtr<Inquiry> const& inquiry);
    void onArchiveCreated(SmartPtr<InquiryArchived> const& archived, SmartPtr<Inquiry> const& inquiry);
    void eraseInquiry(SmartPtr<Inquiry> const& inquiry);
    void onResult(hx::ErrorID error, SmartPtr<InquiriesAndArchiveUpdaterService> const& self);
    DateTime serverTime() const;

    SmartPtr<Inquiries> mInquiries;
    SmartPtr<InquiriesArchive> mArchive;
    SmartPtr<CompanyAccount> mAccount;
    InquiryList mActiveInquiries;
    DateTime mEarliestLogonOfWorkmates;
    DateTime mLatestLogonOfWorkmates;
    OnResult mOnResult;
    hx::time::OneShotTimer mFindBound;
    uint32_t mFindBoundMs = cFindBoundMs;
    // Set once the finds have reported or timed out: only the first of them counts.
    bool mFindsOver = false;
    // Held while the finds run, so that the time-out can still report.
    SmartPtr<InquiriesAndArchiveUpdaterService> mSelfWhileFinding;
};

} // namespace application::dm
