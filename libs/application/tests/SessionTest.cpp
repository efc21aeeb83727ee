/*
 * Drives SessionImpl objects through a gtest fixture and checks who presents and controls, whether
 * the meter runs, which tasks are aborted, what is logged and what the JSON record holds. An owner
 * session comes from own; customers reach it directly through clients or as records combined into
 * a support request, and copies are made by reading the owner's JSON under a class version. Work
 * on the objects runs inside model.on, and settling the model lets posted steps finish before the
 * outcome is checked. The configure hook and the log service are read while own builds a session,
 * so a test sets them first. Tests that make owner sessions in a loop shut them down and empty the
 * shared list before the next round.
 */
#include "ClientRecords.h"
#include "SettableResource.h"
#include "Users.h"

#include "domainmodel/computer/CurrentResource.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/LastingUserDescription.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/Task.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/session/Taxameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using application::dm::AccessControlService;
using application::dm::LastingUserDescription;
using application::dm::RemoteAccessConfigurationValue;
using application::dm::SessionImpl;
using application::dm::Taxameter;
using application::dm::UserIdentity;
using application::test::AnswerLines;
using application::test::clientRecord;

// Uuid and display name are derived from the address, so two calls for one user describe the same
// customer. "homeA/LoggedOnUser~1" gives the uuid "uuid homeA/LoggedOnUser~1" and the name "Kunde
// homeA/LoggedOnUser~1".
SessionImpl::Description customer(std::string const& identity)
{
    SmartPtr<LastingUserDescription> const description(new LastingUserDescription());
    description->userIdentity(UserIdentity(identity));
    description->mDisplayName = "Kunde " + identity;
    description->mUuid = application::dm::UUID("uuid " + identity);
    return description;
}

// A null description becomes "none", so a comparison with an expected address fails with readable
// text instead of dereferencing null when nobody presents or controls.
std::string identityOf(SessionImpl::Description const& description)
{
    return description ? std::string(description->userIdentity()) : std::string("none");
}

// A chat that keeps the log ids posted to it.
class LogIds : public application::dm::Chat {
public:
    // Keeps the event's number alone, in posting order, as int so that it compares with plain
    // literals. The entries pile up until a test clears them.
    void postLog(std::string const&, application::dm::LogEvent const& event) override { ids.push_back(int(event.id)); }
    // From here on the overrides do nothing or return empty values, so postLog is the one call
    // that leaves a trace in this chat.
    void postChat(std::string const&, std::string const&, std::string const&) override { }
    void postComment(std::string const&, std::string const&, int, std::string const&, std::string const&) override { }
    void postToLocalOnly(std::string const&, application::dm::LogEvent const&) override { }
    void setChatRecord(application::dm::ChatRecord const&) override { }
    application::dm::ChatRecord getChatRecord() const override { return {}; }
    std::vector<SmartPtr<application::dm::Posting>> postingsSince(std::size_t&) const override { return {}; }
    std::vector<int> ids;
};

// The presenter's resource as the supporter's view finds it: whether it reaches the secure screen.
class SecureScreenResource : public application::test::SettableResource {
public:
    // The presenter flag is the same for every instance; what varies is the secure flag, which the
    // test sets per row after construction.
    SecureScreenResource() { presenter = true; }
};

// A task of the session's list that notes its abort and answers it at once.
class AbortNotingTask : public application::dm::Task {
public:
    // The task borrows the vector behind aborted and writes to it later, so that vector has to
    // outlive the task and the list that holds it.
    AbortNotingTask(std::string type, std::string session, std::string user, std::vector<std::string>* aborted)
        : mType(std::move(type))
        , mSession(std::move(session))
        , mUser(std::move(user))
        , mAborted(aborted)
    {
    }
    application::dm::SessionIdentity getSessionIdentity() const override
    {
        return application::dm::SessionIdentity(mSession);
    }
    UserIdentity getTargetUser() const override { return UserIdentity(mUser); }
    void abort(OnAborted const& done) override
    {
        // The entry is type, session address and user joined by blanks, the same form the test
        // builds for its expected list. It is noted before the answer, so whoever reacts to done
        // already finds it there.
        mAborted->push_back(mType + " " + mSession + " " + mUser);
        // The callback may be empty. When there is one it runs within this very call, so an abort
        // has no pending phase here.
        if (done)
            done(hx::NoError);
    }
    std::string getTaskType() const override { return mType; }
    void activate() override { }

private:
    std::string mType;
    std::string mSession;
    std::string mUser;
    // Not owned; it points to a local vector of the test's loop body.
    std::vector<std::string>* mAborted;
};

// This computer's setting asks the customer.
class AskingSettings : public application::test::UserSettings {
public:
    // Constant, so the tests steer the question through the askCustomer argument of own and not
    // through this computer's setting.
    bool getAskForSupportPermissionByGuest() const override { return true; }
};

