// The model the trays read: the two roles read one session each by their own rules, and each role
// hears the changes of the objects it follows, and only those; the model of a request hands on its
// supporter and session announcements; this computer's file transfers reach their own listeners
// from the first on, on the model's thread; the in-session page's objects follow the resource of
// each session on their own thread until stopped; the main window's and the start page's models
// tell what changed, on their own thread, each followed object announcing itself once.
#include "SettableResource.h"
#include "TrayModel.h"

#include "presentation/UI/InSessionObjects.h"
#include "presentation/UI/RoleViewModel.h"

#include "delegate/CallBack.h"
#include "domainmodel/user/Supporter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace dm = application::dm;
using client::test::RH_TrayTest;
using client::test::TrayMembership;
using client::test::TrayReadModel;
using client::test::TraySession;

// A request whose remote access the test switches.
class SwitchedRequest : public TrayReadModel {
public:
    // The flag is changed without an announcement, so a model that is to give the right answer has
    // to ask the request each time.
    bool isWithActiveRemoteAccess() const override { return remoteAccess; }
    bool remoteAccess = true;
};

// Counts the model's change notifications.
struct Listener : hx::delegate::CallBack {
    // Disconnects while this class's own members still exist; the base class's destructor runs
    // only after they are gone.
    ~Listener() override { disconnect_all(); }
    void onChange() { ++changes; }
    int changes = 0;
};

// Notes what the model tells, in the order it tells it.
struct Told : hx::delegate::CallBack {
    // The handlers write to the members below, so the connections have to end before those are
    // destroyed.
    ~Told() override { disconnect_all(); }
    void onChange() { heard.emplace_back("change"); }
    void onSupporter(SmartPtr<dm::Supporter> const& announced)
    {
        heard.emplace_back("supporter");
        supporter = announced;
    }
    void onSession(SmartPtr<dm::Session> const& announced)
    {
        heard.emplace_back("session");
        session = announced;
    }
    // One list for the three kinds of announcement, so that their order can be checked and not
    // just their number.
    std::vector<std::string> heard;
    SmartPtr<dm::Supporter> supporter;
    SmartPtr<dm::Session> session;
};

// Adds a counting listener to the tray's fixture. The listener is one for the whole test, so its
// count is meaningful as long as a test hangs it on one model.
class RoleViewModelTest : public RH_TrayTest {
protected:
    // The model, with the listener counting its changes from now on.
    std::shared_ptr<RoleViewModel> listenedTo(std::shared_ptr<RoleViewModel> model)
    {
        // The queue runs before the model is returned, so first announcements are already counted:
        // a test can check right away that there were none, or at least one, and later changes
        // start from a quiet model.
        model->onChange(&listener, &Listener::onChange);
        settle();
        return model;
    }
    // Whether the listener heard of the change once the queue ran.
    template <class Change> bool heard(Change const& change)
    {
        // Compares the count before and after, so several notifications for one change also count
        // as heard. Where the exact number matters, the tests further down compare whole lists
        // instead.
        int const before = listener.changes;
        change();
        settle();
        return listener.changes > before;
    }

    Listener listener;
};

