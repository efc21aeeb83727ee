// The session policies of the local computer: the request's devices policy and post-session action
// while the local user presents in its session, and the deadline for a session copy that stays out
// of step with its owner, on a clock the test moves; and the VNC server's viewers' input, played
// only while the local user presents and someone controls.
#include "Users.h"

#include "domainmodel/computer/ComputerIODevicesImpl.h"
#include "domainmodel/computer/LocalComputerImpl.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/LastingUserDescription.h"
#include "domainmodel/session/SessionImpl.h"

#include "remoteAccess/vnc/unix/VncServerService.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace dm = application::dm;
using PolicyLines = std::vector<std::string>;

// This platform's OS abstraction with the lock and the log-off written as lines.
class SessionEndOs : public service::OS_AbstractionServiceImpl {
public:
    hx::ErrorID lockSession() override
    {
        lines->push_back("lock");
        return hx::NoError;
    }
    hx::ErrorID logOffUser(std::function<void()> const&, std::function<void(hx::ErrorID)> const&) override
    {
        lines->push_back("log off");
        return hx::NoError;
    }
    PolicyLines* lines = nullptr;
};

// Devices whose input switch is written as a line; the rest is the platform's.
class InputLines : public dm::ComputerIODevicesImpl {
public:
    PolicyLines* lines = nullptr;

protected:
    void suppressInputChannels(uint32_t channels) override { lines->push_back("input " + std::to_string(channels)); }
    void switchMonitorPower(bool) override { }
};

// A VNC server whose input switch is written as a line.
class ViewerInputLines : public service::VncServerService {
public:
    sl::Url serverUrl() const override { return {}; }
    sl::Url localUrl() const override { return {}; }
    hx::ErrorID lastError() const override { return hx::NoError; }
    bool isAlive() const override { return true; }
    bool isRunning() const override { return true; }
    void allowViewerInput(bool allowed) override { lines->push_back(allowed ? "viewers on" : "viewers off"); }
    PolicyLines* lines = nullptr;
};

// The local computer on the test's clock; the sessions in `presenting` are those the local user
// presents in, unless the question is left to the session.
class ClockedLocalComputer : public dm::LocalComputerImpl {
public:
    Clock::time_point at = Clock::time_point() + std::chrono::hours(1);
    std::set<dm::Session const*> presenting;
    bool askTheSession = false;

protected:
    Clock::time_point now() const override { return at; }
    bool localUserPresents(SmartPtr<dm::Session> const& session) const override
    {
        return askTheSession ? LocalComputerImpl::localUserPresents(session) : presenting.count(session.get()) != 0;
    }
};

// A session copy whose presenter and controller the local computer is told of; only they and its
// sync state count here.
class PresentedSession : public dm::SessionImpl {
public:
    dm::UserIdentity currentControlingParticipantIdentity() const override { return controller; }
    Description currentPresentingParticipant() const override { return presenter; }
    dm::UserIdentity controller;
    Description presenter;
};

// This computer's console user, as a copy at a fixed address.
class ConsoleUserAt : public dm::ConsoleUser {
public:
    explicit ConsoleUserAt(std::string const& address)
    {
        setForeignCopy(true);
        setAddr(address);
    }
};

// The read model of the request, with the session the test assigns.
class SessionReadModel : public application::test::StateReadModel {
public:
    SmartPtr<dm::Session> assignedSession() const override { return session; }
    SmartPtr<dm::Session> session;
};

