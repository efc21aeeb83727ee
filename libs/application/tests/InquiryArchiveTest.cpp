// The company's archive of support requests: the snapshot of a request, its entry (JSON, deflated,
// base64), the archive's listings over entries any program of the company may have written, and
// the read model that answers from a snapshot.
#include "CompressedValues.h"

#include "domainmodel/StoredForm.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"

#include "mem/MemoryAtomList.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using application::dm::ChatRecord;
using application::dm::DateTime;
using application::dm::Identity;
using application::dm::InquiriesArchive;
using application::dm::Inquiry;
using application::dm::InquiryArchived;
using application::dm::InquiryIdentity;
using application::dm::InquiryRdModelProjectionActive;
using application::dm::InquiryRdModelProjectionArchive;
using application::dm::LoggedOnUser;
using application::dm::Posting;
using application::dm::Supporter;
using application::dm::User;

constexpr char cArchivedUuid[] = "0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0";

ChatRecord archivedRecordOf(std::string const& author, std::string const& text, int64_t seconds)
{
    ChatRecord record;
    DateTime const time(seconds, 250);
    record[{ time, author }] = SmartPtr<Posting>(new Posting(author, application::dm::CHAT, time, {}, "u1", text));
    return record;
}

InquiryArchived::Content fullSnapshotContent()
{
    InquiryArchived::Content content;
    content.identity = std::string("Inquiry~") + cArchivedUuid;
    content.creationTime = DateTime(1700000000, 250);
    content.clientName = "Anna";
    content.reserverLogonName = "Rita";
    content.title = "Drucker";
    content.inquiryId = 4294967295u;
    content.reasonOfCreation = 2;
    content.stateFlags = 6;
    content.reserverCompanyAccountIdentity = "CompanyAccount~A1";
    content.clientCompanyName = "Firma";
    content.clientPhone = "+49 1";
    content.chatRecords = archivedRecordOf("Anna", "Hallo", 1700000100);
    content.historyRecords = archivedRecordOf("Rita", "Sitzung", 1700000200);
    content.supportNotesRecords = archivedRecordOf("Rita", "Notiz \"ä\"", 1700000300);
    content.persistantValues = { { "ExplicitState", "1" }, { "DescriptionTitle", "Drucker" } };
    content.description = "Der Drucker\ndruckt nicht.";
    content.lastAssignedSessionEndTime = DateTime(1700000400, 0);
    content.clientId = "c-77";
    return content;
}

void expectSameArchivedRecord(ChatRecord const& a, ChatRecord const& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        EXPECT_EQ(ia->first, ib->first);
        EXPECT_TRUE(*ia->second == *ib->second);
    }
}

// Members 1 to 17 equal; the client id is compared by the caller.
void expectSameSnapshot(InquiryArchived::Content const& a, InquiryArchived::Content const& b)
{
    EXPECT_EQ(a.identity, b.identity);
    EXPECT_EQ(a.creationTime, b.creationTime);
    EXPECT_EQ(a.clientName, b.clientName);
    EXPECT_EQ(a.reserverLogonName, b.reserverLogonName);
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.inquiryId, b.inquiryId);
    EXPECT_EQ(a.reasonOfCreation, b.reasonOfCreation);
    EXPECT_EQ(a.stateFlags, b.stateFlags);
    EXPECT_EQ(a.reserverCompanyAccountIdentity, b.reserverCompanyAccountIdentity);
    EXPECT_EQ(a.clientCompanyName, b.clientCompanyName);
    EXPECT_EQ(a.clientPhone, b.clientPhone);
    expectSameArchivedRecord(a.chatRecords, b.chatRecords);
    expectSameArchivedRecord(a.historyRecords, b.historyRecords);
    expectSameArchivedRecord(a.supportNotesRecords, b.supportNotesRecords);
    EXPECT_EQ(a.persistantValues, b.persistantValues);
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.lastAssignedSessionEndTime, b.lastAssignedSessionEndTime);
}

