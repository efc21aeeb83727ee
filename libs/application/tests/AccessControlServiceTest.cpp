/*
 * Checks when an access control service grants a supporter's request, asks a user first, or
 * refuses it. The fixture puts settings and a supporter into a model, make() creates the service
 * with its list of clients, and request() asks for access and turns the answer into a text line
 * for the tests to compare. The service is created, used and released inside model.on, and
 * request() ends by letting the model settle so that queued answers have arrived. The service's
 * clock is moved by hand, which makes the expiry of grants exact to the millisecond. The last test
 * needs no service: it reads the client list straight out of a request's stored values.
 */
#include "ClientRecords.h"
#include "Users.h"

#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/LastingUserDescription.h"
#include "domainmodel/session/AccessControlService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using application::dm::AccessControlService;
using application::dm::LastingUserDescription;
using application::dm::UserIdentity;
using application::test::AnswerLines;

// A clock the test moves.
class ClockedAccess : public AccessControlService {
public:
    // Starts a day past the clock's epoch, so no instant the service takes from now() equals a
    // default-constructed time point.
    Clock::time_point at = Clock::time_point() + std::chrono::hours(24);

protected:
    Clock::time_point now() const override { return at; }
};

// Settings that ask the customer, or not.
class AccessSettings : public application::test::UserSettings {
public:
    bool getAskForSupportPermissionByGuest() const override { return ask; }
    bool ask = true;
};

// A user who is none of the kinds that can be asked.
class OtherUser : public application::dm::ConsoleUser {
public:
    std::string getType() const override { return "OtherUser"; }
};

// The name and uuid are derived from the identity, so two calls for one identity give separate
// objects with equal contents. Tests that look for the service's own object go through
// findDescriptionOf instead.
AccessControlService::Description describe(std::string const& identity)
{
    SmartPtr<LastingUserDescription> const description(new LastingUserDescription());
    description->userIdentity(UserIdentity(identity));
    description->mDisplayName = "name of " + identity;
    description->mUuid = application::dm::UUID("uuid of " + identity);
    return description;
}

struct AccessControlServiceTest : ::testing::Test {
    AccessControlServiceTest()
    {
        model.on([&] {
            settings = new AccessSettings();
            // make() hands model.shortcuts to the service as its repository. The settings have to
            // be registered there under the configuration's type before a service is created.
            model.shortcuts.objects[application::dm::Configuration::type()] = settings;
            supporter = model.own<application::dm::Supporter>("Supporter~s");
        });
    }
    ~AccessControlServiceTest() override
    {
        // The references are dropped inside model.on, so the member destructors that follow
        // outside it find null pointers. The service goes first because it still refers to the
        // supporter.
        model.on([&] {
            // Null when a test never created a service.
            if (service)
                service->onShutdownBegin();
            service = nullptr;
            // Questions nobody answered hold the service, and through its supporter the RPC service.
            model.rpc->calls.clear();
            supporter = nullptr;
            settings = nullptr;
        });
    }
    // A created service whose request has these clients, all within and available.
    void make(bool ask, std::vector<std::string> const& clients)
    {
        model.on([&] {
            // The setting is in place before the service exists. Services, repository and
            // supporter follow, then onCreationDone(), and only then the clients: an
            // updateClients() before onCreationDone() is ignored, as the shutdown test below
            // shows.
            settings->ask = ask;
            service = new ClockedAccess();
            service->setServices(model.services.get());
            service->setRepository(&model.shortcuts);
            service->set(supporter);
            service->onCreationDone();
            std::vector<AccessControlService::Client> list;
            for (std::string const& client : clients)
                list.push_back({ describe(client), true, true });
            service->updateClients(list);
        });
    }
    void request(std::string const& identity)
    {
        model.on([&] {
            // Three kinds of candidate come out of this: a client of the request yields the
            // service's own description, an unknown identity gets a new one from describe(), and
            // an empty identity leaves the description null, which is the question for nobody.
            AccessControlService::Description description = service->findDescriptionOf(UserIdentity(identity));
            if (!description && !identity.empty())
                description = describe(identity);
            // Just one of the two callbacks is expected per request. The flag tells whether a user
            // was asked, so "granted" and "granted, asked" separate a grant by rule from a grant
            // by answer; a failure keeps its number, as in "error 100540".
            service->requestAccessGranting(
                description, [this](bool asked) { lines.push_back(asked ? "granted, asked" : "granted"); },
                [this](hx::ErrorID error) { lines.push_back("error " + std::to_string(int(error))); });
        });
        // Answers may come from the queue. After settling, an empty `lines` means that the request
        // is still pending.
        model.settle();
    }

