// The clients of a support request: attendance writes the record and the presence, leaving only
// the record; a customer's computer list follows him, a supporter's is not touched; a user who is
// no client is refused. The end of a session is forgotten by the request that holds it.
#include "InquiryFacade.h"

#include "hx_test/Workers.h"

#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/user/Supporter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using application::dm::ClientInInquiryDescription;
using application::dm::Inquiry;
using application::test::CustomerCopy;
using application::test::InquiryFacade;

// The address doubles as the customer's identity: the tests compare it with userIdentity(), with
// the value under the presence key and with assignedClient().
char const cAnna[] = "homeA/LoggedOnUser~anna";

// The objects are made, used and released on one worker thread, which the test's thread reaches
// through on(). The callbacks from succeeded() and failed() note their results in outcomes in
// order of arrival, so one comparison checks number, kind and order.
struct InquiryClientsTest : testing::Test {
    InquiryClientsTest()
    {
        on([&] {
            inquiry = application::test::inquiryOn(&facade);
            // The customer sits at "pc9" and the list belongs to the same computer, so the look-up
            // the request makes for this customer can be answered with this list.
            customer = new CustomerCopy(cAnna, "pc9", "anna");
            list = new application::dm::InquiriesImpl();
            list->setIdentity("Inquiries~pc9");
        });
    }
    ~InquiryClientsTest() override
    {
        // The references are dropped on the worker, not by the member destructors, which run on
        // the test's thread. The recorded requests go too, since their callbacks and pointers can
        // keep the request alive.
        on([&] {
            facade.requests.clear();
            inquiry = nullptr;
            customer = nullptr;
            list = nullptr;
        });
    }
    // The tests read what the body wrote right after this call, so they rely on it returning only
    // once the body has run.
    void on(std::function<void()> const& body) { hx::test::runOn(worker, body); }
    Inquiry::OnSuccess succeeded()
    {
        // The callback captures the fixture itself, so it must not be called after the fixture is
        // gone.
        return [this] { outcomes.push_back("done"); };
    }
    Inquiry::OnFailure failed()
    {
        // Failures go into the same list as successes, as "error " and the decimal number, so a
        // test can compare a mixed sequence.
        return [this](hx::ErrorID error) { outcomes.push_back("error " + std::to_string(int(error))); };
    }
    // The one client's record: join and leave reason, and whether its presence is there. Read on the
    // worker, which owns the request, from there or from the test's thread.
    std::string record()
    {
        std::string text;
        std::function<void()> const read = [&] {
            std::vector<application::dm::ClientInInquiryDescriptions::Client> const clients
                = inquiry->getClients().clients();
            // Anything but exactly one client yields the count, such as "0 clients", so a failed
            // comparison shows what was found and clients[0] is never read from an empty list.
            if (clients.size() != 1) {
                text = std::to_string(clients.size()) + " clients";
                return;
            }
            text = hx::toString(clients[0]->joinReason()) + " " + hx::toString(clients[0]->leaveReason()) + " "
                + (inquiry->isAvailable(clients[0]) ? "present" : "absent");
        };
        // A body already running on the worker reads directly; on() is for callers on another
        // thread, who wait for the worker to do the reading.
        if (worker.isOwnThread())
            read();
        else
            on(read);
        return text;
    }
    // Answers the last request with the computer's list.
    void answerWithList()
    {
        // This ends only the helper, not the calling test, but it keeps back() from being called
        // on an empty vector.
        ASSERT_FALSE(facade.requests.empty());
        // A copy is taken because the answer runs code of the request, which may ask the facade
        // again; a reference into the vector would not survive its growth.
        InquiryFacade::Request const request = facade.requests.back();
        EXPECT_EQ(request.what, "computer list Computer~pc9");
        on([&] { request.onFound(list); });
    }

    // Members are destroyed in reverse order, so the worker goes last and the facade outlives the
    // request, which was given a plain pointer to it.
    hx::test::Worker worker;
    InquiryFacade facade;
    SmartPtr<Inquiry> inquiry;
    SmartPtr<CustomerCopy> customer;
    SmartPtr<application::dm::InquiriesImpl> list;
    std::vector<std::string> outcomes;
};

TEST_F(InquiryClientsTest, AUserWhoIsNoClientIsRefusedAndNothingIsWritten)
{
    // Four calls take the customer, who has not attended yet; the kick takes a client's
    // description instead of a user, so null stands for a missing client there.
    struct Row {
        char const* what;
        std::function<void()> call;
    } const rows[] = {
        { "renew", [&] { inquiry->renewAttendance(customer, succeeded(), failed()); } },
        { "pause", [&] { inquiry->pauseAttendance(customer, application::dm::LeavedByUser, succeeded(), failed()); } },
        { "leave", [&] { inquiry->leaveByClientItself(customer, succeeded(), failed()); } },
        { "kicked", [&] { inquiry->kickedBySupporter(nullptr, succeeded(), failed()); } },
        { "console", [&] { inquiry->hasToLeaveBecauseOfConsole(customer, succeeded(), failed()); } },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        outcomes.clear();
        on([&] {
            // The transaction number moves when the request writes, so an equal number after the
            // call shows that the refusal left the record alone.
            uint32_t const before = inquiry->currentTransaction();
            row.call();
            EXPECT_TRUE(outcomes.empty()) << "answered inside the call";
            EXPECT_EQ(inquiry->currentTransaction(), before);
        });
        // The refusal arrives after the call has returned. An empty body passes through the worker
        // behind it, so outcomes is filled once this line returns; without it the comparison could
        // come too early.
        on([] {});
        EXPECT_EQ(outcomes, std::vector<std::string> { "error 100522" });
        EXPECT_TRUE(facade.requests.empty());
    }
}

