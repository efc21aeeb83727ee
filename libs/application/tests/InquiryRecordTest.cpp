// A support request's own record: its states, the change stamp, the values that write only when
// they change, the decimal and time keys, what an archive takes, the owner rules, and values of
// other programs that do not read.
#include "InquiryFacade.h"

#include "hx_test/LogCapture.h"
#include "hx_test/Workers.h"

#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/user/Supporter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using application::dm::DateTime;
using application::dm::Inquiry;
using application::dm::Supporter;
using application::test::supporterCopy;

// The request has no facade here, because these tests look only at the values it stores. Test
// bodies run on the worker through on(), and the supporters a test makes are kept as members so
// that the destructor can release them there too.
struct InquiryRecordTest : testing::Test {
    InquiryRecordTest()
    {
        on([&] { inquiry = application::test::inquiryOn(nullptr); });
    }
    ~InquiryRecordTest() override
    {
        on([&] {
            inquiry = nullptr;
            rita = nullptr;
            bob = nullptr;
        });
    }
    void on(std::function<void()> const& body) { hx::test::runOn(worker, body); }
    // Whether `change` wrote anything.
    bool writes(std::function<void()> const& change)
    {
        // Any movement of the transaction number counts, so this tells whether something was
        // written but not how many values. It must run on the worker, inside a body given to on().
        uint32_t const before = inquiry->currentTransaction();
        change();
        return inquiry->currentTransaction() != before;
    }
    // The owner under the key, by display name; "-" when absent.
    std::string ownerAt(char const* key) const
    {
        std::string const text = inquiry->get(key);
        if (text.empty())
            return "-";
        SmartPtr<application::dm::OwnerOfInquiryDescription> const owner
            = application::dm::OwnerOfInquiryDescription::fromStoredText(text);
        // A stored value that does not parse gives "unreadable", so a test can tell it from a
        // missing one, which gives "-".
        return owner ? owner->displayName() : "unreadable";
    }
    std::string owners() const
    {
        // The order is reserved, assigned, last assigned, former. "Bob - - Rita" therefore means
        // reserved by Bob, assigned to nobody now or last, and Rita as former supporter.
        return ownerAt("cReservedBy") + " " + ownerAt("cAssignedTo") + " " + ownerAt("cLastAssignedTo") + " "
            + ownerAt("cFormerSupporter");
    }

    hx::test::Worker worker;
    SmartPtr<Inquiry> inquiry;
    SmartPtr<Supporter> rita;
    SmartPtr<Supporter> bob;
};

TEST_F(InquiryRecordTest, ClosingAndErasingStoreTheStateOnceWithTheStamp)
{
    on([&] {
        // A request without any stored state counts as open.
        EXPECT_TRUE(inquiry->isOpen());
        EXPECT_FALSE(inquiry->isErased());
        rita = supporterCopy("homeS/Supporter~rita", "Rita", "rita");
        // The request gets owners first, so that the check after close() can show which of them
        // closing removes.
        inquiry->overtakeInquiryBySupporter(rita);
        // Removing the stamp is itself a change to the record, so it stands outside writes();
        // finding the stamp again later shows that the call under test set it.
        inquiry->eraseKey("lastmodified");

        EXPECT_TRUE(writes([&] { inquiry->close(); }));
        EXPECT_EQ(inquiry->get("ExplicitState"), "[1]");
        EXPECT_FALSE(inquiry->get("lastmodified").empty());
        EXPECT_FALSE(inquiry->isOpen());
        EXPECT_FALSE(inquiry->isErased());
        // Closing drops the reservation, the assignment and the last assignment but keeps the
        // former supporter. That is why the request is unclaimed and still counts as having been
        // assigned.
        EXPECT_EQ(owners(), "- - - Rita");
        EXPECT_TRUE(inquiry->isUnclaimed());
        EXPECT_TRUE(inquiry->wasOrIsAssigned());

        inquiry->eraseKey("lastmodified");
        EXPECT_FALSE(writes([&] { inquiry->close(); })) << "a second close writes nothing";
        EXPECT_TRUE(inquiry->get("lastmodified").empty());

        EXPECT_TRUE(writes([&] { inquiry->erase(); }));
        // Erasing replaces the closed state under the same key, "[1]" by "[2]", and like closing
        // it writes nothing the second time.
        EXPECT_EQ(inquiry->get("ExplicitState"), "[2]");
        EXPECT_TRUE(inquiry->isErased());
        EXPECT_FALSE(writes([&] { inquiry->erase(); }));

        inquiry->eraseKey("lastmodified");
        inquiry->reOpen();
        // Reopening stores "[0]" instead of removing the key, so an open request may have either
        // no state or this one.
        EXPECT_EQ(inquiry->get("ExplicitState"), "[0]");
        EXPECT_TRUE(inquiry->isOpen());
        EXPECT_FALSE(inquiry->get("lastmodified").empty());
    });
}