TEST(InquiryArchive, AnEntryIsTheSnapshotDeflatedInBase64AndReadsBackWithoutTheClientId)
{
    InquiryArchived const archived(fullSnapshotContent());
    std::string const entry = InquiriesArchive::entryText(archived);
    ASSERT_EQ(entry.rfind("[\"", 0), 0u) << entry;
    // libb64's lines: 72 characters, then a line feed, one at the end.
    EXPECT_NE(entry.find("\\n"), std::string::npos);
    EXPECT_EQ(entry.substr(entry.size() - 4), "\\n\"]");
    std::string const json = application::test::inflatedValueText(entry);
    EXPECT_EQ(json.rfind("[[\"1.1\",\"Inquiry~0b1c", 0), 0u) << json;
    EXPECT_EQ(json.find("c-77"), std::string::npos);

    SmartPtr<InquiryArchived> const read = InquiriesArchive::fromEntryText(entry);
    ASSERT_TRUE(read);
    expectSameSnapshot(read->content(), archived.content());
    EXPECT_EQ(read->content().clientId, "");
    EXPECT_EQ(read->identity(), std::string("Inquiry~") + cArchivedUuid);
    EXPECT_EQ(read->inquiryId(), 4294967295u);
}

TEST(InquiryArchive, AnOlderEntryReadsWithoutTheLastSessionEnd)
{
    InquiryArchived::Content content = fullSnapshotContent();
    std::string json = application::dm::storedText(InquiryArchived(content));
    // "1.0": the array ends after the description.
    json.replace(json.find("\"1.1\""), 5, "\"1.0\"");
    json.erase(json.rfind(",\""), json.size() - json.rfind(",\"") - 2);
    SmartPtr<InquiryArchived> const read
        = InquiriesArchive::fromEntryText(application::test::compressedValueHolding(json));
    ASSERT_TRUE(read) << json;
    EXPECT_EQ(read->content().lastAssignedSessionEndTime, DateTime());
    EXPECT_EQ(read->content().description, content.description);
    content.lastAssignedSessionEndTime = DateTime();
    expectSameSnapshot(read->content(), content);
}

TEST(InquiryArchive, AValueThatIsNoSnapshotOfARequestReadsAsNone)
{
    std::string const good = application::dm::storedText(InquiryArchived(fullSnapshotContent()));
    std::string shortened = good;
    shortened.erase(shortened.find(",\"CompanyAccount~A1\""));
    shortened += "]]";
    std::string otherType = good;
    otherType.replace(otherType.find("Inquiry~"), 8, "Session~");
    // Inflates beyond the cap: a description of more than the cap's bytes.
    InquiryArchived::Content huge = fullSnapshotContent();
    huge.description.assign(InquiriesArchive::cMaxEntryBytes + 1, 'x');
    struct Row {
        char const* what;
        std::string text;
    } const rows[] = {
        { "empty", "" },
        { "not JSON", "[\"abc" },
        { "no string", "[17]" },
        { "not base64 of a stream", "[\"!!!!\"]" },
        { "base64 of no zlib stream", "[\"aGFsbG8gd2VsdA==\\n\"]" },
        { "inflates to no JSON", application::test::compressedValueHolding("[[\"1.1\",") },
        { "inflates to an empty array", application::test::compressedValueHolding("[]") },
        { "fields missing", application::test::compressedValueHolding(shortened) },
        { "names a session", application::test::compressedValueHolding(otherType) },
        { "names nothing", application::test::compressedValueHolding("[[\"1.1\",\"\"]]") },
        { "inflates beyond the cap", InquiriesArchive::entryText(InquiryArchived(huge)) },
    };
    for (Row const& row : rows)
        EXPECT_FALSE(InquiriesArchive::fromEntryText(row.text)) << row.what;
    EXPECT_TRUE(InquiriesArchive::fromEntryText(application::test::compressedValueHolding(good)));
}

