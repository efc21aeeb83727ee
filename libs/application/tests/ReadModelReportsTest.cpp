// The plain-text reports of an abstract and of a read model, and which abstracts are shown.
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "domainmodel/readmodel/InquiryAbstractToClipboardService.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "domainmodel/readmodel/InquiryReportToClipboardService.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using application::dm::ChatRecord;
using application::dm::DateTime;
using application::dm::InquiryAbstractToClipboardService;
using application::dm::InquiryAbstractValue;
using application::dm::InquiryArchived;
using application::dm::InquiryRdModelProjectionArchive;
using application::dm::InquiryReportToClipboardService;
using application::dm::KeepNotConfirmedInquiryAbstracts;
using application::dm::Posting;

// The key is the time together with the author. Two authors can post in the same second, but a
// second posting by one author in that second would replace the first.
void reportPostInto(ChatRecord& record, std::string const& author, int64_t seconds, std::string const& text)
{
    DateTime const time(seconds, 0);
    record[{ time, author }]
        = SmartPtr<Posting>(new Posting(author, application::dm::CHAT, time, {}, "User~" + author, text));
}

// Shows the fixed frame of the report: each header stays when its section has no lines, and two
// line ends follow each section's content.
TEST(ReadModelReports, AnAbstractWithoutPostingsKeepsItsHeadersAndEmptyLines)
{
    SmartPtr<InquiryAbstractValue> const abstract(new InquiryAbstractValue());
    abstract->supporterName = "Rita Jäger";
    EXPECT_EQ(InquiryAbstractToClipboardService::createReport(abstract),
        "Supporter:\nRita Jäger\n\nNachrichten:\n\n\nVerlauf:\n\n\n");
}

TEST(ReadModelReports, PostingLinesPadTheAuthorTo40BytesInTimeThenAuthorOrder)
{
    // At 45 bytes this name is longer than the 40-byte column. It is neither cut nor padded, so
    // the text follows it with no blank between.
    std::string const longAuthor(45, 'L');
    ChatRecord record;
    // The postings go in out of order on purpose. Bob and Ann share second 20, so the author
    // decides and Ann comes first, though Bob was entered before her; Jürgen at second 10 leads.
    reportPostInto(record, "Bob", 20, "zweiter");
    reportPostInto(record, "Ann", 20, "gleichzeitig");
    reportPostInto(record, "Jürgen", 10, "erster");
    reportPostInto(record, longAuthor, 30, "lang");
    // "Jürgen" is 7 bytes: 33 blanks.
    std::string const expected = "Jürgen" + std::string(33, ' ') + "erster\n" + "Ann" + std::string(37, ' ')
        + "gleichzeitig\n" + "Bob" + std::string(37, ' ') + "zweiter\n" + longAuthor + "lang\n";
    EXPECT_EQ(InquiryReportToClipboardService::getChatRecordAsString(record), expected);
    EXPECT_EQ(InquiryReportToClipboardService::getChatRecordAsString({}), "");

    SmartPtr<InquiryAbstractValue> const abstract(new InquiryAbstractValue());
    abstract->chatRecord = record;
    // The history is a record of its own, printed under "Verlauf:" with the same padding: "System"
    // is 6 bytes, so 34 blanks follow.
    reportPostInto(abstract->historyRecord, "System", 5, "Sitzung");
    EXPECT_EQ(InquiryAbstractToClipboardService::createReport(abstract),
        "Supporter:\n\n\nNachrichten:\n" + expected + "\n\nVerlauf:\nSystem" + std::string(34, ' ') + "Sitzung\n\n\n");
}

// Reports on an archived read model twice, first with a note and no chat, then with a chat posting
// added.
TEST(ReadModelReports, AReadModelsReportListsNumberTitleCustomerDescriptionNotesAndChat)
{
    InquiryArchived::Content content;
    content.identity = "Inquiry~r";
    content.inquiryId = 42;
    content.title = "Drucker";
    content.clientCompanyName = "Firma";
    content.clientName = "Anna";
    content.clientPhone = "+49 1";
    content.description = "Druckt nicht.";
    reportPostInto(content.supportNotesRecords, "Rita", 1, "Notiz");
    SmartPtr<InquiryRdModelProjectionArchive> const model(new InquiryRdModelProjectionArchive());
    model->set(SmartPtr<InquiryArchived>(new InquiryArchived(content)));
    InquiryReportToClipboardService service(model);
    // createReport() builds the text and report() hands it out, so report() has to be read after
    // it.
    service.createReport();
    std::string const head = "ID:\n42\n\nTitel:\nDrucker\n\nKunde:\nFirma\nAnna\n+49 1\n\n"
                             "Supportfall-Beschreibung:\nDruckt nicht.\n\nNotizen:\nRita";
    // "Rita" ends the head and takes 4 of the 40 bytes, which leaves 36 blanks. Two line ends
    // close the notes, but just one closes the empty chat.
    EXPECT_EQ(service.report(), head + std::string(36, ' ') + "Notiz\n\n\nChat:\n\n");

    reportPostInto(content.chatRecords, "Anna", 2, "Hallo");
    // The service keeps its model while the model gets a new record, so the second report must
    // read the record anew.
    model->set(SmartPtr<InquiryArchived>(new InquiryArchived(content)));
    service.createReport();
    std::string const tail = "Chat:\nAnna" + std::string(36, ' ') + "Hallo\n\n";
    // Sizes are unsigned. With a report shorter than the tail the subtraction below would wrap
    // around and substr would throw, so the test stops here first.
    ASSERT_GE(service.report().size(), tail.size());
    EXPECT_EQ(service.report().substr(service.report().size() - tail.size()), tail);
}

TEST(ReadModelReports, OnlyARemoteHostSessionWithoutChatIsNotShown)
{
    // The first two rows differ in the posting alone: one chat posting is enough to have a remote
    // host session shown. The other reasons are shown with or without one.
    struct Row {
        application::dm::ReasonOfInquiryCreation reason;
        bool posting;
        bool shown;
    } const rows[] = {
        { application::dm::SessionForRemoteHostAccess, false, false },
        { application::dm::SessionForRemoteHostAccess, true, true },
        { application::dm::EmptySessionForRemoteAccess_Or_Presentation, false, true },
        { application::dm::Unknown_Reason, false, true },
        { application::dm::ClientCreatedSupportCase, true, true },
    };
    for (Row const& row : rows) {
        // Each row starts from a fresh abstract, so a posting of one row cannot carry over to the
        // next. The history stays empty in all rows.
        SmartPtr<InquiryAbstractValue> const abstract(new InquiryAbstractValue());
        abstract->reasonOfCreation = row.reason;
        if (row.posting)
            reportPostInto(abstract->chatRecord, "Anna", 1, "Hallo");
        EXPECT_EQ(KeepNotConfirmedInquiryAbstracts::abstractShouldBeShown(abstract), row.shown)
            << row.reason << " " << row.posting;
    }
}

} // namespace
