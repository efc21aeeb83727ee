// The supporter: his record across its version gates, his names, the two questions he answers, his
// login with the configuration it brings and the company account it reaches, his logoff, this
// computer's record looked up as the server connection changes, and his file transfers.
#include "Users.h"

#include "domainmodel/authentication/Authentication.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/session/TaskList.h"
#include "network/CompanyProperties.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace supporter_test {
namespace {

using application::dm::Supporter;
using application::dm::User;
using Lines = application::test::AnswerLines;
using application::test::UserModel;

// The login object as the test answers it.
class HeldLogin : public application::dm::Authentication {
public:
    // The password is ignored and nothing is answered here. The test finishes the login itself by
    // calling pending with the error it wants.
    void login_wAccount(std::string const& name, std::string const&, Callback const& callback) override
    {
        calls.push_back("login " + name);
        pending = callback;
    }
    // Unlike the login, a logoff is answered with success inside the call, so a test needs no
    // further step for it.
    void logoff(Callback const& callback) override
    {
        calls.push_back("logoff");
        callback(hx::NoError);
    }
    SmartPtr<::service::CompanyProperties> companyProperties() const override
    {
        return SmartPtr<::service::CompanyProperties>(new ::service::CompanyProperties());
    }
    // Null unless a test sets it, which stands for a server that sent no description of the
    // supporter.
    SmartPtr<::service::SupporterDescriptionValue> supporterConfig() const override { return description; }
    // The bare "A1" shows up with its type in front, as "CompanyAccount~A1", in the look-ups the
    // tests check.
    application::dm::CompanyAccountIdentity companyIdentity() const override
    {
        return application::dm::CompanyAccountIdentity("A1");
    }
    // Always false, so a supporter who reports being logged in has taken that from his own record
    // and not from this object.
    bool isLoggedIn() const override { return false; }
    application::dm::DateTime lastLogon() const override { return logonTime; }
    bool isWorking() const override { return true; }

    Lines calls;
    Callback pending;
    SmartPtr<::service::SupporterDescriptionValue> description;
    application::dm::DateTime logonTime;
};

// A supporter record of `version` as another program writes it: the later items only from their
// versions on.
std::string supporterRecord(std::string const& version)
{
    // The nested user part comes first in the record. Its second item is the display name, which
    // another test changes through the index path [0][0][1].
    nlohmann::json user = { "rita", "Rita", "Computer~pc2", "", 4, "", 3, 1, "uuid-r", "", false, "osLinux", "h", 0 };
    nlohmann::json record
        = nlohmann::json::array({ user, "CompanyAccount~A1", "CompanyAccountName~4711", "rita@acme.example", "+49 1" });
    // Versions are compared as text, which holds for the one-digit numbers used here. The star
    // sorts before the digits and would fail each comparison, so it is named separately. Version
    // "1.3", for example, gets the five basic items, the account name and the time, but no role:
    // seven items.
    if (version >= "1.1" || version == "*")
        record.push_back("rita-account");
    if (version >= "1.3" || version == "*")
        record.push_back("2023-11-14T22:13:20:250Z");
    if (version >= "1.4" || version == "*")
        record.push_back(6);
    // The record is wrapped in one more list, the outermost index 0 in the path to an item.
    // array() is spelled out because a brace list with a single element may be taken as a copy of
    // that element.
    return nlohmann::json::array({ record }).dump();
}

struct SupporterTest : testing::Test {
    SupporterTest()
    {
        // The model's objects are made and used on the model thread. The login object is
        // registered under its type before the supporter exists, so he finds this one whenever he
        // asks for it.
        model.on([&] {
            login = new HeldLogin();
            model.shortcuts.objects[application::dm::Authentication::type()] = login;
            supporter = model.own<Supporter>("Supporter~rita");
        });
    }
    ~SupporterTest() override
    {
        // The fixture's own references are dropped on the model thread, before the member
        // destructors run on the test's thread.
        model.on([&] {
            supporter = nullptr;
            login = nullptr;
        });
    }
    // Builds the name of a remote call, such as "Supporter~rita::logoff", from the object's
    // identity and the function.
    std::string key(char const* function) const { return std::string("Supporter~rita::") + function; }
    // A completion that writes into the same list as the answers to remote calls, so one
    // comparison covers both. Success appears as "done 0".
    std::function<void(hx::ErrorID)> done()
    {
        return [this](hx::ErrorID error) { model.answers.lines.push_back("done " + std::to_string(int(error))); };
    }

