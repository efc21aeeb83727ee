// The user object and its common implementation: type predicates and life-sign rules, the "User"
// record across its version gates, the setters' notifications, names and same-user rules, the
// following of this computer's support request, and the six remote functions as a caller at
// another home meets them.
#include "Users.h"

#include "hx_test/TestSupport.h"

#include "domainmodel/user/FileExistence.h"
#include "presentation/JsonMessage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace user_test {
namespace {

using application::dm::LifeSignOfUser;
using application::dm::User;
using application::dm::UserImpl;
using Lines = application::test::AnswerLines;
using application::test::StateReadModel;
using application::test::UserModel;

// A user whose type word the test chooses.
class TypedUser : public UserImpl {
public:
    std::string getType() const override { return typeName; }
    std::string typeName = "User";
};

// Counts the change notifications of one object.
struct Changes : hx::delegate::CallBack {
    ~Changes() override { disconnect_all(); }
    void count() { ++changes; }
    int changes = 0;
};

LifeSignOfUser sign(uint32_t value)
{
    return LifeSignOfUser(value);
}

TEST(UserRules, TypePredicatesCompareTheTypeWordExactly)
{
    struct Row {
        char const* type;
        bool supporter;
        bool loggedOn;
        bool console;
    };
    Row const rows[] = { { "User", false, false, false }, { "Supporter", true, false, false },
        { "LoggedOnUser", false, true, false }, { "ConsoleUser", false, false, true },
        { "supporter", false, false, false }, { "Consoleuser", false, false, false } };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.type);
        SmartPtr<TypedUser> const user(new TypedUser());
        user->typeName = row.type;
        EXPECT_EQ(user->isSupporter(), row.supporter);
        EXPECT_EQ(user->isLoggedOnUser(), row.loggedOn);
        EXPECT_EQ(user->isConsole(), row.console);
        EXPECT_EQ(static_cast<User const&>(*user).getVersion(), "1.5");
    }
}

TEST(UserRules, MainAndSubLifeSignComparisons)
{
    struct Row {
        uint32_t a;
        uint32_t b;
        bool mainEquals;
        bool subIs;
    };
    Row const rows[] = {
        { 4 | 0x200000, 4, true, false },
        { 4, 4 | 0x10000, false, false },
        { 0x10000, 0, true, true },
        { 4 | 0x200000 | 0x20000, 0x200000, false, true },
        { 4 | 0x200000, 4 | 0x200000, false, false },
        { 4 | 0x200000, 0, false, true },
        { 0x200000, 0x200000 | 0x80000, false, false },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(std::to_string(row.a) + " against " + std::to_string(row.b));
        EXPECT_EQ(User::mainLifeSignEquals(sign(row.a), sign(row.b)), row.mainEquals);
        EXPECT_EQ(User::subLifeSignIs(sign(row.a), sign(row.b)), row.subIs);
    }
}

TEST(UserRules, ANewMainStateClearsTheOldOneWithItsFlags)
{
    struct Row {
        uint32_t from;
        uint32_t main;
        uint32_t result;
    };
    Row const rows[] = {
        { 2 | 0x10000, 1, 1 },
        { 2 | 0x10000, 2, 2 | 0x10000 },
        { 4 | 0x20000 | 0x40000 | 0x200000, 8, 8 | 0x200000 },
        { 8 | 0x80000 | 0x100000 | 0x200000 | 0x400000, 4, 4 },
        { 16, 8, 8 },
        { 1, 16, 16 },
        { 0, 2, 2 },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(std::to_string(row.from) + " to " + std::to_string(row.main));
        LifeSignOfUser changed = sign(row.from);
        UserImpl::setMainLifeSign(changed, sign(row.main));
        EXPECT_EQ(uint32_t(changed), row.result);
    }
}

TEST(UserRules, AnAnswerOfThePersonBecomesTheReply)
{
    struct Row {
        User::UserAnswer answer;
        char const* reply;
    };
    Row const rows[] = { { User::cAnswerYes, "result []" }, { User::cAnswerNo, "error 100540" },
        { User::cAnswerTimeOut, "error 100001" }, { User::cAnswerTooManySessions, "error 100540" },
        { User::cAnswerWrongState, "error 100003" }, { User::UserAnswer(9), "error 100540" } };
    for (Row const& row : rows) {
        SCOPED_TRACE(int(row.answer));
        application::test::CallAnswers answers;
        UserImpl::forewardUserAnswer(row.answer, answers.result(), answers.failed());
        EXPECT_EQ(answers.lines, Lines { row.reply });
    }
}

