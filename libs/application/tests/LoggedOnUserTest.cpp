// The person logged on at this computer: the access questions through the user interface's hooks,
// the installation of the remote host, the restart with raised rights, the logged-off mark at quit,
// and the console user beside it.
#include "Users.h"

#include "hx_test/LogCapture.h"

#include "process/ExecuteServiceImpl.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace logged_on_user_test {
namespace {

using application::dm::LoggedOnUser;
using application::dm::User;
using application::dm::UserIdentity;
using Lines = application::test::AnswerLines;
using application::test::UserModel;

// Keeps each request for raised rights for the test to answer.
class HeldExecute : public service::ExecuteServiceImpl {
public:
    // Notes the user name and time limit as one line and keeps the callback without calling it, so
    // the request stays open until a test answers it. requests and pending grow together:
    // pending[0] answers the request described by requests[0]. The password is not noted.
    void obtainRootRightsForCurrentSession(
        service::SystemAccount const& account, uint32_t timeLimitMs, OnResult const& onResult) override
    {
        requests.push_back(account.mUserName + " " + std::to_string(timeLimitMs));
        pending.push_back(onResult);
    }
    Lines requests;
    std::vector<OnResult> pending;
};

// Builds a model with one logged-on user, Anna, whose requests for raised rights end in
// HeldExecute. Tests send calls with a sender such as "homeC" or "homeD" and then compare the
// collected replies and events as lines of text.
struct LoggedOnUserTest : testing::Test {
    LoggedOnUserTest()
    {
        model.on([&] {
            execute = new HeldExecute();
            // Registered under the name of the real service, so that the user's obtainRootRights
            // call arrives at the held one.
            model.services->registerType(service::ExecuteService::cServiceName, execute);
            user = model.own<LoggedOnUser>("LoggedOnUser~anna");
            user->alias("Anna");
            // Makes homeC the side that controls this user. Calls from homeD count as coming from
            // someone else, which the installation and the raised rights refuse.
            model.presents(user, "homeC");
        });
        model.settle();
        // Setting up can leave events behind; clearing them after everything has settled means a
        // test sees only its own.
        model.events.lines.clear();
    }
    ~LoggedOnUserTest() override
    {
        model.on([&] {
            // The references are dropped inside model.on(), while the model, which is declared
            // first and so destroyed last, still exists.
            user = nullptr;
            execute = nullptr;
        });
    }
    // Gives the address of a call, the object's name and the function: key("obtainRootRights") is
    // "LoggedOnUser~anna::obtainRootRights".
    std::string key(char const* function) const { return std::string("LoggedOnUser~anna::") + function; }

