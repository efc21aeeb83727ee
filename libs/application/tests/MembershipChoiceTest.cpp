// This computer's own support request: among the listed requests in which a user of this computer
// is a client, a membership that follows the console beats one that follows a user, the first
// found wins among equals, and the current request counts as the earliest while a user of this
// computer is still in it. Requests are made on a worker with the customer copies as clients.
#include "InquiryFacade.h"
#include "Users.h"

#include "hx_test/Eventually.h"

#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

namespace dm = application::dm;
using application::test::CustomerCopy;

// The local computer as the membership asks it: its two user objects.
class TwoUsersHere : public dm::LocalComputer {
public:
    SmartPtr<dm::Computer> computer() const override { return nullptr; }
    SmartPtr<dm::LoggedOnUser> loggedOnUserPtr() const override { return loggedOn; }
    SmartPtr<dm::ConsoleUser> consoleUserPtr() const override { return console; }
    SmartPtr<dm::LoggedOnUser> loggedOn;
    SmartPtr<dm::ConsoleUser> console;
};

// The console user of this computer as a copy at a fixed address.
class ConsoleCopy : public dm::ConsoleUser {
public:
    explicit ConsoleCopy(std::string const& address)
    {
        setForeignCopy(true);
        setAddr(address);
    }
    std::string logonName() const override { return "console"; }
};

// A facade that notes the read models asked for, by request name.
class ReadModelFacade : public application::test::InquiryFacade {
public:
    void createInquiryRdModelProjection(
        dm::InquiryIdentity const& identity, OnFound const& onCreated, OnError const&) override
    {
        asked.push_back(identity.name());
        onReadModel = onCreated;
    }
    std::vector<std::string> asked;
    OnFound onReadModel;
};

struct MembershipChoiceTest : ::testing::Test {
    MembershipChoiceTest()
    {
        on([&] {
            local = new TwoUsersHere();
            local->loggedOn = new CustomerCopy("homeA/LoggedOnUser~anna", "pc9", "anna");
            local->console = new ConsoleCopy("homeA/ConsoleUser~c");
            membership = new dm::LocalComputerInquiryImpl();
            membership->setRepository(&facade);
            membership->set(local);
        });
    }
    ~MembershipChoiceTest() override
    {
        on([&] {
            membership->onShutdownBegin();
            membership->set(nullptr);
            membership = nullptr;
            requests.clear();
            local = nullptr;
            facade.onReadModel = nullptr;
            facade.requests.clear();
        });
    }
    void on(std::function<void()> const& body) { hx::test::runOn(worker, body); }

    // Request `name` with the logged-on user ("user") or the console user ("console") as client.
    SmartPtr<dm::Inquiry> request(std::string const& name, std::string const& member)
    {
        SmartPtr<dm::Inquiry> made;
        on([&] {
            made = new dm::Inquiry();
            made->setIdentity("Inquiry~" + name);
            made->setRepository(&facade);
            SmartPtr<dm::User> const user
                = member == "console" ? SmartPtr<dm::User>(local->console) : SmartPtr<dm::User>(local->loggedOn);
            made->attendVeryFirstTime(
                user, [] {}, [](hx::ErrorID) {});
            requests.push_back(made);
        });
        return made;
    }
    // Runs the choice over `found` and gives the read models asked for by it.
    std::vector<std::string> choose(std::vector<SmartPtr<dm::Inquiry>> const& found)
    {
        std::vector<std::string> asked;
        on([&] {
            facade.asked.clear();
            dm::LocalComputerInquiryImpl::Found list(found.begin(), found.end());
            membership->selectOwnInquiry(list);
            asked = facade.asked;
        });
        on([] {});
        return asked;
    }
    // Answers the last read-model request with a read model of `inquiry`.
    void readModelOf(SmartPtr<dm::Inquiry> const& inquiry)
    {
        on([&] {
            SmartPtr<application::test::StateReadModel> const model(new application::test::StateReadModel());
            model->name = dm::Identity(inquiry->getIdentity()).name();
            model->live = inquiry;
            facade.onReadModel(model);
        });
        on([] {});
    }
    std::string member()
    {
        std::string address;
        on([&] {
            SmartPtr<dm::User> const myself = membership->myselfWithinInquiry();
            address = myself ? myself->getAddr() : "none";
        });
        return address;
    }