struct UserTest : testing::Test {
    UserModel model;
};

// A "User" record as another program writes it.
std::string userRecord(uint32_t lifeSign = 1, std::string const& host = "host7", int inquiryState = 16)
{
    nlohmann::json const fields = { "anna", "", "Computer~pc7", "homeB/WindowsSessionResource~1", 2, "Inquiry~5", 3,
        lifeSign, "uuid-c", "uuid-i", true, "osLinux", host, inquiryState };
    return nlohmann::json::array({ fields }).dump();
}

TEST_F(UserTest, TheReportedLifeSignSaysWhatTheSyncStateKnows)
{
    struct Row {
        uint32_t stored;
        uint32_t syncState;
        uint32_t reported;
    };
    Row const rows[] = {
        { 1, 7, 1 },
        { 2 | 0x10000, 7, 2 | 0x10000 },
        { 1, 6, 8 | 0x400000 },
        { 1, 1, 8 | 0x80000 },
        { 1, 3, 16 },
        { 1, 0, 8 | 0x80000 | 0x400000 },
    };
    model.on([&] {
        SmartPtr<TypedUser> const user = model.copy<TypedUser>("homeB/User~1");
        for (Row const& row : rows) {
            SCOPED_TRACE(std::to_string(row.stored) + " in state " + std::to_string(row.syncState));
            ASSERT_TRUE(user->fromJsonString(userRecord(row.stored), "1.5"));
            user->setSyncState(row.syncState);
            EXPECT_EQ(uint32_t(user->lifeSign()), row.reported);
            EXPECT_EQ(uint32_t(user->storedLifeSign()), row.stored) << "the stored value stays";
        }
    });
}

TEST_F(UserTest, TheRecordIsReadAsFarAsTheWritersVersionHasIt)
{
    struct Row {
        char const* version;
        std::string host;
        int inquiryState;
    };
    Row const rows[] = { { "1.1", "kept", 4 }, { "1.2", "host7", 4 }, { "1.4", "host7", 4 }, { "1.5", "host7", 16 },
        { "2.0", "host7", 16 }, { "*", "host7", 16 } };
    model.on([&] {
        SmartPtr<TypedUser> const user = model.copy<TypedUser>("homeB/User~1");
        for (Row const& row : rows) {
            SCOPED_TRACE(row.version);
            ASSERT_TRUE(user->fromJsonString(userRecord(1, "kept", 4), "1.5"));
            // An older writer's record holds no later items; what it holds is read in order.
            nlohmann::json written = nlohmann::json::parse(userRecord(1, "host7", 16));
            std::string const version = row.version;
            if (version == "1.1" || version == "1.2" || version == "1.4")
                written[0].erase(13);
            if (version == "1.1")
                written[0].erase(12);
            ASSERT_TRUE(user->fromJsonString(written.dump(), row.version)) << written.dump();
            EXPECT_EQ(user->hostName(), row.host);
            EXPECT_EQ(int(user->currentLocalComputerInquiryState()), row.inquiryState);
            EXPECT_EQ(user->logonName(), "anna");
            EXPECT_EQ(user->computerIdentity(), "Computer~pc7");
            EXPECT_EQ(user->resourceIdentity(), "homeB/WindowsSessionResource~1");
            EXPECT_EQ(user->levelableState(), application::dm::AdminRights_Active);
            EXPECT_EQ(user->inquiryIdentity(), "Inquiry~5");
            EXPECT_EQ(int(user->windowsSessionId()), 3);
            EXPECT_EQ(user->computerUUID(), "uuid-c");
            EXPECT_EQ(user->intranetUUID(), "uuid-i");
            EXPECT_TRUE(user->isInConsoleWindowsSession());
            EXPECT_EQ(user->os(), vorna::osLinux);
        }
        EXPECT_EQ(user->asJsonString(), userRecord()) << "written back as read";
        EXPECT_FALSE(user->fromJsonString("[[\"anna\",\"\"]]", "1.5")) << "a short record";
        EXPECT_EQ(user->logonName(), "anna");
    });
}

