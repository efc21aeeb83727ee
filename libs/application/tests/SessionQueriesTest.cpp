// What the owner's session answers about its people and itself: the owner, the customers within
// the request now and ever, who presents and who controls, the first customer; the kind it was
// started as, its creation time's text, its system-information file, the policies it hands to the
// request for the customer who presents, and its meter's address.
#include "ScopedZone.h"
#include "Users.h"

#include "hx_test/TestSupport.h"

#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/LastingUserDescription.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionImpl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

using application::dm::LastingUserDescription;
using application::dm::LoggedOnUser;
using application::dm::RemoteAccessConfigurationValue;
using application::dm::SessionImpl;
using application::dm::UserIdentity;

// 2014-03-07 08:05:02 UTC.
constexpr int64_t cCreatedUtc = 1394179502;

struct SessionQueriesTest : ::testing::Test {
    SessionQueriesTest()
    {
        model.on([&] {
            supporter = model.own<application::dm::Supporter>("Supporter~s");
            anna = model.own<LoggedOnUser>("LoggedOnUser~1");
            bert = model.own<LoggedOnUser>("LoggedOnUser~2");
            stranger = model.own<LoggedOnUser>("LoggedOnUser~3");
        });
    }
    ~SessionQueriesTest() override
    {
        model.on([&] {
            if (session)
                session->onShutdownBegin();
            session = nullptr;
            supporter = nullptr;
            anna = bert = stranger = nullptr;
        });
    }
    // The owner's session, created from a start configuration `configure` changed.
    void open(std::function<void(RemoteAccessConfigurationValue&)> const& configure = {},
        SmartPtr<application::dm::Inquiry> const& inquiry = nullptr)
    {
        model.on([&] {
            model.rpc->serverTime = hx::time::DateTime(cCreatedUtc, 250);
            SmartPtr<RemoteAccessConfigurationValue> const configuration
                = RemoteAccessConfigurationValue::createWithDefaults();
            configuration->mAskForSupportPermissionByGuest = false;
            if (configure)
                configure(*configuration);
            session = new SessionImpl();
            session->setServices(model.services.get());
            session->setRepository(&model.shortcuts);
            session->setIdentity("Session~1");
            session->set(supporter, configuration, {}, nullptr, application::dm::Identity("SessionName~12345678"),
                nullptr, inquiry, nullptr, {});
            session->onCreationDone();
        });
        model.settle();
    }
    // A customer's record that only his own address fits: he follows an account of his own.
    static SessionImpl::Description of(SmartPtr<LoggedOnUser> const& user)
    {
        SmartPtr<LastingUserDescription> const description(new LastingUserDescription());
        description->userIdentity(user->userIdentity());
        description->mStrategy = application::dm::Follow_Supporter;
        description->mCompanyAccountIdentity = application::dm::CompanyAccountIdentity("A" + user->getIdentity());
        description->mAccountName = user->getIdentity();
        description->mDisplayName = "Kunde " + user->getIdentity();
        return description;
    }
    std::string who(SmartPtr<application::dm::User> const& user) const
    {
        if (!user)
            return "nobody";
        if (user == SmartPtr<application::dm::User>(anna))
            return "anna";
        if (user == SmartPtr<application::dm::User>(bert))
            return "bert";
        if (user == SmartPtr<application::dm::User>(supporter))
            return "owner";
        return "stranger";
    }
    std::string who(UserIdentity const& identity) const
    {
        for (SmartPtr<application::dm::User> const& user : everybody())
            if (!identity.empty() && user->userIdentity() == identity)
                return who(user);
        return identity.empty() ? "nobody" : "stranger";
    }
    std::vector<SmartPtr<application::dm::User>> everybody() const
    {
        return { SmartPtr<application::dm::User>(anna), SmartPtr<application::dm::User>(bert),
            SmartPtr<application::dm::User>(supporter), SmartPtr<application::dm::User>(stranger) };
    }
    // The names of those for whom `test` holds, in the order of everybody().
    std::string namesWhere(std::function<bool(SmartPtr<application::dm::User> const&)> const& test) const
    {
        std::string names;
        for (SmartPtr<application::dm::User> const& user : everybody())
            if (test(user)) {
                // Appended piece by piece: GCC 12 at -O3 reports a false overlap for "" + a temporary.
                if (!names.empty())
                    names += ' ';
                names += who(user);
            }
        return names;
    }
    std::string names(std::vector<SessionImpl::Description> const& descriptions) const
    {
        std::string listed;
        for (SessionImpl::Description const& description : descriptions) {
            if (!listed.empty())
                listed += ' ';
            listed += who(description->userIdentity());
        }
        return listed;
    }

    application::test::UserModel model;
    SmartPtr<application::dm::Supporter> supporter;
    SmartPtr<LoggedOnUser> anna;
    SmartPtr<LoggedOnUser> bert;
    SmartPtr<LoggedOnUser> stranger;
    SmartPtr<SessionImpl> session;
};

