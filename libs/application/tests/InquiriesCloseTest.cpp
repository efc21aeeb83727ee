// Closing a listed support request: its session is finished, a closing line goes into its history
// chat while it is open, and it ends closed whatever failed on the way. Erasing drops the entry at
// once and destroys the request when it is found.
#include "InquiryFacade.h"
#include "LineChat.h"

#include "hx_test/Workers.h"

#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/Session.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

using application::dm::Inquiry;
using application::test::InquiryFacade;
using application::test::LineChat;
using Asked = std::vector<std::string>;

// The domain objects are made, used and released on the worker's thread through `on`. The facade
// keeps each repository request until the test takes and answers it, so the test decides when and
// how a step ends.
struct InquiriesCloseTest : testing::Test {
    InquiriesCloseTest()
    {
        on([&] {
            list = new application::dm::InquiriesImpl();
            list->setIdentity("Inquiries~A1");
            list->setRepository(&facade);
            inquiry = application::test::inquiryOn(&facade);
            // These two keys name what closing has to deal with: they lead to the later requests
            // "chat Chat~h" and "destroy homeB/Session~1".
            inquiry->setPersistantKey("AssignedHistory", "Chat~h");
            inquiry->setExpiringKey("AssignedRemoteAccess", "homeB/Session~1");
            inquiry->set(application::dm::ClientCreatedSupportCase);
            list->addInquiryPersistant(inquiry);
            user = new application::test::CustomerCopy("homeA/LoggedOnUser~anna", "pc9", "anna");
        });
    }
    ~InquiriesCloseTest() override
    {
        on([&] {
            // Open requests go first, with whatever their callbacks hold. The pointers are emptied
            // here because the member destructors would release the objects on the test's thread
            // instead of the worker's.
            facade.requests.clear();
            list->onShutdownBegin();
            list = nullptr;
            inquiry = nullptr;
            user = nullptr;
        });
    }
    // The bodies capture the test's locals by reference and the tests read the results right
    // afterwards, so this must not return before the body has run.
    void on(std::function<void()> const& body) { hx::test::runOn(worker, body); }
    // The oldest open request, which must be `what`.
    InquiryFacade::Request take(std::string const& what)
    {
        // An empty queue is noted as a failure and gives an empty request, so front() is never
        // called on it. ASSERT_ cannot be used here, as it needs a function returning void.
        EXPECT_FALSE(facade.requests.empty()) << what;
        if (facade.requests.empty())
            return {};
        InquiryFacade::Request const request = facade.requests.front();
        // Removed before it is answered, so that a request raised by the answer is the next one to
        // take.
        facade.requests.erase(facade.requests.begin());
        EXPECT_EQ(request.what, what);
        return request;
    }

    hx::test::Worker worker;
    InquiryFacade facade;
    SmartPtr<application::dm::InquiriesImpl> list;
    SmartPtr<Inquiry> inquiry;
    SmartPtr<application::dm::User> user;
};

TEST_F(InquiriesCloseTest, CloseWritesTheLineOnlyForAnOpenRequestAndAlwaysCloses)
{
    struct Row {
        char const* what;
        bool closedBefore;
        bool sessionGone;
        bool chatFound;
        bool line;
    };
    // The line is expected when the request was open and the chat is found; a session that could
    // not be destroyed does not hold it back.
    Row const rows[] = {
        { "open, session destroyed, chat there", false, true, true, true },
        { "open, session not destroyed", false, false, true, true },
        { "open, no history chat", false, true, false, false },
        { "closed already", true, true, true, false },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        // A new chat for each row, so its lines come from this row alone.
        SmartPtr<LineChat> const chat(new LineChat());
        on([&] {
            // The rows share one request, so the session key is set again and the request reopened
            // before the row's own start state is applied.
            inquiry->setExpiringKey("AssignedRemoteAccess", "homeB/Session~1");
            inquiry->reOpen();
            if (row.closedBefore)
                inquiry->close();
            list->closeInquiry(application::dm::InquiryIdentity("Inquiry~1"), user);
        });
        InquiryFacade::Request const find = take("find Inquiry~1");
        // Each answer raises the next request, so the order of the take calls is the order being
        // checked: request, session, destroying the session, history chat.
        on([&] { find.onFound(inquiry); });
        InquiryFacade::Request const session = take("session");
        // The session object cannot be had, so closing goes on to destroy it by its identity.
        on([&] { session.onError(hx::hx_DoesNotExists); });
        InquiryFacade::Request const destroy = take("destroy homeB/Session~1");
        on([&] {
            if (row.sessionGone)
                destroy.onDone();
            else
                destroy.onError(hx::sl_WrongState);
        });
        // The chat is asked for in all rows, even when destroying the session failed or the
        // request was closed before.
        InquiryFacade::Request const history = take("chat Chat~h");
        on([&] {
            if (row.chatFound)
                history.onFound(chat);
            else
                history.onError(hx::hx_DoesNotExists);
        });
        std::string expected;
        on([&] {
            // Built on the worker, because the user belongs to its thread. The line carries the
            // display name and the full identity of whoever closed the request.
            expected = "chat " + user->displayName() + " homeA/LoggedOnUser~anna: Der Supportfall wurde geschlossen.";
            EXPECT_EQ(inquiry->explicitState(), application::dm::ExplicitClosed);
            // The state is also checked as stored text, the form kept under the key.
            EXPECT_EQ(inquiry->get("ExplicitState"), "[1]");
        });
        EXPECT_EQ(chat->lines, row.line ? Asked { expected } : Asked {});
        EXPECT_TRUE(facade.requests.empty());
    }
}