    hx::test::Worker worker;
    ReadModelFacade facade;
    SmartPtr<TwoUsersHere> local;
    SmartPtr<dm::LocalComputerInquiryImpl> membership;
    std::vector<SmartPtr<dm::Inquiry>> requests;
};

TEST_F(MembershipChoiceTest, WithoutACurrentRequestTheConsoleWinsThenTheFirstFound)
{
    struct Row {
        char const* what;
        std::vector<std::string> members;
        std::string chosen;
        std::string member;
    };
    std::vector<Row> const table = {
        { "console beats user", { "user", "console" }, "2", "homeA/ConsoleUser~c" },
        { "the first of two consoles", { "console", "console" }, "1", "homeA/ConsoleUser~c" },
        { "the first of two users", { "user", "user" }, "1", "homeA/LoggedOnUser~anna" },
        { "a user after a console", { "console", "user" }, "1", "homeA/ConsoleUser~c" },
    };
    for (Row const& row : table) {
        SCOPED_TRACE(row.what);
        std::vector<SmartPtr<dm::Inquiry>> found;
        for (size_t at = 0; at < row.members.size(); ++at)
            found.push_back(request(std::to_string(at + 1), row.members[at]));
        EXPECT_EQ(choose(found), std::vector<std::string> { row.chosen });
        EXPECT_EQ(member(), row.member);
        // Back to no choice for the next row.
        EXPECT_TRUE(choose({}).empty());
        EXPECT_EQ(member(), "none");
    }
}

TEST_F(MembershipChoiceTest, AConsoleMembershipTakesOverAndTheUserLeavesTheOldRequest)
{
    SmartPtr<dm::Inquiry> const old = request("1", "user");
    ASSERT_EQ(choose({ old }), std::vector<std::string> { "1" });
    readModelOf(old);
    SmartPtr<dm::Inquiry> const console = request("2", "console");
    EXPECT_EQ(choose({ old, console }), std::vector<std::string> { "2" });
    on([&] {
        SmartPtr<dm::ClientInInquiryDescription> const anna = old->findDescription(local->loggedOn);
        ASSERT_TRUE(anna);
        EXPECT_EQ(anna->leaveReason(), dm::SomebodyLoggedInLocally);
    });
}

TEST_F(MembershipChoiceTest, TheCurrentRequestStaysWhileAUserOfThisComputerIsInIt)
{
    SmartPtr<dm::Inquiry> const current = request("1", "console");
    ASSERT_EQ(choose({ current }), std::vector<std::string> { "1" });
    readModelOf(current);
    SmartPtr<dm::Inquiry> const other = request("2", "console");
    SmartPtr<dm::Inquiry> const user = request("3", "user");
    EXPECT_TRUE(choose({ other, user }).empty()) << "no new read model";
    EXPECT_TRUE(choose({}).empty()) << "not listed any more, still open";
    on([&] { EXPECT_EQ(membership->currentInquiry()->identity(), dm::InquiryIdentity("1")); });

    // Closed, it is no candidate: the next one is chosen, and nobody leaves a closed request.
    on([&] { current->close(); });
    EXPECT_EQ(choose({ other }), std::vector<std::string> { "2" });
    on([&] { EXPECT_NE(current->findDescription(local->console)->leaveReason(), dm::SomebodyLoggedInLocally); });
}

TEST_F(MembershipChoiceTest, WithNoCandidateLeftTheMembershipIsEmpty)
{
    SmartPtr<dm::Inquiry> const current = request("1", "user");
    ASSERT_EQ(choose({ current }), std::vector<std::string> { "1" });
    readModelOf(current);
    on([&] { current->close(); });
    EXPECT_TRUE(choose({}).empty());
    on([&] {
        EXPECT_FALSE(membership->hasCurrentInquiry());
        EXPECT_FALSE(membership->withinActiveInquiry());
    });
    EXPECT_EQ(member(), "none");
}