    UserModel model;
    SmartPtr<HeldLogin> login;
    SmartPtr<Supporter> supporter;
};

TEST_F(SupporterTest, TheRecordIsReadAsFarAsTheWritersVersionHasIt)
{
    struct Row {
        char const* version;
        char const* accountName;
        bool logonTime;
        int role;
    };
    // An item the version lacks must leave its default: an empty account name, no time and role 1.
    // The role in the record is 6, so a default can't be mistaken for a value that was read.
    Row const rows[] = { { "1.0", "", false, 1 }, { "1.1", "rita-account", false, 1 },
        { "1.3", "rita-account", true, 1 }, { "1.4", "rita-account", true, 6 }, { "*", "rita-account", true, 6 } };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.version);
        model.on([&] {
            // A new copy for each row, so nothing read for one version can pass for a value of the
            // next.
            SmartPtr<Supporter> const copy = model.copy<Supporter>("homeB/Supporter~1");
            ASSERT_TRUE(copy->fromJsonString(supporterRecord(row.version), row.version));
            EXPECT_EQ(copy->accountName(), row.accountName);
            // A time that was not read equals a default DateTime, so this comparison tells whether
            // the item was taken over.
            EXPECT_EQ(copy->logonTime() != application::dm::DateTime(), row.logonTime);
            EXPECT_EQ(copy->supporterRole(), row.role);
            EXPECT_EQ(copy->companyAccountIdentity(), "CompanyAccount~A1");
            EXPECT_EQ(copy->companyAccountNameIdentity(), "CompanyAccountName~4711");
            EXPECT_EQ(copy->email(), "rita@acme.example");
            EXPECT_EQ(copy->phone(), "+49 1");
            EXPECT_EQ(copy->displayName(), "Rita");
            EXPECT_TRUE(copy->isLoggedIn());
            // The path joins two items of the nested user part, "uuid-r" and "rita".
            EXPECT_EQ(copy->logonPath(), "uuid-r/rita");
            // Only the star form can be compared as text, since writing gives the full record. The
            // comparison is by character, so a changed item order or an added item shows up here.
            if (std::string(row.version) == "*") {
                EXPECT_EQ(copy->asJsonString(), supporterRecord("*")) << "written back as read";
            }
        });
    }
}

TEST_F(SupporterTest, SupportersAreTheSameOnlyWithTheSameDisplayName)
{
    model.on([&] {
        SmartPtr<Supporter> const one = model.copy<Supporter>("homeB/Supporter~1");
        SmartPtr<Supporter> const two = model.copy<Supporter>("homeC/Supporter~2");
        // "1.5" lies above the last gate at "1.4", so both records carry the full set of items.
        ASSERT_TRUE(one->fromJsonString(supporterRecord("1.5"), "1.5"));
        ASSERT_TRUE(two->fromJsonString(supporterRecord("1.5"), "1.5"));
        // The copies have different homes and numbers, so the comparison rests on what the records
        // hold and not on the object identity.
        EXPECT_TRUE(one->isSameUser(two));
        nlohmann::json other = nlohmann::json::parse(supporterRecord("1.5"));
        // Only the display name changes. Account, mail address and the user's other items stay
        // equal, and that one difference is enough.
        other[0][0][1] = "Rita B.";
        ASSERT_TRUE(two->fromJsonString(other.dump(), "1.5"));
        EXPECT_FALSE(one->isSameUser(two));
    });
}