TEST_F(InquiriesCloseTest, EraseDropsTheEntryAtOnceAndDestroysOnlyAFoundRequest)
{
    for (bool const found : { true, false }) {
        SCOPED_TRACE(found ? "found" : "gone");
        on([&] {
            // Added again for the second pass, since the first one removed the entry.
            list->addInquiryPersistant(inquiry);
            list->eraseInquiry(application::dm::InquiryIdentity("Inquiry~1"));
            // Checked before the find request is answered: the entry goes whether or not the
            // request still exists.
            EXPECT_TRUE(list->inquiryTreatments().empty());
        });
        // A request that is gone is not reported: no failure callback is asked for.
        InquiryFacade::Request const find = take("find Inquiry~1");
        EXPECT_FALSE(find.onError);
        if (found) {
            on([&] { find.onFound(inquiry); });
            take("destroy request Inquiry~1");
        }
        // For a request that is gone, the unanswered find is the last thing asked; no destroy
        // follows.
        EXPECT_TRUE(facade.requests.empty());
    }
}

// A session owned here whose "close" answers when the test says so.
class ClosingSession : public application::dm::Session {
public:
    // Registered by name, so that a call of "close" made through the session's function table
    // reaches the method below.
    ClosingSession() { registerFunction("close", &ClosingSession::close); }
    application::dm::DateTime creationTime() const override { return {}; }
    std::string sessionNameIdentity() const override { return "SessionName~1"; }
    int64_t durationSec() const override { return 0; }
    // Keeps the success callback instead of calling it, so the session stays in the middle of
    // closing until the test answers. The failure callback is not kept.
    void close(std::string const& caller, OnResult const& onResult, OnFailure const&) override
    {
        callers.push_back(caller);
        answer = onResult;
    }
    void serialize(sl::Message&) const override { }
    std::vector<std::string> callers;
    OnResult answer;
};

TEST_F(InquiriesCloseTest, AFoundSessionIsClosedAndTheFinishWaitsForItsAnswer)
{
    std::vector<std::string> outcomes;
    SmartPtr<ClosingSession> session;
    on([&] {
        session = new ClosingSession();
        inquiry->finishSession([&] { outcomes.push_back("done"); },
            [&](hx::ErrorID error) { outcomes.push_back("error " + std::to_string(int(error))); });
    });
    InquiryFacade::Request const found = take("session");
    on([&] { found.onFound(session); });
    // An empty step queued behind what the answer left on the worker, so the next step sees the
    // call to the session already made.
    on([] {});
    on([&] {
        EXPECT_EQ(session->callers.size(), 1u) << "\"close\" called once";
        EXPECT_TRUE(outcomes.empty()) << "not finished before the session answers";
        // Leaves only this lambda when it fails, which keeps the empty callback from being called.
        ASSERT_TRUE(session->answer);
        session->answer("[]");
    });
    on([] {});
    EXPECT_EQ(outcomes, Asked { "done" });
    // The destroy request belongs to the path where the session is not found, as in the close test
    // above.
    EXPECT_TRUE(facade.requests.empty()) << "a closed session is not erased again";
    // The last reference held by the test is dropped on the worker's thread.
    on([&] { session = nullptr; });
}

TEST_F(InquiriesCloseTest, ASessionOfAnotherClassFailsTheFinish)
{
    std::vector<std::string> outcomes;
    on([&] {
        inquiry->finishSession([&] { outcomes.push_back("done"); },
            [&](hx::ErrorID error) { outcomes.push_back("error " + std::to_string(int(error))); });
    });
    InquiryFacade::Request const session = take("session");
    // The list serves as an object that is found but is no Session. The finish then reports
    // sl_WrongType through its failure callback and does not go on to destroy anything.
    on([&] { session.onFound(list); });
    EXPECT_EQ(outcomes, Asked { "error " + std::to_string(int(hx::sl_WrongType)) });
    EXPECT_TRUE(facade.requests.empty()) << "nothing erased";
}

} // namespace
