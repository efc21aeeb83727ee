// The facade's read models of support requests at the local stand-in, over the program's own
// endpoint and store client, with the model's registered types. Process A makes what a request
// names (three chats, its supporter, customer and session, published) and a checker of our own
// writes the request and its description at the stand-in as a peer would; process B builds the
// read model from them. The test peer, a program of its own, posts into the request's chat.
#include "StandInFixtures.h"

#include "hx_test/TestPeer.h"

#include "domainmodel/factories/DM_Builder.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "service/DO_Repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Named apart from the other stand-in tests' helpers, which a unity batch puts beside these.
namespace read_models_over_stand_in {
namespace {

using application::dm::DomainObject;
using application::dm::InquiryIdentity;
using application::dm::InquiryRdModelProjectionActive;
using application::service::DO_Repository;
using application::test::jsonText;
using application::test::ownerEntry;
using Fields = std::vector<std::pair<std::string, std::string>>;

// A process's side with a connected facade that knows the model's types.
struct ModelSide : application::test::StandInSide {
    explicit ModelSide(hx::test::GatewaySocks& gateway)
        : StandInSide(gateway)
    {
        client.run([&] { facade.reset(makeFacade()); });
    }
    ~ModelSide()
    {
        client.run([&] {
            kept.clear();
            published.clear();
            facade.reset();
        });
    }
    DO_Repository* makeFacade()
    {
        DO_Repository* made = DO_Repository::createConnected_Repository(services->repository.get());
        application::dm::DM_Builder::addDefaultTypes(made);
        return made;
    }
    // Keeps a reported object: its identity and type.
    DO_Repository::OnFound keep(hx::test::Outcomes& outcomes)
    {
        return [this, &outcomes](SmartPtr<DomainObject> const& object) {
            kept.push_back(object);
            outcomes.add(object->getIdentity() + " " + object->getType());
        };
    }
    static application::service::OnError failed(hx::test::Outcomes& outcomes)
    {
        return [&outcomes](hx::ErrorID error) { outcomes.add("error " + std::to_string(int(error))); };
    }
    // Publishes a distributed object made by `make`, kept; its address.
    std::string publish(std::function<SmartPtr<application::dm::DistributedDO_Base>(DO_Repository&)> const& make)
    {
        std::string address;
        client.run([&] {
            published.push_back(make(*facade));
            address = published.back()->getAddr();
        });
        return address;
    }
    // A new chat, kept; its identity.
    std::string newChat()
    {
        std::string const line = first([&](hx::test::Outcomes& o) { facade->createChat(keep(o), failed(o)); });
        return line.substr(0, line.find(' '));
    }
    SmartPtr<InquiryRdModelProjectionActive> lastActive() const
    {
        return hx::smart_ptr::dynamic_pointer_cast<InquiryRdModelProjectionActive>(kept.back());
    }
    // What the read model holds, each value by its identity or address ("-" when empty).
    std::map<std::string, std::string> values(SmartPtr<InquiryRdModelProjectionActive> const& model)
    {
        std::map<std::string, std::string> seen;
        client.run([&] {
            auto const name = [](auto const& object) { return object ? object->getIdentity() : std::string("-"); };
            auto const address = [](auto const& object) { return object ? object->getAddr() : std::string("-"); };
            seen = { { "identity", model->identity() }, { "inquiry", name(model->inquiry()) },
                { "chat", name(model->chat()) }, { "history", name(model->history()) },
                { "notes", name(model->supportNotes()) }, { "customer", address(model->customer()) },
                { "supporter", address(model->supporter()) }, { "session", address(model->assignedSession()) },
                { "description", name(model->description()) } };
        });
        return seen;
    }

    std::unique_ptr<DO_Repository> facade;
    std::vector<SmartPtr<DomainObject>> kept;
    std::vector<SmartPtr<application::dm::DistributedDO_Base>> published;
};

// What a read model's followers are told, noted on the reading side's thread.
class ToldFollower : public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
    ~ToldFollower() override { disconnect_all(); }
    void follow(InquiryRdModelProjectionActive& model)
    {
        model.chatChangedEvent().connect(this, &ToldFollower::toldChat);
        model.supporterChangedEvent().connect(this, &ToldFollower::toldSupporter);
        model.inquiryModelChangedEvent().connect(this, &ToldFollower::toldModel);
    }
    void toldChat(SmartPtr<application::dm::Chat> const& chat)
    {
        if (!chat)
            return;
        for (auto const& [key, posting] : chat->getChatRecord())
            postings.insert(posting->author() + ": " + posting->text());
    }
    void toldSupporter(SmartPtr<application::dm::Supporter> const& supporter)
    {
        supporters.push_back(supporter ? supporter->getAddr() : std::string("-"));
    }
    void toldModel(SmartPtr<application::dm::InquiryRdModelProjection> const& model)
    {
        ++models;
        finished = model->isFinished();
    }