// Holds one simulated home, homeA, with a supporter as the session owner and a logged-on user as a
// possible customer. Addresses beginning with homeB or homeC stand for users and callers
// elsewhere.
struct SessionTest : ::testing::Test {
    // Puts the settings and both users in place before a test makes its first session. The
    // person's hook captures this fixture, which is why the destructor has to take it off again.
    SessionTest()
    {
        model.on([&] {
            // Filed under the configuration's type, the key by which the model's objects are
            // looked up.
            model.shortcuts.objects[application::dm::Configuration::type()] = new AskingSettings();
            supporter = model.own<application::dm::Supporter>("Supporter~s");
            person = model.own<application::dm::LoggedOnUser>("LoggedOnUser~1");
            // Answers at once, within the question itself. It reads answerGiven at that moment, so
            // a test may change the answer up to the time the customer joins.
            person->hookAskForAllowRemoteSupport(
                [this](application::dm::UserImpl::Answer const& answer, UserIdentity const&) {
                    ++questions;
                    answer(answerGiven);
                });
            // The key is the full address, home plus identity, and must match the address given to
            // customer or clientRecord for the session to find this user object.
            model.shortcuts.distributed["homeA/LoggedOnUser~1"] = person;
        });
    }
    // Order matters: sessions go first, while the meter and log service handed to them are still
    // there, then those two, and the users last. It runs inside model.on like other work on these
    // objects.
    ~SessionTest() override
    {
        model.on([&] {
            // Holds owner sessions and copies alike. Sessions a test has shut down itself are no
            // longer in the list, since the loops clear it afterwards.
            for (SmartPtr<SessionImpl> const& session : sessions)
                session->onShutdownBegin();
            sessions.clear();
            // Null when a test has already shut the meter down and dropped it, or when it never
            // called own.
            if (meter)
                meter->onShutdownBegin();
            meter = nullptr;
            if (logService)
                logService->onShutdownBegin();
            logService = nullptr;
            model.rpc->calls.clear();
            // The model's distributed map still holds this user after the fixture lets go of it,
            // so without unhooking it would keep a callback into a destroyed fixture.
            person->unhookAskForAllowRemoteSupport();
            person = nullptr;
            supporter = nullptr;
        });
    }
    // The owner's session "Session~1" of the session ID 12345678 for `inquiry`, created.
    SmartPtr<SessionImpl> own(
        bool askCustomer, SmartPtr<application::dm::Inquiry> const& inquiry = nullptr, bool usePassword = false)
    {
        // Declared outside the lambda because the work happens inside model.on while the result is
        // returned from here. The session gets its services, repository, identity and start values
        // before onCreationDone, which therefore finds them complete.
        SmartPtr<SessionImpl> session;
        model.on([&] {
            SmartPtr<RemoteAccessConfigurationValue> const configuration
                = RemoteAccessConfigurationValue::createWithDefaults();
            configuration->mAskForSupportPermissionByGuest = askCustomer;
            configuration->mUseSessionPassword = usePassword;
            // Runs after the two flags were written from the arguments, so the hook has the last
            // word on any setting, these two included.
            if (configure)
                configure(*configuration);
            // Each call makes a new meter and replaces the fixture's pointer, so meter belongs to
            // the session made last. It is fully created before the session receives it.
            meter = new Taxameter();
            meter->setServices(model.services.get());
            meter->setIdentity("Taxameter~1");
            meter->onCreationDone();
            session = new SessionImpl();
            session->setServices(model.services.get());
            session->setRepository(&model.shortcuts);
            session->setIdentity("Session~1");
            // The name given here is the one the record tests search for in the JSON. The log
            // service and the request may both be null; most tests run without a log service.
            session->set(supporter, configuration, {}, meter, application::dm::Identity("SessionName~12345678"),
                logService, inquiry, nullptr, {});
            session->onCreationDone();
            // Registered so that the destructor shuts it down even when a test ends early on a
            // failed assertion.
            sessions.push_back(session);
        });
        return session;
    }
    // A copy that read `json` of the class version `version`.
    SmartPtr<SessionImpl> copyOf(std::string const& json, std::string const& version, bool* read = nullptr)
    {
        // This copy gets no services, no repository and no onCreationDone, so it serves for
        // checking what a record is read into, not for following a request. It is not put into
        // sessions either.
        SmartPtr<SessionImpl> copy;
        model.on([&] {
            copy = new SessionImpl();
            copy->setForeignCopy(true);
            copy->setAddr("homeB/Session~1");
            // A name that no record here contains: if it is still there after reading, the record
            // did not supply a name.
            copy->set(application::dm::Identity("SessionName~before"));
            bool const ok = copy->fromJsonString(json, version);
            // Callers that pass no pointer are not told about a failed read; they notice it
            // through the values they check.
            if (read)
                *read = ok;
        });
        return copy;
    }
    // A support request "Inquiry~1" made here, holding what `values` hold.
    SmartPtr<application::dm::Inquiry> request(application::dm::Inquiry::Values const& values = {})
    {
        // The request gets no repository here. The closing test adds one itself once the request
        // is to finish a session.
        SmartPtr<application::dm::Inquiry> made;
        model.on([&] {
            made = new application::dm::Inquiry();
            made->setIdentity("Inquiry~1");
            made->combine(values, "1.0");
        });
        return made;
    }
    // Hands over the complete client list, not a difference. The tests write true, true for a
    // customer who is there and false, false for the same customer after leaving. Settling
    // afterwards means posted follow-up steps have had their turn when this returns.
    void clients(SmartPtr<SessionImpl> const& session, std::vector<SessionImpl::Client> const& list)
    {
        model.on([&] { session->updateClients(list); });
        model.settle();
    }
    // A request's change reaches the session through posted steps, and its question more.
    void settleAll()
    {
        // Several rounds, because a step that runs may post the next one. A longer chain of posted
        // steps in the session could need more rounds here.
        for (int round = 0; round < 4; ++round)
            model.settle();
    }
    // The target is fixed to the identity own assigns. The caller is a home such as "homeB", not a
    // user, and params is the JSON argument list. Answers collect in model.answers.lines, which
    // the test empties before the call it wants to look at.
    void call(std::string const& function, std::string const& caller, std::string const& params)
    {
        model.on([&] { model.call("Session~1::" + function, caller, params); });
        model.settle();
    }

    // Declared first and so destroyed last, after the pointers below that refer to objects living
    // in it.
    application::test::UserModel model;
    SmartPtr<application::dm::Supporter> supporter;
    // Reached as "homeA/LoggedOnUser~1"; the one user whose questions the fixture counts and
    // answers.
    SmartPtr<application::dm::LoggedOnUser> person;
    // Null until own has run, then the meter of the latest owner session.
    SmartPtr<Taxameter> meter;
    // Changes the start configuration of sessions made from now on.
    std::function<void(RemoteAccessConfigurationValue&)> configure;
    // The log service sessions made from now on get; none at first.
    SmartPtr<application::dm::LogEventToChatService> logService;
    // Keeps sessions alive for the length of a test and names those still to be shut down. The
    // copy test also relies on the order in which they were added.
    std::vector<SmartPtr<SessionImpl>> sessions;
    application::dm::UserImpl::UserAnswer answerGiven = application::dm::UserImpl::cAnswerYes;
    // Counts questions put to person, whatever the answer was.
    int questions = 0;
};