// The same session is read by two models at once. The remote host's needs this user as presenter,
// and as controller somebody else; the customer module's needs an active remote access and this
// user as presenter, and takes any controller.
TEST_F(RoleViewModelTest, EachRoleReadsTheSessionByItsOwnRules)
{
    SmartPtr<dm::LoggedOnUser> const me = newUser("LoggedOnUser~me");
    SmartPtr<SwitchedRequest> request(new SwitchedRequest());
    SmartPtr<TraySession> session(new TraySession());
    request->session = session;
    // The membership is filled before the models are made, so no announcement is needed for them
    // to find the request.
    membership->member = me;
    membership->current = request;
    std::shared_ptr<RoleViewModel> const host = RoleViewModel::ofRemoteHost(repository());
    // This model is handed its user and request, while the remote host's finds them through the
    // repository.
    std::shared_ptr<RoleViewModel> const customer = RoleViewModel::ofRequest(repository(), me, request);
    settle();
    ASSERT_TRUE(host->withinSession());
    // The conversion gives both sides the same pointer type for the comparison.
    EXPECT_EQ(host->request(), SmartPtr<dm::InquiryRdModelProjection>(request));
    EXPECT_FALSE(customer->withinSession()) << "the customer module follows no session object";

    // A participant by name; "me" is the logged-on user, whose address the descriptions name.
    auto participant = [&](char const* name) -> SmartPtr<dm::LastingUserDescription> {
        // No name means that nobody holds the part. The return type is written out because nullptr
        // and a description would otherwise give the lambda two different types.
        if (!name)
            return nullptr;
        return describing(std::string(name) == "me" ? me->getAddr() : "homeB/" + std::string(name));
    };
    // The last four flags are the remote host's two results, then the customer module's. In the
    // last row this user presents and "Supporter~eva" controls without remote access: true, true
    // for the host and false, false for the customer.
    struct Case {
        bool remoteAccess;
        char const* presenter;
        char const* controller;
        bool hostPresenting, hostControlled;
        bool customerPresenting, customerControlled;
    } const cases[] = {
        { true, "me", nullptr, true, false, true, false },
        { true, "me", "Supporter~eva", true, true, true, true },
        // The remote host does not count itself as the one who steers; the customer module
        // counts any controller.
        { true, "me", "me", true, false, true, true },
        { true, "Supporter~eva", "Supporter~eva", false, false, false, false },
        { true, nullptr, "Supporter~eva", false, false, false, false },
        // Only the customer module asks for an active remote access.
        { false, "me", "Supporter~eva", true, true, false, false },
    };
    for (Case const& c : cases) {
        // Nothing is announced after these changes and no queue runs: screen() has to read the
        // session and the request at the moment it is called.
        session->presenter = participant(c.presenter);
        session->controller = participant(c.controller);
        request->remoteAccess = c.remoteAccess;
        std::string const name = std::string(c.presenter ? c.presenter : "-") + " / "
            + (c.controller ? c.controller : "-") + (c.remoteAccess ? "" : " without remote access");
        ScreenInSession const hostScreen = host->screen();
        ScreenInSession const customerScreen = customer->screen();
        EXPECT_EQ(hostScreen.presenting, c.hostPresenting) << name;
        EXPECT_EQ(hostScreen.controlled, c.hostControlled) << name;
        EXPECT_EQ(customerScreen.presenting, c.customerPresenting) << name;
        EXPECT_EQ(customerScreen.controlled, c.customerControlled) << name;
        EXPECT_FALSE(hostScreen.recording || customerScreen.recording) << name << ": nothing recorded";
        // Depends on the remote access alone, whoever presents or controls.
        EXPECT_EQ(customer->activeSession(), c.remoteAccess ? SmartPtr<dm::Session>(session) : nullptr) << name;
    }
    // A description made just now, not one the session holds, is recognised, because it carries
    // the user's address. A null description is nobody, and so not this user.
    EXPECT_TRUE(host->isMySelf(describing(me->getAddr())));
    EXPECT_FALSE(host->isMySelf(describing("homeB/Supporter~eva")));
    EXPECT_FALSE(host->isMySelf(nullptr));
}

// The negative checks come with one positive one at the end, which shows that the listener is
// really connected and that the silence before it means something.
TEST_F(RoleViewModelTest, TheConnectionsModelHearsOnlyTheConnection)
{
    std::shared_ptr<RoleViewModel> const model = listenedTo(RoleViewModel::ofConnection(repository()));
    EXPECT_EQ(listener.changes, 0) << "no first announcement";
    EXPECT_TRUE(model->hasConnection());
    EXPECT_FALSE(model->request());
    EXPECT_FALSE(heard([&] {
        computer->user = newUser("LoggedOnUser~1");
        computer->notifyChange();
    })) << "the local computer is not followed";
    // The negated value makes this a real change whatever the switch was before.
    EXPECT_FALSE(heard([&] { settings->setAllowRemoteAccess(!settings->getAllowRemoteAccess()); }));
    // The state it starts in is offline as well, but the new error makes it a change that is
    // announced.
    EXPECT_TRUE(heard([&] { connectionBecomes(dm::OFFLINE, hx::ErrorID(100261)); }));
    EXPECT_EQ(model->lastError(), hx::ErrorID(100261));
}

// Without a request this model still answers for the settings, by reading them when asked; a
// change of the switch alone causes no notification, so a page that shows it must not wait for
// one.
TEST_F(RoleViewModelTest, TheCustomerModuleBeforeARequestHearsOnlyTheConnection)
{
    std::shared_ptr<RoleViewModel> const model = listenedTo(RoleViewModel::ofCustomer(repository()));
    EXPECT_EQ(listener.changes, 0) << "no first announcement";
    EXPECT_FALSE(model->isOfRequest());

    EXPECT_FALSE(heard([&] { settings->setAllowRemoteAccess(!settings->getAllowRemoteAccess()); }))
        << "the settings are read, not followed";
    EXPECT_EQ(model->allowRemoteAccess(), settings->getAllowRemoteAccess());

    EXPECT_TRUE(heard([&] { connectionBecomes(dm::ONLINE, hx::NoError); }));
    EXPECT_EQ(model->connectionState(), dm::ONLINE);
}