    UserModel model;
    SmartPtr<HeldExecute> execute;
    SmartPtr<LoggedOnUser> user;
};

TEST_F(LoggedOnUserTest, AnAccessQuestionIsAnsweredAsThePersonAnswers)
{
    struct Row {
        char const* function;
        User::UserAnswer answer;
        char const* reply;
        char const* event;
    };
    // Yes gives an empty result, and each other answer has an error of its own. The event depends
    // only on the question, 16 for support and 15 for host access, and is logged whatever the
    // person answers.
    Row const rows[] = {
        { "askForAllowRemoteSupport", User::cAnswerYes, "result []", "event 16 Anna" },
        { "askForAllowRemoteSupport", User::cAnswerNo, "error 100540", "event 16 Anna" },
        { "askForAllowRemoteSupport", User::cAnswerTimeOut, "error 100001", "event 16 Anna" },
        { "askForAllowRemoteSupport", User::cAnswerWrongState, "error 100003", "event 16 Anna" },
        { "askForAllowRemoteHostAccess", User::cAnswerYes, "result []", "event 15 Anna" },
        { "askForAllowRemoteHostAccess", User::cAnswerTimeOut, "error 100001", "event 15 Anna" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(std::string(row.function) + " " + std::to_string(int(row.answer)));
        model.answers.lines.clear();
        model.events.lines.clear();
        std::vector<std::string> asked;
        model.on([&] {
            // The row is copied into the hook, and the list is held by reference; since the list
            // is new in each round, both hooks are set again in each round too.
            LoggedOnUser::AskHook const hook = [&, row](LoggedOnUser::Answer const& answer, UserIdentity const& who) {
                asked.push_back(who);
                answer(row.answer);
            };
            user->hookAskForAllowRemoteSupport(hook);
            user->hookAskForAllowRemoteHostAccess(hook);
            // The arguments are an array with one item per parameter, and the identity is itself
            // an array with the string at item 0, hence the double brackets.
            model.call(key(row.function), "homeD", "[[\"homeD/Supporter~7\"]]");
        });
        EXPECT_EQ(asked, Lines { "homeD/Supporter~7" }) << "the identity as received";
        EXPECT_EQ(model.answers.lines, Lines { row.reply });
        EXPECT_EQ(model.events.lines, Lines { row.event });
    }
}

// A user identity is any string in an array at item 0: the empty one reaches the question; an
// array without a string does not decode, is refused with 100518 and logged once.
TEST_F(LoggedOnUserTest, AnIdentityArgumentIsTakenAsItIsOrRefusedWhenItDoesNotDecode)
{
    EXPECT_EQ(UserIdentity::getType(), "UserIdentity");
    EXPECT_EQ(UserIdentity::getVersion(), "1.0");
    std::vector<std::string> asked;
    model.on([&] {
        user->hookAskForAllowRemoteSupport([&](LoggedOnUser::Answer const& answer, UserIdentity const& who) {
            // The added brackets make an empty identity visible: it is noted as "[]", which
            // differs from the hook not being called at all.
            asked.push_back("[" + who + "]");
            answer(User::cAnswerYes);
        });
        model.call(key("askForAllowRemoteSupport"), "homeD", R"([[""]])");
        // Surplus items are ignored at both levels: the second string inside the identity and the
        // second argument change neither the question nor the reply.
        model.call(key("askForAllowRemoteSupport"), "homeD", R"([["homeD/Supporter~7","more"],"more"])");
    });
    model.settle();
    EXPECT_EQ(asked, (Lines { "[]", "[homeD/Supporter~7]" }));
    EXPECT_EQ(model.answers.lines, (Lines { "result []", "result []" }));

    model.answers.lines.clear();
    asked.clear();
    hx::test::LogCapture capture;
    std::string const logged = hx::test::LogCapture::loggedBy([&] {
        model.on([&] {
            // An identity without a string, no argument at all, a number for the string, a string
            // for the array, and text that is no JSON: each is refused before the hook is called.
            for (char const* params : { "[[]]", "[]", R"([[7]])", R"(["x"])", "not json" })
                model.call(key("askForAllowRemoteSupport"), "homeD", params);
        });
        // Settling inside the captured block makes sure that lines logged by later tasks are
        // caught as well.
        model.settle();
    });
    EXPECT_TRUE(asked.empty());
    std::string const refused = "error " + std::to_string(int(hx::hx_WrongParameter));
    EXPECT_EQ(model.answers.lines, (Lines { refused, refused, refused, refused, refused }));
    std::string const line = "could not decode '[[]]'";
    size_t const first = logged.find(line);
    ASSERT_NE(first, std::string::npos) << logged;
    // The second search starts one character after the first hit, so a repeated line for the same
    // input would be found.
    EXPECT_EQ(logged.find(line, first + 1), std::string::npos) << logged;
}

TEST_F(LoggedOnUserTest, AQuestionNobodySeesIsRefusedAndALateAnswerAfterShutdownIsDropped)
{
    model.on([&] {
        // No hook is set yet, so nobody can be asked. The reply is the same 100540 as for a No.
        model.call(key("askForAllowRemoteSupport"), "homeD", "[[\"homeD/Supporter~7\"]]");
        model.call(key("askForAllowRemoteHostAccess"), "homeD", "[[\"homeD/Supporter~7\"]]");
    });
    EXPECT_EQ(model.answers.lines, (Lines { "error 100540", "error 100540" }));
    EXPECT_EQ(model.events.lines, (Lines { "event 16 Anna", "event 15 Anna" })) << "logged all the same";

    model.answers.lines.clear();
    // Keeps a copy of the answer function beyond the hook, so the test can choose when and on
    // which thread the person answers.
    LoggedOnUser::Answer held;
    model.on([&] {
        user->hookAskForAllowRemoteSupport(
            [&](LoggedOnUser::Answer const& answer, UserIdentity const&) { held = answer; });
        model.call(key("askForAllowRemoteSupport"), "homeD", "[[\"homeD/Supporter~7\"]]");
    });
    ASSERT_TRUE(held);
    // The person answers on another thread: the reply is made on the user's thread.
    std::thread([&] { held(User::cAnswerYes); }).join();
    model.settle();
    EXPECT_EQ(model.answers.lines, Lines { "result []" });

    model.answers.lines.clear();
    model.on([&] {
        model.call(key("askForAllowRemoteSupport"), "homeD", "[[\"homeD/Supporter~7\"]]");
        // The order is the point: the question is open, the shutdown begins, and only then comes
        // the answer. The hook is still set, so held belongs to this second question.
        user->onShutdownBegin();
        held(User::cAnswerYes);
    });
    model.settle();
    EXPECT_TRUE(model.answers.lines.empty());
}

TEST_F(LoggedOnUserTest, TheRemoteHostIsInstalledOnlyOnYes)
{
    struct Row {
        User::UserAnswer answer;
        Lines replies;
        Lines events;
        bool started;
    };
    // Only Yes starts the installation. A No is the one answer that logs a second event, 36; a
    // timeout or a wrong state leaves just the question's event, 33.
    Row const rows[] = {
        { User::cAnswerYes, { "result [\"\"]" }, { "event 33 Anna" }, true },
        { User::cAnswerNo, { "error 100540" }, { "event 33 Anna", "event 36 Anna" }, false },
        { User::cAnswerTimeOut, { "error 100001" }, { "event 33 Anna" }, false },
        { User::cAnswerWrongState, { "error 100003" }, { "event 33 Anna" }, false },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(int(row.answer));
        model.answers.lines.clear();
        model.events.lines.clear();
        Lines started;
        model.on([&] {
            user->hookAskForAllowInstall([&, row](LoggedOnUser::Answer const& answer) { answer(row.answer); });
            // Stands in for the download: it notes the company and reports success at once, which
            // gives the reply with one empty string.
            user->hookStartDownloadAndInstallRH([&](application::dm::CompanyAccountNameIdentity const& company,
                                                    User::OnResult const& onSuccess, User::OnFailure const&) {
                started.push_back(company);
                onSuccess(application::dm::UserImpl::oneEmptyString());
            });
            // The first argument is a set of three empty strings, the second the company's
            // identity, which has to reach the start hook unchanged.
            model.call(key("installRemoteHost"), "homeC", "[[\"\",\"\",\"\"],[\"CompanyAccountName~4711\"]]");
            // The hook has already answered Yes at this point, yet the installation begins only in
            // a later task, so the list fills during settle().
            EXPECT_TRUE(started.empty()) << "never inside the call";
        });
        model.settle();
        EXPECT_EQ(started, row.started ? Lines { "CompanyAccountName~4711" } : Lines {});
        EXPECT_EQ(model.answers.lines, row.replies);
        EXPECT_EQ(model.events.lines, row.events);
    }
}

// Two checks stand before an installation: the caller must be the controlling side, and there must
// be a hook to ask the person. The first failure gives 100560, the second 100003.
TEST_F(LoggedOnUserTest, InstallingAndRaisingRightsAnswerOnlyTheController)
{
    model.on([&] {
        user->hookAskForAllowInstall([](LoggedOnUser::Answer const& answer) { answer(User::cAnswerYes); });
        // The person would say Yes, so it is the sender alone that gets this call refused.
        model.call(key("installRemoteHost"), "homeD", "[[\"\",\"\",\"\"],[\"CompanyAccountName~4711\"]]");
        model.call(key("obtainRootRights"), "homeD", "[[\"\",\"\",\"\"],15000]");
        // With the hook gone, even the controlling side gets 100003, the same reply as for a wrong
        // state.
        user->unhookAskForAllowInstall();
        model.call(key("installRemoteHost"), "homeC", "[[\"\",\"\",\"\"],[\"CompanyAccountName~4711\"]]");
    });
    model.settle();
    EXPECT_EQ(model.answers.lines, (Lines { "error 100560", "error 100560", "error 100003" }));
    // Not even the question's event 33 appears: in all these cases the call ends before the person
    // is asked.
    EXPECT_TRUE(model.events.lines.empty()) << "no installation was started";
    EXPECT_TRUE(execute->requests.empty());
}

// While one request is open, a second is refused with 100565 and never reaches the service. The
// open one is answered when its callback runs, and after that a new request is accepted.
TEST_F(LoggedOnUserTest, RaisedRightsAreAskedOnceAtATimeAndAnsweredOnce)
{
    model.on([&] {
        model.call(key("obtainRootRights"), "homeC", "[[\"anna\",\"secret\",\"\"],15000]");
        model.call(key("obtainRootRights"), "homeC", "[[\"anna\",\"secret\",\"\"],15000]");
        EXPECT_EQ(user->obtainRootRightsState(), LoggedOnUser::cObtainRootRightsRunning);
    });
    // One line for two calls: the second was turned away by the user object, not by the service.
    EXPECT_EQ(execute->requests, Lines { "anna 15000" });
    EXPECT_EQ(model.answers.lines, Lines { "error 100565" });

    model.answers.lines.clear();
    // The test now plays the platform and completes the first request. Only this lets the state
    // leave Running.
    model.on([&] { execute->pending[0](hx::NoError, -1); });
    model.settle();
    EXPECT_EQ(model.answers.lines, Lines { "result [\"\"]" }) << "one success and nothing after it";

    model.answers.lines.clear();
    model.on([&] { model.call(key("obtainRootRights"), "homeC", "[[\"\",\"\",\"\"],0]"); });
    // Must stop the test if it fails, because the next step uses pending[1].
    ASSERT_EQ(execute->pending.size(), 2u) << "a new request once the first has its result";
    // The result may come from another thread; the reply still has to arrive once the model has
    // settled.
    std::thread([&] { execute->pending[1](hx::hx_UserCanceldAction, -1); }).join();
    model.settle();
    EXPECT_EQ(model.answers.lines, Lines { "error 100540" }) << "the platform's failure, unchanged";
    // A failed request also brings the state back to Idle, so a further attempt stays possible.
    model.on([&] { EXPECT_EQ(user->obtainRootRightsState(), LoggedOnUser::cObtainRootRightsIdle); });
}

TEST_F(LoggedOnUserTest, TheOwnCopyTakesItsNamesAndACopyNone)
{
    model.on([&] {
        // The expected name is read from the system, because it depends on the account that runs
        // the test.
        EXPECT_EQ(user->logonName(), service::OS_AbstractionServiceImpl().userName());
        EXPECT_EQ(user->computerUUID(), "pc7");
        // The path is the computer's id and the logon name joined by a slash, here "pc7/" and the
        // name.
        EXPECT_EQ(user->logonPath(), "pc7/" + user->logonName());
        EXPECT_EQ(user->os(), vorna::osLinux);
        EXPECT_TRUE(user->hasEnoughRightsToInstallRemoteHost());
        // A copy of a user who belongs to homeB. It knows its functions by name, but it doesn't
        // take over this process's logon name, and a call addressed to it is answered with error
        // 100121.
        SmartPtr<LoggedOnUser> const copy = model.copy<LoggedOnUser>("homeB/LoggedOnUser~ben");
        EXPECT_EQ(copy->logonName(), "");
        EXPECT_TRUE(copy->isRegistered("obtainRootRights"));
        model.call("LoggedOnUser~ben::askForAllowRemoteSupport", "homeD", "[[\"homeD/Supporter~7\"]]");
    });
    EXPECT_EQ(model.answers.lines, Lines { "error 100121" });
}

TEST_F(LoggedOnUserTest, QuittingMarksTheUserLoggedOffOnce)
{
    // Qt keeps using argc and argv as long as the application object lives, so both are locals
    // declared before it.
    int argc = 1;
    char name[] = "quit_test";
    char* argv[] = { name, nullptr };
    QCoreApplication application(argc, argv);
    SmartPtr<LoggedOnUser> quitting;
    // Derives from CallBack so that its member function can be connected to the change signal; it
    // counts how often the user reports a change.
    struct Changes : hx::delegate::CallBack {
        void count() { ++changes; }
        int changes = 0;
    } changes;
    model.on([&] {
        quitting = model.own<LoggedOnUser>("LoggedOnUser~quit");
        quitting->changeSignal().connect(&changes, &Changes::count);
    });
    model.settle();
    // The application quits twice. The first round sets the mark and signals one change; in the
    // second the mark is already set, so the count stays 0 while the mark remains.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        model.on([&] { changes.changes = 0; });
        // Queued before exec(), it fires as soon as the event loop runs, so exec() returns by
        // itself after the quit.
        QTimer::singleShot(0, &application, &QCoreApplication::quit);
        QCoreApplication::exec();
        model.settle();
        model.on([&] {
            EXPECT_TRUE(User::subLifeSignIs(quitting->storedLifeSign(), application::dm::cSubLifeSignLoggedOff));
            EXPECT_EQ(changes.changes, round == 0 ? 1 : 0) << "the flag is set once";
        });
    }
    model.on([&] {
        // The counter is disconnected before the user is released, so nothing can call it while
        // both are being taken down.
        changes.disconnect_all();
        quitting = nullptr;
    });
}

// The membership names one member at a time together with the current request. The test first
// makes the logged-on user the member and then the console, and the console may show the request
// only in the second case.
TEST(ConsoleUser, IsTheConsoleOfTheComputerAndFollowsOnlyItsOwnMembership)
{
    UserModel model;
    model.on([&] {
        model.settings->transferFolder = "/x/";
        // Created before the logged-on user, which makes it made[0] in the model; the later blocks
        // fetch it from there, so this order must stay.
        SmartPtr<application::dm::ConsoleUser> const console
            = model.own<application::dm::ConsoleUser>("ConsoleUser~pc7");
        SmartPtr<LoggedOnUser> const user = model.own<LoggedOnUser>("LoggedOnUser~anna");
        EXPECT_EQ(console->logonName(), "Console");
        EXPECT_EQ(console->logonPath(), "pc7/Console");
        EXPECT_EQ(console->computerUUID(), "pc7");
        EXPECT_TRUE(console->isConsole());
        SmartPtr<application::test::StateReadModel> const request(new application::test::StateReadModel());
        request->fresh = true;
        model.membership->current = request;
        model.membership->member = user;
        // Changing the fields alone tells nobody; the objects learn of the new member through this
        // notification, and the checks wait until the model has settled.
        model.membership->notifyChange();
    });
    model.settle();
    model.on([&] {
        auto const console = hx::smart_ptr::static_pointer_cast<application::dm::ConsoleUser>(model.made[0]);
        EXPECT_EQ(int(console->currentLocalComputerInquiryState()), 0) << "the request is the logged-on user's";
        EXPECT_EQ(console->inquiryIdentity(), "");
        // Only the member changes and the request stays the same, so the new state and the
        // identity "Inquiry~1" come from the console's own membership.
        model.membership->member = console;
        model.membership->notifyChange();
    });
    model.settle();
    model.on([&] {
        auto const console = hx::smart_ptr::static_pointer_cast<application::dm::ConsoleUser>(model.made[0]);
        EXPECT_EQ(int(console->currentLocalComputerInquiryState()), 1);
        EXPECT_EQ(console->inquiryIdentity(), "Inquiry~1");
    });
}

} // namespace
} // namespace logged_on_user_test