TEST_F(SupporterTest, QuestionsWithoutAHookAreAnsweredYes)
{
    model.on([&] {
        // Parameters are a list with one inner list per argument: here the inquiry first, then the
        // user who asks.
        model.call(key("askForJoinRemoteAccess"), "homeD", "[[\"Inquiry~5\"],[\"homeD/LoggedOnUser~x\"]]");
        model.call(key("askForAllowRemoteSupport"), "homeD", "[[\"homeD/LoggedOnUser~x\"]]");
    });
    EXPECT_EQ(model.answers.lines, (Lines { "result []", "result []" }));
    // Two questions but one event: just one of them is announced. rfind() with position 0 tests
    // whether the line starts with the given text.
    ASSERT_EQ(model.events.lines.size(), 1u);
    EXPECT_EQ(model.events.lines[0].rfind("event 16 ", 0), 0u) << model.events.lines[0];
}

TEST_F(SupporterTest, AJoinQuestionAnsweredOtherThanYesJoinsNothing)
{
    struct Row {
        User::UserAnswer answer;
        char const* reply;
    };
    // Each refusal has an error of its own, so the caller can tell a no from a timeout or from too
    // many sessions. The value 9 is cast in to stand for an unexpected answer and must count as a
    // plain no.
    Row const rows[] = { { User::cAnswerNo, "error 100540" }, { User::cAnswerTimeOut, "error 100001" },
        { User::cAnswerTooManySessions, "error 100257" }, { User::UserAnswer(9), "error 100540" } };
    for (Row const& row : rows) {
        SCOPED_TRACE(int(row.answer));
        // The supporter and the answer list are shared by the rows, so the list is emptied before
        // each one.
        model.answers.lines.clear();
        Lines asked;
        model.on([&] {
            // The hook is replaced for each row and answers inside the call. The row is captured
            // by value, while the list of questions is captured by reference and outlives the
            // settle() below.
            supporter->hookRequestJoinRemoteAccess(
                [&, row](Supporter::Answer const& answer, application::dm::UserIdentity const& user,
                    application::dm::InquiryIdentity const& inquiry) {
                    asked.push_back(user + " " + inquiry);
                    answer(row.answer);
                });
            model.call(key("askForJoinRemoteAccess"), "homeD", "[[\"Inquiry~5\"],[\"homeD/LoggedOnUser~x\"]]");
        });
        model.settle();
        // The hook gets the user before the inquiry, the other way round from the remote call.
        EXPECT_EQ(asked, Lines { "homeD/LoggedOnUser~x Inquiry~5" });
        EXPECT_EQ(model.answers.lines, Lines { row.reply });
        EXPECT_TRUE(model.shortcuts.serverLookups.empty()) << "no join";
    }
}

TEST_F(SupporterTest, AJoinQuestionAnsweredYesJoinsTheRequestFirst)
{
    Lines joined;
    model.on([&] {
        supporter->hookRequestJoinRemoteAccess(
            [](Supporter::Answer const& answer, application::dm::UserIdentity const&,
                application::dm::InquiryIdentity const&) { answer(User::cAnswerYes); });
        // Must stay silent in this test: the callback is for a join that worked, and this one ends
        // in an error.
        supporter->hookInquiryJoinedCallback(
            [&](application::dm::InquiryIdentity const& inquiry) { joined.push_back(inquiry); });
        model.call(key("askForJoinRemoteAccess"), "homeD", "[[\"Inquiry~5\"],[\"homeD/LoggedOnUser~x\"]]");
    });
    model.settle();
    // A yes starts a look-up of the inquiry at the server. The size is asserted first because the
    // next lines index the list.
    ASSERT_EQ(model.shortcuts.serverLookups.size(), 1u);
    EXPECT_EQ(model.shortcuts.serverLookups[0].identity, "Inquiry~5");
    EXPECT_TRUE(model.answers.lines.empty()) << "answered once the join has an outcome";
    // The settings object is handed in where an inquiry is expected. The join must notice the
    // wrong type, report an error to the caller and not call the joined hook.
    model.on([&] { model.shortcuts.serverLookups[0].onFound(model.settings); });
    model.settle();
    EXPECT_EQ(model.answers.lines, Lines { "error 100131" }) << "the object found is no support request";
    EXPECT_TRUE(joined.empty());
}