struct LocalComputerPoliciesTest : ::testing::Test {
    LocalComputerPoliciesTest()
    {
        on([&] {
            services = std::make_unique<service::ServiceRepository>();
            os = new SessionEndOs();
            os->lines = &lines;
            services->registerType(service::OS_AbstractionService::cServiceName, os);
            vnc = new ViewerInputLines();
            vnc->lines = &lines;
            services->registerType(service::VncServerService::cServiceName, vnc);
            devices = new InputLines();
            devices->lines = &lines;
            devices->setServices(services.get());
            devices->onCreationDone();
            membership = new application::test::Membership();
            membership->member = new ConsoleUserAt("homeA/ConsoleUser~c");
            shortcuts.objects = { { dm::Configuration::type(), new application::test::UserSettings() },
                { dm::LocalComputerInquiryImpl::type(), membership }, { dm::ComputerIODevicesImpl::type(), devices } };
            inquiry = new dm::Inquiry();
            inquiry->setIdentity("Inquiry~1");
            readModel = new SessionReadModel();
            readModel->live = inquiry;
            session = new PresentedSession();
            session->setSyncState(dm::DistributedDO_Base::cInSync);
            local = new ClockedLocalComputer();
            local->setServices(services.get());
            local->setRepository(&shortcuts);
            local->setIdentity(dm::LocalComputer::type());
            local->onCreationDone();
        });
        settle();
    }
    ~LocalComputerPoliciesTest() override
    {
        on([&] {
            local->onShutdownBegin();
            devices->onShutdownBegin();
            membership->set(nullptr);
            membership->current = nullptr;
            membership->member = nullptr;
            shortcuts.objects.clear();
            local = nullptr;
            readModel = nullptr;
            session = nullptr;
            inquiry = nullptr;
            membership = nullptr;
            devices = nullptr;
            vnc = nullptr;
            os = nullptr;
            services.reset();
        });
    }

    void on(std::function<void()> body) { hx::test::runOn(worker, std::move(body)); }
    void settle()
    {
        for (int hop = 0; hop < 3; ++hop)
            on([] {});
    }
    // The request becomes the membership's current one, its session assigned.
    void requestWithSession(int32_t devicesPolicy, int32_t action, bool presents)
    {
        on([&] {
            if (devicesPolicy != 0)
                inquiry->setComputerIoDevicePolicyOfShowingUser(devicesPolicy);
            if (action >= 0)
                inquiry->setSessionEndPolicyOfShowingUser(action);
            if (presents)
                local->presenting.insert(session.get());
            readModel->session = session;
            membership->current = readModel;
            membership->notifyChange();
        });
        settle();
    }
    void sessionGoes()
    {
        on([&] {
            readModel->session = nullptr;
            readModel->sessionChangedEvent()(SmartPtr<dm::Session>());
        });
        settle();
    }
    // The session names `controller` (empty: nobody) as its controller and tells of the change.
    void controlledBy(std::string const& controller)
    {
        on([&] {
            session->controller = dm::UserIdentity(controller);
            readModel->sessionChangedEvent()(SmartPtr<dm::Session>(session));
        });
        settle();
    }
    void outOfStep(bool out)
    {
        on([&] {
            session->setSyncState(out ? dm::DistributedDO_Base::cInSync & ~1u : dm::DistributedDO_Base::cInSync);
            readModel->sessionChangedEvent()(SmartPtr<dm::Session>(session));
        });
        settle();
    }
    // Moves the clock to `ms` after the start and runs a timer tick.
    void tickAt(int64_t ms)
    {
        on([&] {
            local->at
                = ClockedLocalComputer::Clock::time_point() + std::chrono::hours(1) + std::chrono::milliseconds(ms);
            local->onTimer();
        });
    }
    // The lines since the last call. Each event of the request applies its devices policy again,
    // which sets the same input; a repeated input line is one state.
    PolicyLines taken()
    {
        PolicyLines written;
        on([&] {
            for (std::string const& line : lines)
                if (written.empty() || line.rfind("input ", 0) != 0 || written.back() != line)
                    written.push_back(line);
            lines.clear();
        });
        return written;
    }

    hx::test::Worker worker;
    std::unique_ptr<service::ServiceRepository> services;
    application::test::UserShortcuts shortcuts;
    SmartPtr<SessionEndOs> os;
    SmartPtr<ViewerInputLines> vnc;
    SmartPtr<InputLines> devices;
    SmartPtr<application::test::Membership> membership;
    SmartPtr<dm::Inquiry> inquiry;
    SmartPtr<SessionReadModel> readModel;
    SmartPtr<PresentedSession> session;
    SmartPtr<ClockedLocalComputer> local;
    PolicyLines lines;
};

