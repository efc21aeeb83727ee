// The user-interface root over the customer states' world: its role's machine, its decisions, its
// remote interface on a real IPC server and the hand-over of a second start to a running instance
// over a real IPC connection, its reaction to the activation of the application and to the end of
// the login session. The execute service records what it is asked and answers as the test says.
#include "CustomerStateWorld.h"
#include "RunningInstanceStandIn.h"

#include "applet/SupportGuestUI.h"

#include "domainmodel/ProductRole.h"
#include "events/AppState.h"
#include "events/AppStateMachine.h"
#include "events/DecisionState.h"
#include "hx_test/FakeSessionProbe.h"
#include "hx_test/MustRun.h"
#include "process/Autostart.h"
#include "process/ExecuteServiceImpl.h"
#include "process/IPC_ClientService.h"
#include "process/IPC_ServerService.h"
#include "rpc/RpcReceiver.h"
#include "threading/MessageLoop.h"

#include <QApplication>
#include <QFinalState>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace {

using namespace application;
using client::test::RunningInstanceStandIn;

char const* const cInstanceName = "client-ui-test";

// Records the root-rights requests and answers the stop as the test says: inside the call or from
// another thread, with success or an error.
class RecordingExecute : public ::service::ExecuteServiceImpl {
public:
    enum class StopAnswer { SuccessOnOtherThread, FailureInCall, FailureOnOtherThread };

    void obtainRootRightsForCurrentSession(
        ::service::SystemAccount const& account, uint32_t timeLimitMs, OnResult const&) override
    {
        std::lock_guard hold(mutex);
        requests.push_back("obtain '" + account.mUserName + "' " + std::to_string(timeLimitMs));
    }
    void stopObtainRootRights(OnSuccess const& onSuccess, OnFailure const& onFailure) override
    {
        {
            std::lock_guard hold(mutex);
            requests.push_back("stop");
        }
        switch (stopAnswer) {
        case StopAnswer::SuccessOnOtherThread:
            std::thread(onSuccess).join();
            break;
        case StopAnswer::FailureInCall:
            onFailure(hx::vorna_NotImplemented);
            break;
        case StopAnswer::FailureOnOtherThread:
            std::thread([onFailure] { onFailure(hx::sl_TimeOut); }).join();
            break;
        }
    }
    void run(std::string const& executable, std::string const&, hx::threading::APPLICATION_CREATION_FLAGS,
        OnResult const&) override
    {
        std::lock_guard hold(mutex);
        requests.push_back("run " + executable);
    }
    std::vector<std::string> taken()
    {
        std::lock_guard hold(mutex);
        return requests;
    }

    StopAnswer stopAnswer = StopAnswer::FailureInCall;
    std::mutex mutex;
    std::vector<std::string> requests;
};

// The root's bus: "<id>", " <connect ID>" for 1006, " off the main thread" where it came from
// elsewhere.
class RootBusRecorder : public EventBusEndpoint {
public:
    explicit RootBusRecorder(EventBus& bus)
        : EventBusEndpoint(bus, 20)
        , mMain(pthread_self())
    {
    }
    void onEventBus(std::shared_ptr<QEvent> const& event) override
    {
        std::string line = std::to_string(int(event->type()));
        if (event->type() == QEvent::Type(CONNECT_TO_EVENT))
            line += " " + static_cast<AppEvent<CONNECT_TO_EVENT, std::string> const*>(event.get())->mValue1;
        if (!pthread_equal(pthread_self(), mMain))
            line += " off the main thread";
        seen.push_back(line);
    }
    std::vector<std::string> seen;

private:
    pthread_t mMain;
};

// What a decision posted, and where.
struct DecisionRecord {
    DecisionState::PostFunction post()
    {
        return [this](AppEventPtr const& event) {
            ids.push_back(int(event->type()));
            onMain.push_back(pthread_equal(pthread_self(), mMain) != 0);
            if (onPost)
                onPost();
        };
    }
    std::vector<int> ids;
    std::vector<bool> onMain;
    std::function<void()> onPost;

private:
    pthread_t mMain = pthread_self();
};