TEST_F(SupporterTest, ALoginBringsTheConfigurationAndTheCompanyAccount)
{
    struct Row {
        char const* name;
        int roles; // 0: no description
        char const* request;
        bool localAdmin;
    };
    // A missing description and role 1 both lead to a local admin request for the account. Role 3
    // holds the value 1 too, but together with the supporter flag it no longer counts as a local
    // admin and asks as team admin.
    Row const rows[] = { { "no description", 0, "local admin CompanyAccount~A1", true },
        { "local admin only", 1, "local admin CompanyAccount~A1", true },
        { "local admin and supporter", 3, "team admin CompanyAccount~A1", false } };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        model.answers.lines.clear();
        model.shortcuts.serverLookups.clear();
        model.on([&] {
            // Set before the login is answered, since the supporter takes his configuration from
            // it as the login completes.
            login->description = row.roles
                ? SmartPtr<::service::SupporterDescriptionValue>(new ::service::SupporterDescriptionValue(
                    "Rita", "rita@acme.example", "+49 1", ::service::SupporterRole(row.roles)))
                : nullptr;
            login->logonTime = application::dm::DateTime::fromISO8601("2023-11-14T22:13:20:250Z");
            supporter->loginAsTeamAdmin("rita", "secret", done());
            // The held login is answered in the same turn. Success alone does not finish
            // loginAsTeamAdmin(): it goes on to fetch the company account, so done() has not been
            // called yet.
            login->pending(hx::NoError);
        });
        model.settle();
        ASSERT_EQ(model.shortcuts.serverLookups.size(), 1u);
        EXPECT_EQ(model.shortcuts.serverLookups[0].identity, row.request);
        model.on([&] {
            ASSERT_TRUE(supporter->supporterConfig());
            EXPECT_EQ(supporter->supporterConfig()->isLocalAdmin(), row.localAdmin);
            // A local admin reports role 1, also in the first row, where the server gave no role
            // at all. Otherwise the role of the description is passed on unchanged, here 3.
            EXPECT_EQ(supporter->supporterRole(), row.localAdmin ? 1 : row.roles);
            EXPECT_EQ(supporter->logonTime(), login->logonTime);
            model.shortcuts.serverLookups[0].onFound(model.settings);
        });
        model.settle();
        EXPECT_EQ(model.answers.lines, Lines { "done 100131" }) << "a found object of another type";
        // The login object agreed, but without a usable company account the supporter does not
        // count as logged in. The next row therefore starts from a logged-off supporter.
        model.on([&] { EXPECT_FALSE(supporter->isLoggedIn()); });
    }
    model.answers.lines.clear();
    model.on([&] {
        // A refused login passes its own error on to the completion unchanged.
        supporter->loginAsTeamAdmin("rita", "wrong", done());
        login->pending(hx::dm_InvalidLogin);
    });
    model.settle();
    EXPECT_EQ(model.answers.lines, Lines { "done " + std::to_string(int(hx::dm_InvalidLogin)) });
}

TEST_F(SupporterTest, ALogoffWithoutTheAccountStillLogsOff)
{
    model.on([&] {
        // Setting the account identity is enough to make the supporter count as logged in; the
        // login object is not involved.
        supporter->companyAccountIdentity(application::dm::CompanyAccountIdentity("A1"));
        EXPECT_TRUE(supporter->isLoggedIn());
        supporter->logoff(done());
    });
    ASSERT_EQ(model.shortcuts.serverLookups.size(), 1u);
    EXPECT_EQ(model.shortcuts.serverLookups[0].identity, "CompanyAccount~A1");
    // The logoff first looks up the account. When that fails, the error is dropped: the login
    // object is still told to log off and the completion gets 0, so a deleted account can't keep
    // anyone logged in.
    model.on([&] { model.shortcuts.serverLookups[0].onError(hx::hx_DoesNotExists); });
    model.settle();
    EXPECT_EQ(login->calls, Lines { "logoff" });
    EXPECT_EQ(model.answers.lines, Lines { "done 0" });
    model.on([&] { EXPECT_FALSE(supporter->isLoggedIn()); });
}