// Goes through the followed objects one after the other, and after each notification checks that
// the model also returns the new value.
TEST_F(RoleViewModelTest, TheRemoteHostHearsItsSettingsUsersAndMembership)
{
    std::shared_ptr<RoleViewModel> const model = listenedTo(RoleViewModel::ofRemoteHost(repository()));
    EXPECT_GE(listener.changes, 1) << "each followed object announces itself";
    EXPECT_FALSE(model->withinSession());

    EXPECT_TRUE(heard([&] { settings->setAllowRemoteAccess(!settings->getAllowRemoteAccess()); }));
    EXPECT_EQ(model->allowRemoteAccess(), settings->getAllowRemoteAccess());

    // Held in a variable, so that the model's answer can be compared with this very object
    // afterwards.
    SmartPtr<dm::LoggedOnUser> const user = newUser("LoggedOnUser~1");
    EXPECT_TRUE(heard([&] {
        computer->user = user;
        computer->notifyChange();
    }));
    EXPECT_EQ(model->loggedOnUser(), user);

    SmartPtr<TrayReadModel> request(new TrayReadModel());
    // The request gets its session before it is announced, so one announcement is enough for
    // withinSession() to become true.
    request->session = SmartPtr<TraySession>(new TraySession());
    EXPECT_TRUE(heard([&] {
        membership->current = request;
        membership->notifyChange();
    }));
    EXPECT_TRUE(model->withinSession());

    // Taking the request away must be heard like its arrival, and the model must let go of the
    // session with it.
    EXPECT_TRUE(heard([&] {
        membership->current = nullptr;
        membership->notifyChange();
    }));
    EXPECT_FALSE(model->withinSession());
    EXPECT_FALSE(model->request());

    // Going online is a real change of state, so the silence after it comes from the removed
    // listener.
    model->stopListening(&listener);
    EXPECT_FALSE(heard([&] { connectionBecomes(dm::ONLINE, hx::NoError); }));
}

// The request's two events are raised directly. The model made for the request hands them on at
// once, in the same call; the remote host's model has the same request and stays silent.
TEST_F(RoleViewModelTest, TheModelOfARequestHandsOnItsSupporterAndSession)
{
    SmartPtr<dm::LoggedOnUser> const me = newUser("LoggedOnUser~me");
    SmartPtr<SwitchedRequest> request(new SwitchedRequest());
    SmartPtr<TraySession> session(new TraySession());
    SmartPtr<dm::Supporter> const supporter(new dm::Supporter());
    membership->member = me;
    // Makes the request the membership's current one, so that the remote host's model has it too.
    // Otherwise its silence below would prove nothing.
    membership->current = request;
    std::shared_ptr<RoleViewModel> const model = RoleViewModel::ofRequest(repository(), me, request);
    std::shared_ptr<RoleViewModel> const host = RoleViewModel::ofRemoteHost(repository());
    // Runs the first announcements out before a listener is connected, so that the lists hold
    // nothing but what is raised below.
    settle();
    Told told;
    model->onChange(&told, &Told::onChange);
    EXPECT_TRUE(model->onSupporterChange(&told, &Told::onSupporter));
    // Connecting the same handler again is refused and reported with false. Were it accepted, the
    // supporter would appear twice in the list.
    EXPECT_FALSE(model->onSupporterChange(&told, &Told::onSupporter)) << "a handler is connected once";
    EXPECT_TRUE(model->onSessionChange(&told, &Told::onSession));
    Told hostTold;
    host->onSupporterChange(&hostTold, &Told::onSupporter);
    host->onSessionChange(&hostTold, &Told::onSession);

    request->supporterChangedEvent()(supporter);
    EXPECT_EQ(told.heard, std::vector<std::string> { "supporter" }) << "a new supporter is no change of the model";
    EXPECT_EQ(told.supporter, supporter);
    told.heard.clear();
    request->sessionChangedEvent()(SmartPtr<dm::Session>(session));
    // No settle() stands before this check, so both notifications have to come within the raising
    // call.
    EXPECT_EQ(told.heard, (std::vector<std::string> { "change", "session" })) << "the change listeners first, at once";
    EXPECT_EQ(told.session, SmartPtr<dm::Session>(session));
    EXPECT_TRUE(hostTold.heard.empty())
        << "the remote host's model follows its request's objects, not its announcements";

    // One call takes away all three handlers of the listener: change, supporter and session. Both
    // events are raised again, and the queue runs too, so that a late notification would also
    // show.
    model->stopListening(&told);
    told.heard.clear();
    request->supporterChangedEvent()(supporter);
    request->sessionChangedEvent()(nullptr);
    settle();
    EXPECT_TRUE(told.heard.empty());
}