TEST_F(InquiryRecordTest, AnEqualValueWritesNothingAndAChangedOneIsStamped)
{
    on([&] {
        SmartPtr<application::dm::InquiryDescription> description(new application::dm::InquiryDescription());
        description->setIdentity("InquiryDescription~1");
        // These are the starting values that each row's same call repeats; if one is changed here,
        // the row has to follow, or its call would count as a change.
        inquiry->set(description);
        inquiry->set("Titel");
        inquiry->set(application::dm::CompanyAccountNameIdentity("123"));
        inquiry->set(7u);
        inquiry->set(application::dm::ClientCreatedSupportCase);
        inquiry->set(Inquiry::InquiryClientInformation::create("Firma", "Erika", "030", ""));
        struct Row {
            char const* what;
            std::function<void()> same;
            std::function<void()> changed;
        } const rows[] = {
            { "title", [&] { inquiry->descriptionTitle("Titel"); }, [&] { inquiry->descriptionTitle("Neu"); } },
            { "company", [&] { inquiry->set(application::dm::CompanyAccountNameIdentity("123")); },
                [&] { inquiry->set(application::dm::CompanyAccountNameIdentity("124")); } },
            { "number", [&] { inquiry->set(7u); }, [&] { inquiry->set(8u); } },
            { "reason", [&] { inquiry->changeReasonOfCreation(application::dm::ClientCreatedSupportCase); },
                [&] { inquiry->changeReasonOfCreation(application::dm::SessionForRemoteHostAccess); } },
            { "description",
                [&] {
                    // Two cases in one: the same description again, and a null one, which leaves
                    // the stored identity in place and writes nothing.
                    inquiry->set(description);
                    inquiry->set(SmartPtr<application::dm::InquiryDescription>());
                },
                [&] {
                    // It is the same object with a new identity, and it has to be written: the
                    // comparison goes by the stored identity, not by the pointer.
                    description->setIdentity("InquiryDescription~2");
                    inquiry->set(description);
                } },
            { "client information",
                [&] { inquiry->set(Inquiry::InquiryClientInformation::create("Firma", "Erika", "030", "")); },
                [&] { inquiry->set(Inquiry::InquiryClientInformation::create("Firma", "Erika", "031", "")); } },
        };
        for (Row const& row : rows) {
            SCOPED_TRACE(row.what);
            inquiry->eraseKey("lastmodified");
            // The stamp is missing at this point, and still an equal value must not bring it back.
            EXPECT_FALSE(writes(row.same));
            EXPECT_TRUE(writes(row.changed));
            EXPECT_FALSE(inquiry->get("lastmodified").empty());
        }
        // The rows have left their changed values behind, so the getters are checked against
        // those: 8 for the number, not the 7 set at the start.
        EXPECT_EQ(inquiry->descriptionTitle(), "Neu");
        EXPECT_EQ(inquiry->id(), 8u);
        EXPECT_EQ(inquiry->reasonOfCreation(), application::dm::SessionForRemoteHostAccess);
        EXPECT_TRUE(inquiry->reasonOfCreationIsA_Session());
        EXPECT_EQ(inquiry->descriptionIdentity(), "InquiryDescription~2");
        // Only the phone number differed between the two sets of client information, "030" and
        // "031", and that alone was enough to have the whole value written.
        EXPECT_EQ(inquiry->descriptionClientPhone(), "031");
        EXPECT_EQ(inquiry->descriptionClientName(), "Erika");

        // The policy, password and time writers do not stamp.
        inquiry->eraseKey("lastmodified");
        inquiry->setComputerIoDevicePolicyOfShowingUser(5);
        inquiry->setSessionEndPolicyOfShowingUser(2);
        inquiry->password("geheim");
        inquiry->creationTime(DateTime(1700000000, 1));
        inquiry->lastAssignedSessionTime(DateTime(1700000001, 2));
        EXPECT_TRUE(inquiry->get("lastmodified").empty());
        EXPECT_EQ(inquiry->get("cIODevicesPolicy"), "5");
        EXPECT_EQ(inquiry->creationTime(), DateTime(1700000000, 1));
        EXPECT_EQ(inquiry->lastAssignedSessionTime(), DateTime(1700000001, 2));
    });
}

