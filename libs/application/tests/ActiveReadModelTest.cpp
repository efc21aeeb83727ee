// The active read model following its request on a worker standing for the domain model's thread:
// values another program writes into the request reach the read model's queries and followers, and
// the objects bound to it tell the read model's signals. Made by hand, without a facade: nothing is
// looked up, bindings the request no longer names are emptied.
#include "LineChat.h"
#include "ReadModelEntries.h"
#include "hx_test/Workers.h"

#include "delegate/CallBack.h"
#include "domainmodel/StoredForm.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "policies/CallPolicy.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

using application::dm::Chat;
using application::dm::Inquiry;
using application::dm::InquiryRdModelProjection;
using application::dm::InquiryRdModelProjectionActive;
using application::dm::LoggedOnUser;
using application::dm::Supporter;
using application::dm::User;
using application::dm::UserIdentity;

// Counts the signals by kind and keeps the last state seen. The counts show how often a follower
// was told, the kept values what he could read at that moment.
class ActiveModelFollower : public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
    // Disconnects while the counters still exist, before the base class is destroyed.
    ~ActiveModelFollower() override { disconnect_all(); }
    void told(SmartPtr<InquiryRdModelProjection> const& model)
    {
        ++calls;
        // Read from the model during the signal itself, so a test can tell that the new state was
        // already in place when followers heard of it.
        finished = model->isFinished();
    }
    void toldChat(SmartPtr<Chat> const&) { ++chats; }
    void toldHistory(SmartPtr<Chat> const&) { ++histories; }
    void toldNotes(SmartPtr<Chat> const&) { ++notes; }
    void toldSupporter(SmartPtr<Supporter> const& supporter)
    {
        ++supporters;
        lastSupporter = supporter;
    }
    // Resets the counts only; `finished` and `lastSupporter` keep their last values.
    void forget() { calls = chats = histories = notes = supporters = 0; }
    int calls = 0;
    bool finished = false;
    int chats = 0;
    int histories = 0;
    int notes = 0;
    int supporters = 0;
    SmartPtr<Supporter> lastSupporter;
};

// A session whose participants the test names.
class ParticipantsSession : public application::dm::Session {
public:
    application::dm::DateTime creationTime() const override { return application::dm::DateTime(1394183102, 0); }
    std::string sessionNameIdentity() const override { return "SessionName~87654321"; }
    int64_t durationSec() const override { return 0; }
    void close(std::string const&, OnResult const&, OnFailure const&) override { }
    void serialize(sl::Message&) const override { }
    bool isSessionParticipant(SmartPtr<User> const& user) const override
    {
        // Compares identities, not objects, so a fresh copy of a participant counts. No user is no
        // participant.
        return user && members.count(user->userIdentity()) != 0;
    }

    std::set<UserIdentity> members;
};

// A copy of the user object at `address`.
template <class T> SmartPtr<T> userAt(std::string const& address)
{
    // Every call creates a new object. Two users with one address are equal to the read model only
    // if it compares identities.
    SmartPtr<T> user(new T());
    user->setForeignCopy(true);
    user->setAddr(address);
    return user;
}

struct ActiveReadModelTest : testing::Test {
    ActiveReadModelTest()
    {
        on([&] {
            inquiry = new Inquiry();
            inquiry->setIdentity("Inquiry~1");
            // The state "[0]" is an open request; the tests below write "[1]" for closed and "[2]"
            // for erased. The values are stored before the read model is given the request, so its
            // first copy already finds them.
            inquiry->combine({ { "ExplicitState", "[0]" }, { "DescriptionTitle", "Drucker" }, { "InquiryId", "[42]" },
                                 { "ReasonOfCreation", "[1]" } },
                "1.0");
            model = new InquiryRdModelProjectionActive();
            model->set(inquiry);
            // Before the first copy the request counts as finished.
            EXPECT_TRUE(model->isFinished());
        });
        // The first copy of the request's values comes from the queue. After this the tests find
        // the read model open and filled.
        settle();
    }
    ~ActiveReadModelTest() override
    {
        // The follower is cut off before the shutdown, so nothing told while the read model ends
        // reaches it. The last references are then dropped on the worker, where the objects were
        // made.
        on([&] {
            follower.disconnect_all();
            model->onShutdownBegin();
            model = nullptr;
            inquiry = nullptr;
        });
    }
    void on(std::function<void()> body) { hx::test::runOn(worker, std::move(body)); }
    void settle()
    {
        // Each empty body waits behind the work already queued. Several rounds are needed because
        // a queued step, such as copying the request, can queue a further one, such as telling the
        // followers.
        for (int i = 0; i < 3; ++i)
            on([] {});
    }