// Customers come and go; the session's answers follow the request's whole client list each time.
// The first customer presents (nobody asks him) and the owner controls; once the presenter has
// left nobody presents and nobody is asked again.
TEST_F(SessionQueriesTest, ItsPeopleNowEverAndAsWhat)
{
    open();
    struct Step {
        char const* what;
        std::vector<std::pair<char, bool>> clients; // 'a' anna or 'b' bert, within the request
        char const* now; // isSessionParticipant
        char const* ever; // wasSessionParticipant
        char const* everWithOwner;
        char const* main;
        bool oneClient;
        bool lastHasLeft;
        char const* presenter; // isCurrentPresentingParticipant
        char const* controller; // isCurrentControlingParticipant
    } const steps[] = {
        { "nobody yet", {}, "owner", "owner", "owner", "nobody", false, false, "", "" },
        { "anna joins", { { 'a', true } }, "anna owner", "anna owner", "anna owner", "anna", true, false, "anna",
            "owner" },
        { "bert joins", { { 'a', true }, { 'b', true } }, "anna bert owner", "anna bert owner", "anna bert owner",
            "anna", false, false, "anna", "owner" },
        { "anna leaves", { { 'a', false }, { 'b', true } }, "bert owner", "anna bert owner", "anna bert owner", "bert",
            true, false, "", "owner" },
        { "bert leaves", { { 'a', false }, { 'b', false } }, "owner", "anna bert owner", "anna bert owner", "nobody",
            false, true, "", "owner" },
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        model.on([&] {
            std::vector<SessionImpl::Client> clients;
            for (auto const& [name, within] : step.clients)
                clients.push_back({ of(name == 'a' ? anna : bert), within, within });
            session->updateClients(clients);
        });
        model.settle();
        model.on([&] {
            EXPECT_EQ(namesWhere([&](auto const& user) { return session->isSessionParticipant(user); }), step.now);
            EXPECT_EQ(namesWhere([&](auto const& user) { return session->wasSessionParticipant(user); }), step.ever);
            EXPECT_EQ(names(session->participantsEverWithOwner()), step.everWithOwner);
            EXPECT_EQ(who(session->mainParticipantIdentity()), step.main);
            EXPECT_EQ(session->hasOneClient(), step.oneClient);
            EXPECT_EQ(session->lastGuestHasLeftSession(), step.lastHasLeft);
            EXPECT_EQ(namesWhere([&](auto const& user) { return session->isCurrentPresentingParticipant(user); }),
                step.presenter);
            EXPECT_EQ(namesWhere([&](auto const& user) {
                return session->isCurrentPresentingParticipant(user->userIdentity());
            }),
                step.presenter);
            EXPECT_EQ(namesWhere([&](auto const& user) { return session->isCurrentControlingParticipant(user); }),
                step.controller);
            EXPECT_EQ(namesWhere([&](auto const& user) { return session->isSessionOwner(user); }), "owner");
        });
    }
    model.on([&] {
        SmartPtr<application::dm::User> const none;
        EXPECT_FALSE(session->isSessionOwner(none));
        EXPECT_FALSE(session->wasSessionParticipant(none));
        EXPECT_FALSE(session->isCurrentPresentingParticipant(none));
        EXPECT_FALSE(session->isCurrentPresentingParticipant(UserIdentity()));
        EXPECT_FALSE(session->isCurrentControlingParticipant(none));
    });
}

TEST_F(SessionQueriesTest, WithoutAnOwnerNobodyOwnsItOrTakesPart)
{
    model.on([&] { supporter = nullptr; });
    open();
    model.on([&] {
        session->updateClients({ { of(anna), false, false } });
        EXPECT_EQ(namesWhere([&](auto const& user) { return session->isSessionOwner(user); }), "");
        EXPECT_EQ(namesWhere([&](auto const& user) { return session->wasSessionParticipant(user); }), "anna");
        EXPECT_EQ(names(session->participantsEverWithOwner()), "anna");
    });
}

// The kind it was started as, and its creation time on the server's clock as hour and minute.
TEST_F(SessionQueriesTest, TheKindItWasStartedAsAndItsCreationTime)
{
    struct Case {
        uint32_t startedAs;
        bool remoteAccess;
        bool presentation;
    } const cases[] = {
        { RemoteAccessConfigurationValue::cRemoteAccess, true, false },
        { RemoteAccessConfigurationValue::cPresentation, false, true },
        { 2, false, false },
    };
    application::test::ScopedZone const zone("Asia/Kolkata");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.startedAs);
        open([&](RemoteAccessConfigurationValue& configuration) { configuration.mStartedAs = c.startedAs; });
        model.on([&] {
            EXPECT_EQ(session->startedAsRemoteAccess(), c.remoteAccess);
            EXPECT_EQ(session->startedAsPresentation(), c.presentation);
            EXPECT_EQ(session->creationTimeAsString(), "8:05") << "UTC, not this machine's 13:35";
            session->onShutdownBegin();
            session = nullptr;
        });
    }
}