TEST_F(InquiryRecordTest, DecimalAndTimeKeysFallBackToTheirDefaults)
{
    // Missing and unparsable texts both give the defaults, 17 for the devices and 0 for the end
    // policy. "3" and "-1" are taken as they are, so a negative number is not replaced by a
    // default.
    struct Row {
        char const* text;
        int32_t devices;
        int32_t end;
    } const rows[] = {
        { "", 17, 0 },
        { "abc", 17, 0 },
        { "3", 3, 3 },
        { "-1", -1, -1 },
    };
    on([&] {
        for (Row const& row : rows) {
            SCOPED_TRACE(row.text);
            // One text goes under both keys, so each row checks two getters with different
            // defaults. The set takes the place of the one from the row before.
            inquiry->combine({ { "cIODevicesPolicy", row.text }, { "cShowingUserEndPolicy", row.text } }, "1.0");
            EXPECT_EQ(inquiry->computerIoDevicePolicyOfShowingUser(), row.devices);
            EXPECT_EQ(inquiry->sessionEndPolicyOfShowingUser(), row.end);
        }
        // An empty set leaves no keys, so the getters below show what a request without values
        // reports: empty times, number 0 and an unknown reason.
        inquiry->combine({}, "1.0");
        EXPECT_TRUE(inquiry->creationTime().empty());
        EXPECT_TRUE(inquiry->lastModified().empty());
        EXPECT_EQ(inquiry->id(), 0u);
        EXPECT_EQ(inquiry->reasonOfCreation(), application::dm::Unknown_Reason);
        // Without an ended session: now.
        DateTime const before = DateTime::Current();
        DateTime const ended = inquiry->lastAssignedSessionTime();
        EXPECT_LE(before.totalMs(), ended.totalMs());
        EXPECT_LE(ended.totalMs(), DateTime::Current().totalMs());
    });
}

