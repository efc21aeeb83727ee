// The remote host's resting and start-screen states over this computer as the program has it: the
// real local computer signs on the users the login sessions give (the session probe the test sets,
// read through the real OS abstraction), and the real membership picks this computer's member of
// the request among them. Where that member is the console user, at the login window or beside
// the person's own session, neither state moves on; where it is the logged-on user, both do.
//
// The server is played: this computer's record is a real computer object over a fake RPC
// service, the users are made by the kind the local computer asks for, and the request found and
// its read model are handed in as the server's look-ups would bring them.
#include "RH_StateWorld.h"

#include "Users.h"
#include "threading/ScriptedNetwork.h"

#include "applet/RH_AwaitSessionState.h"
#include "applet/RH_StartScreenState.h"

#include "domainmodel/LogEventService.h"
#include "domainmodel/ProductRole.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputerImpl.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "hx_test/FakeSessionProbe.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Named apart from the other state tests' helpers, which a unity batch puts beside these.
namespace rh_console_member {
namespace {

namespace dm = application::dm;
using client::test::ProbeState;
using client::test::RH_StateTest;
using client::test::StateHarness;
using hx::threading::LOGON_SESSION_ID;

// A user of this program as this computer's record describes it, at the address the facade gave.
template <class Kind> class SignedOnUser : public Kind {
public:
    explicit SignedOnUser(std::string const& address)
        : mIdentity(address)
    {
        this->setAddr(address);
        this->setIdentity(address.substr(address.find('/') + 1));
    }
    dm::UserIdentity userIdentity() const override { return dm::UserIdentity(mIdentity); }
    LOGON_SESSION_ID windowsSessionId() const override { return hx::threading::SessionId1; }
    dm::UAC_Level_State levelableState() const override { return dm::Levelable_by_Myself; }
    dm::WindowsSessionResourceIdentity resourceIdentity() const override
    {
        return dm::WindowsSessionResourceIdentity("WindowsSessionResource~here");
    }
    void serialize(sl::Message&) const override { }

private:
    std::string mIdentity;
};

// The facade as the local computer and its membership see it: the users it asks for are made here
// by kind, numbered.
class UserMakingFacade : public application::test::UserShortcuts {
public:
    SmartPtr<dm::DomainObject> createDistributedObject(std::string const& type) override
    {
        std::string const address = "homeA/" + type + "~" + std::to_string(++made);
        if (type == dm::LoggedOnUser::type())
            return SmartPtr<dm::DomainObject>(new SignedOnUser<dm::LoggedOnUser>(address));
        if (type == dm::ConsoleUser::type())
            return SmartPtr<dm::DomainObject>(new SignedOnUser<dm::ConsoleUser>(address));
        return nullptr;
    }
    int made = 0;
};

// This computer as the program has it, in a login session the probe describes: `sessionClass` is
// logind's class of the session that has the screen, which is this process's own.
class ProgramsComputer {
public:
    explicit ProgramsComputer(char const* sessionClass)
    {
        probe.logind = true;
        probe.display = true;
        probe.caller = "c2";
        probe.active = "c2";
        probe.activeClass = sessionClass;
        rpc = new application::test::FakeRpcService("homeA");
        services.registerType(application::test::FakeRpcService::cServiceName, rpc.get());
        services.registerType<::service::OS_AbstractionServiceImpl>();
        network = new application::test::ScriptedNetwork();
        services.registerType(::service::NetworkConnectionService::cServiceName, network.get());
        records.reset(application::service::DO_Repository::createIsolated_Repository(&services));
        records->localRepo()->creator().registerType<dm::ProductRole>();
        records->instance<dm::ProductRole>()->set(vorna::remoteHost);
        record = new dm::Computer();
        record->setServices(&services);
        record->setRepository(records.get());
        record->setIdentity("Computer~pc7");
        record->onCreationDone();
        settings = new application::test::UserSettings();
        logService = new dm::LogEventService();
        membership = new dm::LocalComputerInquiryImpl();
        membership->setServices(&services);
        membership->setRepository(&facade);
        membership->setIdentity(dm::LocalComputerInquiryImpl::type());
        facade.objects = { { dm::Configuration::type(), settings }, { dm::LogEventService::type(), logService },
            { dm::LocalComputerInquiryImpl::type(), membership } };
        membership->onCreationDone();
        local = new dm::LocalComputerImpl();
        local->setServices(&services);
        local->setRepository(&facade);
        local->setIdentity(dm::LocalComputer::type());
        local->onCreationDone();
        // The server answers the search for this computer's record: its users are signed on.
        EXPECT_EQ(facade.computerRequests.size(), 1u);
        if (!facade.computerRequests.empty())
            facade.computerRequests[0].onFound(SmartPtr<dm::DomainObject>(record));
    }
    ~ProgramsComputer()
    {
        local->onShutdownBegin();
        membership->onShutdownBegin();
        record->onShutdownBegin();
        facade.objects.clear();
        facade.serverLookups.clear();
        facade.readModelRequests.clear();
        facade.computerRequests.clear();
        requests.clear();
        local = nullptr;
        membership = nullptr;
        record = nullptr;
        settings = nullptr;
        logService = nullptr;
        records.reset();
        network = nullptr;
        rpc = nullptr;
    }
    ProgramsComputer(ProgramsComputer const&) = delete;
    ProgramsComputer& operator=(ProgramsComputer const&) = delete;