TEST_F(UserTest, SettersNotifyOnlyAChange)
{
    using Setter = std::function<void(UserImpl&)>;
    struct Row {
        char const* name;
        Setter set;
    };
    Row const rows[] = {
        { "alias", [](UserImpl& u) { u.alias("A"); } },
        { "logon name", [](UserImpl& u) { u.logonName("anna"); } },
        { "computer", [](UserImpl& u) { u.computer(application::dm::Identity("Computer~pc9")); } },
        { "computer UUID", [](UserImpl& u) { u.computerUUID(application::dm::UUID(std::string("c"))); } },
        { "intranet UUID", [](UserImpl& u) { u.intranetUUID(application::dm::UUID(std::string("i"))); } },
        { "resource", [](UserImpl& u) { u.windowsSessionResource(application::dm::Identity("R~1")); } },
        { "inquiry", [](UserImpl& u) { u.inquiryIdentity(application::dm::InquiryIdentity("7")); } },
        { "inquiry state", [](UserImpl& u) { u.currentLocalComputerInquiryState(User::cInquiryErased); } },
        { "main life sign", [](UserImpl& u) { u.setMainLifeSign(application::dm::cLifeSignNoDesktop); } },
        { "sub life sign", [](UserImpl& u) { u.setSubLifeSign(application::dm::cSubLifeSignLoggedOff); } },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        SmartPtr<TypedUser> user;
        Changes changes;
        model.on([&] {
            user = model.copy<TypedUser>("homeB/User~1");
            user->changeSignal().connect(&changes, &Changes::count);
            row.set(*user);
        });
        model.settle();
        model.on([&] { row.set(*user); });
        model.settle();
        EXPECT_EQ(changes.changes, 1) << "the same value again changes nothing";
        model.on([&] { user->set(application::dm::ComputerIdentity("pc8")); });
        model.settle();
        EXPECT_EQ(changes.changes, 1) << "set(computer) never notifies";
        model.on([&] { changes.disconnect_all(); });
    }
}

TEST_F(UserTest, NamesAndTheSameUser)
{
    model.on([&] {
        SmartPtr<TypedUser> const user = model.copy<TypedUser>("homeB/User~1");
        EXPECT_EQ(user->displayName(), " ()") << "no alias, logon name or host";
        ASSERT_TRUE(user->fromJsonString(userRecord(), "1.5"));
        EXPECT_EQ(user->displayName(), "anna (host7)");
        EXPECT_EQ(user->logonPath(), "pc7/anna");
        user->alias("Anna A.");
        EXPECT_EQ(user->displayName(), "Anna A.");
        EXPECT_EQ(user->userIdentity(), "homeB/User~1");

        struct Row {
            char const* name;
            char const* otherType;
            char const* otherComputer;
            char const* otherLogon;
            int otherSession;
            bool supporters;
            bool same;
        };
        Row const rows[] = {
            { "same path and session", "User", "Computer~pc7", "anna", 3, false, true },
            { "other logon, same session", "User", "Computer~pc7", "ben", 3, false, true },
            { "same logon, other session", "User", "Computer~pc7", "anna", 4, false, true },
            { "other logon and session", "User", "Computer~pc7", "ben", 4, false, false },
            { "other computer", "User", "Computer~pc8", "anna", 3, false, false },
            { "a supporter and a user", "Supporter", "Computer~pc7", "anna", 3, false, false },
            { "supporters, same path and session", "Supporter", "Computer~pc7", "anna", 3, true, true },
            { "supporters, other session", "Supporter", "Computer~pc7", "anna", 4, true, false },
        };
        EXPECT_FALSE(user->isSameUser(nullptr));
        for (Row const& row : rows) {
            SCOPED_TRACE(row.name);
            SmartPtr<TypedUser> const mine = model.copy<TypedUser>("homeB/User~2");
            SmartPtr<TypedUser> const other = model.copy<TypedUser>("homeC/User~3");
            mine->typeName = row.supporters ? "Supporter" : "User";
            other->typeName = row.otherType;
            ASSERT_TRUE(mine->fromJsonString(userRecord(), "1.5"));
            nlohmann::json written = nlohmann::json::parse(userRecord());
            written[0][0] = row.otherLogon;
            written[0][2] = row.otherComputer;
            written[0][6] = row.otherSession;
            ASSERT_TRUE(other->fromJsonString(written.dump(), "1.5"));
            EXPECT_EQ(mine->isSameUser(other), row.same);
        }
    });
}