    // Declared first, so the worker outlives the follower and the pointers below it.
    hx::test::Worker worker { "active model" };
    ActiveModelFollower follower;
    SmartPtr<Inquiry> inquiry;
    SmartPtr<InquiryRdModelProjectionActive> model;
};

TEST_F(ActiveReadModelTest, AClosingWrittenByAnotherProgramFinishesTheReadModelAndTellsItsFollowers)
{
    on([&] {
        EXPECT_FALSE(model->isFinished());
        EXPECT_EQ(model->descriptionTitle(), "Drucker");
        EXPECT_EQ(model->inquiryId(), 42u);
        EXPECT_TRUE(model->reasonOfCreationIsA_SupportCaseByClient());
        model->subscribeInquiryModelChange(&follower, &ActiveModelFollower::told);
        // Subscribing tells the follower at once, without a turn of the queue. The count therefore
        // starts at one, and the checks for at least two below mean that a real change was told.
        EXPECT_EQ(follower.calls, 1);
    });
    // The server's state as another program left it.
    on([&] { inquiry->combine({ { "ExplicitState", "[1]" } }, "1.0"); });
    settle();
    on([&] {
        EXPECT_TRUE(model->isFinished());
        EXPECT_FALSE(model->isErased());
        EXPECT_GE(follower.calls, 2);
        EXPECT_TRUE(follower.finished);
    });
    on([&] { inquiry->combine({ { "ExplicitState", "[2]" } }, "1.0"); });
    settle();
    on([&] {
        EXPECT_TRUE(model->isErased());
        // An erased request is closed to everybody, and asking without a user is allowed.
        EXPECT_FALSE(model->inquiryCanBeLookedAtByUser(nullptr));
    });
}

TEST_F(ActiveReadModelTest, ANewTitleIsCopiedAndFollowersAreTold)
{
    on([&] { model->subscribeInquiryModelChange(&follower, &ActiveModelFollower::told); });
    // Only the changed key is passed in. The state keeps its earlier value, which is why the
    // follower still sees an unfinished request below.
    on([&] { inquiry->combine({ { "DescriptionTitle", "Scanner" } }, "1.0"); });
    settle();
    on([&] {
        EXPECT_EQ(model->descriptionTitle(), "Scanner");
        EXPECT_GE(follower.calls, 2);
        EXPECT_FALSE(follower.finished);
    });
}