TEST_F(InquiryClientsTest, ACustomerAttendsLeavesAndComesBackInTheSameRecord)
{
    // Kept outside the bodies so that the join time of the first attendance can be compared after
    // the customer has left and come back.
    application::dm::DateTime firstJoin;
    on([&] {
        inquiry->attendVeryFirstTime(customer, succeeded(), failed());
        EXPECT_EQ(record(), "JoinByClientVeryFirstTime UnknownLeaveReason present");
        SmartPtr<ClientInInquiryDescription> const client = inquiry->findDescription(customer);
        ASSERT_TRUE(client);
        EXPECT_EQ(client->userIdentity(), cAnna);
        EXPECT_EQ(inquiry->get(client->presenceKey()), cAnna);
        // The presence can be read with get() but is not among the persistent values, so it is
        // held under an expiring key while the client's record stays.
        EXPECT_EQ(inquiry->getPersistantValues().count(client->presenceKey()), 0u) << "the presence expires";
        EXPECT_FALSE(inquiry->get("lastmodified").empty());
        EXPECT_EQ(inquiry->assignedClient(), cAnna);
        EXPECT_TRUE(inquiry->isClientOfInquiry(customer));
        firstJoin = client->initialJoinDateTime();
        EXPECT_FALSE(firstJoin.empty());
    });
    // Attending made the request look up the list of the customer's computer. Once that is
    // answered, one "done" has arrived and the list holds the request under its own identity.
    answerWithList();
    on([] {});
    EXPECT_EQ(outcomes, std::vector<std::string> { "done" });
    on([&] { EXPECT_EQ(list->get("Inquiry~1"), "Inquiry~1"); });

    on([&] { inquiry->leaveByClientItself(customer, succeeded(), failed()); });
    // The record is read before the look-up is answered: the leave reason is written first, and
    // the computer's list follows later.
    EXPECT_EQ(record(), "JoinByClientVeryFirstTime LeavedByUser present") << "the presence stays";
    // Presence alone does not make a client: with the leave reason LeavedByUser the customer no
    // longer counts, though his presence key is still there.
    on([&] { EXPECT_FALSE(inquiry->isClientOfInquiry(customer)); });
    answerWithList();
    on([] {});
    EXPECT_EQ(outcomes, (std::vector<std::string> { "done", "done" }));
    // Leaving takes the entry out of the list again, and a missing key reads as the empty string.
    on([&] { EXPECT_EQ(list->get("Inquiry~1"), ""); });

    // Coming back changes the join reason and resets the leave reason in the same record, while
    // the initial join time stays that of the first attendance. This look-up is left unanswered.
    on([&] { inquiry->renewAttendance(customer, succeeded(), failed()); });
    EXPECT_EQ(record(), "JoinByClientAgain UnknownLeaveReason present");
    on([&] { EXPECT_EQ(inquiry->findDescription(customer)->initialJoinDateTime(), firstJoin); });
    on([&] { EXPECT_TRUE(inquiry->isClientOfInquiry(application::dm::UserIdentity(cAnna))); });

    // The rows build on each other: each starts from the record the row before left behind.
    // Leaving in three ways keeps the join reason JoinByClientAgain, and the last row sets both
    // reasons back as at a first attendance.
    struct Row {
        char const* what;
        std::function<void()> call;
        std::string record;
    } const rows[] = {
        { "pause",
            [&] {
                inquiry->pauseAttendance(customer, application::dm::LeavedDueToLostConnection, succeeded(), failed());
            },
            "JoinByClientAgain LeavedDueToLostConnection present" },
        { "console", [&] { inquiry->hasToLeaveBecauseOfConsole(customer, succeeded(), failed()); },
            "JoinByClientAgain SomebodyLoggedInLocally present" },
        { "kicked", [&] { inquiry->kickedBySupporter(inquiry->findDescription(customer), succeeded(), failed()); },
            "JoinByClientAgain KickedBySupporter present" },
        { "again the first time", [&] { inquiry->attendVeryFirstTime(customer, succeeded(), failed()); },
            "JoinByClientVeryFirstTime UnknownLeaveReason present" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        // Answered requests stay in the facade's vector, so the test compares with the count
        // before the call; each change of attendance must add exactly one look-up.
        size_t const asked = facade.requests.size();
        on(row.call);
        EXPECT_EQ(record(), row.record);
        EXPECT_EQ(facade.requests.size(), asked + 1);
    }
    // A failing look-up of the list reaches the caller; the record stays written.
    outcomes.clear();
    // back() is the look-up of the last row. Those of the other rows stay unanswered, so this
    // failure is the only outcome after the clear.
    on([&] { facade.requests.back().onError(hx::hx_WrongName); });
    EXPECT_EQ(outcomes, std::vector<std::string> { "error " + std::to_string(int(hx::hx_WrongName)) });
}

TEST_F(InquiryClientsTest, ASupporterAsClientTouchesNoComputerList)
{
    on([&] {
        SmartPtr<application::dm::Supporter> const rita
            = application::test::supporterCopy("homeS/Supporter~rita", "Rita", "rita");
        // Both calls are made in one body, so neither answer can have arrived when outcomes is
        // checked at its end. No look-up of a list is involved, so both succeed without the test
        // answering anything.
        inquiry->attendVeryFirstTime(rita, succeeded(), failed());
        inquiry->leaveByClientItself(rita, succeeded(), failed());
        EXPECT_TRUE(outcomes.empty());
    });
    on([] {});
    EXPECT_EQ(outcomes, (std::vector<std::string> { "done", "done" }));
    EXPECT_TRUE(facade.requests.empty());
    EXPECT_EQ(record(), "JoinByClientVeryFirstTime LeavedByUser present");
}

TEST_F(InquiryClientsTest, WithoutIdentityTheClientIsNoLongerPresentAndNotTheCustomer)
{
    on([&] {
        inquiry->attendVeryFirstTime(customer, succeeded(), failed());
        SmartPtr<ClientInInquiryDescription> const client = inquiry->findDescription(customer);
        client->userIdentity(application::dm::UserIdentity());
        // The stamp is removed first so that finding it again afterwards proves that attend()
        // wrote it.
        inquiry->eraseKey("lastmodified");
        inquiry->attend(client, succeeded(), failed());
        EXPECT_FALSE(inquiry->get("lastmodified").empty());
        // Attending with an empty user identity leaves no presence value, and so no assigned
        // client, but the client's record with its join reason remains, as the last check shows.
        EXPECT_TRUE(inquiry->get(client->presenceKey()).empty());
        EXPECT_TRUE(inquiry->assignedClient().empty());
    });
    EXPECT_EQ(record(), "JoinByClientVeryFirstTime UnknownLeaveReason absent");
}

TEST_F(InquiryClientsTest, TheEndOfASessionIsForgottenAndARequestMadeForItEnds)
{
    // assignedAfter is the session still assigned once the named one has ended, and state is the
    // stored ExplicitState. Ending "home/Session~2" leaves "home/Session~1" assigned. The state
    // becomes "[2]", the text erase() stores, for the two reasons that are no support case, even
    // when another session ended.
    struct Row {
        char const* what;
        application::dm::ReasonOfInquiryCreation reason;
        char const* ended;
        char const* assignedAfter;
        char const* state;
    } const rows[] = {
        { "the assigned session of a case", application::dm::SupporterCreatedSupportCase, "home/Session~1", "", "" },
        { "another session of a case", application::dm::ClientCreatedSupportCase, "home/Session~2", "home/Session~1",
            "" },
        { "the session of a session-only request", application::dm::SessionForRemoteHostAccess, "home/Session~1", "",
            "[2]" },
        { "another session of a request of no reason", application::dm::Unknown_Reason, "home/Session~2",
            "home/Session~1", "[2]" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        facade.requests.clear();
        outcomes.clear();
        on([&] {
            inquiry = application::test::inquiryOn(&facade);
            inquiry->set(row.reason);
            inquiry->setExpiringKey("AssignedRemoteAccess", "home/Session~1");
            inquiry->eraseSession(hx::sl_TimeOut, application::dm::SessionIdentity(row.ended), succeeded(), failed());
            EXPECT_EQ(inquiry->assignedSession(), row.assignedAfter);
            // The end time is written only if the assigned session was the one that ended. With
            // assignedAfter "" the right side is false, so a time must be there; with
            // "home/Session~1" it is true, so none may be.
            EXPECT_EQ(inquiry->get("cEndTimeOfLastAssignedSession").empty(), *row.assignedAfter != 0);
            EXPECT_EQ(inquiry->get("ExplicitState"), row.state);
        });
        // The named session is to be destroyed in every row, assigned or not. The check also
        // ensures that requests[0] exists.
        ASSERT_EQ(facade.asked(), std::vector<std::string> { std::string("destroy ") + row.ended });
        on([&] { facade.requests[0].onError(hx::sl_WrongState); });
        EXPECT_EQ(outcomes, std::vector<std::string> { "error " + std::to_string(int(hx::sl_WrongState)) });
    }
}

} // namespace