// A state's name, "final" for the final state.
std::string nameOf(QAbstractState const* state)
{
    if (auto const* app = dynamic_cast<AppState const*>(state))
        return app->name();
    if (auto const* decision = dynamic_cast<DecisionState const*>(state))
        return decision->name();
    return dynamic_cast<QFinalState const*>(state) != nullptr ? "final" : "?";
}

class SupportGuestUITest : public client::test::CustomerStateTest {
protected:
    SupportGuestUITest()
    {
        serviceRepository().registerType<::service::IPC_ServerService>();
        serviceRepository().registerType<::service::IPC_ClientService>();
        serviceRepository().registerType(::service::ExecuteService::cServiceName, execute);
        settings->setDefaultConnectId("12345678");
        mSession.audit = 7;
    }
    ~SupportGuestUITest() override
    {
        rootBus.reset();
        ui.reset();
        settle();
        observer.reset();
        serviceRepository().shutdownServices();
        execute = nullptr;
    }

    // The root of a process of that privilege, which holds its right to run or not.
    void makeUi(tavolux::PrivilegeOfProcess privilege, bool ownsRightToRun)
    {
        repository().instance<dm::ProductRole>()->set(privilege);
        observer = std::make_shared<::service::ProcessRightToLifeObserver>(
            hx::threading::CurrentSessionId, cInstanceName, privilege);
        if (ownsRightToRun) {
            ASSERT_EQ(observer->tryEnforceMyRightToLife({}), hx::NoError);
        }
        ui = std::make_unique<SupportGuestUI>(&repository(), observer, nullptr);
        rootBus = std::make_unique<RootBusRecorder>(ui->states()->eventBus());
    }
    // The running instance's receiver, asked as a caller would: whether restoreUI is offered.
    std::string restoreOffered()
    {
        std::string answer = "no answer";
        serviceRepository().instance<::service::IPC_ServerService>()->endpoint()->rcv().invoke(
            cRestoreUiMethod, "", "[]", [&](std::string const& text) { answer = "answered " + text; },
            [&](hx::ErrorID error) { answer = "failed " + std::to_string(int(error)); });
        return answer;
    }
    // The number of rows that leave each state of the root's machine, by name.
    std::map<std::string, int> rowsByState() const
    {
        std::map<std::string, int> rows;
        for (QAbstractState* state : ui->states()->findChildren<QAbstractState*>(Qt::FindDirectChildrenOnly))
            if (auto* source = qobject_cast<QState*>(state))
                rows[nameOf(state)] = int(source->transitions().size());
        return rows;
    }

    // A login session of its own, as a container without logind has none: instances are found per
    // session.
    hx::test::FakeSessionProbe mSession;
    hx::test::ScopedSessionProbe mSessionScope { &mSession };
    hx::test::TempDir mLocks { "/tmp" };
    hx::test::ScopedEnv mRunEnv { "HX_RUNTIME_DIR", mLocks.path().c_str() };
    hx::test::TempDir mUserRuntime;
    hx::test::ScopedEnv mUserRuntimeEnv { "XDG_RUNTIME_DIR", mUserRuntime.path().c_str() };
    SmartPtr<RecordingExecute> execute { new RecordingExecute() };
    std::shared_ptr<::service::ProcessRightToLifeObserver> observer;
    std::unique_ptr<SupportGuestUI> ui;
    std::unique_ptr<RootBusRecorder> rootBus;
};