// The consent path from start to end: the customer joins, the hook says yes at once, the customer
// becomes the presenter and the owner, who was never asked, becomes the controller.
TEST_F(SessionTest, TheFirstCustomerWhoConsentsPresentsAndTheOwnerControls)
{
    SmartPtr<SessionImpl> const session = own(true);
    clients(session, { { customer("homeA/LoggedOnUser~1"), true, true } });
    EXPECT_EQ(questions, 1);
    model.on([&] {
        EXPECT_EQ(identityOf(session->currentPresentingParticipant()), "homeA/LoggedOnUser~1");
        EXPECT_EQ(identityOf(session->currentControlingParticipant()), "homeA/Supporter~s");
        EXPECT_TRUE(session->sessionHadAtLeastOneClient());
    });
    // The published record carries both; a copy reads them.
    std::string json;
    // Taken after the grant, so the record already names presenter and controller.
    model.on([&] { json = session->asJsonString(); });
    SmartPtr<SessionImpl> const copy = copyOf(json, "1.1");
    model.on([&] {
        EXPECT_EQ(identityOf(copy->currentPresentingParticipant()), "homeA/LoggedOnUser~1");
        EXPECT_EQ(identityOf(copy->currentControlingParticipant()), "homeA/Supporter~s");
        EXPECT_TRUE(copy->configuration()->mAskForSupportPermissionByGuest);
    });
}

// A refusal has to outlast repetition and return. The four lists are: joins, the same again, has
// left, is back. One question in total shows that the refusal is remembered across the departure.
TEST_F(SessionTest, ARefusingFirstCustomerPresentsNotAndIsNotAskedAgain)
{
    // Must be set before the customer joins, since the hook answers during the join.
    answerGiven = application::dm::UserImpl::cAnswerNo;
    SmartPtr<SessionImpl> const session = own(true);
    clients(session, { { customer("homeA/LoggedOnUser~1"), true, true } });
    clients(session, { { customer("homeA/LoggedOnUser~1"), true, true } });
    clients(session, { { customer("homeA/LoggedOnUser~1"), false, false } });
    clients(session, { { customer("homeA/LoggedOnUser~1"), true, true } });
    EXPECT_EQ(questions, 1);
    model.on([&] {
        EXPECT_FALSE(session->currentPresentingParticipant());
        EXPECT_FALSE(session->currentControlingParticipant());
    });
}

// The fixture registers no user object under this homeB address, so the grant has to work from the
// configuration and the address alone, without anyone there to ask.
TEST_F(SessionTest, WithoutAskingTheCustomerHeIsGrantedAtOnce)
{
    SmartPtr<SessionImpl> const session = own(false);
    clients(session, { { customer("homeB/LoggedOnUser~9"), true, true } });
    EXPECT_EQ(questions, 0);
    model.on([&] { EXPECT_EQ(identityOf(session->currentPresentingParticipant()), "homeB/LoggedOnUser~9"); });
}

TEST_F(SessionTest, TheMeterRunsWithOneCustomerAndTheDurationReadsIt)
{
    SmartPtr<SessionImpl> const session = own(false);
    model.on([&] { EXPECT_FALSE(meter->isRunning()); });
    clients(session, { { customer("homeB/LoggedOnUser~9"), true, true } });
    model.on([&] {
        EXPECT_TRUE(meter->isRunning());
        // A fixed reading instead of waiting: 42.0 seconds on the meter must come back as the
        // whole number 42.
        meter->setElapsedSeconds(42.0);
        EXPECT_EQ(session->durationSec(), 42);
    });
    clients(session, { { customer("homeB/LoggedOnUser~9"), false, false } });
    model.on([&] {
        EXPECT_FALSE(meter->isRunning());
        // Zero counts as no reading, so the duration falls back to the age of the session and does
        // not report 0 by itself.
        meter->setElapsedSeconds(0.0);
        EXPECT_EQ(
            session->durationSec(), application::dm::DateTime::Current().differenceInSeconds(session->creationTime()))
            << "a meter at 0 leaves the time since creation";
    });
}

// The rows run in order on one session and build on each other: homeB grants, then revokes, then
// the owner's home revokes once more. Moving a row changes the state the later ones meet.
TEST_F(SessionTest, RemoteFunctionsAnswerOnlyEntitledCallers)
{
    SmartPtr<SessionImpl> const session = own(true);
    clients(session, { { customer("homeB/LoggedOnUser~7"), true, true } });
    // Drops the remote calls recorded while the customer joined, before the table starts.
    model.on([&] { model.rpc->calls.clear(); });
    // The argument list holds one argument, and a user identity is itself written as an array of
    // one string, hence the double brackets.
    std::string const ofCustomer = R"([["homeB/LoggedOnUser~7"]])";
    std::string const ofOther = R"([["homeC/LoggedOnUser~8"]])";
    std::string const event = R"([5,["x"]])";
    struct Case {
        char const* function;
        std::string caller;
        std::string params;
        std::string answer;
    };
    // Entitlement hangs on the caller's home. A grant must come from the named user's home, so
    // even the owner at homeA is refused; a revoke may come from either of the two. Control is
    // requested from the home of the user who is to control: homeC may ask for its own user, homeB
    // may not. Logging is open to the homes of the customer and the owner.
    Case const cases[] = {
        { "grantAccess", "homeC", ofCustomer, "error 100560" },
        { "grantAccess", "homeA", ofCustomer, "error 100560" },
        { "grantAccess", "homeB", ofCustomer, "result []" },
        { "revokeAccess", "homeC", ofCustomer, "error 100560" },
        { "revokeAccess", "homeB", ofCustomer, "result []" },
        { "revokeAccess", "homeA", ofCustomer, "result []" },
        { "startControlingPresenter", "homeC", ofOther, "result []" },
        { "startControlingPresenter", "homeB", ofOther, "error 100560" },
        { "stopPresentScreen", "homeC", ofCustomer, "error 100560" },
        { "emergencyRemoteAccessStop", "homeB", ofCustomer, "error 100003" },
        { "logToSession", "homeC", event, "error 100560" },
        { "logToSession", "homeB", event, "result []" },
        { "logToSession", "homeA", event, "result []" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " from " + c.caller);
        // Emptied per row, because the comparison below is with the whole list: exactly one
        // answer, and nothing left from the row before.
        model.answers.lines.clear();
        call(c.function, c.caller, c.params);
        EXPECT_EQ(model.answers.lines, AnswerLines { c.answer });
    }
    // The last row touching this right was the revoke from homeA, and the rows after it must not
    // have brought the access back.
    model.on([&] {
        EXPECT_FALSE(session->accessControlService()->hasAccessGranted(UserIdentity("homeB/LoggedOnUser~7")))
            << "revoked last";
    });
    // Only the named user's own word grants.
    model.answers.lines.clear();
    // The table checked the answer to this call; here the state is checked too, since a refused
    // call must not grant anything behind its error.
    call("grantAccess", "homeC", ofCustomer);
    model.on(
        [&] { EXPECT_FALSE(session->accessControlService()->hasAccessGranted(UserIdentity("homeB/LoggedOnUser~7"))); });
}