TEST_F(SupporterTest, ACopyOffersNoLogin)
{
    model.on([&] {
        SmartPtr<Supporter> const copy = model.copy<Supporter>("homeB/Supporter~1");
        copy->loginAsTeamAdmin("rita", "secret", done());
        copy->logoff(done());
        // Without a configuration there is nowhere to store the address, so the setter has no
        // effect and the getter stays empty.
        copy->email("new@acme.example");
        EXPECT_EQ(copy->email(), "") << "no configuration before a login";
    });
    // Both calls fail with the same error, and the login object is not touched. No settle() is
    // needed, since the refusals are there as soon as the calls return.
    EXPECT_EQ(model.answers.lines, (Lines { "done 100003", "done 100003" }));
    EXPECT_TRUE(login->calls.empty());
}

// Only a found computer record ends the look-ups: a failure, or an object of another type, leaves the
// next connection change to try again; a change while one look-up runs starts none.
TEST_F(SupporterTest, ThisComputersRecordIsLookedUpOnConnectionChangesUntilFound)
{
    auto& requests = model.shortcuts.computerRequests;
    // Sets the state first and notifies second, because the supporter reads the state when the
    // notification reaches him. settle() then lets what this started run to its end.
    auto const change = [&](bool connected) {
        model.on([&] {
            model.rpc->connected = connected;
            model.rpc->notifyChange();
        });
        model.settle();
    };
    ASSERT_EQ(requests.size(), 1u) << "created while connected";
    change(true);
    EXPECT_EQ(requests.size(), 1u) << "the first look-up still runs";
    // The failure ends the first look-up but starts no new one by itself; that takes a change
    // while connected, as the next steps show.
    model.on([&] { requests[0].onError(hx::sl_NotConnectedToServer); });
    change(false);
    EXPECT_EQ(requests.size(), 1u) << "not connected";
    change(true);
    ASSERT_EQ(requests.size(), 2u);
    model.on([&] {
        // The look-up is over although nothing usable came, so the next change starts the third
        // request.
        requests[1].onFound(model.settings);
        EXPECT_FALSE(supporter->computerFound()) << "another type";
    });
    change(true);
    ASSERT_EQ(requests.size(), 3u);
    model.on([&] {
        requests[2].onFound(SmartPtr<application::dm::Computer>(new application::dm::Computer()));
        EXPECT_TRUE(supporter->computerFound());
    });
    // A full loss and return of the connection, the strongest reason to ask again, still leaves
    // the count at 3.
    change(false);
    change(true);
    EXPECT_EQ(requests.size(), 3u) << "found once, never looked up again";
}

// A supporter made while the server is away looks the record up once it comes; a copy never does.
TEST_F(SupporterTest, ThisComputersRecordWaitsForTheConnectionAndIsNoCopysBusiness)
{
    model.on([&] {
        // Forgets the request made for the fixture's supporter, so the list holds just what the
        // objects below cause.
        model.shortcuts.computerRequests.clear();
        model.rpc->connected = false;
        SmartPtr<Supporter> const later = model.own<Supporter>("Supporter~later");
        SmartPtr<Supporter> const copy = model.copy<Supporter>("homeB/Supporter~1");
        EXPECT_TRUE(model.shortcuts.computerRequests.empty());
        // The notification goes out while the locals still hold both objects, so the copy has its
        // chance to ask and must not use it.
        model.rpc->connected = true;
        model.rpc->notifyChange();
    });
    model.settle();
    // The later one only: the fixture's supporter still waits for the look-up it began when made.
    ASSERT_EQ(model.shortcuts.computerRequests.size(), 1u);
}