// The three chats given at creation tell their own signals at every change; only a change of the
// support notes is a change of the read model too.
TEST_F(ActiveReadModelTest, TheChatsTellTheirOwnSignalsAndOnlyTheNotesTheReadModel)
{
    // Declared outside the bodies so that they last over several turns. They are created and, at
    // the end, released on the worker.
    SmartPtr<application::test::LineChat> chat;
    SmartPtr<application::test::LineChat> history;
    SmartPtr<application::test::LineChat> notes;
    on([&] {
        chat = new application::test::LineChat();
        history = new application::test::LineChat();
        notes = new application::test::LineChat();
        chat->setIdentity("Chat~c");
        history->setIdentity("Chat~h");
        notes->setIdentity("Chat~n");
        // Connected before the chats are set, so the signals of the bindings are counted as well.
        // Unlike subscribeInquiryModelChange(), connecting to the event is not expected to tell
        // anything by itself.
        model->chatChangedEvent().connect(&follower, &ActiveModelFollower::toldChat);
        model->historyChangedEvent().connect(&follower, &ActiveModelFollower::toldHistory);
        model->notesChangedEvent().connect(&follower, &ActiveModelFollower::toldNotes);
        model->inquiryModelChangedEvent().connect(&follower, &ActiveModelFollower::told);
        // The pair carries the chat first and the history second. The support notes go through an
        // overload of their own, which takes a plain chat pointer.
        model->set(InquiryRdModelProjectionActive::Chats(chat, history));
        model->set(SmartPtr<Chat>(notes));
    });
    settle();
    on([&] {
        // Each binding tells once from the queue.
        EXPECT_EQ(follower.chats, 1);
        EXPECT_EQ(follower.histories, 1);
        EXPECT_EQ(follower.notes, 1);
        EXPECT_EQ(model->assignedChatIdentity(), "Chat~c");
        EXPECT_EQ(model->assignedHistoryIdentity(), "Chat~h");
        EXPECT_EQ(model->supportNotesIdentity(), "Chat~n");
        // The bindings changed the read model too, so the counts start again before the chats
        // change.
        follower.forget();
        chat->notifyChange();
        history->notifyChange();
    });
    settle();
    on([&] {
        EXPECT_EQ(follower.chats, 1);
        EXPECT_EQ(follower.histories, 1);
        // Neither the chat nor the history counts as a change of the read model; the notes below
        // do.
        EXPECT_EQ(follower.calls, 0);
        follower.forget();
        notes->notifyChange();
    });
    settle();
    on([&] {
        EXPECT_EQ(follower.notes, 1);
        EXPECT_EQ(follower.chats, 0);
        EXPECT_GE(follower.calls, 1);
        // Cut at the end: a chat's change no longer reaches the read model.
        model->onShutdownBegin();
        // Reset after the shutdown, so that only the chat's later change could raise a count.
        follower.forget();
        chat->notifyChange();
    });
    settle();
    on([&] {
        EXPECT_EQ(follower.chats, 0);
        // Releases the chats on the worker, not with the locals at the end of the test.
        chat = history = notes = nullptr;
    });
}

// A supporter taken off the request is told twice as empty (at once and from the queue), each
// time a change of the read model; the last assigned supporter bound before stays.
TEST_F(ActiveReadModelTest, ASupporterTakenOffIsToldEmptyTwiceAndTheLastAssignedStays)
{
    SmartPtr<Supporter> rita;
    on([&] {
        rita = userAt<Supporter>("h2/Supporter~3");
        // The request has to name the supporter before he is bound, since bindings it does not
        // name are emptied. Both keys name the same one, as assigned and as last assigned.
        inquiry->combine({ { "cAssignedTo", application::test::keptOwnerEntry("h2/Supporter~3") },
                             { "cLastAssignedTo", application::test::keptOwnerEntry("h2/Supporter~3") } },
            "1.0");
        model->set(rita);
        // Connected after the binding, and still told once: that signal comes from the queue,
        // after this body has ended.
        model->supporterChangedEvent().connect(&follower, &ActiveModelFollower::toldSupporter);
    });
    settle();
    on([&] {
        EXPECT_EQ(follower.supporters, 1);
        EXPECT_EQ(follower.lastSupporter, rita);
        EXPECT_TRUE(model->isAssigned());
        EXPECT_TRUE(model->isAssignedSupporter(rita));
        EXPECT_FALSE(model->isUnclaimed());
        EXPECT_EQ(model->lastAssignedSupporter(), rita);
        // Connected only now, so `calls` counts what the removal causes and nothing from the
        // binding.
        model->inquiryModelChangedEvent().connect(&follower, &ActiveModelFollower::told);
        follower.forget();
        inquiry->unassignSupporter();
    });
    settle();
    on([&] {
        EXPECT_EQ(follower.supporters, 2);
        EXPECT_FALSE(follower.lastSupporter);
        EXPECT_GE(follower.calls, 2);
        EXPECT_FALSE(model->isAssigned());
        EXPECT_FALSE(model->hasAssignedSupporter());
        // The two questions part here: the request no longer counts as having a last assigned
        // supporter, yet the object bound as such is still returned below.
        EXPECT_FALSE(model->hasLastAssignedSupporter());
        EXPECT_FALSE(model->isAssignedSupporter(rita));
        EXPECT_EQ(model->lastAssignedSupporter(), rita);
        // Released on the worker, like the other objects of the model.
        rita = nullptr;
    });
}

