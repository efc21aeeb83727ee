// The facade's look-up from a session name to its inquiry and session against the local stand-in:
// two endpoints, each with its own services and connected facade on its own thread, as two
// processes have them. A publishes a session; the session name and the inquiry are written at the
// stand-in by a checker of our own, python's socket and json, as a peer would write them; B looks
// the session up.
#include "../DistributedObjects.h"

#include "StandInFixtures.h"

#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/SessionName.h"
#include "service/DO_Repository.h"
#include "service/ServerDO_Repository.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using application::dm::SessionNameIdentity;
using application::service::DO_Repository;
using application::test::Visit;
using hx::test::eventually;

// One side: an endpoint through the gateway, the services over it and a connected facade knowing
// session names, inquiries and sessions, all on the endpoint's thread.
struct FacadeSide : application::test::StandInSide {
    explicit FacadeSide(hx::test::GatewaySocks& gateway)
        : StandInSide(gateway)
    {
        client.run([&] { facade.reset(makeFacade()); });
    }
    ~FacadeSide()
    {
        client.run([&] {
            session = nullptr;
            facade.reset();
        });
    }
    DO_Repository* makeFacade()
    {
        DO_Repository* made = DO_Repository::createConnected_Repository(services->repository.get());
        made->serverDO_Repo()->creator().registerType<application::dm::SessionName>();
        made->serverDO_Repo()->creator().registerType<application::dm::Inquiry>();
        made->distributedDO_Repo()->creator().registerType<Visit>();
        return made;
    }
    // Looks the session up through `look` on the facade and waits for its one answer.
    std::string lookUp(std::function<void(
            DO_Repository&, DO_Repository::OnSession const&, application::service::OnError const&)> const& look)
    {
        hx::test::Outcomes outcomes;
        client.run([&] {
            look(
                *facade,
                [&](SmartPtr<application::dm::Session> const& found) {
                    outcomes.add("found " + found->getAddr() + " " + found->sessionNameIdentity());
                },
                [&](hx::ErrorID error) { outcomes.add("error " + std::to_string(int(error))); });
        });
        return outcomes.reach(1) ? outcomes.lines()[0] : "no answer";
    }

    std::unique_ptr<DO_Repository> facade;
    SmartPtr<Visit> session;
};

struct SessionChainOverStandInTest : testing::Test {
    // One call at the stand-in's JSON-RPC port with the params as JSON; the reply's result as JSON.
    std::string call(std::string const& method, std::string const& params)
    {
        std::string const reply
            = application::test::standInCall(gateway.mServer.settings["DEVSERVER_RPC"], method, params);
        return application::test::withoutLineEnd(hx::test::runTool({ "jq", "-c", ".result" }, { .input = reply }).out);
    }
    // Writes a server object's entry as a peer does: its type, version and keys.
    void write(std::string const& key, std::string const& type, std::vector<std::string> const& keyAndValue)
    {
        std::string fields = "[[\"$type\",\"" + type + "\"],[\"$version\",\"1.0\"]";
        for (size_t i = 0; i + 1 < keyAndValue.size(); i += 2)
            fields += ",[\"" + keyAndValue[i] + "\",\"" + keyAndValue[i + 1] + "\"]";
        ASSERT_EQ(call("kvs::combine", "[\"" + key + "\"," + fields + "]]"), "[]");
    }
    // A publishes its session; the address once the store holds it.
    std::string publish()
    {
        std::string address;
        a.client.run([&] {
            a.session = a.facade->createDistributed<Visit>(std::string("SessionName~12345678"));
            address = a.session->getAddr();
        });
        EXPECT_TRUE(eventually([&] { return call("kvs::get", "[\"" + address + "\"]") != "[[]]"; }));
        return address;
    }
    static auto bySessionName(std::string const& identity)
    {
        return [identity](DO_Repository& facade, DO_Repository::OnSession const& onFound,
                   application::service::OnError const& onError) {
            SessionNameIdentity typed;
            typed.assign(identity);
            facade.findSessionBySessionNameIdentity(typed, onFound, onError);
        };
    }

    hx::test::GatewaySocks gateway;
    FacadeSide a { gateway };
    FacadeSide b { gateway };
};

TEST_F(SessionChainOverStandInTest, ASessionNameLeadsToTheSessionAnotherProcessPublished)
{
    ASSERT_TRUE(a.connected && b.connected);
    std::string const address = publish();
    EXPECT_EQ(address, a.services->home() + "/Session~1");
    ASSERT_NO_FATAL_FAILURE(write("SessionName~12345678", "SessionName", { "Inquiry", "Inquiry~9" }));
    ASSERT_NO_FATAL_FAILURE(write("Inquiry~9", "Inquiry", { "AssignedRemoteAccess", address }));
    EXPECT_EQ(b.lookUp(bySessionName("SessionName~12345678")), "found " + address + " SessionName~12345678");
}

TEST_F(SessionChainOverStandInTest, BrokenOrForeignLinksEndTheChainWithTheirError)
{
    ASSERT_TRUE(a.connected && b.connected);
    std::string const address = publish();
    ASSERT_NO_FATAL_FAILURE(write("SessionName~1", "SessionName", { "Inquiry", "Inquiry~1" }));
    ASSERT_NO_FATAL_FAILURE(write("Inquiry~1", "Inquiry", { "Title", "no session yet" }));
    // A peer names an object of another type where the inquiry belongs.
    ASSERT_NO_FATAL_FAILURE(write("SessionName~2", "SessionName", { "Inquiry", "SessionName~1" }));
    struct Case {
        char const* identity;
        hx::ErrorID error;
    };
    Case const cases[] = {
        { "SessionName~1", hx::hx_WrongName },
        { "SessionName~2", hx::sl_WrongType },
        { "SessionName", hx::hx_WrongParameter },
        { "", hx::hx_WrongName },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.identity);
        EXPECT_EQ(b.lookUp(bySessionName(c.identity)), "error " + std::to_string(int(c.error)));
    }
    EXPECT_NE(call("kvs::get", "[\"" + address + "\"]"), "[[]]") << "the session itself stays published";
}

TEST_F(SessionChainOverStandInTest, AFacadeGoneBeforeTheFirstAnswerCallsNeitherCallback)
{
    ASSERT_TRUE(a.connected && b.connected);
    std::string const address = publish();
    ASSERT_NO_FATAL_FAILURE(write("SessionName~12345678", "SessionName", { "Inquiry", "Inquiry~9" }));
    ASSERT_NO_FATAL_FAILURE(write("Inquiry~9", "Inquiry", { "AssignedRemoteAccess", address }));
    hx::test::Outcomes gone;
    b.client.run([&] {
        b.facade->findSessionBySessionNameIdentity(
            SessionNameIdentity("12345678"), [&](SmartPtr<application::dm::Session> const&) { gone.add("found"); },
            [&](hx::ErrorID error) { gone.add("error " + std::to_string(int(error))); });
        b.facade.reset(b.makeFacade());
    });
    // The new facade's answer comes over the same connection, after any answer to the first.
    EXPECT_EQ(b.lookUp(bySessionName("SessionName~12345678")), "found " + address + " SessionName~12345678");
    EXPECT_EQ(gone.count(), 0u);
}

} // namespace