// The request's clients reach the session by themselves: the one who joins is asked and presents,
// the meter runs; when he has left it stops and nobody presents.
TEST_F(SessionTest, TheRequestsClientsReachTheSessionAsTheyChange)
{
    // The session stays open after he has left.
    configure
        = [](RemoteAccessConfigurationValue& configuration) { configuration.mCloseSessionIfLastClientHasLeft = false; };
    // Starts without clients, so the session begins with no participants and whatever arrives
    // later comes from the request's changes.
    SmartPtr<application::dm::Inquiry> const inquiry = request();
    SmartPtr<SessionImpl> const session = own(true, inquiry);
    settleAll();
    model.on([&] { EXPECT_TRUE(session->participants().empty()); });
    model.on([&] {
        // The two entries belong together through their common suffix c1: one is the client's
        // record, the other the user's address. "UnknownLeaveReason" is what these tests write for
        // a client who is still there.
        inquiry->combine(
            { { "ClientInInquiryDescription~c1", clientRecord("homeA/LoggedOnUser~1", "c1", "UnknownLeaveReason") },
                { "UserIdentity~c1", "homeA/LoggedOnUser~1" } },
            "1.0");
    });
    settleAll();
    EXPECT_EQ(questions, 1);
    model.on([&] {
        // An ASSERT inside a lambda leaves the lambda only. The test body goes on after it, so
        // later checks can report follow-up failures.
        ASSERT_EQ(session->participants().size(), 1u);
        EXPECT_EQ(identityOf(session->currentPresentingParticipant()), "homeA/LoggedOnUser~1");
        EXPECT_EQ(identityOf(session->currentControlingParticipant()), "homeA/Supporter~s");
        EXPECT_TRUE(meter->isRunning());
        EXPECT_TRUE(session->isSessionParticipant(person));
        EXPECT_TRUE(session->isSessionParticipant(supporter)) << "the owner takes part";
        // A user of the same home who is not in the request: sharing homeA with the owner and the
        // customer does not make anyone a participant.
        EXPECT_FALSE(session->isSessionParticipant(model.own<application::dm::LoggedOnUser>("LoggedOnUser~2")));
        EXPECT_FALSE(session->isSessionParticipant(nullptr));
    });
    model.on([&] {
        // Sends just the changed client record; the user identity combined earlier is not
        // repeated. The leave reason "LeavedByUser" is what turns the client into one who has
        // left.
        inquiry->combine(
            { { "ClientInInquiryDescription~c1", clientRecord("homeA/LoggedOnUser~1", "c1", "LeavedByUser") } }, "1.0");
    });
    settleAll();
    model.on([&] {
        EXPECT_TRUE(session->participants().empty());
        EXPECT_FALSE(session->currentPresentingParticipant());
        EXPECT_FALSE(meter->isRunning());
        EXPECT_FALSE(session->isSessionParticipant(person));
        EXPECT_TRUE(session->isSessionParticipant(supporter));
    });
    // Still the one question from joining; leaving raises none.
    EXPECT_EQ(questions, 1);
}

// The session password lives in the request: four characters 0-8 and a-y when the start
// configuration asks for one, else empty; every fresh one is drawn anew.
TEST_F(SessionTest, ThePasswordIsFourSecretCharactersInTheRequestOrEmpty)
{
    for (bool const use : { true, false }) {
        SCOPED_TRACE(use);
        // The request starts with a password of its own, so both rounds prove an overwrite: with a
        // session password "old" gives way to four drawn characters, without one to the empty
        // string.
        SmartPtr<application::dm::Inquiry> const inquiry = request({ { "cPswd", "old" } });
        SmartPtr<SessionImpl> const session = own(false, inquiry, use);
        model.on([&] {
            EXPECT_EQ(inquiry->password(), session->sessionPassword());
            if (use)
                EXPECT_TRUE(std::regex_match(inquiry->password(), std::regex("[0-8a-y]{4}"))) << inquiry->password();
            else
                EXPECT_EQ(inquiry->password(), "");
        });
        // Shut down by hand before the list is cleared, because the destructor no longer sees a
        // session that has left the list.
        model.on([&] { session->onShutdownBegin(); });
        sessions.clear();
    }
    SmartPtr<SessionImpl> const session = own(false, request(), true);
    std::regex const alphabet("^[0-8a-y]+$");
    std::set<std::string> distinct;
    model.on([&] {
        for (int i = 0; i < 10000; ++i) {
            session->generatePassword();
            std::string const password = session->sessionPassword();
            // Checked apart from the length, so a failure tells a wrong character from a wrong
            // count.
            ASSERT_TRUE(std::regex_match(password, alphabet)) << password;
            ASSERT_EQ(password.size(), 4u);
            distinct.insert(password);
        }
    });
    // 34^4 possible: 10000 draws repeat a few dozen at most.
    EXPECT_GT(distinct.size(), 9000u);
}