// Pairs a model that has a request with one that has none. The first answers from its request each
// time it is asked, the second has to answer with false or null and not fail.
TEST_F(RoleViewModelTest, TheRequestFactsAreReadFromTheRequestTheModelHas)
{
    SmartPtr<dm::LoggedOnUser> const me = newUser("LoggedOnUser~me");
    SmartPtr<SwitchedRequest> request(new SwitchedRequest());
    SmartPtr<TraySession> session(new TraySession());
    request->session = session;
    std::shared_ptr<RoleViewModel> const model = RoleViewModel::ofRequest(repository(), me, request);
    std::shared_ptr<RoleViewModel> const none = RoleViewModel::ofCustomer(repository());
    settle();
    for (bool const remoteAccess : { true, false }) {
        // Switched without an announcement. With false, the assigned session stays and the active
        // one becomes null, so the two must not be used for each other.
        request->remoteAccess = remoteAccess;
        EXPECT_EQ(model->withActiveRemoteAccess(), remoteAccess);
        EXPECT_EQ(model->assignedSession(), SmartPtr<dm::Session>(session))
            << "the session whether or not remote access is active";
        EXPECT_EQ(model->activeSession(), remoteAccess ? SmartPtr<dm::Session>(session) : nullptr);
        EXPECT_EQ(model->companyNameIdentity(), request->companyNameIdentity());
    }
    EXPECT_FALSE(none->withActiveRemoteAccess());
    EXPECT_FALSE(none->assignedSession());
    EXPECT_FALSE(none->hasSupporter());
    EXPECT_FALSE(none->supporter());
    // A real supporter is passed, so that the answer does not hang on a null argument.
    EXPECT_FALSE(none->isAssignedSupporter(SmartPtr<dm::Supporter>(new dm::Supporter())));
}

// lastOnlineState() takes the connection's present state into the history when it is called. The
// test therefore reads it after each step; the failure has to be in the history before CONNECTING
// becomes the current state.
TEST_F(RoleViewModelTest, TheLastStateChangeIsTakenOverWhenRead)
{
    std::shared_ptr<RoleViewModel> const model = RoleViewModel::ofRemoteHost(repository());
    settle();
    connectionBecomes(dm::ONLINE, hx::NoError);
    EXPECT_EQ(model->lastOnlineState().currentState, int32_t(dm::ONLINE));
    connectionBecomes(dm::OFFLINE, hx::ErrorID(100261));
    EXPECT_EQ(model->lastOnlineState().currentError, 100261);
    EXPECT_EQ(model->lastError(), hx::ErrorID(100261));
    connectionBecomes(dm::CONNECTING, hx::NoError);
    // Refers to an object of the model, so it is valid no longer than the model and shows what
    // that object holds at the time of reading.
    RoleViewModel::LastOnlineState const& last = model->lastOnlineState();
    EXPECT_TRUE(last.was(dm::OFFLINE));
    EXPECT_TRUE(last.wasFailure());
    EXPECT_EQ(last.currentState, int32_t(dm::CONNECTING));
    // The current state's own error. Connecting has none, while the history still reports the
    // failure before it.
    EXPECT_EQ(model->lastError(), hx::NoError);
}

// Notes what the main window's or the start page's model tells, and whether each came on the
// model's thread.
struct ToldFacts : hx::delegate::CallBack {
    ~ToldFacts() override { disconnect_all(); }
    void onChange() { note("change"); }
    void onConnection() { note("connection"); }
    void onMembership() { note("membership"); }
    void onMembershipAgain() { note("membership again"); }
    void onLocalComputer() { note("local computer"); }
    // The thread flag stays false once a single notification came on another thread, so one look
    // at the end covers the whole test.
    void note(char const* what)
    {
        heard.emplace_back(what);
        onHomeThread = onHomeThread && pthread_equal(pthread_self(), home);
    }
    // Two handlers are connected to the membership, to show that one listener may have several for
    // the same change, called in the order they were connected. One membership change thus gives
    // "change", "membership", "membership again".
    void listenTo(RoleViewModel& model)
    {
        model.onChange(this, &ToldFacts::onChange);
        model.onConnectionChange(this, &ToldFacts::onConnection);
        model.onMembershipChange(this, &ToldFacts::onMembership);
        model.onMembershipChange(this, &ToldFacts::onMembershipAgain);
        model.onLocalComputerChange(this, &ToldFacts::onLocalComputer);
    }
    std::vector<std::string> heard;
    // Taken when the listener is made, so it has to be made on the thread that also makes the
    // models.
    pthread_t home = pthread_self();
    bool onHomeThread = true;
};