    // The postings the chat's signal carried, "<author>: <text>".
    std::set<std::string> postings;
    std::deque<std::string> supporters;
    int models = 0;
    bool finished = false;
};

// A client of a support request as the attending program stores its description.
std::string clientEntry(std::string const& user)
{
    return "[[\"1.0\",[\"1.1\"," + jsonText(user)
        + ",\"Computer~pc2\",\"CompanyAccount~A1\",\"LoggedOnUser\",\"\",\"Cora\",\"Levelable_by_Myself\",1,"
          "\"Follow_Supporter\",\"c1\",\"cora\"],\"2023-11-14T22:13:21:000Z\",\"JoinByClientVeryFirstTime\","
          "\"UnknownLeaveReason\"]]";
}

struct ReadModelsOverStandInTest : testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(gateway.mServer.started()) << gateway.mServer.startOutput();
        ASSERT_TRUE(a.connected && b.connected);
        for (std::string* chat : { &chat, &history, &notes })
            *chat = a.newChat();
        ASSERT_EQ(a.kept.size(), 3u);
        supporter = stored(a.publish([](DO_Repository& facade) {
            return facade.createDistributed<application::dm::Supporter>(
                "Rita", "rita", "", "", int32_t(1), application::dm::CompanyAccountIdentity("A1"));
        }));
        customer = stored(
            a.publish([](DO_Repository& facade) { return facade.createDistributed<application::dm::LoggedOnUser>(); }));
        session = stored(
            a.publish([](DO_Repository& facade) { return facade.createDistributed<application::dm::SessionImpl>(); }));
        ASSERT_NO_FATAL_FAILURE(write(description, "InquiryDescription", {}));
    }
    // One call at the stand-in's JSON-RPC port with the params as JSON; the reply's result as JSON.
    std::string call(std::string const& method, std::string const& params)
    {
        std::string const reply
            = application::test::standInCall(gateway.mServer.settings["DEVSERVER_RPC"], method, params);
        return application::test::withoutLineEnd(hx::test::runTool({ "jq", "-c", ".result" }, { .input = reply }).out);
    }
    // Writes a server object's entry as a peer does: its type, version and keys.
    void write(std::string const& key, std::string const& type, Fields const& fields)
    {
        std::string entry = "[[\"$type\"," + jsonText(type) + "],[\"$version\",\"1.0\"]";
        for (auto const& [name, value] : fields)
            entry += ",[" + jsonText(name) + "," + jsonText(value) + "]";
        ASSERT_EQ(call("kvs::combine", "[" + jsonText(key) + "," + entry + "]]"), "[]");
    }
    // A published object's address once the store holds it.
    std::string stored(std::string const& address)
    {
        EXPECT_TRUE(hx::test::eventually([&] { return call("kvs::get", "[" + jsonText(address) + "]") != "[[]]"; }));
        return address;
    }
    // The keys of a request naming everything made in SetUp, with `changes` over them.
    Fields request(std::map<std::string, std::string> changes = {})
    {
        std::map<std::string, std::string> keys { { "AssignedChat", chat }, { "AssignedHistory", history },
            { "SupportNotes", notes }, { "Description", description }, { "AssignedRemoteAccess", session },
            { "cAssignedTo", ownerEntry(supporter) }, { "ClientInInquiryDescription~c1", clientEntry(customer) },
            { "UserIdentity~c1", customer } };
        for (auto const& [key, value] : changes)
            keys[key] = value;
        Fields fields;
        for (auto const& [key, value] : keys)
            if (!value.empty())
                fields.emplace_back(key, value);
        return fields;
    }
    // B's answer to a read model of the request `name` asked by identity.
    std::string byIdentity(std::string const& name, size_t* atOnce = nullptr)
    {
        return b.first(
            [&](hx::test::Outcomes& o) {
                b.facade->createInquiryRdModelProjection(InquiryIdentity(name), b.keep(o), b.failed(o));
            },
            atOnce);
    }

    hx::test::GatewaySocks gateway;
    ModelSide a { gateway };
    ModelSide b { gateway };
    std::string chat, history, notes, supporter, customer, session;
    std::string const description = "InquiryDescription~5b1c2d3e-0000-4000-8000-000000000001";
};