// Every cycle renews the member's attendance while the request's record of it is stale: without
// his presence, or naming an address of his that is not his present one. A current record is left
// as it is. A cycle runs at each change of this computer and, without any, once a second.
TEST_F(MembershipChoiceTest, EveryCycleRenewsAStaleAttendanceAndLeavesACurrentOne)
{
    SmartPtr<dm::Inquiry> const current = request("1", "user");
    ASSERT_EQ(choose({ current }), std::vector<std::string> { "1" });
    readModelOf(current);
    on([&] { membership->onCreationDone(); });
    // Stores the record as first joined, then makes it stale the row's way.
    auto const prepare = [&](std::function<void(dm::ClientInInquiryDescription&)> const& stale) {
        on([&] {
            SmartPtr<dm::ClientInInquiryDescription> const anna = current->findDescription(local->loggedOn);
            ASSERT_TRUE(anna);
            anna->joinReason(dm::JoinByClientVeryFirstTime);
            current->setPersistantKey(anna->key(), anna->storedText());
            if (stale)
                stale(*anna);
        });
    };
    auto const renewed = [&] {
        bool done = false;
        on([&] {
            SmartPtr<dm::ClientInInquiryDescription> const anna = current->findDescription(local->loggedOn);
            done = anna && anna->joinReason() == dm::JoinByClientAgain;
        });
        return done;
    };
    auto const withoutPresence = [&](dm::ClientInInquiryDescription& anna) { current->eraseKey(anna.presenceKey()); };
    struct Row {
        char const* what;
        std::function<void(dm::ClientInInquiryDescription&)> stale;
        bool renews;
    } const rows[] = {
        { "current", nullptr, false },
        { "without his presence", withoutPresence, true },
        { "at another address of his",
            [&](dm::ClientInInquiryDescription&) { local->loggedOn->setAddr("homeB/LoggedOnUser~anna"); }, true },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        prepare(row.stale);
        on([&] { local->notifyChange(); });
        on([] {});
        on([] {});
        EXPECT_EQ(renewed(), row.renews);
        on([&] {
            SmartPtr<dm::ClientInInquiryDescription> const anna = current->findDescription(local->loggedOn);
            ASSERT_TRUE(anna);
            EXPECT_EQ(std::string(anna->userIdentity()), local->loggedOn->getAddr());
            EXPECT_TRUE(current->isAvailable(anna)) << "present under his record";
            EXPECT_TRUE(anna->isWithinInquiry());
        });
    }
    // Stale again with nothing announced: the periodic cycle renews it.
    prepare(withoutPresence);
    EXPECT_TRUE(hx::test::eventually(renewed, 10000));
}

// The read model, the member and this computer hold objects that hold the membership: after its
// shutdown it holds none of them, or the whole model outlives the program's end.
TEST_F(MembershipChoiceTest, AtShutdownItLetsGoOfTheRequestTheMemberAndThisComputer)
{
    SmartPtr<dm::Inquiry> const current = request("1", "user");
    ASSERT_EQ(choose({ current }), std::vector<std::string> { "1" });
    readModelOf(current);
    on([&] {
        SmartPtr<dm::InquiryRdModelProjection> const model = membership->currentInquiry();
        SmartPtr<dm::User> const myself = membership->myselfWithinInquiry();
        ASSERT_TRUE(model);
        ASSERT_EQ(myself, SmartPtr<dm::User>(local->loggedOn));
        int32_t const modelHolders = model->getRefCount();
        int32_t const memberHolders = myself->getRefCount();
        int32_t const computerHolders = local->getRefCount();
        membership->onShutdownBegin();
        EXPECT_FALSE(membership->currentInquiry());
        EXPECT_FALSE(membership->myselfWithinInquiry());
        EXPECT_EQ(model->getRefCount(), modelHolders - 1);
        EXPECT_EQ(myself->getRefCount(), memberHolders - 1);
        EXPECT_EQ(local->getRefCount(), computerHolders - 1);
    });
}

} // namespace