TEST_F(InquiryRecordTest, AnArchiveTakesThePersistentValuesButTheIdentities)
{
    on([&] {
        rita = supporterCopy("homeS/Supporter~rita", "Rita", "rita");
        inquiry->overtakeInquiryBySupporter(rita);
        // The first four of these keys point to other objects and must be missing from the result;
        // "InquiryId" is the request's own number and has to stay.
        for (char const* key : { "AssignedChat", "AssignedHistory", "SupportNotes", "Description", "InquiryId" })
            inquiry->setPersistantKey(key, "x");
        // The two expiring values are not persistent and so must not show up, whereas the client's
        // record set after them must.
        inquiry->setExpiringKey("AssignedRemoteAccess", "home/Session~1");
        inquiry->setExpiringKey("UserIdentity~c1", "home/LoggedOnUser~1");
        inquiry->setPersistantKey("ClientInInquiryDescription~c1", "[]");
        // Closing adds ExplicitState but removes the reservation and the last assignment;
        // overtaking again brings these two back, so the result can contain all the owner keys
        // that persist.
        inquiry->close();
        inquiry->overtakeInquiryBySupporter(rita);
        std::vector<std::string> keys;
        for (auto const& [key, value] : inquiry->getPersistantValuesExceptIdentities())
            keys.push_back(key);
        // The names stand in byte order, capitals before small letters, as the loop delivers them.
        // cAssignedTo is missing because an assignment expires.
        EXPECT_EQ(keys,
            (std::vector<std::string> { "ClientInInquiryDescription~c1", "ExplicitState", "InquiryId",
                "cFormerSupporter", "cLastAssignedTo", "cReservedBy", "lastmodified" }));
    });
}

TEST_F(InquiryRecordTest, TheSupporterRulesMoveTheOwners)
{
    on([&] {
        rita = supporterCopy("homeS/Supporter~rita", "Rita", "rita");
        bob = supporterCopy("homeT/Supporter~bob", "Bob", "bob");
        // A null supporter is ignored: nothing is written and the request still counts as new.
        EXPECT_FALSE(writes([&] { inquiry->overtakeInquiryBySupporter(nullptr); }));
        EXPECT_TRUE(inquiry->isNew());

        inquiry->overtakeInquiryBySupporter(rita);
        // The first supporter to take the request fills all four keys, including that of the
        // former supporter.
        EXPECT_EQ(owners(), "Rita Rita Rita Rita");
        EXPECT_TRUE(inquiry->isAssignedTo(rita));
        EXPECT_TRUE(inquiry->isReservedFor(rita));
        // A reservation can be asked for by the supporter object, by account name or by user
        // identity, and the three must agree.
        EXPECT_TRUE(inquiry->isReservedFor(std::string("rita")));
        EXPECT_TRUE(inquiry->isReservedFor(application::dm::UserIdentity("homeS/Supporter~rita")));
        EXPECT_EQ(inquiry->getPersistantValues().count("cAssignedTo"), 0u) << "the assignment expires";
        EXPECT_FALSE(writes([&] { inquiry->overtakeInquiryBySupporter(rita); })) << "assigned to him already";
        EXPECT_FALSE(writes([&] { inquiry->reserveForSupporter(rita); })) << "reserved by him already";

        inquiry->overtakeInquiryBySupporter(bob);
        // When Bob takes over, the first three keys move to him, but the former supporter stays
        // Rita: that key keeps the first one.
        EXPECT_EQ(owners(), "Bob Bob Bob Rita");
        EXPECT_FALSE(inquiry->isAssignedTo(rita));

        // The server drops the assignment when its writer logs off.
        Inquiry::Values values;
        // Copies each value but the assignment, so that combining the copy makes just this key
        // disappear from the request.
        for (std::string const& key : inquiry->get())
            if (key != "cAssignedTo")
                values[key] = inquiry->get(key);
        inquiry->clearTransactions(inquiry->currentTransaction());
        inquiry->combine(values, "1.0");
        EXPECT_FALSE(inquiry->isAssigned());
        // The assignment is gone while the last assignment still names Bob, and this pair is what
        // counts as a lost supporter.
        EXPECT_TRUE(inquiry->lostAssignedSupporter());

        inquiry->reserveForSupporter("Carla", "carla", application::dm::CompanyAccountIdentity("A1"));
        // Reserving for somebody else also clears the last assignment, so there is no longer a
        // supporter who could have been lost.
        EXPECT_EQ(owners(), "Carla - - Rita");
        EXPECT_FALSE(inquiry->lostAssignedSupporter()) << "nobody was assigned last";

        inquiry->updateAssignedSupporter(bob);
        // Updating the assigned supporter sets the reservation as well: it moves from Carla to
        // Bob, and the former supporter remains Rita.
        EXPECT_EQ(owners(), "Bob Bob Bob Rita");
        EXPECT_FALSE(inquiry->lostAssignedSupporter()) << "assigned";

        inquiry->eraseKey("lastmodified");
        inquiry->unassignSupporter();
        // Unassigning clears the last assignment together with the current one, so a deliberate
        // release is not mistaken for a lost supporter. The reservation stays with Bob.
        EXPECT_EQ(owners(), "Bob - - Rita");
        EXPECT_FALSE(inquiry->lostAssignedSupporter()) << "not the last assigned";
        inquiry->eraseKey("lastmodified");
        EXPECT_TRUE(writes([&] { inquiry->unassignSupporter(); })) << "stamped though nothing was assigned";
        EXPECT_FALSE(inquiry->get("lastmodified").empty());

        inquiry->unreserveSupporter();
        EXPECT_EQ(owners(), "- - - Rita");
        EXPECT_TRUE(inquiry->isUnclaimed());
        // With the reservation gone nobody has a claim, but the former supporter is still stored,
        // so the request is unclaimed without being new.
        EXPECT_FALSE(inquiry->isNew());
        EXPECT_FALSE(writes([&] {
            // Rita already holds the place of the first supporter, so the attempt with Bob must
            // neither replace her nor write anything.
            inquiry->trySetVeryFirstSupporter(application::dm::OwnerOfInquiryDescription::createBySupporter(bob));
        }));
    });
}