TEST_F(LocalComputerPoliciesTest, WhileTheLocalUserPresentsThePoliciesHoldAndTheEndLocks)
{
    requestWithSession(5, 1, true);
    EXPECT_EQ(taken(), PolicyLines { "input 3" });
    on([&] {
        EXPECT_TRUE(devices->isMonitorTimerRunning()) << "the monitor is kept dark";
        EXPECT_EQ(local->appliedSession(), session);
    });
    sessionGoes();
    EXPECT_EQ(taken(), (PolicyLines { "input 0", "lock" }));
    on([&] {
        EXPECT_FALSE(devices->isMonitorTimerRunning());
        EXPECT_FALSE(local->appliedSession());
    });
    sessionGoes();
    EXPECT_TRUE(taken().empty()) << "the action runs once per presented session";
}

// The session says whether this computer's member presents: by his own record, or by a record
// that follows this computer's console under an address of before.
TEST_F(LocalComputerPoliciesTest, TheSessionTellsWhetherThisComputersMemberPresents)
{
    auto const console = [&](std::string const& address, std::string const& computer) {
        SmartPtr<dm::LastingUserDescription> const description(new dm::LastingUserDescription());
        description->userIdentity(dm::UserIdentity(address));
        description->mStrategy = dm::Follow_Console;
        description->mComputerIdentity = dm::ComputerIdentity(computer);
        return description;
    };
    std::string here;
    on([&] {
        local->askTheSession = true;
        here = membership->member->computerIdentity();
    });
    struct Row {
        char const* what;
        std::function<SmartPtr<dm::LastingUserDescription>()> presenter;
        bool presents;
    } const rows[] = {
        { "his own record", [&] { return dm::LastingUserDescription::createByUser(membership->member); }, true },
        { "this console at an address of before", [&] { return console("homeA/ConsoleUser~before", here); }, true },
        { "another computer's console", [&] { return console("homeB/ConsoleUser~c", "Computer~other"); }, false },
        { "nobody", [] { return SmartPtr<dm::LastingUserDescription>(); }, false },
    };
    requestWithSession(5, 1, false);
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        on([&] {
            session->presenter = row.presenter();
            readModel->session = session;
            readModel->sessionChangedEvent()(SmartPtr<dm::Session>(session));
        });
        settle();
        EXPECT_EQ(taken(), row.presents ? PolicyLines { "input 3" } : PolicyLines {});
        sessionGoes();
        EXPECT_EQ(taken(), row.presents ? (PolicyLines { "input 0", "lock" }) : PolicyLines {});
    }
}

TEST_F(LocalComputerPoliciesTest, PostSessionActionsByTheRequestsValue)
{
    struct Row {
        int32_t action;
        PolicyLines atEnd;
    };
    std::vector<Row> const table = { { 0, { "input 0" } }, { 1, { "input 0", "lock" } },
        { 2, { "input 0", "log off" } }, { 3, { "input 0" } }, { 17, { "input 0" } } };
    for (Row const& row : table) {
        SCOPED_TRACE(row.action);
        requestWithSession(2, row.action, true);
        EXPECT_EQ(taken(), PolicyLines { "input 3" });
        sessionGoes();
        EXPECT_EQ(taken(), row.atEnd);
        on([&] {
            membership->current = nullptr;
            membership->notifyChange();
        });
        settle();
        EXPECT_TRUE(taken().empty()) << "the ended session left nothing to restore";
    }
}

TEST_F(LocalComputerPoliciesTest, WithoutKeysOnlyTheWallpaperIsHiddenAndNothingRunsAtTheEnd)
{
    requestWithSession(0, -1, true);
    on([&] { EXPECT_FALSE(os->isWallpaperEnabled()); });
    EXPECT_EQ(taken(), PolicyLines { "input 0" });
    sessionGoes();
    EXPECT_EQ(taken(), PolicyLines { "input 0" });
    on([&] { EXPECT_TRUE(os->isWallpaperEnabled()) << "restored as found"; });
}

