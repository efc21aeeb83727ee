// A list of support requests: its entries are the keys whose first part is "Inquiry", its
// counter hands out the numbers one after the other.
#include "hx_test/Workers.h"

#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace {

using application::dm::Identity;
using application::dm::Inquiries;
using application::dm::InquiriesImpl;

// The key holds the next number to hand out: a call returns it and stores it plus one. Without the
// key counting starts at 1, so the first call returns 1 and leaves "[2]".
TEST(InquiriesListTest, TheCounterHandsOutTheNextNumberAndWraps)
{
    hx::test::Worker worker;
    hx::test::runOn(worker, [] {
        SmartPtr<InquiriesImpl> list(new InquiriesImpl());
        list->setIdentity("Inquiries~company-1");
        EXPECT_TRUE(list->inquiryTreatments().empty());
        EXPECT_EQ(list->getInquiryID_AndRaiseIt(), 1u);
        EXPECT_EQ(list->get("InquiryIDCounter~Option"), "[2]");
        EXPECT_EQ(list->getInquiryID_AndRaiseIt(), 2u);
        EXPECT_EQ(list->get("InquiryIDCounter~Option"), "[3]");
        EXPECT_TRUE(list->inquiryTreatments().empty()) << "the counter is no entry";
        list->clearTransactions(list->currentTransaction());
        // 4294967295 is the largest 32-bit unsigned value. It is still handed out, and the stored
        // successor wraps to 0.
        list->combine({ { "InquiryIDCounter~Option", "[4294967295]" } }, "1.0");
        EXPECT_EQ(list->getInquiryID_AndRaiseIt(), 4294967295u);
        EXPECT_EQ(list->get("InquiryIDCounter~Option"), "[0]");
    });
}

TEST(InquiriesListTest, EntriesAreTheKeysOfInquiriesWithTheIdentityTheyHold)
{
    hx::test::Worker worker;
    hx::test::runOn(worker, [] {
        SmartPtr<InquiriesImpl> list(new InquiriesImpl());
        list->setIdentity("Inquiries~pc9");
        // The key decides whether something is an entry, the value gives its identity.
        // "Inquiryx~c" and "Computer~d" are left out although their values name inquiries. A tilde
        // inside the name is written {TILDE} in the key, which keeps one real separator there,
        // while the value keeps the plain tilde.
        list->combine(
            { { "InquiryIDCounter~Option", "[3]" }, { "Inquiry~b", "Inquiry~b" },
                { "Inquiry~a{TILDE}x", "Inquiry~a~x" }, { "Inquiryx~c", "Inquiry~c" }, { "Computer~d", "Inquiry~d" } },
            "1.0");
        // The entries do not come in the order given: b was passed before a~x.
        EXPECT_EQ(list->inquiryTreatments(), (std::deque<Identity> { Identity("Inquiry~a~x"), Identity("Inquiry~b") }));

        SmartPtr<application::dm::Inquiry> inquiry(new application::dm::Inquiry());
        inquiry->setIdentity("Inquiry~n~1");
        list->addInquiryPersistant(inquiry);
        // Adding escapes the name in the same way: "n~1" is filed under "n{TILDE}1".
        EXPECT_EQ(list->get("Inquiry~n{TILDE}1"), "Inquiry~n~1");
        list->eraseFromList(application::dm::InquiryIdentity("Inquiry~a~x"));
        list->eraseFromList(application::dm::InquiryIdentity("Inquiry~b"));
        EXPECT_EQ(list->inquiryTreatments(), std::deque<Identity> { Identity("Inquiry~n~1") });
        // An erased key reads as empty text.
        EXPECT_EQ(list->get("Inquiry~a{TILDE}x"), "");
    });
}

// The part before the first tilde is compared whole and with case, after blanks and tabs around it
// are dropped. A key without a tilde is all first part, so "Inquiry" alone matches.
TEST(InquiriesListTest, AKeyIsOfATypeByItsWholeFirstPart)
{
    struct Row {
        char const* key;
        bool inquiry;
    } const rows[] = {
        { "Inquiry~x", true },
        { " Inquiry \t~x", true },
        { "Inquiry", true },
        { "InquiryIDCounter~Option", false },
        { "inquiry~x", false },
        { "", false },
        { "Computer~Inquiry", false },
    };
    for (Row const& row : rows)
        EXPECT_EQ(Inquiries::isOfType(row.key, "Inquiry"), row.inquiry) << row.key;
}

TEST(InquiriesListTest, ConnectedMeansBothSyncBitsAndNothingElse)
{
    hx::test::Worker worker;
    hx::test::runOn(worker, [] {
        SmartPtr<InquiriesImpl> list(new InquiriesImpl());
        bool const connected[] = { false, false, false, true, false };
        for (uint32_t state = 0; state < 5; ++state) {
            // The last turn uses 7 instead of 4: it has both sync bits, as 3 does, plus a further
            // one, and does not count as connected. The check is thus for exactly 3, not for a
            // mask.
            list->setSyncState(state == 4 ? 7 : state);
            EXPECT_EQ(list->isConnectedToServer(), connected[state]) << state;
        }
    });
}

} // namespace