char const cRequest[] = "0f1e2d3c-4b5a-4697-a887-766554433221";

// Every value the request names is found and set; asked again for the same request object the
// cached read model comes back; another object of the same request gets a new one in its place.
TEST_F(ReadModelsOverStandInTest, AnActiveReadModelHoldsEverythingTheRequestNames)
{
    std::string const inquiry = std::string("Inquiry~") + cRequest;
    ASSERT_NO_FATAL_FAILURE(write(inquiry, "Inquiry", request()));
    std::string const name = std::string("InquiryRdModelProjection~") + cRequest;
    size_t atOnce = 0;
    ASSERT_EQ(byIdentity(cRequest, &atOnce), name + " InquiryRdModelProjectionActive");
    EXPECT_EQ(atOnce, 0u);
    SmartPtr<InquiryRdModelProjectionActive> const model = b.lastActive();
    ASSERT_TRUE(model);
    std::map<std::string, std::string> const expected { { "identity", inquiry }, { "inquiry", inquiry },
        { "chat", chat }, { "history", history }, { "notes", notes }, { "customer", customer },
        { "supporter", supporter }, { "session", session }, { "description", description } };
    EXPECT_EQ(b.values(model), expected);
    b.client.run([&] { EXPECT_EQ(b.facade->localRepo()->find(name), model); });

    ASSERT_EQ(byIdentity(cRequest), name + " InquiryRdModelProjectionActive");
    EXPECT_EQ(b.lastActive(), model);

    SmartPtr<application::dm::Inquiry> other;
    b.client.run([&] {
        other = new application::dm::Inquiry();
        other->setIdentity(inquiry);
        application::dm::ServerDO::Values keys;
        for (auto const& [key, value] : request())
            keys[key] = value;
        other->combine(keys, "1.0");
    });
    ASSERT_EQ(b.first([&](hx::test::Outcomes& o) {
        b.facade->createInquiryRdModelProjection(other, b.keep(o), b.failed(o));
    }),
        name + " InquiryRdModelProjectionActive");
    SmartPtr<InquiryRdModelProjectionActive> const renewed = b.lastActive();
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed, model);
    b.client.run([&] {
        EXPECT_EQ(renewed->inquiry(), other);
        EXPECT_EQ(b.facade->localRepo()->find(name), renewed);
    });
    b.client.run([&] { other = nullptr; });
}