TEST_F(UserTest, TheUsersInquiryStateFollowsThisComputersRequest)
{
    struct Row {
        char const* name;
        bool member;
        bool fresh;
        bool assigned;
        bool finished;
        bool erased;
        int state;
    };
    Row const rows[] = {
        { "new", true, true, true, true, true, 1 },
        { "assigned", true, false, true, true, true, 16 },
        { "finished", true, false, false, true, true, 4 },
        { "erased", true, false, false, false, true, 8 },
        { "none of the four keeps the state", true, false, false, false, false, 8 },
        { "another user is the member", false, true, false, false, false, 0 },
    };
    SmartPtr<application::dm::LoggedOnUser> user;
    SmartPtr<StateReadModel> const request(new StateReadModel());
    model.on([&] {
        user = model.own<application::dm::LoggedOnUser>("LoggedOnUser~anna");
        EXPECT_EQ(int(user->currentLocalComputerInquiryState()), 0) << "outside every request";
        EXPECT_FALSE(user->withinInquiry());
        model.membership->current = request;
    });
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        model.on([&] {
            model.membership->member = row.member ? SmartPtr<User>(user) : model.copy<TypedUser>("homeB/User~9");
            request->name = row.name;
            request->fresh = row.fresh;
            request->assigned = row.assigned;
            request->finished = row.finished;
            request->erased = row.erased;
            model.membership->notifyChange();
        });
        model.settle();
        model.on([&] {
            EXPECT_EQ(int(user->currentLocalComputerInquiryState()), row.state);
            EXPECT_EQ(user->inquiryIdentity(), row.member ? "Inquiry~" + std::string(row.name) : "");
        });
    }
    model.on([&] {
        model.membership->member = user;
        model.membership->current = nullptr;
        model.membership->notifyChange();
    });
    model.settle();
    model.on([&] {
        EXPECT_EQ(int(user->currentLocalComputerInquiryState()), 0);
        EXPECT_FALSE(user->withinInquiry());
        user->onShutdownBegin();
        model.membership->current = request;
        request->fresh = true;
        model.membership->notifyChange();
    });
    model.settle();
    model.on([&] { EXPECT_EQ(int(user->currentLocalComputerInquiryState()), 0) << "no longer followed"; });
}

// A transfer folder with "x.txt" in it, a folder "sub" and nothing else.
struct ExistingFilesTest : UserTest {
    ExistingFilesTest()
    {
        std::filesystem::create_directory(folder.path() / "sub");
        std::ofstream(folder.path() / "x.txt") << "x";
        target = folder.path().string() + "/";
        model.on([&] {
            model.settings->transferFolder = target;
            user = model.own<application::dm::LoggedOnUser>("LoggedOnUser~anna");
            model.presents(user, "homeC");
        });
    }
    hx::test::TempDir folder;
    std::string target;
    SmartPtr<application::dm::LoggedOnUser> user;
};

TEST_F(ExistingFilesTest, EachPathIsLookedUpByItsLastComponentInTheTransferFolder)
{
    model.on([&] {
        model.call("LoggedOnUser~anna::checkForExistingFiles", "homeC", "[[\"a/x.txt\",\"y.txt\",\"b/c/sub\"]]");
        model.call("LoggedOnUser~anna::checkForExistingFiles", "homeC", "[[]]");
    });
    ASSERT_EQ(model.answers.lines.size(), 2u);
    nlohmann::json const expected = nlohmann::json::array(
        { nlohmann::json::array({ nlohmann::json::array({ target + "x.txt", "a/x.txt", true, true }),
            nlohmann::json::array({ target + "y.txt", "y.txt", true, false }),
            nlohmann::json::array({ target + "sub", "b/c/sub", false, true }) }) });
    EXPECT_EQ(model.answers.lines[0], "result " + expected.dump());
    EXPECT_EQ(model.answers.lines[1], "result [[]]");
}

TEST_F(ExistingFilesTest, ANameOutsideTheFolderOrAStrangerIsRefused)
{
    struct Row {
        char const* caller;
        char const* params;
        hx::ErrorID error;
    };
    Row const rows[] = {
        { "homeC", "[[\"x.txt\",\"a/..\"]]", hx::hx_WrongName },
        { "homeC", "[[\"..\"]]", hx::hx_WrongName },
        { "homeC", "[[\"a/.\"]]", hx::hx_WrongName },
        { "homeC", "[[\"\"]]", hx::hx_WrongName },
        { "homeD", "[[\"x.txt\"]]", hx::hx_AccessDenied },
        { "homeA", "[[\"x.txt\"]]", hx::hx_AccessDenied },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(std::string(row.caller) + " " + row.params);
        model.answers.lines.clear();
        model.on([&] { model.call("LoggedOnUser~anna::checkForExistingFiles", row.caller, row.params); });
        EXPECT_EQ(model.answers.lines, Lines { "error " + std::to_string(int(row.error)) });
    }
    model.answers.lines.clear();
    model.on([&] {
        model.presents(model.copy<TypedUser>("homeB/User~9"), "homeC");
        model.call("LoggedOnUser~anna::checkForExistingFiles", "homeC", "[[\"x.txt\"]]");
    });
    EXPECT_EQ(model.answers.lines, Lines { "error 100560" }) << "the controller of a session this user is not in";
}