TEST(InquiryArchive, Base64LinesOf72CharactersEachEndWithALineFeed)
{
    struct Row {
        uint32_t bytes;
        std::string lines;
    } const rows[] = {
        { 3, "AAAA\n" },
        { 54, std::string(72, 'A') + "\n\n" },
        { 55, std::string(72, 'A') + "\nAA==\n" },
    };
    for (Row const& row : rows) {
        std::string const zeros(row.bytes, '\0');
        hx::mem::MemoryAtomList text;
        hx::mem::MemoryAtomList::base64(text, hx::mem::MemoryAtomList(zeros.data(), row.bytes));
        std::string written;
        text.peek(written);
        EXPECT_EQ(written, row.lines) << row.bytes;
    }
}

SmartPtr<Inquiry> archivedRequestOver(Inquiry::Values const& values)
{
    SmartPtr<Inquiry> inquiry(new Inquiry());
    inquiry->setIdentity(std::string("Inquiry~") + cArchivedUuid);
    inquiry->combine(values, "1.0");
    inquiry->updateCache();
    return inquiry;
}

// The supporter at `user` as a request keeps its owners.
std::string archivedOwnerText(std::string const& user)
{
    return "[[\"1.0\",[\"1.1\",\"" + user
        + "\",\"Computer~pc1\",\"CompanyAccount~A1\",\"Supporter\",\"\",\"Rita\",\"Levelable_by_Myself\",1,"
          "\"Follow_Supporter\",\"abcdefghijklmno\",\"rita\"],\"2023-11-14T22:13:20:250Z\"]]";
}

TEST(InquiryArchive, TheStateFlagsTellOpenClosedOrErasedAndWhetherEverAssigned)
{
    struct Row {
        char const* state;
        bool assigned;
        uint32_t flags;
        bool isNew, isReserved, isFinished, isErased;
    } const rows[] = {
        { "0", false, 1, true, false, false, false },
        { "0", true, 2, false, true, false, false },
        { "1", false, 5, true, false, true, false },
        { "1", true, 6, false, true, true, false },
        { "2", false, 9, true, false, false, true },
        { "2", true, 10, false, true, false, true },
    };
    for (Row const& row : rows) {
        Inquiry::Values values { { "ExplicitState", std::string("[") + row.state + "]" } };
        if (row.assigned)
            values["cFormerSupporter"] = archivedOwnerText("h2/Supporter~3");
        SmartPtr<InquiryArchived> const archived = InquiryArchived::createArchive(nullptr, archivedRequestOver(values));
        EXPECT_EQ(archived->content().stateFlags, row.flags) << row.state << row.assigned;
        SmartPtr<InquiryRdModelProjectionArchive> const model(new InquiryRdModelProjectionArchive());
        model->set(InquiriesArchive::fromEntryText(InquiriesArchive::entryText(*archived)));
        ASSERT_TRUE(model->isValid());
        EXPECT_EQ(model->isNew(), row.isNew) << row.flags;
        EXPECT_EQ(model->isUnclaimed(), row.isNew) << row.flags;
        EXPECT_EQ(model->isReserved(), row.isReserved) << row.flags;
        EXPECT_EQ(model->isFinished(), row.isFinished) << row.flags;
        EXPECT_EQ(model->isErased(), row.isErased) << row.flags;
        EXPECT_EQ(model->inquiryCanBeLookedAtByUser(nullptr), !row.isErased) << row.flags;
    }
}