// Every client the request records counts, not only its first; the chat is followed by the users
// taking part in the bound session and by the assigned supporter, while the request is open.
TEST_F(ActiveReadModelTest, ClientsAndWhoFollowsTheChat)
{
    SmartPtr<ParticipantsSession> session;
    Inquiry::Values keys;
    on([&] {
        // Kept in a variable because the closing further down passes the same values again with
        // the state added.
        keys = { { "cAssignedTo", application::test::keptOwnerEntry("h2/Supporter~3") },
            { "ClientInInquiryDescription~c1",
                application::test::keptClientEntry("h3/LoggedOnUser~1", "2023-11-14T22:13:20:250Z") },
            { "UserIdentity~c1", "h3/LoggedOnUser~1" },
            { "ClientInInquiryDescription~c2",
                application::test::keptClientEntry("h4/LoggedOnUser~2", "2023-11-15T09:00:00:000Z") },
            { "UserIdentity~c2", "h4/LoggedOnUser~2" }, { "AssignedRemoteAccess", "h2/Session~5" } };
        inquiry->combine(keys, "1.0");
        session = new ParticipantsSession();
        // The same address as in "AssignedRemoteAccess" above, so the request names this session
        // and the binding stays.
        session->setAddr("h2/Session~5");
        session->members = { UserIdentity("h5/LoggedOnUser~5") };
        model->set(SmartPtr<application::dm::Session>(session));
    });
    settle();
    // User 5 is interested as a participant of the session, Supporter~3 as the assigned one. The
    // two clients are not among the session's members, so being a client alone does not make them
    // followers of the chat. Supporter~4 shows that being a supporter is not enough either.
    struct Row {
        char const* address;
        bool supporter;
        bool client;
        bool interested;
    } const rows[] = {
        { "h3/LoggedOnUser~1", false, true, false },
        { "h4/LoggedOnUser~2", false, true, false },
        { "h5/LoggedOnUser~5", false, false, true },
        { "h2/Supporter~3", true, false, true },
        { "h6/Supporter~4", true, false, false },
        { "h9/LoggedOnUser~9", false, false, false },
    };
    on([&] {
        // One client is the assigned one, the earlier joiner c1, while isClientOfInquiry() below
        // holds for c1 and c2 alike.
        EXPECT_EQ(model->assignedClientIdentity(), "h3/LoggedOnUser~1");
        for (Row const& row : rows) {
            SmartPtr<User> const user = row.supporter ? SmartPtr<User>(userAt<Supporter>(row.address))
                                                      : SmartPtr<User>(userAt<LoggedOnUser>(row.address));
            EXPECT_EQ(model->isClientOfInquiry(user), row.client) << row.address;
            EXPECT_EQ(model->isMySelfInteresstedInChat(user), row.interested) << row.address;
        }
        // Without a user nobody is interested, even while the request is open.
        EXPECT_FALSE(model->isMySelfInteresstedInChat(nullptr));
        // The same request, closed.
        keys["ExplicitState"] = "[1]";
        inquiry->combine(keys, "1.0");
    });
    settle();
    on([&] {
        ASSERT_TRUE(model->isFinished());
        // The session is still bound after the closing, so the refusals below come from the
        // request's state and not from a lost session.
        ASSERT_TRUE(model->hasAssignedSession());
        for (Row const& row : rows) {
            SmartPtr<User> const user = row.supporter ? SmartPtr<User>(userAt<Supporter>(row.address))
                                                      : SmartPtr<User>(userAt<LoggedOnUser>(row.address));
            EXPECT_FALSE(model->isMySelfInteresstedInChat(user)) << row.address;
        }
        session = nullptr;
    });
}

} // namespace
