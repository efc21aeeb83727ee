/*
 * Gathers the details of a support request into one string and passes it to the clipboard.
 * createReport has to run before copyReport, which sends whatever mReport holds, and that is empty
 * until then. The static copyReportToClipboard runs both in this order on an object made for the
 * call. Line layout and clipboard access come from InquiryAbstractToClipboardService, so a change
 * there alters both reports.
 */
#include "domainmodel/readmodel/InquiryReportToClipboardService.h"

#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/readmodel/InquiryAbstractToClipboardService.h"
#include "threading/MainThreadCheck.h"

#include <QCoreApplication>

namespace application::dm {

namespace {

// No disambiguation is passed here, unlike for the abstract's headings, so the two may find
// different translations of one word.
std::string reportHeader(char const* word)
{
    std::string line = QCoreApplication::translate("QObject", word).toStdString();
    line.append(":\n");
    return line;
}

} // namespace

InquiryReportToClipboardService::InquiryReportToClipboardService(SmartPtr<InquiryRdModelProjection> const& readModel)
    : mReadModel(readModel)
{
}

InquiryReportToClipboardService::~InquiryReportToClipboardService()
{
    disconnect_all();
}

void InquiryReportToClipboardService::copyReportToClipboard(SmartPtr<InquiryRdModelProjection> const& readModel)
{
    HX_CHECK_MAIN_THREAD("InquiryReportToClipboardService::copyReportToClipboard");
    SmartPtr<InquiryReportToClipboardService> const service(new InquiryReportToClipboardService(readModel));
    service->createReport();
    service->copyReport();
}

std::string InquiryReportToClipboardService::getChatRecordAsString(ChatRecord const& record)
{
    return InquiryAbstractToClipboardService::postingLines(record);
}

void InquiryReportToClipboardService::createReport()
{
    HX_CHECK_MAIN_THREAD("InquiryReportToClipboardService::createReport");
    InquiryRdModelProjection const& model = *mReadModel;
    std::string report = reportHeader("ID");
    report.append(std::to_string(model.inquiryId())).append("\n\n");
    report.append(reportHeader("Titel"));
    report.append(model.descriptionTitle()).append("\n\n");
    report.append(reportHeader("Kunde"));
    report.append(model.descriptionClientCompanyName()).append("\n");
    report.append(model.descriptionClientName()).append("\n");
    report.append(model.descriptionClientPhone()).append("\n\n");
    report.append(reportHeader("Supportfall-Beschreibung"));
    report.append(model.descriptionContent()).append("\n\n");
    report.append(reportHeader("Notizen"));
    // Each posting already ends its own line, so two blank lines follow the notes; an empty record
    // leaves the heading and the same two.
    report.append(getChatRecordAsString(model.supportNotesRecords())).append("\n\n");
    report.append(reportHeader("Chat"));
    report.append(getChatRecordAsString(model.assignedChatRecords())).append("\n");
    // Stored only when complete: a second call replaces the old report, and an exception on the
    // way leaves it as it was.
    mReport = std::move(report);
}

void InquiryReportToClipboardService::copyReport() const
{
    HX_CHECK_MAIN_THREAD("InquiryReportToClipboardService::copyReport");
    InquiryAbstractToClipboardService::copyReport(mReport);
}

} // namespace application::dm