// What a request leaves out stays empty; a missing customer is no failure; a missing request,
// chat or description, or a key naming an object of another class, fails once and caches nothing.
TEST_F(ReadModelsOverStandInTest, MissingOrForeignObjectsTheRequestNames)
{
    std::string const wrongType = "error " + std::to_string(int(hx::sl_WrongType));
    struct Row {
        char const* what;
        std::map<std::string, std::string> changes;
        std::string answer; // empty: a read model with `empty` unset
        std::vector<char const*> empty;
    } const rows[] = {
        { "only chats",
            { { "cAssignedTo", "" }, { "ClientInInquiryDescription~c1", "" }, { "UserIdentity~c1", "" },
                { "AssignedRemoteAccess", "" }, { "Description", "" } },
            "", { "customer", "supporter", "session", "description" } },
        { "customer gone",
            { { "UserIdentity~c1", "home9/LoggedOnUser~9" },
                { "ClientInInquiryDescription~c1", clientEntry("home9/LoggedOnUser~9") } },
            "", { "customer" } },
        { "customer of another class",
            { { "UserIdentity~c1", supporter }, { "ClientInInquiryDescription~c1", clientEntry(supporter) } }, "",
            { "customer" } },
        { "supporter is no supporter", { { "cAssignedTo", ownerEntry(customer) } }, wrongType, {} },
        { "description of another class", { { "Description", "SessionName~12345678" } }, wrongType, {} },
        { "description naming a chat", { { "Description", "Chat~in-place-of-a-description" } }, wrongType, {} },
        { "chat missing", { { "AssignedHistory", "Chat~nothing-here" } }, "error", {} },
        { "session gone", { { "AssignedRemoteAccess", a.services->home() + "/Session~99" } }, "error", {} },
    };
    ASSERT_NO_FATAL_FAILURE(write("SessionName~12345678", "SessionName", {}));
    ASSERT_NO_FATAL_FAILURE(write("Chat~in-place-of-a-description", "Chat", {}));
    int n = 0;
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        std::string const id = "case-" + std::to_string(++n);
        ASSERT_NO_FATAL_FAILURE(write("Inquiry~" + id, "Inquiry", request(row.changes)));
        hx::test::Outcomes outcomes;
        b.client.run([&] {
            b.facade->createInquiryRdModelProjection(InquiryIdentity(id), b.keep(outcomes), b.failed(outcomes));
        });
        ASSERT_TRUE(outcomes.reach(1));
        std::string const answer = outcomes.lines()[0];
        b.client.run([] {});
        EXPECT_EQ(outcomes.count(), 1u);
        bool const cached
            = b.on<bool>([&] { return bool(b.facade->localRepo()->find("InquiryRdModelProjection~" + id)); });
        if (!row.answer.empty()) {
            EXPECT_EQ(answer.substr(0, row.answer.size()), row.answer) << answer;
            EXPECT_FALSE(cached);
            continue;
        }
        EXPECT_EQ(answer, "InquiryRdModelProjection~" + id + " InquiryRdModelProjectionActive");
        EXPECT_TRUE(cached);
        if (!cached)
            continue;
        std::map<std::string, std::string> const seen = b.values(b.lastActive());
        for (auto const& [what, value] : seen) {
            bool const unset = std::find(row.empty.begin(), row.empty.end(), what) != row.empty.end();
            EXPECT_EQ(value == "-", unset) << what << " " << value;
        }
    }

    // A request that is not there is reported once.
    hx::test::Outcomes missing;
    b.client.run([&] {
        b.facade->createInquiryRdModelProjection(InquiryIdentity("nobody"), b.keep(missing), b.failed(missing));
    });
    ASSERT_TRUE(missing.reach(1));
    EXPECT_EQ(missing.lines()[0], "error " + std::to_string(int(hx::hx_DoesNotExists)));
    b.client.run([] {});
    EXPECT_EQ(missing.count(), 1u);
}

// The archived form: a new read model for every call, reported after the call, never cached; a
// facade that goes while either form waits reports nothing.
TEST_F(ReadModelsOverStandInTest, ArchivedReadModelsAndAFacadeThatGoesFirst)
{
    SmartPtr<application::dm::InquiryArchived> const archived(
        new application::dm::InquiryArchived(InquiryIdentity(cRequest), 42));
    std::string const name = std::string("InquiryRdModelProjection~") + cRequest;
    std::vector<SmartPtr<application::dm::InquiryRdModelProjectionArchive>> made;
    for (int i = 0; i < 2; ++i) {
        size_t atOnce = 1;
        EXPECT_EQ(b.first(
                      [&](hx::test::Outcomes& o) {
                          b.facade->createInquiryRdModelProjection(archived, b.keep(o), b.failed(o));
                      },
                      &atOnce),
            name + " InquiryRdModelProjectionArchive");
        EXPECT_EQ(atOnce, 0u);
        made.push_back(
            hx::smart_ptr::dynamic_pointer_cast<application::dm::InquiryRdModelProjectionArchive>(b.kept.back()));
        ASSERT_TRUE(made.back());
        b.client.run([&] {
            EXPECT_EQ(made.back()->archived(), archived);
            EXPECT_EQ(made.back()->identity(), std::string("Inquiry~") + cRequest);
            EXPECT_FALSE(made.back()->inquiry());
        });
    }
    EXPECT_NE(made[0], made[1]);
    b.client.run([&] { EXPECT_FALSE(b.facade->localRepo()->find(name)); });

    ASSERT_NO_FATAL_FAILURE(write(std::string("Inquiry~") + cRequest, "Inquiry", request()));
    hx::test::Outcomes late;
    b.client.run([&] {
        b.facade->createInquiryRdModelProjection(archived, b.keep(late), b.failed(late));
        b.facade->createInquiryRdModelProjection(InquiryIdentity(cRequest), b.keep(late), b.failed(late));
        b.kept.clear();
        made.clear();
        b.facade.reset(b.makeFacade());
    });
    // The new facade's answer comes over the same connection, after any answer to the old one.
    EXPECT_EQ(byIdentity(cRequest), name + " InquiryRdModelProjectionActive");
    EXPECT_EQ(late.count(), 0u);
}