using Heard = std::vector<std::string>;

// The main window's and the start page's models, each with a listener to all it tells.
struct PageModels {
    // Connects the listeners without running the queue, so the first announcements are still
    // waiting when the constructor is done. The first test below relies on that.
    explicit PageModels(application::service::DO_Repository& repository)
        : window(RoleViewModel::ofMainWindow(repository))
        , start(RoleViewModel::ofStartPage(repository))
    {
        windowTold.listenTo(*window);
        startTold.listenTo(*start);
    }
    // Empties the lists but keeps the thread flags, so that a notification on the wrong thread is
    // not forgotten between rows.
    void forget()
    {
        windowTold.heard.clear();
        startTold.heard.clear();
    }
    bool onHomeThread() const { return windowTold.onHomeThread && startTold.onHomeThread; }

    std::shared_ptr<RoleViewModel> const window;
    std::shared_ptr<RoleViewModel> const start;
    // Declared after the models, so the listeners are destroyed first and disconnect while the
    // models still exist.
    ToldFacts windowTold;
    ToldFacts startTold;
};

// Whole lists are compared, so a notification too many fails like a missing one. The main window's
// model tells of connection, membership and local computer; the start page's follows only the
// first and the last of these.
TEST_F(RoleViewModelTest, TheMainWindowsAndTheStartPagesModelsTellWhatTheyFollowAndOnlyThat)
{
    PageModels models(repository());
    ToldFacts const& windowTold = models.windowTold;
    ToldFacts const& startTold = models.startTold;
    EXPECT_TRUE(windowTold.heard.empty() && startTold.heard.empty()) << "the first announcements are posted";
    settle();
    // Three followed objects give seven entries: two for the connection, three for the membership
    // with its second handler, two for the local computer. A general "change" comes before the
    // particular one each time.
    EXPECT_EQ(windowTold.heard,
        (Heard { "change", "connection", "change", "membership", "membership again", "change", "local computer" }))
        << "each followed object announces itself once, in the order followed";
    EXPECT_EQ(startTold.heard, (Heard { "change", "change" })) << "the start page hears no membership";

    SmartPtr<TrayReadModel> request(new TrayReadModel());
    // An empty list is a demand too: the change must not be heard at all.
    struct Case {
        char const* change;
        std::function<void()> make;
        Heard window;
        Heard start;
    } const cases[] = {
        { "connection", [&] { connection->setCurrentConnectionState(dm::ONLINE, hx::NoError); },
            { "change", "connection" }, { "change" } },
        { "membership",
            [&] {
                // The request stays current after this row. The later row that announces the
                // request itself needs that, to show that the membership is followed but not the
                // request in it.
                membership->current = request;
                membership->notifyChange();
            },
            { "change", "membership", "membership again" }, {} },
        { "local computer",
            [&] {
                computer->user = newUser("LoggedOnUser~1");
                computer->notifyChange();
            },
            { "change", "local computer" }, { "change" } },
        { "settings", [&] { settings->setAllowRemoteAccess(!settings->getAllowRemoteAccess()); }, {}, {} },
        { "the membership's request", [&] { request->notifyChange(); }, {}, {} },
        { "connection and local computer in one turn",
            [&] {
                // Two objects change before the queue runs. Their notifications are not merged:
                // the start page hears two changes, one for each object.
                connection->setCurrentConnectionState(dm::CONNECTING, hx::NoError);
                computer->notifyChange();
            },
            { "change", "connection", "change", "local computer" }, { "change", "change" } },
    };
    for (Case const& c : cases) {
        models.forget();
        c.make();
        settle();
        EXPECT_EQ(windowTold.heard, c.window) << c.change;
        EXPECT_EQ(startTold.heard, c.start) << c.change;
    }
    EXPECT_EQ(models.window->connectionState(), dm::CONNECTING);
    EXPECT_EQ(models.start->connectionState(), dm::CONNECTING);
    // The user was set by an earlier row and is read through the local computer.
    EXPECT_EQ(models.window->loggedOnUserNow(), computer->user);
    EXPECT_TRUE(models.onHomeThread());

    // A listener that stopped hears none of the notifications any more.
    models.window->stopListening(&models.windowTold);
    // Only the main window's listener was stopped. The start page's still hears its two changes
    // below, which proves that the announcements went out.
    models.forget();
    connection->setCurrentConnectionState(dm::ONLINE, hx::NoError);
    membership->notifyChange();
    computer->notifyChange();
    settle();
    EXPECT_TRUE(windowTold.heard.empty()) << ::testing::PrintToString(windowTold.heard);
    EXPECT_EQ(startTold.heard, (Heard { "change", "change" }));
}