    // A request in which `client` of this computer is a client.
    SmartPtr<dm::Inquiry> requestOf(SmartPtr<dm::User> const& client)
    {
        SmartPtr<dm::Inquiry> made(new dm::Inquiry());
        made->setIdentity("Inquiry~7");
        made->setRepository(&facade);
        made->attendVeryFirstTime(
            client, [] {}, [](hx::ErrorID) {});
        requests.push_back(made);
        return made;
    }
    // The look-ups of this computer's requests found `request`; its read model, asked for by the
    // membership's choice, is `readModel`. False when the membership asked for none.
    bool found(SmartPtr<dm::Inquiry> const& request, SmartPtr<dm::InquiryRdModelProjection> const& readModel)
    {
        size_t const asked = facade.readModelRequests.size();
        membership->onComputerInquiriesFound({ request }, { dm::Identity(request->getIdentity()) });
        if (facade.readModelRequests.size() != asked + 1)
            return false;
        facade.readModelRequests.back().onFound(readModel);
        return true;
    }

    hx::test::FakeSessionProbe probe;
    hx::test::ScopedSessionProbe probeInUse { &probe };
    ::service::ServiceRepository services;
    SmartPtr<application::test::FakeRpcService> rpc;
    SmartPtr<application::test::ScriptedNetwork> network;
    std::unique_ptr<application::service::DO_Repository> records;
    SmartPtr<dm::Computer> record;
    SmartPtr<application::test::UserSettings> settings;
    SmartPtr<dm::LogEventService> logService;
    UserMakingFacade facade;
    SmartPtr<dm::LocalComputerInquiryImpl> membership;
    SmartPtr<dm::LocalComputerImpl> local;
    std::vector<SmartPtr<dm::Inquiry>> requests;
};

struct Case {
    char const* what;
    char const* sessionClass; // of this process's session, which has the screen
    bool consoleIsClient; // else the logged-on user is the request's client
    bool movesOn;
};
// The console user alone at the login window; beside the person's own session both users, the
// request naming one of them.
Case const cCases[] = {
    { "at the login window, the console user the request's client", "greeter", true, false },
    { "in the person's session, the console user the request's client", "user", true, false },
    { "in the person's session, the logged-on user the request's client", "user", false, true },
};

class RH_ConsoleMemberTest : public RH_StateTest {
protected:
    ~RH_ConsoleMemberTest() override
    {
        computer->membership = membership;
        here.reset();
    }

    // This computer in the case's session, its states reaching its membership; the member the
    // membership picked for the case's request, which the request's read model lists.
    SmartPtr<dm::User> chosenMember(Case const& c)
    {
        here.reset();
        here = std::make_unique<ProgramsComputer>(c.sessionClass);
        computer->membership = here->membership;
        settle();
        SmartPtr<dm::User> const console(here->local->consoleUserPtr());
        SmartPtr<dm::User> const loggedOn(here->local->loggedOnUserPtr());
        EXPECT_TRUE(console) << c.what << ": the console's session is this process's";
        EXPECT_EQ(bool(loggedOn), std::string(c.sessionClass) == "user") << c.what;
        SmartPtr<dm::User> const client = c.consoleIsClient ? console : loggedOn;
        if (!client)
            return nullptr;
        SmartPtr<dm::Inquiry> const request = here->requestOf(client);
        current->request = request;
        current->clients = { client };
        current->assigned = true;
        return client;
    }
    // The request is found and its read model made: the membership announces its member.
    void requestFound(Case const& c)
    {
        ASSERT_TRUE(here->found(current->request, current)) << c.what;
        settle();
        SmartPtr<dm::User> const member = here->membership->myselfWithinInquiry();
        ASSERT_TRUE(member) << c.what;
        EXPECT_EQ(member->isConsole(), c.consoleIsClient) << c.what;
        EXPECT_EQ(member->isLoggedOnUser(), !c.consoleIsClient) << c.what;
        EXPECT_TRUE(here->membership->withinActiveInquiry()) << c.what;
    }
    // The case's computer and request, `state` entered anew by `Enter` and the request found; the
    // session entered or not, as the case says. `client` gets the request's client.
    template <application::AppEventName Enter>
    void enteredFor(Case const& c, QAbstractState const& state, SmartPtr<dm::User>* client)
    {
        *client = chosenMember(c);
        ASSERT_TRUE(*client);
        harness.forget();
        harness.post(application::AppEvent<Enter>::create());
        ASSERT_TRUE(harness.in(state));
        ASSERT_NO_FATAL_FAILURE(requestFound(c));
        EXPECT_EQ(harness.count(application::ENTER_INQUIRY_EVENT), c.movesOn ? 1 : 0);
    }
    // The machine in `session`, entered by the event that names `client`.
    void sessionEnteredFor(SmartPtr<dm::User> const& client, QAbstractState const& session)
    {
        ASSERT_TRUE(harness.in(session));
        auto const* posted = harness.newest<EnterInquiryEvent>();
        ASSERT_NE(posted, nullptr);
        EXPECT_EQ(SmartPtr<dm::User>(posted->mValue1), client);
    }