// Transfers go through the task list, which answers the call. An upload sends files of this machine:
// only this process starts one. A download fetches what a user offers: this process or the user's own
// (the customer who dropped the files onto his session window) starts one, nobody else.
TEST_F(SupporterTest, FileTransfersAreStartedForThisProcessOrTheOfferingUser)
{
    SmartPtr<application::dm::TaskList> tasks;
    Lines started;
    model.on([&] {
        tasks = new application::dm::TaskList();
        // Makes a creator that writes down its arguments and answers at once. The kind is captured
        // by value since the returned function outlives this call; the list of starts is captured
        // by reference and must outlive the task list.
        auto const creator = [&](char const* kind) {
            return
                [&started, kind](application::dm::TaskList&, application::dm::UserIdentity const& user,
                    application::dm::SessionIdentity const& session, std::vector<std::string> const& files,
                    application::dm::TaskList::OnResult const& onResult, application::dm::TaskList::OnFailure const&) {
                    std::string line = std::string(kind) + " " + user + " " + session;
                    for (std::string const& file : files)
                        line.append(" ").append(file);
                    started.push_back(line);
                    // The result is handed over as finished JSON text and appears in the caller's
                    // answer unchanged.
                    onResult("[\"started\"]");
                };
        };
        tasks->setDragAndDropDownloadCreator(creator("download"));
        tasks->setDragAndDropUploadCreator(creator("upload"));
    });
    // Three arguments: the offering user, the session and the files. The user's home is "homeC",
    // so a call from "homeC" comes from his own process, while "homeA" is this one.
    std::string const params = "[[\"homeC/LoggedOnUser~1\"],[\"Session~1\"],[\"a/x.txt\",\"y.txt\"]]";
    struct Row {
        char const* function;
        char const* caller;
        // The home the call comes from. An empty one belongs to nobody and is refused for both
        // functions.
        bool taskList;
        char const* answer;
        // Null when no creator may run, so a refusal is checked by its error and by the absence of
        // a start.
        char const* started;
    } const rows[] = {
        { "downloadFrom", "homeA", true, "result [\"started\"]",
            "download homeC/LoggedOnUser~1 Session~1 a/x.txt y.txt" },
        { "uploadTo", "homeA", true, "result [\"started\"]", "upload homeC/LoggedOnUser~1 Session~1 a/x.txt y.txt" },
        // The customer offers his own files; nobody else may offer them, nor have ours sent.
        { "downloadFrom", "homeC", true, "result [\"started\"]",
            "download homeC/LoggedOnUser~1 Session~1 a/x.txt y.txt" },
        { "downloadFrom", "homeB", true, "error 100560", nullptr },
        { "downloadFrom", "", true, "error 100560", nullptr },
        { "uploadTo", "homeC", true, "error 100560", nullptr },
        { "uploadTo", "", true, "error 100560", nullptr },
        { "uploadTo", "homeA", false, "error 2", nullptr },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(std::string(row.function) + " from \"" + row.caller + "\"");
        model.answers.lines.clear();
        started.clear();
        model.on([&] {
            // Set or removed for each row, since the registration of the row before would
            // otherwise remain. Without a task list even a permitted caller gets an error.
            if (row.taskList)
                model.shortcuts.objects[application::dm::TaskList::type()] = tasks;
            else
                model.shortcuts.objects.erase(application::dm::TaskList::type());
            model.call(key(row.function), row.caller, params);
        });
        model.settle();
        EXPECT_EQ(model.answers.lines, Lines { row.answer });
        EXPECT_EQ(started, row.started ? Lines { row.started } : Lines {});
    }
    // The registration would keep the task list alive beyond the test, and its creators refer to a
    // local list. Both references are dropped on the model thread.
    model.on([&] {
        model.shortcuts.objects.erase(application::dm::TaskList::type());
        tasks = nullptr;
    });
}

} // namespace
} // namespace supporter_test