// A change announced on another thread reaches the listeners on the model's thread, from its
// queue.
TEST_F(RoleViewModelTest, TheMainWindowsModelTellsAChangeFromAnotherThreadOnItsOwn)
{
    PageModels models(repository());
    settle();
    models.forget();
    // The thread is joined before the lists are looked at, so the announcing is over by then.
    // Empty lists mean that the notifications wait in the queue and were not delivered on that
    // thread.
    std::thread([&] {
        // Raises the signals directly, without changing any state; the models have to pass on the
        // announcement itself.
        connection->changeSignal()();
        membership->changeSignal()();
    }).join();
    EXPECT_TRUE(models.windowTold.heard.empty() && models.startTold.heard.empty()) << "not on the announcing thread";
    settle();
    EXPECT_EQ(models.windowTold.heard, (Heard { "change", "connection", "change", "membership", "membership again" }));
    // One entry, for the connection; the membership's announcement does not concern this model.
    EXPECT_EQ(models.startTold.heard, (Heard { "change" }));
    EXPECT_TRUE(models.onHomeThread());
}

// A request that the test finishes or erases.
class EndedRequest : public TrayReadModel {
public:
    // Both flags are plain test values, changed without an announcement.
    bool isFinished() const override { return finished; }
    bool isErased() const override { return erased; }
    bool finished = false;
    bool erased = false;
};

// activeRequestNow() looks up the local computer's membership, its current request and that
// request's state on each call. No step below announces anything or runs the queue, so a
// remembered answer would fail.
TEST_F(RoleViewModelTest, TheActiveRequestIsTheMembershipsAsTheLocalComputerNamesItWhenAsked)
{
    std::shared_ptr<RoleViewModel> const window = RoleViewModel::ofMainWindow(repository());
    settle();
    EXPECT_FALSE(window->activeRequestNow()) << "no current request";
    SmartPtr<EndedRequest> request(new EndedRequest());
    membership->current = request;
    // The four combinations of the two flags: either one is enough to make the request inactive.
    struct Case {
        bool finished, erased, active;
    } const cases[] = { { false, false, true }, { true, false, false }, { false, true, false }, { true, true, false } };
    for (Case const& c : cases) {
        request->finished = c.finished;
        request->erased = c.erased;
        EXPECT_EQ(window->activeRequestNow(), c.active ? SmartPtr<dm::InquiryRdModelProjection>(request) : nullptr)
            << "finished " << c.finished << ", erased " << c.erased;
    }
    SmartPtr<TrayMembership> const other(new TrayMembership());
    SmartPtr<EndedRequest> otherRequest(new EndedRequest());
    other->current = otherRequest;
    // Replaces the whole membership, not just its request, so the way has to start at the local
    // computer again.
    computer->membership = other;
    EXPECT_EQ(window->activeRequestNow(), SmartPtr<dm::InquiryRdModelProjection>(otherRequest))
        << "read from the membership the local computer names now";
    // Puts the fixture's own membership back, so that the local computer ends the test with the
    // object it came with.
    computer->membership = membership;
}

} // namespace

// Two questions with two answers: loggedOnUser() gives the user the model was made with,
// loggedOnUserNow() the one the local computer names at the time of the call.
TEST_F(RoleViewModelTest, TheUserNowIsTheLocalComputersWhicheverTheModelWasGiven)
{
    SmartPtr<dm::LoggedOnUser> const given = newUser("LoggedOnUser~given");
    SmartPtr<dm::LoggedOnUser> const first = newUser("LoggedOnUser~first");
    SmartPtr<dm::LoggedOnUser> const second = newUser("LoggedOnUser~second");
    SmartPtr<TrayReadModel> request(new TrayReadModel());
    computer->user = first;
    std::shared_ptr<RoleViewModel> const model = RoleViewModel::ofRequest(repository(), given, request);
    // Made without a user; loggedOnUserNow() must not depend on there being one.
    std::shared_ptr<RoleViewModel> const without = RoleViewModel::ofRequest(repository(), nullptr, request);
    settle();
    EXPECT_EQ(model->loggedOnUserNow(), first);
    EXPECT_EQ(without->loggedOnUserNow(), first);
    // Not announced, so the new answer cannot come from a notification.
    computer->user = second;
    EXPECT_EQ(model->loggedOnUserNow(), second) << "read when asked, not when made";
    EXPECT_EQ(model->loggedOnUser(), given);
}