TEST_F(SupportGuestUITest, TheStartPrivilegeChoosesTheMachineOverAllStatesOfBothRoles)
{
    struct Case {
        tavolux::PrivilegeOfProcess privilege;
        int rows;
        int startScreenRows; // AdHoc_StartScreenState
        int restingRows; // RH_AwaitSessionState
    };
    for (Case const c : { Case { tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE, 28, 0, 4 },
             Case { tavolux::STARTED_BY_SERVICE_AS_NON_INTERACTIVE, 28, 0, 4 },
             Case { tavolux::STARTED_BY_USER_AS_INTERACTIVE, 33, 7, 0 },
             Case { tavolux::UNDEFINED_PRIVILEGE_MODE, 33, 7, 0 } }) {
        SCOPED_TRACE(c.privilege);
        makeUi(c.privilege, false);
        std::map<std::string, int> const rows = rowsByState();
        EXPECT_EQ(rows.size(), 17u) << "every state of both roles";
        EXPECT_EQ(ui->states()->findChildren<QFinalState*>(Qt::FindDirectChildrenOnly).size(), 1);
        int total = 0;
        for (auto const& [name, count] : rows)
            total += count;
        EXPECT_EQ(total, c.rows);
        EXPECT_EQ(rows.at("AdHoc_StartScreenState"), c.startScreenRows);
        EXPECT_EQ(rows.at("RH_AwaitSessionState"), c.restingRows);
        EXPECT_EQ(nameOf(ui->states()->initialState()), "findInitialUI_State");
        rootBus.reset();
        ui.reset();
        observer.reset();
        settle();
    }
}

// A first start runs into the start screen, which shows its view in a new main window; the root
// then goes with the state still showing it: the states and their views first, the window last.
TEST_F(SupportGuestUITest, AFirstStartShowsTheStartScreenAndTheRootGoesWhileItShows)
{
    makeUi(tavolux::STARTED_BY_USER_AS_INTERACTIVE, true);
    ui->start();
    auto active = [&] {
        std::vector<std::string> names;
        for (QAbstractState* state : ui->states()->configuration())
            names.push_back(nameOf(state));
        return names;
    };
    ASSERT_TRUE(hx::test::eventually([&] {
        settle();
        return active() == std::vector<std::string> { "AdHoc_StartScreenState" };
    })) << (active().empty() ? "" : active().front());
    ASSERT_NE(ui->mainView(), nullptr);
    std::weak_ptr<MainView> const window = ui->mainView();
    rootBus.reset();
    ui.reset();
    settle();
    EXPECT_TRUE(window.expired());
}

// A second start: the machine goes from its first state to its final one, the connect ID and the
// restore go to the remote host (which wins over a customer module), and the main loop stops with
// hx_Quit, within the hand-over's bound.
TEST_F(SupportGuestUITest, ASecondStartHandsOverToTheRemoteHostAndStopsTheMainLoopWithQuit)
{
    RunningInstanceStandIn remoteHost(cInstanceName, tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE);
    RunningInstanceStandIn customer(cInstanceName, tavolux::STARTED_BY_USER_AS_INTERACTIVE);
    ASSERT_TRUE(remoteHost.holdsLock() && customer.holdsLock());
    ASSERT_TRUE(remoteHost.listening && customer.listening);
    makeUi(tavolux::STARTED_BY_USER_AS_INTERACTIVE, false);

    ui->start();
    // A machine that never ends would leave the loop running: stop it with another code.
    QTimer::singleShot(10000, [] { hx::MessageLoop::getSingleton()->Stop(hx::sl_TimeOut); });
    auto const began = std::chrono::steady_clock::now();
    hx::ErrorID const code = hx::MessageLoop::getSingleton()->Start();
    auto const took = std::chrono::steady_clock::now() - began;

    EXPECT_EQ(code, hx::hx_Quit);
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    EXPECT_EQ(remoteHost.calls(), (std::vector<std::string> { "enterConnectID 12345678", "restoreUI" }));
    EXPECT_TRUE(customer.calls().empty());
    EXPECT_EQ(ui->mainView(), nullptr) << "no state with a view was entered";
    EXPECT_FALSE(ui->states()->isRunning());
    EXPECT_EQ(restoreOffered(), "failed " + std::to_string(int(hx::sl_UnknownMethod)));
    EXPECT_TRUE(execute->taken().empty());
}