TEST_F(UserTest, TheOtherCommonFunctionsAnswerOnce)
{
    struct Row {
        char const* function;
        char const* caller;
        char const* params;
        char const* answer;
    };
    Row const rows[] = {
        { "downloadFrom", "homeC", "[[\"homeC/Supporter~1\"],[\"Session~1\"],[\"a\"]]", "error 2" },
        { "uploadTo", "homeC", "[[\"homeC/Supporter~1\"],[\"Session~1\"],[]]", "error 2" },
        { "doYouKnowThisUserWithRootRights", "homeC", "[[\"root\",\"\",\"\"]]", "error 2" },
        { "startUpdate", "homeD", "[]", "error 100560" },
        { "startUpdate", "homeC", "[\"anything\"]", "error 100003" },
        { "noSuchFunction", "homeC", "[]", "error 100121" },
    };
    model.on([&] {
        SmartPtr<application::dm::LoggedOnUser> const user = model.own<application::dm::LoggedOnUser>("LoggedOnUser~a");
        model.presents(user, "homeC");
    });
    for (Row const& row : rows) {
        SCOPED_TRACE(row.function);
        model.answers.lines.clear();
        model.on([&] { model.call(std::string("LoggedOnUser~a::") + row.function, row.caller, row.params); });
        EXPECT_EQ(model.answers.lines, Lines { row.answer });
    }
}

TEST_F(UserTest, ACopyKnowsTheNamesButTakesNoCall)
{
    model.on([&] {
        SmartPtr<TypedUser> const copy = model.copy<TypedUser>("homeB/User~1");
        for (char const* name : { "joinInquiry", "downloadFrom", "uploadTo", "checkForExistingFiles",
                 "doYouKnowThisUserWithRootRights", "startUpdate" })
            EXPECT_TRUE(copy->isRegistered(name)) << name;
        EXPECT_FALSE(copy->isRegistered("leaveInquiry"));
        model.call("User~1::checkForExistingFiles", "homeB", "[[\"x\"]]");
    });
    EXPECT_EQ(model.answers.lines, Lines { "error 100121" });
}

TEST_F(UserTest, JoiningGoesThroughTheReadModelAndIsDroppedAfterShutdown)
{
    SmartPtr<application::dm::LoggedOnUser> user;
    SmartPtr<StateReadModel> const current(new StateReadModel());
    current->name = "5";
    model.on([&] {
        user = model.own<application::dm::LoggedOnUser>("LoggedOnUser~anna");
        user->alias("Anna");
        model.presents(user, "homeC");
        model.membership->current = current;
        model.call("LoggedOnUser~anna::joinInquiry", "homeC", "[[\"Inquiry~5\"]]");
        model.call("LoggedOnUser~anna::joinInquiry", "homeC", "[[\"Inquiry~6\"]]");
        ASSERT_EQ(model.shortcuts.readModelRequests.size(), 2u);
        EXPECT_EQ(model.shortcuts.readModelRequests[0].identity, "Inquiry~5");
        EXPECT_TRUE(model.answers.lines.empty()) << "answered when the read model is there";
        model.shortcuts.readModelRequests[0].onFound(current);
        SmartPtr<StateReadModel> const archived(new StateReadModel());
        archived->name = "6";
        model.shortcuts.readModelRequests[1].onFound(archived);
    });
    EXPECT_EQ(model.answers.lines, (Lines { "result []", "error 100131" }))
        << "already in that request; a read model without a live request";
    EXPECT_TRUE(model.events.lines.empty()) << "nothing logged for either";

    model.answers.lines.clear();
    model.on([&] {
        model.call("LoggedOnUser~anna::joinInquiry", "homeC", "[[\"Inquiry~6\"]]");
        user->onShutdownBegin();
        model.shortcuts.readModelRequests.back().onFound(current);
        model.shortcuts.readModelRequests.back().onError(hx::hx_DoesNotExists);
    });
    EXPECT_EQ(model.answers.lines, Lines { "error " + std::to_string(int(hx::hx_DoesNotExists)) })
        << "the read model is dropped, the facade's failure still arrives";
}

} // namespace
} // namespace user_test