    // Declared first and therefore destroyed last, after the pointers to objects that live in it.
    application::test::UserModel model;
    SmartPtr<AccessSettings> settings;
    SmartPtr<application::dm::Supporter> supporter;
    SmartPtr<ClockedAccess> service;
    AnswerLines lines;
};

TEST_F(AccessControlServiceTest, TheDecisionTakesTheFirstStepThatApplies)
{
    struct Case {
        // Shown by SCOPED_TRACE when a row fails.
        char const* what;
        bool ask;
        std::function<void(AccessControlServiceTest&)> before;
        std::string candidate;
        AnswerLines answers;
        // Asked about `client`, not about the candidate: in the first row the supporter himself is
        // granted while the client stays without a grant.
        bool grantedAfter;
    };
    std::string const client = "homeB/LoggedOnUser~1";
    // The rows with a grant made beforehand leave the setting on and still expect plain "granted",
    // so an existing grant has to be found before any question is put. With the setting off the
    // same plain "granted" comes without a grant, and the request itself records one.
    Case const cases[] = {
        { "the session's own supporter", true, {}, "homeA/Supporter~s", { "granted" }, false },
        { "granted by a record", true,
            [&](AccessControlServiceTest& t) {
                t.service->grantAccess(t.service->findDescriptionOf(UserIdentity(client)));
            },
            client, { "granted" }, true },
        { "granted before joining", true,
            [&](AccessControlServiceTest& t) { t.service->grantAccess(UserIdentity(client)); }, client, { "granted" },
            true },
        { "everybody granted", true, [](AccessControlServiceTest& t) { t.service->grantAccessToEverybody(); }, client,
            { "granted" }, true },
        { "nobody asks the customer", false, {}, client, { "granted" }, true },
        { "a question for a user nobody finds", true, {}, client, { "error 100522" }, false },
        { "a question for nobody", true, {}, "", { "error 100526" }, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        make(c.ask, { client });
        if (c.before)
            model.on([&] { c.before(*this); });
        request(c.candidate);
        EXPECT_EQ(lines, c.answers);
        model.on([&] { EXPECT_EQ(service->hasAccessGranted(UserIdentity(client)), c.grantedAfter); });
        // The next round's make() replaces the service, so this one is shut down first. The last
        // round's service is shut down again by the fixture's destructor, so a second
        // onShutdownBegin() has to be tolerated.
        model.on([&] { service->onShutdownBegin(); });
    }
}

TEST_F(AccessControlServiceTest, EachKindOfUserIsAskedItsOwnWay)
{
    // The asking supporter is homeA/Supporter~s. Three clients share his home, the fourth lives in
    // homeB and can only be reached through the RPC service.
    make(true, { "homeA/LoggedOnUser~1", "homeA/ConsoleUser~c", "homeA/OtherUser~o", "homeB/Supporter~2" });
    std::vector<UserIdentity> asked;
    model.on([&] {
        SmartPtr<application::dm::LoggedOnUser> const person
            = model.own<application::dm::LoggedOnUser>("LoggedOnUser~1");
        // The hook answers yes at once and keeps who was asking, which lets the test check that
        // the person is shown the supporter's full address, home included.
        person->hookAskForAllowRemoteSupport(
            [&asked](application::dm::UserImpl::Answer const& answer, UserIdentity const& asking) {
                asked.push_back(asking);
                answer(application::dm::UserImpl::cAnswerYes);
            });
        // The service finds users by their full address, so the keys repeat the client identities
        // given to make().
        model.shortcuts.distributed["homeA/LoggedOnUser~1"] = person;
        model.shortcuts.distributed["homeA/ConsoleUser~c"] = model.own<application::dm::ConsoleUser>("ConsoleUser~c");
        model.shortcuts.distributed["homeA/OtherUser~o"] = model.own<OtherUser>("OtherUser~o");
        model.shortcuts.distributed["homeB/Supporter~2"] = model.copy<application::dm::Supporter>("homeB/Supporter~2");
    });
    request("homeA/LoggedOnUser~1");
    EXPECT_EQ(lines, AnswerLines { "granted, asked" });
    EXPECT_EQ(asked, std::vector<UserIdentity> { UserIdentity("homeA/Supporter~s") });

    lines.clear();
    request("homeA/ConsoleUser~c");
    // A console user grants without anybody being asked, hence no "asked" in the line.
    EXPECT_EQ(lines, AnswerLines { "granted" });

    lines.clear();
    request("homeA/OtherUser~o");
    EXPECT_EQ(lines, AnswerLines { "error 100526" }) << "answered, not left pending";

    lines.clear();
    // Drops calls recorded so far, so that the count of one below belongs to this request alone.
    model.on([&] { model.rpc->calls.clear(); });
    request("homeB/Supporter~2");
    EXPECT_TRUE(lines.empty()) << "the supporter's program answers";
    model.on([&] {
        // ASSERT leaves only this lambda, which is enough to keep calls[0] from being read when
        // nothing was recorded.
        ASSERT_EQ(model.rpc->calls.size(), 1u);
        EXPECT_EQ(model.rpc->calls[0].addr, "homeB/Supporter~2::askForAllowRemoteSupport");
        EXPECT_EQ(model.rpc->calls[0].params, R"([["homeA/Supporter~s"]])");
        // Plays the remote program's refusal. The error code passes through to the requester
        // unchanged, as 100540 below.
        model.rpc->calls[0].onFailure(hx::hx_UserCanceldAction);
    });
    EXPECT_EQ(lines, AnswerLines { "error 100540" });
    model.on([&] {
        EXPECT_TRUE(service->hasAccessGranted(UserIdentity("homeA/LoggedOnUser~1")));
        EXPECT_TRUE(service->hasAccessGranted(UserIdentity("homeA/ConsoleUser~c")));
        EXPECT_FALSE(service->hasAccessGranted(UserIdentity("homeB/Supporter~2"))) << "a refusal grants nothing";
    });
}

TEST_F(AccessControlServiceTest, AGrantOfAnUnavailableClientLastsAnHourFromWhenHeWent)
{
    std::string const client = "homeB/LoggedOnUser~1";
    make(false, { client });
    model.on([&] {
        AccessControlService::Description const description = service->findDescriptionOf(UserIdentity(client));
        service->grantAccess(description);
        // Still within the request but no longer available: the hour starts here. At 50 minutes
        // the same state is reported again, and at 60 the grant holds. Had the second report
        // restarted the hour, only 10 minutes would have passed and the check one millisecond
        // later would still find it granted.
        service->updateClients({ { description, true, false } });
        service->at += std::chrono::minutes(50);
        // A later change of the request does not restart the hour.
        service->updateClients({ { description, true, false } });
        service->at += std::chrono::minutes(10);
        EXPECT_TRUE(service->hasAccessGranted(description)) << "exactly one hour still holds";
        service->at += std::chrono::milliseconds(1);
        // The setting is off in this test, yet the answer is no: hasAccessGranted() goes by the
        // records, not by whether the customer would be asked.
        EXPECT_FALSE(service->hasAccessGranted(description));
        // An expired grant is only suspended. Coming back makes it valid without a new
        // grantAccess().
        service->updateClients({ { description, true, true } });
        EXPECT_TRUE(service->hasAccessGranted(description)) << "available again";
    });
}

TEST_F(AccessControlServiceTest, RevokingAsksAgainAndALeaverLosesHisRecord)
{
    std::string const client = "homeB/LoggedOnUser~1";
    make(false, { client });
    model.on([&] {
        UserIdentity const identity(client);
        service->grantAccess(identity);
        EXPECT_TRUE(service->hasAccessGranted(identity));
        EXPECT_FALSE(service->needAskUserForSupportPermission(identity));
        // A revocation outranks the setting, and it also takes back the grant kept for the
        // identity, not just the one in the client's record.
        service->revokeAccessOf(identity);
        EXPECT_FALSE(service->hasAccessGranted(identity));
        EXPECT_TRUE(service->needAskUserForSupportPermission(identity)) << "asked again though the setting is off";
        EXPECT_FALSE(service->wasUserGrantedBeforeJoinSession(service->findDescriptionOf(identity)));

        service->grantAccess(identity);
        // Fetched while the client is still listed; once he has left, findDescriptionOf() returns
        // null and the description could not be passed in again.
        AccessControlService::Description const description = service->findDescriptionOf(identity);
        service->updateClients({ { description, false, false } });
        EXPECT_FALSE(service->findDescriptionOf(identity));
        // For an identity without a record the lookup still returns an access, one that is not
        // granted.
        EXPECT_FALSE(service->findUserAccessOf(identity).mAccessGranted);
        service->updateClients({ { description, true, true } });
        // Two memories are told apart here: the record went with the leaver, so the new one starts
        // ungranted, while the grant by identity survived his leaving and is reported as given
        // before joining.
        EXPECT_FALSE(service->hasAccessGranted(identity)) << "a fresh record";
        EXPECT_TRUE(service->wasUserGrantedBeforeJoinSession(description)) << "the identity stays granted";
    });
}

TEST_F(AccessControlServiceTest, NothingChangesBeforeCreationOrAfterShutdown)
{
    model.on([&] {
        service = new ClockedAccess();
        service->setRepository(&model.shortcuts);
        service->updateClients({ { describe("homeB/LoggedOnUser~1"), true, true } });
        EXPECT_FALSE(service->findDescriptionOf(UserIdentity("homeB/LoggedOnUser~1")));
        // Created and shut down with no update between, so the second update meets a service that
        // has already ended.
        service->onCreationDone();
        service->onShutdownBegin();
        service->updateClients({ { describe("homeB/LoggedOnUser~1"), true, true } });
        EXPECT_FALSE(service->findDescriptionOf(UserIdentity("homeB/LoggedOnUser~1")));
    });
}

// The request's clients as the records follow them: the earliest joiner first (of equal times the
// later key first, as the request picks its oldest), each within or not and present or not.
TEST(AccessControlClientsTest, TheRequestsClientsComeOldestFirstWithTheirStates)
{
    // The client's uuid is his user's number.
    auto const record = [](std::string const& user, std::string const& joined, std::string const& left) {
        // The braces build a two-character string: "h/U~1" gives "c1", the same suffix as in the
        // key the record is stored under.
        return application::test::clientRecord(user, std::string { 'c', user.back() }, left, joined);
    };
    // The two times differ by one millisecond within the same second, so the order can only come
    // out right if milliseconds are compared.
    std::string const early = "2023-11-14T22:13:20:250Z";
    std::string const late = "2023-11-14T22:13:20:251Z";
    // A client is present when a "UserIdentity~" key exists for his uuid: in the second row c1 has
    // one and c2 has none. Whether he is within comes from the leave reason in his record.
    struct Row {
        char const* what;
        application::dm::Inquiry::Values values;
        std::string clients;
    } const rows[] = {
        { "none", {}, "" },
        { "by time, not by key",
            { { "ClientInInquiryDescription~c1", record("h/U~1", late, "UnknownLeaveReason") },
                { "ClientInInquiryDescription~c2", record("h/U~2", early, "UnknownLeaveReason") },
                { "UserIdentity~c1", "h/U~1" } },
            "h/U~2 within absent, h/U~1 within present" },
        { "equal times: the later key first",
            { { "ClientInInquiryDescription~c1", record("h/U~1", early, "UnknownLeaveReason") },
                { "ClientInInquiryDescription~c2", record("h/U~2", early, "UnknownLeaveReason") } },
            "h/U~2 within absent, h/U~1 within absent" },
        { "one who left", { { "ClientInInquiryDescription~c1", record("h/U~1", early, "LeavedByUser") } },
            "h/U~1 left absent" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        SmartPtr<application::dm::Inquiry> const inquiry(new application::dm::Inquiry());
        inquiry->setIdentity("Inquiry~1");
        inquiry->combine(row.values, "1.0");
        std::string listed;
        for (AccessControlService::Client const& client : AccessControlService::clientsOf(*inquiry)) {
            if (!listed.empty())
                listed += ", ";
            // Gives for example "h/U~2 within absent", so one string comparison covers order,
            // membership and presence.
            listed += std::string(client.description->userIdentity()) + (client.withinInquiry ? " within" : " left")
                + (client.available ? " present" : " absent");
        }
        EXPECT_EQ(listed, row.clients);
    }
}

} // namespace