namespace {

// Notes its name in a log, in the order the listeners hear a change, and the thread.
struct NamedListener : hx::delegate::CallBack {
    // The log is held by reference and may be shared, which puts the calls of several listeners in
    // one order. It has to outlive the listener.
    NamedListener(std::vector<std::string>& log_, std::string name_)
        : log(log_)
        , name(std::move(name_))
    {
    }
    ~NamedListener() override { disconnect_all(); }
    void onChange()
    {
        log.push_back(name);
        thread = pthread_self();
        ++count;
    }
    std::vector<std::string>& log;
    std::string name;
    // The thread of the latest call; earlier ones are overwritten.
    pthread_t thread {};
    int count = 0;
};

using Log = std::vector<std::string>;

} // namespace

// Following starts with the first file transfer listener, and that one alone gets a first
// announcement. From then on each listener is told of each change through the queue until it
// stops.
TEST_F(RoleViewModelTest, FileTransfersAreFollowedFromTheFirstListenerOnTheModelsThread)
{
    SmartPtr<dm::LoggedOnUser> const me = newUser("LoggedOnUser~me");
    SmartPtr<TrayReadModel> request(new TrayReadModel());
    pthread_t const home = pthread_self();
    struct Role {
        char const* name;
        std::function<std::shared_ptr<RoleViewModel>()> make;
        // What one change of the computer tells the model's change listener and the strip.
        Log told;
    } const roles[] = {
        { "of a request", [&] { return RoleViewModel::ofRequest(repository(), me, request); }, { "strip" } },
        // The remote host's model follows the computer for its user from the start: its change
        // listeners hear first.
        { "of the remote host", [&] { return RoleViewModel::ofRemoteHost(repository()); }, { "change", "strip" } },
    };
    for (Role const& role : roles) {
        SCOPED_TRACE(role.name);
        // Set in each round, because the end of the round before cleared both on the same computer
        // object.
        computer->transfers = true;
        computer->writeError = hx::hx_CouldNotWriteFile;
        std::shared_ptr<RoleViewModel> const model = role.make();
        settle();
        // The computer does have transfers at this point; the model does not pass them on until
        // somebody listens for them.
        EXPECT_FALSE(model->hasActiveFileTransfers()) << "nothing is followed before a listener";
        EXPECT_EQ(model->fileTransferWriteError(), hx::NoError);

        Log log;
        Log laterLog;
        // "change" and "strip" share a log to show who hears first. "later" has its own, so it
        // does not disturb the comparison with the role's list.
        NamedListener changed(log, "change"), strip(log, "strip"), later(laterLog, "later");
        // Connected after the queue ran, so the announcements from making the model are not in the
        // log.
        model->onChange(&changed, &NamedListener::onChange);
        model->onFileTransferChange(&strip, &NamedListener::onChange);
        // The facts are there as soon as the listener is connected, before its first announcement
        // arrives, so a view can fill itself right away.
        EXPECT_TRUE(model->hasActiveFileTransfers());
        EXPECT_EQ(model->fileTransferWriteError(), hx::hx_CouldNotWriteFile);
        EXPECT_TRUE(log.empty()) << "the first announcement is posted";
        settle();
        EXPECT_EQ(log, role.told);
        model->onFileTransferChange(&later, &NamedListener::onChange);
        settle();
        EXPECT_TRUE(laterLog.empty()) << "only the first listener hears a first announcement";

        log.clear();
        // Joined before the check, so an empty log means that the notification is queued, not that
        // it is still to be raised.
        std::thread([&] { computer->changeSignal()(); }).join();
        EXPECT_TRUE(log.empty() && laterLog.empty()) << "told on the model's thread, through its queue";
        settle();
        EXPECT_EQ(log, role.told);
        EXPECT_EQ(laterLog, Log { "later" });
        EXPECT_TRUE(pthread_equal(strip.thread, home));
        EXPECT_TRUE(pthread_equal(later.thread, home));

        computer->transfers = false;
        computer->writeError = hx::NoError;
        // One of the two listeners stops. The other must go on hearing changes, so the computer
        // may not be let go with the first one that leaves.
        model->stopListening(&strip);
        int const heardByStrip = strip.count;
        computer->notifyChange();
        settle();
        EXPECT_EQ(strip.count, heardByStrip) << "stopped listening";
        // One entry from the other thread's announcement, one from the change just made.
        EXPECT_EQ(laterLog, (Log { "later", "later" }));
        EXPECT_FALSE(model->hasActiveFileTransfers()) << "read when asked";
        EXPECT_EQ(model->fileTransferWriteError(), hx::NoError);
    }
}