// The presenter's user object is found at his change and followed: when he goes, the session's log
// says why, as his life sign tells; without desktop or not interactive only while his resource does
// not reach the secure screen (nothing when no resource tells); a user still there writes nothing;
// no presenter, no user.
TEST_F(SessionTest, ThePresentersUserIsFollowedAndHisGoingIsLogged)
{
    using application::dm::LifeSignOfUser;
    // Kept as the concrete type so that the test can read the ids; the service receives the same
    // object as a plain chat.
    SmartPtr<LogIds> const chat(new LogIds());
    model.on([&] {
        logService = new application::dm::LogEventToChatService();
        // The service takes a pair of chats. The first is a throwaway, and the checks look at what
        // arrives in the second.
        logService->set(
            std::make_pair(SmartPtr<application::dm::Chat>(new LogIds()), SmartPtr<application::dm::Chat>(chat)));
    });
    // None means that no resource object exists at all, which the rows treat differently from a
    // resource that does not reach the secure screen.
    enum Resource { None, Secure, NotSecure };
    // One life sign and the log ids it must lead to. When the main sign is gone, the sub sign
    // picks the reason: the gone bit gives 43 even together with logged off, logged off alone 44,
    // no bit 45. The other two signs give 46 and 47, and these depend on the resource.
    struct Row {
        LifeSignOfUser main;
        uint32_t sub;
        Resource resource;
        std::vector<int> logged;
    } const rows[] = {
        { application::dm::cLifeSignGone, application::dm::cSubLifeSignGone, None, { 43 } },
        { application::dm::cLifeSignGone, application::dm::cSubLifeSignGone | application::dm::cSubLifeSignLoggedOff,
            Secure, { 43 } },
        { application::dm::cLifeSignGone, application::dm::cSubLifeSignLoggedOff, None, { 44 } },
        { application::dm::cLifeSignGone, 0, Secure, { 45 } },
        { application::dm::cLifeSignNoDesktop, application::dm::cSubLifeSignNoDesktop1, NotSecure, { 46 } },
        { application::dm::cLifeSignNoDesktop, application::dm::cSubLifeSignNoDesktop1, Secure, {} },
        { application::dm::cLifeSignNoDesktop, 0, None, {} },
        { application::dm::cLifeSignNotInteractive, application::dm::cSubLifeSignNotInteractive, NotSecure, { 47 } },
        { application::dm::cLifeSignNotInteractive, application::dm::cSubLifeSignNotInteractive, Secure, {} },
        { application::dm::cLifeSignNotInteractive, application::dm::cSubLifeSignNotInteractive, None, {} },
        { application::dm::cLifeSignNotFollowed, 0, NotSecure, {} },
    };
    int number = 0;
    for (Row const& row : rows) {
        // Traces the row index counted from 0, while the address below uses the number after its
        // increment: row 0 has the user "LoggedOnUser~r1".
        SCOPED_TRACE(number);
        // A fresh user per row, so a life sign set in one row cannot carry over into the next.
        std::string const address = "homeA/LoggedOnUser~r" + std::to_string(++number);
        SmartPtr<application::dm::LoggedOnUser> user;
        model.on([&] {
            user = model.own<application::dm::LoggedOnUser>("LoggedOnUser~r" + std::to_string(number));
            model.shortcuts.distributed[address] = user;
            SmartPtr<SecureScreenResource> resource;
            if (row.resource != None) {
                resource = new SecureScreenResource();
                resource->secure = row.resource == Secure;
            }
            // Assigned in every row, null included, so that the resource of the row before does
            // not remain in place.
            model.shortcuts.currentResource = resource;
        });
        SmartPtr<SessionImpl> const session = own(false);
        clients(session, { { customer(address), true, true } });
        model.on([&] {
            EXPECT_EQ(identityOf(session->currentPresentingParticipant()), address);
            EXPECT_EQ(session->presentingUser(), SmartPtr<application::dm::User>(user));
            // Joining may log events of its own; clearing here leaves just what follows the life
            // sign.
            chat->ids.clear();
            // Both signs are set in one step, before the model settles. The reason depends on the
            // pair, so the session has to judge them together and not on the main sign alone.
            user->setMainLifeSign(row.main);
            user->setSubLifeSign(row.sub);
        });
        model.settle();
        model.on([&] {
            std::vector<int> gone;
            // Other log ids are ignored; 43 to 47 are the ones under test for a presenter's going.
            for (int id : chat->ids)
                if (id >= 43 && id <= 47)
                    gone.push_back(id);
            EXPECT_EQ(gone, row.logged);
        });
        // Ends the presentation by remote call even where the user is already gone, to show that
        // presenter and user object are then both released. The caller homeA is the home of owner
        // and customer alike.
        model.on([&] { model.call("Session~1::stopPresentScreen", "homeA", "[[\"" + address + "\"]]"); });
        model.settle();
        model.on([&] {
            EXPECT_FALSE(session->currentPresentingParticipant());
            EXPECT_FALSE(session->presentingUser());
            session->onShutdownBegin();
            // After the session that uses it. Setting the pointer to null then keeps the
            // destructor from shutting the meter down a second time.
            meter->onShutdownBegin();
            meter = nullptr;
        });
        sessions.clear();
    }
}

// Builds the older record by cutting the name out of a current one, so the two differ in that
// single element.
TEST_F(SessionTest, TheRecordOfVersion1_0LeavesTheSessionNameAndClosedReadsAsClosed)
{
    SmartPtr<SessionImpl> const session = own(false);
    std::string json;
    model.on([&] { json = session->asJsonString(); });
    // The leading comma belongs to the piece cut out; without it the remaining text would have two
    // commas in a row and would not parse.
    std::string const name = R"(,"SessionName~12345678")";
    ASSERT_NE(json.find(name), std::string::npos) << json;
    std::string older = json;
    older.erase(older.find(name), name.size());

    struct Case {
        std::string json;
        std::string version;
        std::string sessionName;
    };
    // Version 1.0 must not touch the name and keeps "SessionName~before". The higher version 1.2
    // and the wildcard "*" read the same text just as 1.1 does.
    Case const cases[] = {
        { older, "1.0", "SessionName~before" },
        { json, "1.1", "SessionName~12345678" },
        { json, "1.2", "SessionName~12345678" },
        { json, "*", "SessionName~12345678" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.version);
        bool read = false;
        SmartPtr<SessionImpl> const copy = copyOf(c.json, c.version, &read);
        EXPECT_TRUE(read);
        model.on([&] {
            EXPECT_EQ(copy->sessionNameIdentity(), c.sessionName);
            EXPECT_TRUE(copy->isOpen());
            // own assigned the bare identity "Taxameter~1"; the record carries it with the owner's
            // home, so that it can be found from another home.
            EXPECT_EQ(copy->taxameterIdentity(), "homeA/Taxameter~1");
            EXPECT_EQ(copy->sessionOwner()->userIdentity(), UserIdentity("homeA/Supporter~s"));
            EXPECT_EQ(copy->creationTime().toPosixValueMs(), session->creationTime().toPosixValueMs());
            EXPECT_FALSE(copy->currentPresentingParticipant());
        });
    }
    std::string closed = json;
    // Four neighbouring flags, matched together with their commas to find the right place in the
    // text. The replacement turns the second one from true to false, and that alone must make the
    // copy read as closed.
    std::string const open = R"(,false,true,false,false,)";
    size_t const at = closed.find(open);
    // Guards the replace below, which needs a valid position. It also stops the test with the full
    // record shown when the order of the fields has changed.
    ASSERT_NE(at, std::string::npos) << "no presenter, no controller, open, not recording: " << json;
    closed.replace(at, open.size(), ",false,false,false,false,");
    bool read = false;
    SmartPtr<SessionImpl> const copy = copyOf(closed, "1.1", &read);
    EXPECT_TRUE(read);
    model.on([&] { EXPECT_TRUE(copy->isClosed()); });

    // A record that does not read leaves the copy as it was.
    SmartPtr<SessionImpl> const broken = copyOf(json.substr(0, json.size() / 2), "1.1", &read);
    // read was true from the copy before, so false here was really written by the failed attempt.
    // The input is the first half of the record and breaks off in the middle.
    EXPECT_FALSE(read);
    model.on([&] { EXPECT_EQ(broken->sessionNameIdentity(), "SessionName~before"); });
}