TEST(InquiryArchive, ASnapshotCopiesTheRequestButNeitherIdentitiesNorThePassword)
{
    Inquiry::Values const values { { "ExplicitState", "[1]" }, { "DescriptionTitle", "Drucker" },
        { "cEndTimeOfLastAssignedSession", application::dm::storedText(DateTime(1700000400, 5)) },
        { "InquiryId", "[4711]" }, { "ReasonOfCreation", "[2]" }, { "cPswd", "geheim" }, { "AssignedChat", "Chat~1" },
        { "AssignedHistory", "Chat~2" }, { "SupportNotes", "Chat~3" }, { "Description", "InquiryDescription~1" },
        { "cReservedBy", archivedOwnerText("h2/Supporter~3") },
        { "cFormerSupporter", archivedOwnerText("h2/Supporter~3") } };
    SmartPtr<Inquiry> const inquiry = archivedRequestOver(values);
    SmartPtr<InquiryRdModelProjectionActive> const model(new InquiryRdModelProjectionActive());
    model->set(inquiry);
    SmartPtr<InquiryArchived> const archived = InquiryArchived::createArchive(model, inquiry);
    InquiryArchived::Content const& content = archived->content();
    EXPECT_EQ(content.identity, std::string("Inquiry~") + cArchivedUuid);
    EXPECT_EQ(content.title, "Drucker");
    EXPECT_EQ(content.inquiryId, 4711u);
    EXPECT_EQ(content.reasonOfCreation, 2u);
    EXPECT_EQ(content.stateFlags, 6u);
    EXPECT_EQ(content.reserverLogonName, inquiry->reserver()->logonName());
    EXPECT_EQ(content.reserverCompanyAccountIdentity, "CompanyAccount~A1");
    EXPECT_EQ(content.lastAssignedSessionEndTime, DateTime(1700000400, 5));
    for (char const* key : { "cPswd", "AssignedChat", "AssignedHistory", "SupportNotes", "Description" })
        EXPECT_EQ(content.persistantValues.count(key), 0u) << key;
    EXPECT_EQ(content.persistantValues.at("ExplicitState"), "[1]");
    EXPECT_EQ(content.persistantValues.at("DescriptionTitle"), "Drucker");
    EXPECT_EQ(InquiriesArchive::entryText(*archived).find("geheim"), std::string::npos);

    // A password in an entry written by another program does not come back either.
    InquiryArchived::Content withPassword = fullSnapshotContent();
    withPassword.persistantValues["cPswd"] = "geheim";
    SmartPtr<InquiryArchived> const read
        = InquiriesArchive::fromEntryText(InquiriesArchive::entryText(InquiryArchived(withPassword)));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->content().persistantValues.count("cPswd"), 0u);

    SmartPtr<InquiryArchived> const bare = InquiryArchived::createArchive(nullptr, inquiry);
    EXPECT_TRUE(bare->content().chatRecords.empty());
    EXPECT_TRUE(bare->content().persistantValues.empty());
    EXPECT_EQ(bare->content().description, "");
    EXPECT_EQ(bare->content().title, "Drucker");
    EXPECT_EQ(bare->content().stateFlags, 6u);
}

TEST(InquiryArchive, TheArchiveKeepsOneEntryPerRequestAndListsOnlyReadableOnes)
{
    SmartPtr<InquiriesArchive> const archive(new InquiriesArchive());
    archive->setIdentity("InquiriesArchive~A1");
    InquiryArchived::Content first = fullSnapshotContent();
    archive->syncInquiry(SmartPtr<InquiryArchived>(new InquiryArchived(first)));
    first.title = "Scanner";
    archive->syncInquiry(SmartPtr<InquiryArchived>(new InquiryArchived(first)));
    EXPECT_EQ(archive->get().size(), 1u);
    EXPECT_NE(archive->get(std::string("Inquiry{TILDE}") + cArchivedUuid), "");
    InquiryIdentity const identity(cArchivedUuid);
    SmartPtr<InquiryArchived> const once = archive->archivedInquiry(identity);
    SmartPtr<InquiryArchived> const twice = archive->archivedInquiry(identity);
    ASSERT_TRUE(once && twice);
    EXPECT_NE(once.get(), twice.get());
    EXPECT_EQ(once->content().title, "Scanner");
    EXPECT_FALSE(archive->archivedInquiry(InquiryIdentity("other")));

    // Entries of other programs: garbage, and a snapshot under the key of another request.
    archive->setPersistantKey("Inquiry{TILDE}garbage", "[\"!!\"]");
    InquiryArchived::Content moved = fullSnapshotContent();
    moved.identity = "Inquiry~elsewhere";
    archive->setPersistantKey("Inquiry{TILDE}moved", InquiriesArchive::entryText(InquiryArchived(moved)));
    EXPECT_FALSE(archive->archivedInquiry(InquiryIdentity("garbage")));
    EXPECT_FALSE(archive->archivedInquiry(InquiryIdentity("moved")));
    ASSERT_EQ(archive->inquiryArchives().size(), 1u);
    EXPECT_EQ(archive->archivedInquiryIdentities(), std::deque<Identity> { Identity(identity) });
    std::deque<Identity> const keys = archive->inquiryIdentities();
    EXPECT_EQ(keys, (std::deque<Identity> { identity, InquiryIdentity("garbage"), InquiryIdentity("moved") }));

    archive->removeInquiry(identity);
    EXPECT_FALSE(archive->archivedInquiry(identity));
    EXPECT_TRUE(archive->inquiryArchives().empty());
}