// followResource() is called with nothing, a session, the same session, nothing and the session
// again. The checks tell what is there at once from what comes through the queue.
TEST_F(RoleViewModelTest, TheInSessionObjectsFollowTheResourceOfEachSessionOnTheirThreadUntilStopped)
{
    using application::test::SettableResource;
    // Has to be registered before the first resource is made: the repository then makes this type,
    // and the cast further down depends on it.
    repository().localRepo()->creator().registerType<SettableResource>();
    SmartPtr<dm::LoggedOnUser> const me = newUser("LoggedOnUser~me");
    SmartPtr<SwitchedRequest> request(new SwitchedRequest());
    request->session = new TraySession();
    SmartPtr<dm::Session> const session(request->session);
    std::shared_ptr<RoleViewModel> const model = RoleViewModel::ofRequest(repository(), me, request);
    pthread_t const home = pthread_self();
    Log heard;
    pthread_t heardOn {};
    // Only the third callback is given, so only resource announcements are noted. It writes to
    // `heard` and `heardOn`, which are declared before this object and so outlive it.
    InSessionObjects followed(model, { nullptr, nullptr, [&] {
                                          heard.emplace_back("resource");
                                          heardOn = pthread_self();
                                      } });

    // There was no resource before, so there is nothing to tell. Taking away an existing one
    // further down is announced.
    followed.followResource(nullptr);
    settle();
    EXPECT_FALSE(followed.resource()) << "no session, no resource";
    EXPECT_TRUE(heard.empty());

    followed.followResource(session);
    SmartPtr<dm::CurrentResource> const made = followed.resource();
    // The resource is dereferenced below, so the test cannot go on without it.
    ASSERT_TRUE(made);
    EXPECT_TRUE(heard.empty()) << "a made resource announces itself through the queue";
    settle();
    EXPECT_EQ(heard, Log { "resource" });
    // Asking again for the same session neither makes another resource nor announces the present
    // one again; callers may repeat the call.
    followed.followResource(session);
    settle();
    EXPECT_EQ(followed.resource(), made) << "one resource for the session";
    EXPECT_EQ(heard.size(), 1u);

    auto* resource = static_cast<SettableResource*>(made.get());
    // Presented to this side needs an active remote access and a presenter, and this resource must
    // not be the shower. The first row meets all three; each other row breaks one of them.
    struct Case {
        bool remoteAccess, presenter, shower, presented;
    } const cases[] = {
        { true, true, false, true },
        { true, true, true, false },
        { true, false, false, false },
        { false, true, false, false },
    };
    for (Case const& c : cases) {
        request->remoteAccess = c.remoteAccess;
        resource->presenter = c.presenter;
        resource->shower = c.shower;
        // Read directly after the fields were set, with no announcement in between.
        EXPECT_EQ(followed.presentedToThisSide(), c.presented)
            << c.remoteAccess << " " << c.presenter << " " << c.shower;
    }

    heard.clear();
    std::thread([&] { made->changeSignal()(); }).join();
    EXPECT_TRUE(heard.empty()) << "posted to the objects' thread";
    settle();
    EXPECT_EQ(heard, Log { "resource" });
    EXPECT_TRUE(pthread_equal(heardOn, home));

    heard.clear();
    // Heard twice: once within this call and once more when the queue runs. A callback has to put
    // up with being called for the same state again.
    followed.followResource(nullptr);
    EXPECT_FALSE(followed.resource());
    EXPECT_EQ(heard, Log { "resource" }) << "the emptied resource is told at once";
    settle();
    EXPECT_EQ(heard, (Log { "resource", "resource" })) << "and once more from the queue";

    heard.clear();
    followed.followResource(session);
    // The old resource was let go, so even the same session gets a new one. `made` still holds the
    // old object, so the two cannot share an address.
    ASSERT_NE(followed.resource(), made) << "a new session's resource";
    // Called while the new resource's first announcement still waits in the queue; stop() has to
    // keep that one back too, not only the changes to come.
    followed.stop();
    settle();
    followed.resource()->notifyChange();
    settle();
    EXPECT_TRUE(heard.empty()) << "stopped: neither the queued first announcement nor a change";
    EXPECT_TRUE(followed.resource()) << "the resource stays until the objects go";
}