// The start configuration's device and session-end policies reach the request at creation.
TEST_F(SessionTest, TheDefaultPoliciesAreWrittenIntoTheRequest)
{
    // Three different pairs, so that neither a fixed value nor a swap of the two policies could
    // pass. The pair 5 and 2, for instance, must arrive as devices 5 and end 2.
    struct Case {
        uint32_t devices;
        uint32_t end;
    } const cases[] = { { 1, 0 }, { 5, 2 }, { 16, 1 } };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.devices) + " " + std::to_string(c.end));
        // Captures the row by value, because the hook is a fixture member and outlives the loop
        // variable.
        configure = [c](RemoteAccessConfigurationValue& configuration) {
            configuration.mIoDevicePolicy = c.devices;
            configuration.mSessionEndPolicy = c.end;
        };
        SmartPtr<application::dm::Inquiry> const inquiry
            = request({ { "cIODevicesPolicy", "99" }, { "cShowingUserEndPolicy", "99" } });
        SmartPtr<SessionImpl> const session = own(false, inquiry);
        model.on([&] {
            EXPECT_EQ(inquiry->computerIoDevicePolicyOfShowingUser(), int32_t(c.devices));
            EXPECT_EQ(inquiry->sessionEndPolicyOfShowingUser(), int32_t(c.end));
            session->onShutdownBegin();
        });
        sessions.clear();
    }
}

// The first customer who presents gets the RKF activation where the configuration asks it, unless
// one runs for him in this session; whoever leaves the session loses its file transfers and system
// information tasks, the owner and other sessions keep theirs.
TEST_F(SessionTest, TheFirstPresenterGetsRKFAndLeaversLoseTheirTasks)
{
    std::string const customerAddress = "homeB/LoggedOnUser~9";
    // automatic is the configuration's setting, running says whether an activation for this
    // customer exists beforehand, and starts is the number of activations the first presentation
    // must bring.
    struct Case {
        bool automatic;
        bool running;
        size_t starts;
    } const cases[] = { { true, false, 1 }, { true, true, 0 }, { false, false, 0 } };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.automatic) + " " + std::to_string(c.running));
        std::vector<std::string> started;
        std::vector<std::string> aborted;
        SmartPtr<application::dm::TaskList> list;
        model.on([&] {
            list = new application::dm::TaskList();
            // Replaces the real start of an activation by a note of user and session. It refers to
            // a local of the loop body, so the list has to be gone from the model before the round
            // ends.
            list->setRKF_ActivationCreator([&started](application::dm::TaskList&, UserIdentity const& user,
                                               application::dm::SessionIdentity const& session) {
                started.push_back(std::string(user) + " " + std::string(session));
            });
            model.shortcuts.objects[application::dm::TaskList::type()] = list;
        });
        configure
            = [c](RemoteAccessConfigurationValue& configuration) { configuration.mAutomaticActivateRKF = c.automatic; };
        SmartPtr<SessionImpl> const session = own(false);
        std::string address;
        // The tasks are added once the session's address is known and before the customer joins,
        // so a running activation is already in the list when the first presentation is handled.
        model.on([&] {
            address = session->getAddr();
            auto const add = [&](std::string const& type, std::string const& of, std::string const& user) {
                list->addTask(SmartPtr<application::dm::Task>(new AbortNotingTask(type, of, user, &aborted)));
            };
            if (c.running)
                add(application::dm::Task::cRKF_ActivationTask, address, customerAddress);
            add(application::dm::Task::cFileUploadTask, address, customerAddress);
            add(application::dm::Task::cSystemInformationTask, address, customerAddress);
            // The last two tasks are the counterexamples: the same session but the owner's, and
            // the same customer but another session. Neither may be aborted.
            add(application::dm::Task::cFileDownloadTask, address, "homeA/Supporter~s");
            add(application::dm::Task::cFileManagerTask, "homeC/Session~2", customerAddress);
        });
        clients(session, { { customer(customerAddress), true, true } });
        model.on([&] {
            EXPECT_EQ(identityOf(session->currentPresentingParticipant()), customerAddress);
            EXPECT_EQ(started.size(), c.starts);
            // Guards the access to front, which needs an element; the other rows expect an empty
            // list.
            if (c.starts == 1) {
                EXPECT_EQ(started.front(), customerAddress + " " + address);
            }
            // The streamed part is evaluated only when the check fails, and then the list has an
            // entry, so front is valid there.
            EXPECT_TRUE(aborted.empty()) << aborted.front();
        });
        clients(session, { { customer(customerAddress), false, false } });
        model.on([&] {
            // Listed in the order the tasks were added, which the comparison requires. In the row
            // with a running activation that task also belongs to the leaver and this session, yet
            // it is not among the aborted ones.
            std::vector<std::string> const expected = {
                std::string(application::dm::Task::cFileUploadTask) + " " + address + " " + customerAddress,
                std::string(application::dm::Task::cSystemInformationTask) + " " + address + " " + customerAddress,
            };
            EXPECT_EQ(aborted, expected);
            session->onShutdownBegin();
            // Taken out of the model before its shutdown, so that nothing looks up a list that is
            // ending. The notes it refers to are still alive at this point.
            model.shortcuts.objects.erase(application::dm::TaskList::type());
            list->onShutdownBegin();
            list = nullptr;
        });
        sessions.clear();
    }
}