// Any holder writes the keys: values that do not read count as absent, are logged once however
// often they are read, and are never written back.
TEST_F(InquiryRecordTest, ValuesThatDoNotReadAreAbsentAndLoggedOnce)
{
    hx::test::LogCapture capture;
    uint32_t transaction = 0;
    std::string const logged = hx::test::LogCapture::loggedBy([&] {
        on([&] {
            // "not json" fails to parse at all, while the other three bad values are JSON arrays
            // with content that does not fit. The presence of c1 is there, so the empty
            // assignedClient() below follows from the client's unreadable record.
            inquiry->combine({ { "cClientInformation", "[[1]]" }, { "cAssignedTo", "not json" },
                                 { "ClientInInquiryDescription~c1", "[[\"1.0\"]]" }, { "UserIdentity~c1", "u" },
                                 { "ExplicitState", "[\"x\"]" } },
                "1.0");
            // Taken after combine(), so the comparison after the loop covers only the reads and
            // the cache updates.
            transaction = inquiry->currentTransaction();
            // Each round ends with updateCache(), so the later rounds show that refreshing the
            // cache does not log the same values again.
            for (int read = 0; read < 3; ++read) {
                EXPECT_FALSE(inquiry->clientInformation());
                EXPECT_EQ(inquiry->descriptionClientName(), "");
                EXPECT_FALSE(inquiry->isAssigned());
                EXPECT_EQ(inquiry->getClients().size(), 0u);
                EXPECT_TRUE(inquiry->assignedClient().empty());
                // A state that does not read counts as no state, and so the request is open.
                EXPECT_TRUE(inquiry->isOpen());
                inquiry->updateCache();
            }
            EXPECT_EQ(inquiry->currentTransaction(), transaction);
            // The raw text must still be there: the value is treated as absent by the readers but
            // neither removed nor replaced.
            EXPECT_EQ(inquiry->get("cAssignedTo"), "not json");
        });
    });
    for (char const* key : { "cClientInformation", "cAssignedTo", "ClientInInquiryDescription~c1", "ExplicitState" }) {
        std::string const line = std::string("the value of ") + key + " does not read";
        // The first search has to find the line, and a second one starting just behind that hit
        // must find nothing, which together means exactly one entry for each key.
        size_t const first = logged.find(line);
        ASSERT_NE(first, std::string::npos) << key << "\n" << logged;
        EXPECT_EQ(logged.find(line, first + 1), std::string::npos) << key << "\n" << logged;
    }
}

} // namespace