TEST_F(SupportGuestUITest, WithoutTheRightToRunTheHandOverComesBeforeLostRightToLife)
{
    RunningInstanceStandIn customer(cInstanceName, tavolux::STARTED_BY_USER_AS_INTERACTIVE);
    ASSERT_TRUE(customer.listening);
    settings->setDefaultConnectId("");
    makeUi(tavolux::STARTED_BY_USER_AS_INTERACTIVE, false);
    DecisionRecord decided;
    std::vector<std::string> callsWhenPosted;
    decided.onPost = [&] { callsWhenPosted = customer.calls(); };
    ui->findInitialUI_State(decided.post());
    EXPECT_EQ(decided.ids, (std::vector<int> { LOST_RIGHT_TO_LIFE }));
    // Also without a connect ID both calls go.
    EXPECT_EQ(callsWhenPosted, (std::vector<std::string> { "enterConnectID ", "restoreUI" }));
    EXPECT_EQ(restoreOffered(), "failed " + std::to_string(int(hx::sl_UnknownMethod)));
    EXPECT_TRUE(execute->taken().empty()) << "no root rights are asked for";
}

TEST_F(SupportGuestUITest, WithTheRightToRunTheRemoteInterfaceIsOfferedBeforeDecisionNo)
{
    makeUi(tavolux::STARTED_BY_USER_AS_INTERACTIVE, true);
    DecisionRecord decided;
    std::string offeredWhenPosted;
    decided.onPost = [&] { offeredWhenPosted = restoreOffered(); };
    ui->findInitialUI_State(decided.post());
    EXPECT_EQ(decided.ids, (std::vector<int> { DECISION_NO }));
    EXPECT_EQ(offeredWhenPosted, "answered []");
    // Run as root, the customer module asks for root rights of its session silently.
    if (::geteuid() == 0) {
        EXPECT_EQ(execute->taken(), (std::vector<std::string> { "obtain '' 15000" }));
    }
}

TEST_F(SupportGuestUITest, ARemoteHostNeverAsksForRootRightsSilently)
{
    makeUi(tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE, true);
    DecisionRecord decided;
    ui->findInitialUI_State(decided.post());
    EXPECT_EQ(decided.ids, (std::vector<int> { DECISION_NO }));
    EXPECT_TRUE(execute->taken().empty());
}

TEST_F(SupportGuestUITest, TheRemoteMethodsPostTheirEventAndAnswerTheEmptyMessage)
{
    makeUi(tavolux::STARTED_BY_USER_AS_INTERACTIVE, true);
    std::vector<std::string> answers;
    RemoteAnswer const success = [&](std::string const& text) { answers.push_back(text); };
    RemoteFailure const failure = [&](hx::ErrorID error) { answers.push_back("failure " + std::to_string(error)); };
    ui->enterConnectID("S 1234 5678", success, failure);
    ui->restoreUI(success, failure);
    // Without callbacks the events still go and nobody is answered.
    ui->enterConnectID("", {}, {});
    ui->restoreUI({}, {});
    EXPECT_EQ(answers, (std::vector<std::string> { "[]", "[]" }));
    EXPECT_EQ(rootBus->seen, (std::vector<std::string> { "1006 S 1234 5678", "1018", "1006 ", "1018" }));
}