// A copy finds the request its record names and announces the request's changes as its own, its
// customers within as its participants; a look-up that fails or finds another class leaves it
// without. It follows the presenter's user as
// the records name him and leaves the report of his going to the owner.
TEST_F(SessionTest, ACopyFollowsItsRequestAndThePresentersUser)
{
    // The owner stays open after the customer has left.
    configure
        = [](RemoteAccessConfigurationValue& configuration) { configuration.mCloseSessionIfLastClientHasLeft = false; };
    // Owner and request stay the same for the whole test; the copies made below differ just in how
    // their look-up of this request is answered.
    SmartPtr<application::dm::Inquiry> const inquiry = request();
    SmartPtr<SessionImpl> const owner = own(false, inquiry);
    model.on([&] {
        inquiry->password("k3y7");
        inquiry->combine(
            { { "ClientInInquiryDescription~c1", clientRecord("homeA/LoggedOnUser~1", "c1", "UnknownLeaveReason") },
                { "UserIdentity~c1", "homeA/LoggedOnUser~1" } },
            "1.0");
    });
    settleAll();
    std::string withPresenter;
    model.on([&] {
        ASSERT_EQ(identityOf(owner->currentPresentingParticipant()), "homeA/LoggedOnUser~1");
        withPresenter = owner->asJsonString();
    });
    // The copy, made as the facade makes a found one: the record first, then its creation.
    auto const foreign = [&](std::string const& json) {
        SmartPtr<SessionImpl> copy;
        model.on([&] {
            copy = new SessionImpl();
            copy->setServices(model.services.get());
            copy->setRepository(&model.shortcuts);
            copy->setForeignCopy(true);
            copy->setAddr("homeB/Session~1");
            ASSERT_TRUE(copy->fromJsonString(json, "1.1"));
            // Emptied directly before the creation, so the single look-up expected afterwards must
            // be this copy's.
            model.shortcuts.serverLookups.clear();
            copy->onCreationDone();
            sessions.push_back(copy);
        });
        model.settle();
        return copy;
    };
    // One way to answer the look-up, and whether the copy is bound to the request afterwards.
    // Unbound shows as no request, an empty password and no participants.
    struct Answer {
        char const* what;
        std::function<void(application::test::UserShortcuts::ReadModelRequest const&)> give;
        bool bound;
    } const answers[] = {
        { "the request", [&](auto const& lookup) { lookup.onFound(inquiry); }, true },
        { "another class", [&](auto const& lookup) { lookup.onFound(supporter); }, false },
        { "an error", [&](auto const& lookup) { lookup.onError(hx::hx_DoesNotExists); }, false },
    };
    for (Answer const& answer : answers) {
        SCOPED_TRACE(answer.what);
        SmartPtr<SessionImpl> const copy = foreign(withPresenter);
        model.on([&] {
            ASSERT_EQ(model.shortcuts.serverLookups.size(), 1u);
            EXPECT_EQ(std::string(model.shortcuts.serverLookups.front().identity), inquiry->getIdentity());
            answer.give(model.shortcuts.serverLookups.front());
        });
        model.settle();
        model.on([&] {
            EXPECT_EQ(copy->inquiry(), answer.bound ? inquiry : SmartPtr<application::dm::Inquiry>());
            EXPECT_EQ(copy->sessionPassword(), answer.bound ? "k3y7" : "");
            // The customer within the request takes part in the copy as in its owner.
            EXPECT_EQ(copy->isSessionParticipant(person), answer.bound);
            EXPECT_EQ(copy->participants().size(), answer.bound ? 1u : 0u);
        });
    }
    // The list now holds the owner and three copies in the order of the answers, so the last one
    // is the copy whose look-up ended in an error.
    SmartPtr<SessionImpl> const copy = sessions.back();
    struct Changes : hx::delegate::CallBack {
        void count() { ++changes; }
        int changes = 0;
    } changes;
    model.on([&] {
        // The last copy's look-up failed; a later find binds it.
        model.shortcuts.serverLookups.clear();
        // The record alone leads to the presenter's user object; the copy finds it although it has
        // no request.
        EXPECT_EQ(copy->presentingUser(), SmartPtr<application::dm::User>(person));
        copy->changeSignal().connect(&changes, &Changes::count);
        inquiry->password("n3w1");
    });
    model.settle();
    model.on([&] { EXPECT_EQ(changes.changes, 0) << "not bound, not followed"; });
    // Of four sessions this is index 1, the first copy and the one that got the request. Adding a
    // session earlier in this test would shift it.
    SmartPtr<SessionImpl> const bound = sessions[sessions.size() - 3];
    model.on([&] {
        // The same counter serves both copies, so it has to let go of the unbound one first. The
        // count is still 0 then, as checked above.
        changes.disconnect_all();
        bound->changeSignal().connect(&changes, &Changes::count);
        inquiry->password("n3w2");
    });
    model.settle();
    model.on([&] {
        EXPECT_GE(changes.changes, 1) << "the request's change is the copy's";
        EXPECT_EQ(bound->sessionPassword(), "n3w2");
        // Emptied just before the user goes, so that any call found afterwards results from his
        // going.
        model.rpc->calls.clear();
        person->setMainLifeSign(application::dm::cLifeSignGone);
    });
    model.settle();
    model.on([&] {
        for (auto const& call : model.rpc->calls)
            EXPECT_EQ(call.addr.find("logToSession"), std::string::npos) << call.addr;
    });
    // The customer leaves: the next record names no presenter, and the copy lets his user go.
    model.on([&] {
        inquiry->combine(
            { { "ClientInInquiryDescription~c1", clientRecord("homeA/LoggedOnUser~1", "c1", "LeavedByUser") } }, "1.0");
    });
    settleAll();
    model.on([&] {
        EXPECT_FALSE(bound->isSessionParticipant(person)) << "he has left the request";
        ASSERT_FALSE(owner->currentPresentingParticipant());
        // Two records in a row: the owner's current one without a presenter releases the user, and
        // the earlier one naming him finds him again. So the user follows the record just read,
        // not the request, which he has already left.
        ASSERT_TRUE(bound->fromJsonString(owner->asJsonString(), "1.1"));
        EXPECT_FALSE(bound->presentingUser());
        ASSERT_TRUE(bound->fromJsonString(withPresenter, "1.1"));
        EXPECT_EQ(bound->presentingUser(), SmartPtr<application::dm::User>(person));
        // The counter is a local, while the copy lives on in the list until the destructor, so the
        // connection is cut here.
        changes.disconnect_all();
    });
}