// The read model follows its request and what it names: a posting another program (the test peer)
// makes in the request's chat reaches its chat signal; a supporter the request is handed to is
// found and told; the session's chat is bound after the session; a closing another program
// writes finishes the read model and tells its followers.
TEST_F(ReadModelsOverStandInTest, TheReadModelFollowsItsRequestAndAnotherProgramsPosting)
{
    std::string const sessionChat = a.newChat();
    std::string const withChat = stored(a.publish([&](DO_Repository&) {
        SmartPtr<application::dm::Chat> const chats[] = {
            hx::smart_ptr::dynamic_pointer_cast<application::dm::Chat>(a.kept[1]),
            hx::smart_ptr::dynamic_pointer_cast<application::dm::Chat>(a.kept.back()),
        };
        return a.facade->createDistributed<application::dm::SessionImpl>(
            application::dm::SessionImpl::Chats(chats[0], chats[1]));
    }));
    std::string const sven = stored(a.publish([](DO_Repository& facade) {
        return facade.createDistributed<application::dm::Supporter>(
            "Sven", "sven", "", "", int32_t(1), application::dm::CompanyAccountIdentity("A1"));
    }));
    std::string const inquiry = std::string("Inquiry~") + cRequest;
    ASSERT_NO_FATAL_FAILURE(write(inquiry, "Inquiry", request({ { "AssignedRemoteAccess", withChat } })));
    ASSERT_EQ(
        byIdentity(cRequest), std::string("InquiryRdModelProjection~") + cRequest + " InquiryRdModelProjectionActive");
    SmartPtr<InquiryRdModelProjectionActive> const model = b.lastActive();
    ASSERT_TRUE(model);
    std::unique_ptr<ToldFollower> follower;
    b.client.run([&] {
        follower = std::make_unique<ToldFollower>();
        follower->follow(*model);
    });
    auto const seen = [&](std::function<bool()> const& what) {
        return hx::test::eventually([&] { return b.on<bool>(what); }, 30000);
    };
    EXPECT_TRUE(seen([&] {
        return model->assignedSessionChat() && model->assignedSessionChat()->getIdentity() == sessionChat;
    })) << "the session's chat was not bound";
    b.client.run([&] {
        EXPECT_TRUE(model->logService());
        EXPECT_EQ(model->assignedSession()->getAddr(), withChat);
    });

    hx::test::TestPeer peer { std::vector<std::string> { "--alone" } };
    ASSERT_EQ(peer.firstLine(), "alone");
    ASSERT_FALSE(
        application::test::startPeerModel(peer, gateway.mPort, gateway.mServer.settings["DEVSERVER_RPC"]).empty());
    EXPECT_EQ(peer.call("chat-post " + hx::test::TestPeer::encode(chat) + " Petra UserIdentity~petra "
                  + hx::test::TestPeer::encode("Hallo aus dem Peer")),
        "ok");
    EXPECT_TRUE(seen([&] { return follower->postings.count("Petra: Hallo aus dem Peer") == 1; }))
        << "the peer's posting did not reach the chat signal";
    b.client.run([&] {
        bool inRecord = false;
        for (auto const& [key, posting] : model->assignedChatRecords())
            inRecord = inRecord || posting->text() == "Hallo aus dem Peer";
        EXPECT_TRUE(inRecord);
    });
    peer.call("model-stop");

    ASSERT_NO_FATAL_FAILURE(write(inquiry, "Inquiry", { { "cAssignedTo", ownerEntry(sven) } }));
    EXPECT_TRUE(seen([&] { return model->assignedSupporter() && model->assignedSupporter()->getAddr() == sven; }))
        << "the new supporter was not bound";
    b.client.run([&] {
        ASSERT_FALSE(follower->supporters.empty());
        EXPECT_EQ(follower->supporters.back(), sven);
        EXPECT_EQ(model->supporter()->displayName(), "Sven");
        EXPECT_FALSE(model->isFinished());
        follower->models = 0;
    });

    ASSERT_NO_FATAL_FAILURE(write(inquiry, "Inquiry", { { "ExplicitState", "[1]" } }));
    EXPECT_TRUE(seen([&] { return model->isFinished() && follower->models > 0 && follower->finished; }))
        << "the closing did not reach the followers";
    b.client.run([&] { follower.reset(); });
}

} // namespace
} // namespace read_models_over_stand_in