TEST_F(SupportGuestUITest, ActivationRestoresTheUserInterfaceOnlyWhenNoWindowIsActive)
{
    makeUi(tavolux::STARTED_BY_USER_AS_INTERACTIVE, true);
    // As Qt reports it: the application turns active.
    QMetaObject::invokeMethod(
        qApp, "applicationStateChanged", Qt::DirectConnection, Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
    QMetaObject::invokeMethod(
        qApp, "applicationStateChanged", Qt::DirectConnection, Q_ARG(Qt::ApplicationState, Qt::ApplicationInactive));
    settle();
    EXPECT_EQ(rootBus->seen, (std::vector<std::string> { "1018" }));

    QWidget window;
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_EQ(QApplication::activeWindow(), &window);
    ui->applicationHasBeenActivated();
    EXPECT_EQ(rootBus->seen, (std::vector<std::string> { "1018" }));
    QApplication::setActiveWindow(nullptr);
    ui->applicationHasBeenActivated();
    EXPECT_EQ(rootBus->seen, (std::vector<std::string> { "1018", "1018" }));
}

// On X11 the application turns active with the focus change that makes one of its windows active
// (a summary or a question shown while no window of it had the focus): that window is no reason
// to bring the main window back.
TEST_F(SupportGuestUITest, AWindowOfOursTakingTheFocusRestoresNothing)
{
    makeUi(tavolux::STARTED_BY_USER_AS_INTERACTIVE, true);
    QWidget window;
    window.show();
    QApplication::setActiveWindow(nullptr);
    QMetaObject::invokeMethod(
        qApp, "applicationStateChanged", Qt::DirectConnection, Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
    QApplication::setActiveWindow(&window);
    settle();
    EXPECT_EQ(rootBus->seen, std::vector<std::string>());
    QApplication::setActiveWindow(nullptr);
}

// At a session's end its main window goes while the summary and a new main window come: the
// focus, and with it the activation, can go to a window of ours that is gone or hidden by the time
// the activation is looked at. That window had the focus; it is no reason to bring the main window
// over the others.
TEST_F(SupportGuestUITest, AWindowOfOursThatTookTheFocusAndWentRestoresNothing)
{
    makeUi(tavolux::STARTED_BY_USER_AS_INTERACTIVE, true);
    struct Case {
        char const* name;
        std::function<void(std::unique_ptr<QWidget>&)> go;
    };
    std::vector<Case> const cases {
        { "deleted", [](std::unique_ptr<QWidget>& window) { window.reset(); } },
        { "hidden", [](std::unique_ptr<QWidget>& window) { window->hide(); } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = std::make_unique<QWidget>();
        window->show();
        window->windowHandle()->requestActivate();
        settle();
        ASSERT_EQ(QGuiApplication::focusWindow(), window->windowHandle());
        rootBus->seen.clear();
        // As Qt reports it on X11: the state turns active while that window has the focus.
        QMetaObject::invokeMethod(
            qApp, "applicationStateChanged", Qt::DirectConnection, Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
        c.go(window);
        settle();
        EXPECT_EQ(rootBus->seen, std::vector<std::string>());
    }
    // With no window of ours focused the activation restores as before.
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    QMetaObject::invokeMethod(
        qApp, "applicationStateChanged", Qt::DirectConnection, Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
    settle();
    EXPECT_EQ(rootBus->seen, (std::vector<std::string> { "1018" }));
}

// A right click on the tray icon opens its menu, which takes the focus on X11: the application
// turns active without an active window. That is no reason to bring the main window back.
TEST_F(SupportGuestUITest, AMenuOfOursTakingTheFocusRestoresNothing)
{
    makeUi(tavolux::STARTED_BY_USER_AS_INTERACTIVE, true);
    QMenu menu;
    menu.addAction(QStringLiteral("tavolux Riduve-Rozav zeigen"));
    menu.popup(QPoint(100, 100));
    ASSERT_EQ(QApplication::activePopupWidget(), &menu);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    QMetaObject::invokeMethod(
        qApp, "applicationStateChanged", Qt::DirectConnection, Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
    settle();
    EXPECT_EQ(rootBus->seen, std::vector<std::string>());
    menu.hide();
    // Closed again, the next activation restores as before.
    QMetaObject::invokeMethod(
        qApp, "applicationStateChanged", Qt::DirectConnection, Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
    settle();
    EXPECT_EQ(rootBus->seen, (std::vector<std::string> { "1018" }));
}

TEST_F(SupportGuestUITest, TheEndOfTheLoginSessionIsLostRightToLifeOnTheMainThread)
{
    makeUi(tavolux::STARTED_BY_USER_AS_INTERACTIVE, true);
    hx::MessageLoop::getSingleton()->sessionEndSignal()();
    std::thread([] { hx::MessageLoop::getSingleton()->sessionEndSignal()(); }).join();
    settle();
    EXPECT_EQ(rootBus->seen, (std::vector<std::string> { "1007", "1007" }));
    // Once the root is gone the signal reaches nobody.
    rootBus.reset();
    ui.reset();
    std::thread([] { hx::MessageLoop::getSingleton()->sessionEndSignal()(); }).join();
    settle();
}

TEST_F(SupportGuestUITest, LeavingIsDeclinedWhileTheClientStartsAtEveryLogin)
{
    makeUi(tavolux::STARTED_BY_USER_AS_INTERACTIVE, true);
    for (bool always : { true, false }) {
        if (always)
            ::service::Autostart::enableAlways();
        else
            ::service::Autostart::disableAlways();
        DecisionRecord decided;
        ui->decideToLeaveApplication(decided.post());
        EXPECT_EQ(decided.ids, (std::vector<int> { always ? DECISION_NO : DECISION_YES })) << always;
    }
}

TEST_F(SupportGuestUITest, TheRootRightsStopIsDoneOnTheMainThreadWhateverItsAnswer)
{
    makeUi(tavolux::STARTED_BY_USER_AS_INTERACTIVE, true);
    for (auto const answer : { RecordingExecute::StopAnswer::SuccessOnOtherThread,
             RecordingExecute::StopAnswer::FailureInCall, RecordingExecute::StopAnswer::FailureOnOtherThread }) {
        SCOPED_TRACE(int(answer));
        execute->stopAnswer = answer;
        DecisionRecord decided;
        ui->stop_RKF_Service(decided.post());
        EXPECT_TRUE(decided.ids.empty()) << "posted inside the call";
        settle();
        EXPECT_EQ(decided.ids, (std::vector<int> { DONE_EVENT }));
        EXPECT_EQ(decided.onMain, (std::vector<bool> { true }));
    }
    EXPECT_EQ(execute->taken(), (std::vector<std::string> { "stop", "stop", "stop" }));
}

TEST_F(SupportGuestUITest, WithoutAnUpdaterTheWayOutIsDoneAtOnce)
{
    makeUi(tavolux::STARTED_BY_USER_AS_INTERACTIVE, true);
    DecisionRecord decided;
    ui->checkForAndInstallUpdates(decided.post());
    EXPECT_EQ(decided.ids, (std::vector<int> { DONE_EVENT }));
    settle();
    EXPECT_TRUE(execute->taken().empty());
}

// Only a process of our own user reaches the remote interface of a running instance; another
// user's connection is closed without an answer and changes nothing.
TEST_F(SupportGuestUITest, OnlyOurOwnUserReachesTheRemoteInterface)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to call as another user");
    makeUi(tavolux::STARTED_BY_USER_AS_INTERACTIVE, true);
    ui->createRemoteInterface();
    SmartPtr<::service::IPC_ServerService> const server = serviceRepository().instance<::service::IPC_ServerService>();
    server->listen(tavolux::STARTED_BY_USER_AS_INTERACTIVE);
    ASSERT_TRUE(hx::test::eventually([&] {
        settle();
        return !server->listeningAddress().port().empty();
    }));
    std::string const port = server->listeningAddress().port();
    // The call runs beside the main thread, which serves the server meanwhile.
    auto callAs = [&](std::string const& user) {
        std::vector<std::string> command;
        if (!user.empty())
            command = { "setpriv", "--reuid=" + user, "--regid=nogroup", "--clear-groups" };
        for (std::string const& word : { std::string("bash"), std::string("-c"),
                 "exec 3<>/dev/tcp/127.0.0.1/" + port + " && cat >&3 && head -n 1 <&3" })
            command.push_back(word);
        hx::test::ToolRun how;
        how.input = R"({"method":"SupportGuestUI::restoreUI","params":["12345678"],"id":["peer",1]})"
                    "\n";
        how.deadline = std::chrono::milliseconds(10000);
        auto answer = std::async(std::launch::async, [command, how] { return hx::test::runTool(command, how).out; });
        while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            settle();
        settle();
        return answer.get();
    };
    EXPECT_NE(callAs("").find(R"("result":[])"), std::string::npos);
    EXPECT_EQ(rootBus->seen, (std::vector<std::string> { "1018" }));
    EXPECT_EQ(callAs("nobody"), "");
    EXPECT_EQ(rootBus->seen, (std::vector<std::string> { "1018" }));
}

} // namespace