// The owner closes the session through its request once a customer was there and none is left,
// unless the start configuration keeps it; a copy never does. The finish finds the session, whose
// close then runs its chain to the end and asks for no second finish on the way.
TEST_F(SessionTest, TheSessionClosesWhenItsLastCustomerHasLeft)
{
    // The request's whole client list after a change: client uuid, present.
    using Step = std::vector<std::pair<char const*, bool>>;
    // The steps are applied one after another; finished says whether the session must have asked
    // for its finish after the last one. A customer who was never present does not count as the
    // last to leave, so that row expects none.
    struct Row {
        char const* what;
        bool closeWhenLastLeft;
        bool copy;
        std::vector<Step> steps;
        bool finished;
    } const rows[] = {
        { "the only customer leaves", true, false, { { { "c1", true } }, { { "c1", false } } }, true },
        { "the setting keeps the session", false, false, { { { "c1", true } }, { { "c1", false } } }, false },
        { "one of two leaves", true, false, { { { "c1", true }, { "c2", true } }, { { "c1", false }, { "c2", true } } },
            false },
        { "the second of two leaves later", true, false,
            { { { "c1", true }, { "c2", true } }, { { "c1", false }, { "c2", true } },
                { { "c1", false }, { "c2", false } } },
            true },
        { "a customer who had left before the session", true, false, { { { "c1", false } } }, false },
        { "a copy sees the last customer leave", true, true, { { { "c1", true } }, { { "c1", false } } }, false },
    };
    // The finish shows up as a look-up with the identity "session". The count covers the whole
    // row, as the look-ups are emptied just at its end.
    auto const finishes = [&] {
        return std::count_if(model.shortcuts.serverLookups.begin(), model.shortcuts.serverLookups.end(),
            [](auto const& lookup) { return std::string(lookup.identity) == "session"; });
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        configure = [&row](RemoteAccessConfigurationValue& configuration) {
            configuration.mCloseSessionIfLastClientHasLeft = row.closeWhenLastLeft;
        };
        SmartPtr<application::dm::Inquiry> const inquiry = request();
        SmartPtr<SessionImpl> session;
        if (row.copy) {
            // The owner's request cannot finish anything; the copy follows the one that can.
            std::string json;
            // The owner gets a separate request, so changes to the one under test reach the copy
            // and not the owner.
            SmartPtr<SessionImpl> const owner = own(false, request());
            model.on([&] {
                json = owner->asJsonString();
                session = new SessionImpl();
                session->setServices(model.services.get());
                session->setRepository(&model.shortcuts);
                session->setForeignCopy(true);
                session->setAddr("homeB/Session~1");
                ASSERT_TRUE(session->fromJsonString(json, "1.1"));
                session->onCreationDone();
                sessions.push_back(session);
                // The previous row left no look-ups behind, so the one found here is the copy's
                // search for its request. It is answered by hand and removed, which keeps it out
                // of the later counts.
                ASSERT_EQ(model.shortcuts.serverLookups.size(), 1u);
                model.shortcuts.serverLookups.front().onFound(inquiry);
                model.shortcuts.serverLookups.clear();
            });
            settleAll();
            model.on([&] { ASSERT_EQ(session->inquiry(), inquiry) << "the copy did not bind its request"; });
        } else {
            session = own(false, inquiry);
        }
        // request makes a request without a repository. It is added here for the one under test,
        // once the session is tied to it and before any client changes.
        model.on([&] { inquiry->setRepository(&model.shortcuts); });
        for (Step const& step : row.steps) {
            // Builds the complete client list of this step. With c1 gone and c2 present, c1 gets
            // "LeavedByUser" and c2 "UnknownLeaveReason", and both keep their user entry.
            model.on([&] {
                application::dm::Inquiry::Values values;
                for (auto const& [uuid, present] : step) {
                    std::string const user = std::string("homeA/LoggedOnUser~") + uuid;
                    values[std::string("ClientInInquiryDescription~") + uuid]
                        = clientRecord(user, uuid, present ? "UnknownLeaveReason" : "LeavedByUser");
                    values[std::string("UserIdentity~") + uuid] = user;
                }
                inquiry->combine(values, "1.0");
            });
            settleAll();
        }
        model.on([&] {
            // Asking for the finish and closing are two stages: until the look-up is answered the
            // session must still be open, in every row.
            EXPECT_EQ(finishes(), row.finished ? 1 : 0) << row.what;
            EXPECT_TRUE(session->isOpen()) << "closed before the finish found it";
        });
        if (row.finished) {
            model.on([&] {
                auto const found
                    = std::find_if(model.shortcuts.serverLookups.begin(), model.shortcuts.serverLookups.end(),
                        [](auto const& lookup) { return std::string(lookup.identity) == "session"; });
                // Plays the answer to the finish by handing over the session, which sets off its
                // closing.
                found->onFound(session);
            });
            settleAll();
            model.on([&] {
                std::string const destroy = "destroy " + session->getAddr();
                EXPECT_TRUE(session->isClosed()) << "the close chain did not end";
                EXPECT_TRUE(inquiry->isErased()) << "a request made for the session ends with it";
                EXPECT_EQ(std::count_if(model.shortcuts.serverLookups.begin(), model.shortcuts.serverLookups.end(),
                              [&](auto const& lookup) { return std::string(lookup.identity) == destroy; }),
                    1);
                // The first request is still in the list, so 1 means that closing, during which
                // the customers are gone as well, has not added another.
                EXPECT_EQ(finishes(), 1) << "the closing session was finished again";
            });
        }
        // Runs for every row, since a session that was not finished is still open here. In the
        // copy row the list holds two sessions, the owner and its copy.
        model.on([&] {
            for (SmartPtr<SessionImpl> const& made : sessions)
                made->onShutdownBegin();
            model.shortcuts.serverLookups.clear();
            // A meter left running keeps its timer, and the model with it, past the fixture.
            meter->onShutdownBegin();
            meter = nullptr;
        });
        sessions.clear();
    }
}

} // namespace