// The system-information file lies in the session's folder below the log root and is named after
// the folder and the time of the call; without a log root there is none.
TEST_F(SessionQueriesTest, TheSystemInformationFileLiesInTheSessionsFolder)
{
    hx::test::TempDir root;
    open([&](RemoteAccessConfigurationValue& configuration) { configuration.mSessionLogPath = root.dir(); });
    std::vector<std::filesystem::path> folders;
    for (auto const& entry : std::filesystem::directory_iterator(root.path()))
        folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), 1u) << "the session made its folder";
    std::string const folder = folders.front().string();
    std::string const name = folders.front().filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex("\\d{4}-\\d\\d-\\d\\d-\\d{6}_12345678"))) << name;
    std::string path;
    model.on([&] { path = session->logFilePath(); });
    EXPECT_EQ(path.rfind(folder + "/" + name + "_", 0), 0u) << path;
    EXPECT_TRUE(std::regex_match(path.substr(folder.size() + 1), std::regex(name + "_\\d{6}_SysInfo\\.nfo"))) << path;

    model.on([&] {
        session->onShutdownBegin();
        session = nullptr;
    });
    open([&](RemoteAccessConfigurationValue& configuration) { configuration.mSessionLogPath.clear(); });
    model.on([&] { EXPECT_EQ(session->logFilePath(), ""); });
}

// The policies for the customer who presents go into the request; without one they go nowhere.
TEST_F(SessionQueriesTest, ThePoliciesForThePresentingCustomerGoIntoTheRequest)
{
    SmartPtr<application::dm::Inquiry> inquiry;
    model.on([&] {
        inquiry = new application::dm::Inquiry();
        inquiry->setIdentity("Inquiry~1");
    });
    open({}, inquiry);
    struct Case {
        application::dm::ComputerIODevicesPolicy devices;
        application::dm::PostSessionBehaviorPolicy end;
    } const cases[] = {
        { application::dm::Blackscreen_noInput, application::dm::LogoutUserAtSessionEnd },
        { application::dm::Viewable_noInput, application::dm::LockUserAtSessionEnd },
        { application::dm::IODevicesDefault, application::dm::NothingAtSessionEnd },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(int(c.devices));
        model.on([&] {
            session->setComputerIdentityToApplyComputerIoDevicePolicy(c.devices);
            session->setComputerIdentityToApplySessionEndPolicy(c.end);
            EXPECT_EQ(inquiry->computerIoDevicePolicyOfShowingUser(), int32_t(c.devices));
            EXPECT_EQ(inquiry->sessionEndPolicyOfShowingUser(), int32_t(c.end));
        });
    }
    model.on([&] {
        session->onShutdownBegin();
        session = nullptr;
    });
    open();
    model.on([&] {
        session->setComputerIdentityToApplyComputerIoDevicePolicy(application::dm::Blackscreen_noInput);
        session->setComputerIdentityToApplySessionEndPolicy(application::dm::LogoutUserAtSessionEnd);
        EXPECT_EQ(inquiry->computerIoDevicePolicyOfShowingUser(), int32_t(application::dm::IODevicesDefault))
            << "another session's request stays as it was";
    });
}

// The meter's address is kept and published; the session's observers hear of a change, not of the
// same address once more.
TEST_F(SessionQueriesTest, TheMetersAddressIsKeptAndAChangeAnnounced)
{
    open();
    struct Changes : hx::delegate::CallBack {
        void count() { ++changes; }
        int changes = 0;
    } changes;
    model.on([&] { session->changeSignal().connect(&changes, &Changes::count); });
    struct Step {
        char const* address;
        int changes;
    } const steps[] = { { "homeA/Taxameter~1", 1 }, { "homeA/Taxameter~1", 0 }, { "homeB/Taxameter~2", 1 }, { "", 1 } };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.address);
        model.on([&] {
            changes.changes = 0;
            session->taxameterIdentity(application::dm::TaxameterIdentity(step.address));
        });
        model.settle();
        model.on([&] {
            EXPECT_EQ(changes.changes, step.changes);
            EXPECT_EQ(session->taxameterIdentity(), step.address);
            SmartPtr<SessionImpl> const copy(new SessionImpl());
            copy->setForeignCopy(true);
            ASSERT_TRUE(copy->fromJsonString(session->asJsonString(), "1.1"));
            EXPECT_EQ(copy->taxameterIdentity(), step.address) << "the record carries it";
        });
    }
    model.on([&] { changes.disconnect_all(); });
}

} // namespace