TEST(InquiryArchive, TheArchivedReadModelAnswersFromItsSnapshot)
{
    SmartPtr<InquiryRdModelProjectionArchive> const model(new InquiryRdModelProjectionArchive());
    model->set(SmartPtr<InquiryArchived>(new InquiryArchived(fullSnapshotContent())));
    InquiryArchived::Content const content = fullSnapshotContent();
    struct Row {
        char const* query;
        std::string answer;
        std::string expected;
    } const texts[] = {
        { "identity", model->identity(), content.identity },
        { "title", model->descriptionTitle(), "Drucker" },
        { "description", model->descriptionContent(), content.description },
        { "client company", model->descriptionClientCompanyName(), "Firma" },
        { "client name", model->descriptionClientName(), "Anna" },
        { "client phone", model->descriptionClientPhone(), "+49 1" },
        { "client id", model->descriptionClientId(), "c-77" },
        { "reserver name", model->displayNameOfReservedSupporter(), "Rita" },
        { "assigned name", model->assignedSupporterDisplayName(), "Rita" },
        { "reserver account", model->accountNameOfReservedSupporter(), "CompanyAccount~A1" },
        { "session", model->assignedSessionIdentity(), "" },
        { "chat", model->assignedChatIdentity(), "" },
        { "company", model->companyNameIdentity(), "" },
        { "description object", model->inquiryDescriptionIdentity(), "" },
    };
    for (Row const& row : texts)
        EXPECT_EQ(row.answer, row.expected) << row.query;
    EXPECT_EQ(model->inquiryId(), 4294967295u);
    EXPECT_EQ(model->reasonOfCreation(), application::dm::SupporterCreatedSupportCase);
    EXPECT_TRUE(model->reasonOfCreationIsAnSupportCase());
    EXPECT_FALSE(model->reasonOfCreationIsA_Session());
    EXPECT_FALSE(model->reasonOfCreationIsA_SupportCaseByClient());
    EXPECT_EQ(model->creationTime(), content.creationTime);
    EXPECT_EQ(model->lastAssignedSessionEndTime(), content.lastAssignedSessionEndTime);
    expectSameArchivedRecord(model->assignedChatRecords(), content.chatRecords);
    expectSameArchivedRecord(model->assignedHistoryRecords(), content.historyRecords);
    expectSameArchivedRecord(model->supportNotesRecords(), content.supportNotesRecords);
    // A copy: changing it leaves the snapshot as it was.
    ChatRecord copy = model->assignedChatRecords();
    copy.clear();
    EXPECT_EQ(model->assignedChatRecords().size(), 1u);
    EXPECT_TRUE(model->isFinished());
    EXPECT_FALSE(model->isErased());
    EXPECT_FALSE(model->isAssigned() || model->hasAssignedSession() || model->hasAssignedSupporter()
        || model->isWithActiveRemoteAccess());

    SmartPtr<Supporter> const rita(new Supporter());
    rita->set("Rita", "CompanyAccount~A1", "", "", 1);
    EXPECT_TRUE(model->isReservedSupporter(rita));
    SmartPtr<LoggedOnUser> const anna(new LoggedOnUser());
    struct Name {
        char const* alias;
        bool client;
    } const names[] = { { "Anna", true }, { "anna", false }, { "Anna ", false } };
    for (Name const& name : names) {
        anna->alias(name.alias);
        EXPECT_EQ(model->isAssignedClient(anna), name.client) << name.alias;
        EXPECT_EQ(model->isClientOfInquiry(SmartPtr<User>(anna)), name.client) << name.alias;
    }
}

} // namespace
