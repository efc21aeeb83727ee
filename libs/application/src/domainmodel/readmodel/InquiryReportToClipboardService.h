// application::dm::InquiryReportToClipboardService: the plain-text report of a support request
// from its read model for the clipboard: number, title, customer, description, support notes and
// chat, postings as the abstract's report writes them. getChatRecordAsString is also the text the
// chat and history views copy.
//
// Counted; made for one report. Main thread: it owns the clipboard (checked in debug builds).
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/session/Posting.h"

#include <string>

namespace application::dm {

class InquiryRdModelProjection;

class InquiryReportToClipboardService : public hx::smart_ptr::Obj, public hx::delegate::CallBack {
public:
    explicit InquiryReportToClipboardService(SmartPtr<InquiryRdModelProjection> const& readModel);
    ~InquiryReportToClipboardService() override;

    static void copyReportToClipboard(SmartPtr<InquiryRdModelProjection> const& readModel);
    void createReport();
    void copyReport() const;
    std::string const& report() const { return mReport; }

    static std::string getChatRecordAsString(ChatRecord const& record);

private:
    SmartPtr<InquiryRdModelProjection> mReadModel;
    std::string mReport;
};

} // namespace application::dm