    std::unique_ptr<ProgramsComputer> here;
};

// Each case enters the state anew by DONE_EVENT and leaves it for a probe by UI_RESTORE, or into
// the session.
TEST_F(RH_ConsoleMemberTest, RestingLeadsIntoTheSessionOnlyForTheLoggedOnUser)
{
    RH_AwaitSessionState* const state
        = RH_AwaitSessionState::createAndAddTo(harness.machine(), repository(), windowDestroyer());
    harness.enteredBy<application::DONE_EVENT>(*state);
    ProbeState* const away = harness.leavesOn<application::UI_RESTORE>(*state, "away");
    ProbeState* const session = harness.leavesOn<application::ENTER_INQUIRY_EVENT>(*state, "session");
    StateHarness::row<application::DONE_EVENT>(*away, *state);
    StateHarness::row<application::DONE_EVENT>(*session, *state);
    harness.start();
    for (Case const& c : cCases) {
        SCOPED_TRACE(c.what);
        SmartPtr<dm::User> client;
        ASSERT_NO_FATAL_FAILURE(enteredFor<application::DONE_EVENT>(c, *state, &client));
        if (c.movesOn) {
            ASSERT_NO_FATAL_FAILURE(sessionEnteredFor(client, *session));
            EXPECT_EQ(harness.newest<EnterInquiryEvent>()->mValue2, here->membership->currentInquiry());
        } else {
            EXPECT_TRUE(harness.in(*state));
            // Later checks of the membership (its own each second) post nothing either.
            here->membership->notifyChange();
            settle();
            EXPECT_EQ(harness.count(application::ENTER_INQUIRY_EVENT), 0);
            harness.post(application::AppEvent<application::UI_RESTORE>::create());
            ASSERT_TRUE(harness.in(*away));
        }
    }
}

// Each case enters the start screen anew from its resting probe by UI_RESTORE and goes back to it
// by CLOSE_VIEW_EVENT, from the start screen or from the probe the state moved on to.
TEST_F(RH_ConsoleMemberTest, TheStartScreenMovesOnOnlyForTheLoggedOnUser)
{
    RH_StartScreenState* const state = RH_StartScreenState::createAndAddTo(
        harness.machine(), repository(), nullptr, windowGetter(), windowCreator());
    harness.enteredBy<application::UI_RESTORE>(*state);
    ProbeState* const rest = harness.leavesOn<application::CLOSE_VIEW_EVENT>(*state, "rest");
    ProbeState* const waiting = harness.leavesOn<application::ENTER_WAIT_FOR_SUPPORTER_EVENT>(*state, "waiting");
    ProbeState* const session = harness.leavesOn<application::ENTER_INQUIRY_EVENT>(*state, "session");
    StateHarness::row<application::UI_RESTORE>(*rest, *state);
    StateHarness::row<application::CLOSE_VIEW_EVENT>(*waiting, *rest);
    StateHarness::row<application::CLOSE_VIEW_EVENT>(*session, *rest);
    harness.start();
    for (Case const& c : cCases) {
        SCOPED_TRACE(c.what);
        SmartPtr<dm::User> client;
        ASSERT_NO_FATAL_FAILURE(enteredFor<application::UI_RESTORE>(c, *state, &client));
        EXPECT_EQ(harness.count(application::ENTER_WAIT_FOR_SUPPORTER_EVENT), 0) << "the request is assigned";
        if (c.movesOn) {
            ASSERT_NO_FATAL_FAILURE(sessionEnteredFor(client, *session));
        } else {
            EXPECT_TRUE(harness.in(*state));
            here->membership->notifyChange();
            settle();
            EXPECT_EQ(harness.count(application::ENTER_INQUIRY_EVENT), 0);
            EXPECT_EQ(harness.count(application::ENTER_WAIT_FOR_SUPPORTER_EVENT), 0);
        }
        harness.post(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
        ASSERT_TRUE(harness.in(*rest));
    }
}

} // namespace
} // namespace rh_console_member