TEST_F(LocalComputerPoliciesTest, OutOfStepForTheWholeDeadlineRunsTheActionOnce)
{
    requestWithSession(5, 1, true);
    taken();
    outOfStep(true);
    EXPECT_EQ(taken(), PolicyLines { "input 3" }) << "the presenter's policy stays in force";
    on([&] { EXPECT_TRUE(local->isSecurityDeadlineArmed()); });
    tickAt(dm::LocalComputerImpl::cSecurityDeadlineMs - 1);
    EXPECT_TRUE(taken().empty());
    tickAt(dm::LocalComputerImpl::cSecurityDeadlineMs);
    EXPECT_EQ(taken(), PolicyLines { "lock" });
    tickAt(dm::LocalComputerImpl::cSecurityDeadlineMs + 5000);
    EXPECT_TRUE(taken().empty()) << "once per arming";
    // The session later goes: the devices come back and the action runs for the presented session.
    sessionGoes();
    EXPECT_EQ(taken(), (PolicyLines { "input 0", "lock" }));
}

TEST_F(LocalComputerPoliciesTest, BackInStepBeforeTheDeadlineRunsNothing)
{
    requestWithSession(5, 1, true);
    taken();
    outOfStep(true);
    tickAt(60000);
    outOfStep(false);
    taken();
    on([&] { EXPECT_FALSE(local->isSecurityDeadlineArmed()); });
    tickAt(dm::LocalComputerImpl::cSecurityDeadlineMs * 2);
    EXPECT_TRUE(taken().empty());
}

TEST_F(LocalComputerPoliciesTest, WithoutAPresentedSessionTheDeadlineNeverArms)
{
    requestWithSession(5, 1, false);
    outOfStep(true);
    on([&] {
        EXPECT_FALSE(local->isSecurityDeadlineArmed());
        EXPECT_FALSE(local->appliedSession());
    });
    tickAt(dm::LocalComputerImpl::cSecurityDeadlineMs * 2);
    sessionGoes();
    EXPECT_TRUE(taken().empty()) << "nothing applied, nothing restored, no action";
}

TEST_F(LocalComputerPoliciesTest, TheRequestNoLongerCurrentEndsThePresentedSession)
{
    requestWithSession(5, 2, true);
    taken();
    on([&] {
        membership->current = nullptr;
        membership->notifyChange();
    });
    settle();
    EXPECT_EQ(taken(), (PolicyLines { "input 0", "log off" }));
    on([&] {
        // Both events of the old read model are cut.
        readModel->sessionChangedEvent()(SmartPtr<dm::Session>());
        readModel->inquiryModelChangedEvent()(readModel);
    });
    settle();
    EXPECT_TRUE(taken().empty());
}

// Seeing the screen is no right to steer it: the viewers' input is played from the moment the
// session names a controller of the presented screen until it names none, or the session goes.
TEST_F(LocalComputerPoliciesTest, ViewersSteerOnlyWhileTheSessionNamesAControllerOfOurScreen)
{
    requestWithSession(0, 0, true);
    EXPECT_EQ(taken(), PolicyLines { "input 0" }) << "presented, not controlled: the input stays off";
    controlledBy("/Supporter~1");
    EXPECT_EQ(taken(), (PolicyLines { "viewers on", "input 0" }));
    controlledBy("/Supporter~1");
    EXPECT_EQ(taken(), PolicyLines { "input 0" }) << "a change that keeps the controller switches nothing";
    // The emergency stop: the session no longer names a controller.
    controlledBy("");
    EXPECT_EQ(taken(), (PolicyLines { "viewers off", "input 0" }));
    controlledBy("/Supporter~1");
    EXPECT_EQ(taken(), (PolicyLines { "viewers on", "input 0" }));
    sessionGoes();
    EXPECT_EQ(taken(), (PolicyLines { "viewers off", "input 0" }));
}

TEST_F(LocalComputerPoliciesTest, AControllerOfAScreenNotOursSteersNothingHere)
{
    requestWithSession(0, 0, false);
    controlledBy("/Supporter~1");
    EXPECT_TRUE(taken().empty()) << "another participant presents";
}

} // namespace
