/*
 * Drives the domain-object facade against a fake RPC service and checks which key-value store
 * calls it sends and which callback answers. A typical test starts a look-up or creation on the
 * worker, then plays the store: it picks the recorded call by method and key, answers it with an
 * entry or an error, and lets the worker's queue run before it reads the result. The callbacks
 * append lines to one shared list, so a single comparison covers what was reported, how often and
 * in which order. Derived fixtures register further types on the same facade before their tests
 * ask for them. A call has to be recorded before it can be answered, which fixes the order of
 * steps in each chain.
 */
#include "DistributedObjects.h"
#include "FakeRpcService.h"
#include "ServerObjects.h"

#include "hx_test/Workers.h"

#include "domainmodel/LocalWindowsSessionResource.h"
#include "domainmodel/authentication/AssignedComputers.h"
#include "domainmodel/authentication/Authentication.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountName.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/session/SessionName.h"
#include "domainmodel/user/Supporter.h"
#include "network/CompanyProperties.h"
#include "network/KeyValueService.h"
#include "presentation/Message.h"
#include "rpc/ArgCoding.h"
#include "service/CompanyAccountFactory.h"
#include "service/DO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"
#include "vorna/VersionInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using application::dm::DomainObject;
using application::dm::Identity;
using application::dm::InquiryIdentity;
using application::dm::SessionNameIdentity;
using application::service::DO_Repository;
using application::test::FakeRpcService;
using application::test::Visit;
using Entry = service::KeyValueService::Map;
using Lines = std::vector<std::string>;

// Turns an error into text so that failures and found objects fit in one list of answers. The
// number is the enum's value, which is why some tests can compare with a literal such as "error
// 100518".
std::string failure(hx::ErrorID id)
{
    return "error " + std::to_string(int(id));
}

// A connected facade over a fake RPC service; this process is "homeA". Everything runs on the
// worker, as on the domain model's thread.
struct ConnectedFacadeTest : testing::Test {
    // Builds everything on the worker. The two services are registered before the facade is
    // created from the repository that holds them, and the types are registered last because the
    // creators belong to the facade.
    ConnectedFacadeTest()
    {
        on([&] {
            // The fixture keeps its own pointer to the fake next to the one it registers, so a
            // test can still read and answer recorded calls after it has destroyed the facade.
            rpc = new FakeRpcService("homeA");
            services = std::make_unique<service::ServiceRepository>();
            services->registerType(FakeRpcService::cServiceName, rpc);
            services->registerType<service::KeyValueService>();
            facade.reset(DO_Repository::createConnected_Repository(services.get()));
            // Only a registered type can be made from an entry or by a create call. The server and
            // the distributed repository have separate creators, so a type goes to the one whose
            // objects it belongs to.
            facade->serverDO_Repo()->creator().registerType<application::dm::SessionName>();
            facade->serverDO_Repo()->creator().registerType<application::dm::Inquiry>();
            facade->serverDO_Repo()->creator().registerType<application::test::Memo>();
            facade->distributedDO_Repo()->creator().registerType<Visit>();
            facade->distributedDO_Repo()->creator().registerType<application::test::Meter>();
        });
    }
    // Tears down on the worker as well, the facade before the services it was created from. A test
    // may have reset the facade already; resetting it again does nothing.
    ~ConnectedFacadeTest() override
    {
        on([&] {
            facade.reset();
            services.reset();
            rpc = nullptr;
        });
    }
    // Callers read variables captured by reference as soon as this returns, so it relies on the
    // body having finished by then. A failing ASSERT inside a body leaves only that body, and the
    // test goes on after the call.
    void on(std::function<void()> body) { hx::test::runOn(worker, std::move(body)); }
    // Runs what the last step queued, and what that queued.
    void settle()
    {
        // Each empty body waits behind what is already queued. If the last step queued A, A queues
        // B and B queues C, the first hop returns after A, the second after B and the third after
        // C. A longer run of follow-up work needs another settle.
        for (int hop = 0; hop < 3; ++hop)
            on([] {});
    }
    // Records the identity, which has no home part: a session looked up at homeB/Session~3 is
    // noted as "found Session~3". The object is dereferenced unchecked, so a success has to bring
    // one. The callback keeps a pointer to the fixture.
    template <class T> std::function<void(SmartPtr<T> const&)> found()
    {
        return [this](SmartPtr<T> const& object) { answers.push_back("found " + object->getIdentity()); };
    }
    // Writes into the same list as found(), so a look-up that reported both a success and a
    // failure would show up as one line too many.
    std::function<void(hx::ErrorID)> failed()
    {
        return [this](hx::ErrorID id) { answers.push_back(failure(id)); };
    }
    // The store's answer to the subscription of `key`; no answer when there is none.
    void deliver(std::string const& key, Entry const& entry)
    {
        // The whole parameter text has to match, so "Inquiry~1" does not answer a subscription of
        // "Inquiry~12". Every recorded subscription of the key is answered, including one answered
        // before, unless the test cleared the recorded calls in between.
        on([&] {
            for (FakeRpcService::Call const& call : rpc->callsTo("kvs::subscribe"))
                if (call.params == "[\"" + key + "\"]")
                    call.onResult(service::middleware::encodeArgs(entry));
        });
        // The next step of a chain may be queued by this answer. Settling here lets a caller
        // deliver the following key, or compare the answers, straight away.
        settle();
    }
    // Fails the subscriptions that deliver would have answered. A key nobody asked for is passed
    // over in silence here too, so a test notices a missing step only through its answers or its
    // subscriptions.
    void refuse(std::string const& key, hx::ErrorID id)
    {
        on([&] {
            for (FakeRpcService::Call const& call : rpc->callsTo("kvs::subscribe"))
                if (call.params == "[\"" + key + "\"]")
                    call.onFailure(id);
        });
        settle();
    }
    // The keys subscribed to, in order.
    Lines subscribed()
    {
        // Keeps the raw parameter text, so a line reads ["Inquiry~7"] with brackets and quotes.
        // Subscriptions made with a lock code use another method name and are not in this list.
        Lines keys;
        on([&] {
            for (FakeRpcService::Call const& call : rpc->callsTo("kvs::subscribe"))
                keys.push_back(call.params);
        });
        return keys;
    }
    // Builds the entry of a server object, whose properties are separate keys beside the type and
    // version. With "SessionName" and one "Inquiry" key the result has three keys.
    static Entry serverEntry(std::string const& type, std::map<std::string, std::string> const& keys)
    {
        Entry entry { { "$type", type }, { "$version", "1.0" } };
        // Inserting into a map keeps what is there, so a "$type" or "$version" among the given
        // keys would be ignored.
        entry.insert(keys.begin(), keys.end());
        return entry;
    }
    // Builds the entry of a distributed object, whose state is a single text under "$value" rather
    // than separate keys. For "SessionName~12345678" that text is [["SessionName~12345678"]].
    static Entry sessionEntry(std::string const& type, std::string const& sessionName)
    {
        return { { "$type", type }, { "$version", "1.1" }, { "$value", "[[\"" + sessionName + "\"]]" },
            { "$home", "HOME_ONLINE" } };
    }

    // Declared first and so destroyed last: the worker outlives the members whose objects were
    // made on it.
    hx::test::Worker worker;
    SmartPtr<FakeRpcService> rpc;
    std::unique_ptr<service::ServiceRepository> services;
    std::unique_ptr<DO_Repository> facade;
    // Filled by the callbacks on the worker. The test thread reads it after a run on the worker
    // has returned, never while one is under way.
    Lines answers;
};

// Each answer sets off the next subscription: the session name gives Inquiry~7, whose
// "AssignedRemoteAccess" gives homeB/Session~3. The exact list of three subscriptions also shows
// that no step was repeated or skipped.
TEST_F(ConnectedFacadeTest, ASessionNameLeadsThroughItsInquiryToThePublishedSession)
{
    on([&] {
        facade->findSessionBySessionNameIdentity(
            SessionNameIdentity("12345678"), found<application::dm::Session>(), failed());
    });
    deliver("SessionName~12345678", serverEntry("SessionName", { { "Inquiry", "Inquiry~7" } }));
    deliver("Inquiry~7", serverEntry("Inquiry", { { "AssignedRemoteAccess", "homeB/Session~3" } }));
    deliver("homeB/Session~3", sessionEntry("Session", "SessionName~12345678"));
    EXPECT_EQ(answers, Lines { "found Session~3" });
    EXPECT_EQ(subscribed(), (Lines { "[\"SessionName~12345678\"]", "[\"Inquiry~7\"]", "[\"homeB/Session~3\"]" }));
}

TEST_F(ConnectedFacadeTest, FinishedChainsLeaveNoConnectionsBehind)
{
    // For odd n all three steps succeed. For even n the inquiry has an empty session address, so
    // the last delivery of the round meets no subscription and does nothing. Either way the chain
    // answers once, which makes 40 answers: 20 found and 20 errors.
    for (int n = 0; n < 40; ++n) {
        std::string const id = std::to_string(n);
        on([&] {
            facade->findSessionBySessionNameIdentity(
                SessionNameIdentity(id), found<application::dm::Session>(), failed());
            // Every round has to start from zero again. A slot left connected by an earlier chain,
            // finished or failed, would raise this count above two.
            EXPECT_EQ(facade->hasConnectedSlots(), 2u) << "the two later steps wait";
        });
        deliver("SessionName~" + id, serverEntry("SessionName", { { "Inquiry", "Inquiry~" + id } }));
        // Every other chain fails at its second step.
        deliver("Inquiry~" + id,
            serverEntry("Inquiry", { { "AssignedRemoteAccess", n % 2 ? "" : "homeB/Session~" + id } }));
        deliver("homeB/Session~" + id, sessionEntry("Session", "SessionName~" + id));
    }
    EXPECT_EQ(answers.size(), 40u);
    on([&] {
        // The slots have to be gone entirely, while the recorded step lists are only held to a
        // bound: some may remain until the threshold is reached.
        EXPECT_EQ(facade->hasConnectedSlots(), 0u);
        EXPECT_LE(facade->recordedLists(), facade->pruneThreshold()) << "step lists of finished chains are dropped";
    });
}

TEST_F(ConnectedFacadeTest, AChainEndsWithTheFailingStepsOwnError)
{
    // One way for the chain to end early. The entries are what the store would answer at each
    // step; those for steps that the chain does not reach are delivered all the same and find no
    // subscription.
    struct Case {
        char const* what;
        std::string sessionName;
        Entry sessionNameEntry;
        Entry inquiryEntry;
        // NoError means that the inquiry's subscription is answered with inquiryEntry; any other
        // value is sent as the failure instead.
        hx::ErrorID inquiryRefused;
        Entry sessionEntry;
        std::string answer;
        // How many subscriptions the chain makes before it ends, which tells the step that failed:
        // 1 for the session name, 2 for the inquiry, 3 for the session, 0 when the identity itself
        // is refused.
        size_t subscriptions;
    };
    // The good answers of the first two steps, shared by the rows that are meant to fail further
    // on.
    Entry const named = serverEntry("SessionName", { { "Inquiry", "Inquiry~7" } });
    Entry const assigned = serverEntry("Inquiry", { { "AssignedRemoteAccess", "homeB/Session~3" } });
    // The rows go step by step through the chain, and the last two never reach the store. In the
    // second row "Memo~7" stands where an inquiry belongs: Memo is a registered type, so its entry
    // can be loaded, and the chain ends with sl_WrongType after two subscriptions.
    Case const cases[] = {
        { "no inquiry under the session name", "SessionName~1", serverEntry("SessionName", {}), {}, hx::NoError, {},
            failure(hx::hx_WrongName), 1 },
        { "a store key naming another server type", "SessionName~1",
            serverEntry("SessionName", { { "Inquiry", "Memo~7" } }), serverEntry("Memo", {}), hx::NoError, {},
            failure(hx::sl_WrongType), 2 },
        { "the inquiry refused by the server", "SessionName~1", named, {}, hx::sl_ConnectionClosed, {},
            failure(hx::sl_ConnectionClosed), 2 },
        { "no session assigned to the inquiry", "SessionName~1", named, serverEntry("Inquiry", {}), hx::NoError, {},
            failure(hx::hx_WrongName), 2 },
        { "the assigned address naming another distributed type", "SessionName~1", named, assigned, hx::NoError,
            { { "$type", "Meter" }, { "$version", "1.0" }, { "$value", "[[\"m\",1]]" }, { "$home", "HOME_ONLINE" } },
            failure(hx::sl_WrongType), 3 },
        { "an identity without a name", "SessionName", {}, {}, hx::NoError, {}, failure(hx::hx_WrongParameter), 0 },
        { "an empty identity", "", {}, {}, hx::NoError, {}, failure(hx::hx_WrongName), 0 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        answers.clear();
        on([&] {
            // Without this the subscriptions of the rows before would be counted again, and
            // deliver would answer their old calls.
            rpc->calls.clear();
            // The rows use SessionName~1 and Inquiry~7 again with different entries. An object
            // kept from the row before would answer in place of the store and hide this row's
            // failure.
            facade->serverDO_Repo()->shutDownCache();
            SessionNameIdentity identity;
            // Assigning takes the text as it is, while the constructor used elsewhere puts
            // "SessionName~" in front of a bare number. Only this way can the malformed identities
            // "SessionName" and "" be tried.
            identity.assign(c.sessionName);
            facade->findSessionBySessionNameIdentity(identity, found<application::dm::Session>(), failed());
            // Even an identity that is refused without asking the store has to be reported after
            // the call has returned, so a caller never sees its callback run while it is still
            // starting the look-up.
            EXPECT_TRUE(answers.empty()) << "answered inside the call";
        });
        settle();
        deliver(c.sessionName, c.sessionNameEntry);
        // Without an "Inquiry" key the identity is empty, no subscription matches it, and the
        // delivery below has no effect.
        Identity const inquiry(c.sessionNameEntry.count("Inquiry") ? c.sessionNameEntry.at("Inquiry") : "");
        if (c.inquiryRefused != hx::NoError)
            refuse(inquiry, c.inquiryRefused);
        else
            deliver(inquiry, c.inquiryEntry);
        deliver("homeB/Session~3", c.sessionEntry);
        EXPECT_EQ(answers, Lines { c.answer });
        EXPECT_EQ(subscribed().size(), c.subscriptions) << "no step after the failing one";
    }
}

// Runs two chains side by side that meet at Inquiry~9. That one entry completes the first chain
// and gives the second its session address, homeB/Session~1, so the inquiry is reported before the
// session.
TEST_F(ConnectedFacadeTest, TheShorterChainsAndTheirSteps)
{
    on([&] {
        facade->findInquiryBySessionNameIdentity(
            SessionNameIdentity("42"), found<application::dm::Inquiry>(), failed());
        facade->findSessionByInquiryIdentity(InquiryIdentity("9"), found<application::dm::Session>(), failed());
    });
    deliver("SessionName~42", serverEntry("SessionName", { { "Inquiry", "Inquiry~9" } }));
    deliver("Inquiry~9", serverEntry("Inquiry", { { "AssignedRemoteAccess", "homeB/Session~1" } }));
    deliver("homeB/Session~1", sessionEntry("Session", "SessionName~42"));
    EXPECT_EQ(answers, (Lines { "found Inquiry~9", "found Session~1" }));
}

TEST_F(ConnectedFacadeTest, StepsRefuseAnEmptyInquiryAtOnceAndADeadSessionNameLater)
{
    on([&] {
        // An exception among the steps: an empty inquiry is answered inside the call. A caller has
        // to be ready for its error callback to run before this returns.
        facade->findSessionByInquiry({}, found<application::dm::Session>(), failed());
        EXPECT_EQ(answers, Lines { failure(hx::sl_WrongState) }) << "before the call returns";
        answers.clear();
        // Made with new rather than looked up in the repository. It names an inquiry, and still
        // findInquiry follows no link of such an object: it reports hx_DoesNotExists and sends no
        // subscription.
        SmartPtr<application::dm::SessionName> const dead(new application::dm::SessionName());
        dead->setKey("Inquiry", "Inquiry~1");
        facade->findInquiry(dead, found<application::dm::Inquiry>(), failed());
        EXPECT_TRUE(answers.empty());
    });
    // The refusal of the dead session name is queued, unlike that of the empty inquiry, so it
    // shows only after the worker has run on.
    settle();
    EXPECT_EQ(answers, Lines { failure(hx::hx_DoesNotExists) });
    EXPECT_TRUE(subscribed().empty());
}

// The operations that hand an object to a factory refuse an empty one after the call returned,
// and ask the server nothing.
TEST_F(ConnectedFacadeTest, FactoryRowsRefuseAnEmptyObjectLater)
{
    using Start = std::function<void()>;
    // Makes a success callback for the removals. No row expects "done", so a removal that claimed
    // success would fail the comparison.
    auto const done = [this] { return [this] { answers.push_back("done"); }; };
    // Each row holds the call as a function to be started later on the worker. The captures are
    // references to the test's own variables, so the rows must not outlive it.
    std::vector<std::pair<char const*, Start>> const rows {
        { "request with a session",
            [&] { facade->createInquiryBySupporterWithSession({}, {}, found<DomainObject>(), failed()); } },
        { "request for a remote host",
            [&] { facade->createInquiryBySupporterForRH_Access({}, {}, found<DomainObject>(), failed()); } },
        { "request without a session",
            [&] { facade->createInquiryBySupporterWoSession({}, found<DomainObject>(), failed()); } },
        { "request removal", [&] { facade->destroyInquiry({}, done(), failed()); } },
        { "read model of a request",
            [&] {
                // The type is spelled out because the method takes either an inquiry or an
                // archived inquiry; a bare {} would fit both and not compile.
                facade->createInquiryRdModelProjection(
                    SmartPtr<application::dm::Inquiry>(), found<DomainObject>(), failed());
            } },
        { "read model of an archived request",
            [&] {
                facade->createInquiryRdModelProjection(
                    SmartPtr<application::dm::InquiryArchived>(), found<DomainObject>(), failed());
            } },
        { "session", [&] { facade->createSession({}, {}, {}, found<DomainObject>(), failed()); } },
        { "session removal", [&] { facade->destroySession({}, done(), failed()); } },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.first);
        answers.clear();
        on([&] {
            // Starts the operation and looks at the answers in the same run on the worker, before
            // anything it queued has had a chance to run.
            row.second();
            EXPECT_TRUE(answers.empty()) << "within the call";
        });
        settle();
        EXPECT_EQ(answers, Lines { failure(hx::sl_WrongState) });
    }
    // Checked once for all rows. The recorded calls are never cleared in this test, so a request
    // sent by any of them would still be listed here.
    on([&] { EXPECT_TRUE(rpc->callsBesidesRenewal().empty()); });
}

// Chat identities come from the store: one of another class is refused later and makes nothing
// out of that object's name; a chat's own is looked up.
TEST_F(ConnectedFacadeTest, ChatLookUpsRefuseAnotherClassesIdentity)
{
    // Both identities name CompanyAccount instead of Chat. Two wrong-type answers without a single
    // subscription show that the class is judged from the identity's text, before the store is
    // asked.
    on([&] {
        facade->findChat(Identity("CompanyAccount~X"), found<DomainObject>(), failed());
        facade->destroyChatByIdentity(
            application::dm::ChatIdentity("CompanyAccount~X"), [this] { answers.push_back("done"); }, failed());
        EXPECT_TRUE(answers.empty()) << "within the call";
    });
    settle();
    EXPECT_EQ(answers, (Lines { failure(hx::sl_WrongType), failure(hx::sl_WrongType) }));
    EXPECT_TRUE(subscribed().empty());
    // The counterpart: an identity of the right class does go to the store. Nothing was subscribed
    // to before this line, so both subscriptions counted below belong to this look-up.
    on([&] { facade->findChat(Identity("Chat~1"), found<DomainObject>(), failed()); });
    settle();
    EXPECT_EQ(subscribed().size(), 2u) << "the chat's record and current posting";
}

TEST_F(ConnectedFacadeTest, AFacadeDestroyedBeforeTheFirstStepAnswersCallsNeitherCallback)
{
    // A copy of the recorded call, so the answer can still be given once the facade is gone.
    FakeRpcService::Call pending;
    on([&] {
        facade->findSessionBySessionNameIdentity(
            SessionNameIdentity("12345678"), found<application::dm::Session>(), failed());
        pending = rpc->callsTo("kvs::subscribe").at(0);
        // The facade is destroyed and the late answer given in one run on the worker. The answer
        // is a good one that names Inquiry~7, so a chain still alive would subscribe a second
        // time.
        facade.reset();
        pending.onResult(service::middleware::encodeArgs(serverEntry("SessionName", { { "Inquiry", "Inquiry~7" } })));
    });
    // Gives anything still queued the chance to run; otherwise the empty list of answers would
    // prove little.
    settle();
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(subscribed().size(), 1u);
}

TEST_F(ConnectedFacadeTest, AStepBinderOfAGoneFacadeNeitherStepsNorChecks)
{
    // Held the way a repository holds a pending success callback.
    DO_Repository::OnFound binder;
    on([&] {
        // Binds the step findInquiry together with its two callbacks. The binder is then called
        // after the facade it was made for has been destroyed.
        binder = application::service::bindStep(facade.get(), &DO_Repository::findInquiry,
            DO_Repository::OnInquiry(found<application::dm::Inquiry>()), failed());
        facade.reset();
        // A Memo is not a session name, so a binder that still checked the type would report an
        // error. The list stays empty, which shows that neither the type check nor the step takes
        // place.
        binder(SmartPtr<DomainObject>(new application::test::Memo()));
        // Dropped on the worker, so the callbacks it holds are released there and not on the
        // test's thread.
        binder = nullptr;
    });
    EXPECT_TRUE(answers.empty());
}

TEST_F(ConnectedFacadeTest, ServerLookUpsCheckTheIdentityFirst)
{
    // A null answer means that the look-up is still waiting for the store; a null subscription
    // means that nothing was sent. In the table exactly one of the two is set in each row.
    struct Case {
        char const* identity;
        char const* answer;
        char const* subscription;
    };
    // An identity needs a class, a tilde and a name. In "Memo~a~b" the second tilde is no fault:
    // the identity goes to the store unchanged, and since nobody delivers an entry it has no
    // answer.
    Case const cases[] = {
        { "Computer", "error 100518", nullptr },
        { "~abc", "error 100518", nullptr },
        { "Computer~", "error 100518", nullptr },
        { "", "error 100526", nullptr },
        { "Memo~a~b", nullptr, "[\"Memo~a~b\"]" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.identity);
        answers.clear();
        on([&] {
            rpc->calls.clear();
            facade->findOnServer(Identity(c.identity), found<DomainObject>(), failed());
            EXPECT_TRUE(answers.empty()) << "answered inside the call";
        });
        settle();
        EXPECT_EQ(answers, c.answer ? Lines { c.answer } : Lines {});
        EXPECT_EQ(subscribed(), c.subscription ? Lines { c.subscription } : Lines {});
    }
}

TEST_F(ConnectedFacadeTest, ServerAndDistributedOperationsReachTheirRepositories)
{
    SmartPtr<Visit> visit;
    on([&] {
        // Creating a distributed object gives it back from the call itself, without a callback,
        // and its creation counts as done before the store has answered anything.
        visit = facade->createDistributed<Visit>(std::string("SessionName~5"));
        ASSERT_TRUE(visit);
        // Visit goes by the type name Session. Its identity is Session~1, while its address also
        // carries this process's home, as the removal below shows with homeA/Session~1.
        EXPECT_EQ(visit->getIdentity(), "Session~1");
        EXPECT_TRUE(visit->isCreationDone());
        EXPECT_EQ(visit->sessionName, "SessionName~5") << "configured before publication";
        // A type without a registered maker gives an empty pointer, not an error callback, so a
        // caller has to check the result.
        EXPECT_FALSE(facade->createDistributed<application::test::Gauge>()) << "not registered";
        rpc->calls.clear();
        facade->createOnServer(Identity("Memo~n"), found<DomainObject>(), failed());
        ASSERT_FALSE(rpc->calls.empty());
        EXPECT_EQ(rpc->calls[0].addr, "server/kvs::combine_and_rm_w_lockCode");
        // Searching backwards from position 0 finds the text only at the very start, so this tests
        // a prefix: the key, then an empty lock code. What follows in the parameters is left
        // unchecked.
        EXPECT_EQ(rpc->calls[0].params.rfind("[\"Memo~n\",\"\",", 0), 0u) << "no lock code: " << rpc->calls[0].params;
        application::dm::IdentitiesBase<Identity> gone;
        gone.add(Identity("Memo~n"));
        facade->removeServerDOs(
            gone, [this] { answers.push_back("removed"); }, failed());
        ASSERT_EQ(rpc->callsTo("kvs::remove").size(), 1u);
        // An empty argument list is how the store accepts a write or a removal. The success
        // callback depends on this answer, not on the request having been sent.
        rpc->callsTo("kvs::remove")[0].onResult("[]");
        facade->removeDistributedDO(
            visit, [this] { answers.push_back("withdrawn"); }, failed());
        ASSERT_EQ(rpc->callsTo("kvs::remove").size(), 2u);
        // Server and distributed objects are removed by the same store method. The difference is
        // the key: a server object goes by its identity, a distributed one by its address with the
        // home in front.
        EXPECT_EQ(rpc->callsTo("kvs::remove")[1].params, "[[\"homeA/Session~1\"]]");
        rpc->callsTo("kvs::remove")[1].onResult("[]");
        facade->findOnServer(Identity("Memo~l"), "code", found<DomainObject>(), failed());
        ASSERT_EQ(rpc->callsTo("kvs::subscribe_w_lockCode").size(), 1u);
        EXPECT_EQ(rpc->callsTo("kvs::subscribe_w_lockCode")[0].params, "[\"Memo~l\",\"code\"]");
        // The list asks for Memo~l while the look-up with a lock code is still open, and the one
        // answer given below serves both. Memo~missing is refused, so the list of two identities
        // comes back with one object and without an error.
        application::dm::IdentitiesBase<Identity> listed;
        listed.add(Identity("Memo~l"));
        listed.add(Identity("Memo~missing"));
        facade->findOnServer(listed, [this](DO_Repository::ObjectList const& list) {
            answers.push_back("list of " + std::to_string(list->size()));
        });
    });
    settle();
    on([&] {
        rpc->callsTo("kvs::subscribe_w_lockCode")[0].onResult(service::middleware::encodeArgs(serverEntry("Memo", {})));
    });
    settle();
    // The list reports only when its last member is settled, which is why "list of 1" stands
    // behind "found Memo~l".
    refuse("Memo~missing", hx::hx_DoesNotExists);
    EXPECT_EQ(answers, (Lines { "removed", "withdrawn", "found Memo~l", "list of 1" }));
}

// The facade without a server connection. Six operations fail with the same error, the look-up of
// several identities gives an empty list since it has no error callback, and the creation gives an
// empty pointer.
TEST(IsolatedFacadeTest, ServerOperationsFailLaterWithoutAServer)
{
    hx::test::Worker worker;
    Lines answers;
    // These callbacks refer to local variables, so the facade that holds them has to be gone
    // before the test returns.
    auto const failed = [&](hx::ErrorID id) { answers.push_back(failure(id)); };
    auto const done = [&] { answers.push_back("done"); };
    auto const found = [&](SmartPtr<DomainObject> const&) { answers.push_back("found"); };
    service::ServiceRepository services;
    std::unique_ptr<DO_Repository> facade;
    hx::test::runOn(worker, [&] {
        facade.reset(DO_Repository::createIsolated_Repository(&services));
        application::dm::IdentitiesBase<Identity> identities;
        identities.add(Identity("Memo~1"));
        facade->findOnServer(Identity("Memo~1"), found, failed);
        facade->findOnServer(Identity("Memo~1"), "code", found, failed);
        facade->createOnServer(Identity("Memo~1"), found, failed);
        facade->removeServerDOs(identities, done, failed);
        facade->removeDistributedDO({}, done, failed);
        // A look-up with its own typed callback. The inquiry exists but names no session; what is
        // reported is the missing connection and not the missing name.
        facade->findSessionByInquiry(
            SmartPtr<application::dm::Inquiry>(new application::dm::Inquiry()),
            [&](SmartPtr<application::dm::Session> const&) { answers.push_back("found"); }, failed);
        facade->findOnServer(identities, [&](DO_Repository::ObjectList const& list) {
            answers.push_back("list of " + std::to_string(list->size()));
        });
        EXPECT_FALSE(facade->createDistributed<Visit>());
        // None of the seven operations that report through a callback may do so within its own
        // call.
        EXPECT_TRUE(answers.empty());
    });
    // This second run waits behind the answers that the first one queued, so they have all arrived
    // when the facade is destroyed. It takes the place of a settle.
    hx::test::runOn(worker, [&] { facade.reset(); });
    std::string const refused = failure(hx::sl_NotConnectedToServer);
    EXPECT_EQ(answers, (Lines { refused, refused, refused, refused, refused, refused, "list of 0" }));
}

// Asks twice for the same instance. Only the first request may publish the resource, so the
// recorded calls hold one pair of writes for one address; a second publication would add more
// lines.
TEST_F(ConnectedFacadeTest, TheLoginSessionResourceIsPublishedOnceByItsFirstRequest)
{
    on([&] {
        facade->localRepo()->creator().registerType<application::dm::LocalWindowsSessionResource>();
        facade->distributedDO_Repo()->creator().registerType<application::dm::WindowsSessionResourceImpl>();
        rpc->calls.clear();
        SmartPtr<application::dm::LocalWindowsSessionResource> const first
            = facade->instance<application::dm::LocalWindowsSessionResource>();
        SmartPtr<application::dm::LocalWindowsSessionResource> const second
            = facade->instance<application::dm::LocalWindowsSessionResource>();
        ASSERT_TRUE(first);
        EXPECT_EQ(first, second);
        ASSERT_TRUE(first->mResource);
        EXPECT_EQ(first->mResource->getAddr(), "homeA/WindowsSessionResource~1");
        Lines keys;
        // Cuts the parameters at the first comma, which leaves the address with its opening
        // bracket. The published state behind it is not compared.
        for (FakeRpcService::Call const& call : rpc->calls)
            keys.push_back(call.addr + " " + call.params.substr(0, call.params.find(',')));
        EXPECT_EQ(keys,
            (Lines { "server/kvs::combine_and_rm_after_logoff [\"homeA/WindowsSessionResource~1\"",
                "server/kvs::combine_and_expire [\"homeA/WindowsSessionResource~1\"" }));
    });
}

} // namespace

namespace {

using application::dm::CompanyAccount;
using application::dm::Computer;
using application::dm::ComputerInquiries;
using application::dm::InquiriesImpl;

// The last subscription of `key` answers with `entry`.
void answerLast(FakeRpcService& rpc, std::string const& key, Entry const& entry)
{
    // Taken as a copy, because answering a call may make the facade record new ones. The search
    // runs from the end, since a refused find and the creation after it both subscribe to the same
    // key.
    std::vector<FakeRpcService::Call> const calls = rpc.callsTo("kvs::subscribe");
    for (auto call = calls.rbegin(); call != calls.rend(); ++call)
        if (call->params == "[\"" + key + "\"]") {
            call->onResult(service::middleware::encodeArgs(entry));
            return;
        }
    // Unlike deliver, a missing subscription fails the test here, so a creation that never
    // subscribed to its new list cannot pass unnoticed.
    ADD_FAILURE() << "no subscription of " << key;
}

// A list is created only when the store reports it missing: creating writes the list's entry, so
// after a lost connection, a refused read or another class under the key an existing list would be
// replaced by an empty one. Those failures reach the caller once, as they came, and nothing is written.
TEST_F(ConnectedFacadeTest, AnAccountsListsAreFoundOrCreatedOnlyWhenMissing)
{
    using FindOrCreate = void (DO_Repository::*)(
        SmartPtr<CompanyAccount> const&, DO_Repository::OnFound const&, application::service::OnError const&);
    FindOrCreate const inquiries = &DO_Repository::findOrCreateInquiriesFromCompanyAccount;
    FindOrCreate const archive = &DO_Repository::findOrCreateInquiriesArchiveFromCompanyAccount;
    FindOrCreate const computers = &DO_Repository::findOrCreateAssignedComputersFromCompanyAccount;
    // One find-or-create call and the store's answer to it. Here list is the identity expected for
    // the account's list: the list's class followed by the account's name.
    struct Row {
        FindOrCreate findOrCreate;
        char const* account;
        char const* type;
        char const* list;
        hx::ErrorID refused; // the store's answer to the subscription, or NoError for `entry`
        Entry entry;
        hx::ErrorID reported; // NoError: the list is found, or created when the store has none
    };
    Entry const inquiriesEntry = serverEntry("Inquiries", {});
    // The rows run on one facade whose cache is not emptied, so an account is used again only
    // where this is intended. A tilde inside an account's name is written as {TILDE}, so
    // "CompanyAccount~A~2" leads to "Inquiries~A{TILDE}2" and the list's identity keeps one
    // separator.
    Row const rows[] = {
        { inquiries, "CompanyAccount~A0", "Inquiries", "Inquiries~A0", hx::NoError, inquiriesEntry, hx::NoError },
        { inquiries, "CompanyAccount~A1", "Inquiries", "Inquiries~A1", hx::hx_DoesNotExists, {}, hx::NoError },
        // The list created by the row before is found.
        { inquiries, "CompanyAccount~A1", "Inquiries", "Inquiries~A1", hx::NoError, inquiriesEntry, hx::NoError },
        { inquiries, "CompanyAccount~A~2", "Inquiries", "Inquiries~A{TILDE}2", hx::hx_DoesNotExists, {}, hx::NoError },
        { inquiries, "CompanyAccount~A3", "Inquiries", "Inquiries~A3", hx::sl_ConnectionClosed, {},
            hx::sl_ConnectionClosed },
        { inquiries, "CompanyAccount~A3", "Inquiries", "Inquiries~A3", hx::sl_NotConnectedToServer, {},
            hx::sl_NotConnectedToServer },
        { archive, "CompanyAccount~A0", "InquiriesArchive", "InquiriesArchive~A0", hx::NoError,
            serverEntry("InquiriesArchive", {}), hx::NoError },
        { archive, "CompanyAccount~A1", "InquiriesArchive", "InquiriesArchive~A1", hx::hx_DoesNotExists, {},
            hx::NoError },
        { archive, "CompanyAccount~A2", "InquiriesArchive", "InquiriesArchive~A2", hx::sl_SessionNotAuthenticated, {},
            hx::sl_SessionNotAuthenticated },
        { archive, "CompanyAccount~A3", "InquiriesArchive", "InquiriesArchive~A3", hx::hx_AccessDenied, {},
            hx::hx_AccessDenied },
        { computers, "CompanyAccount~A0", "AssignedComputers", "AssignedComputers~A0", hx::NoError,
            serverEntry("AssignedComputers", {}), hx::NoError },
        { computers, "CompanyAccount~A~1", "AssignedComputers", "AssignedComputers~A{TILDE}1", hx::hx_DoesNotExists, {},
            hx::NoError },
        { computers, "CompanyAccount~A2", "AssignedComputers", "AssignedComputers~A2", hx::sl_TimeOut, {},
            hx::sl_TimeOut },
        { computers, "CompanyAccount~A3", "AssignedComputers", "AssignedComputers~A3", hx::NoError,
            serverEntry("Memo", {}), hx::sl_WrongType },
    };
    on([&] {
        // The base fixture registers none of these list classes, and both finding a list and
        // creating one need their makers.
        facade->serverDO_Repo()->creator().registerType<InquiriesImpl>();
        facade->serverDO_Repo()->creator().registerType<application::dm::InquiriesArchive>();
        facade->serverDO_Repo()->creator().registerType<application::dm::AssignedComputers>();
    });
    for (Row const& row : rows) {
        // The single failure that leads to a creation. Every other one has to be passed on without
        // a write.
        bool const created = row.refused == hx::hx_DoesNotExists;
        // Appended: GCC 12 at -O3 reports a false overlap (-Wrestrict) in " " + text.
        SCOPED_TRACE(std::string(row.list).append(1, ' ').append(std::to_string(int(row.refused))));
        answers.clear();
        on([&] {
            rpc->calls.clear();
            // The account is made here and not loaded. Its identity alone decides which list is
            // looked for.
            SmartPtr<CompanyAccount> const account(new CompanyAccount());
            account->setIdentity(row.account);
            (facade.get()->*row.findOrCreate)(account, found<DomainObject>(), failed());
        });
        settle();
        if (row.refused == hx::NoError)
            deliver(row.list, row.entry);
        else
            refuse(row.list, row.refused);
        if (created) {
            // The creation in three steps: one write with an empty lock code, its acceptance by
            // the store, then the new list's own entry through a fresh subscription. The success
            // callback waits for the last of them.
            on([&] {
                ASSERT_EQ(rpc->callsTo("kvs::combine_and_rm_w_lockCode").size(), 1u);
                EXPECT_EQ(rpc->callsTo("kvs::combine_and_rm_w_lockCode")[0].params.rfind(
                              "[\"" + std::string(row.list) + "\",\"\",", 0),
                    0u)
                    << "no lock code";
                rpc->callsTo("kvs::combine_and_rm_w_lockCode")[0].onResult("[]");
            });
            settle();
            // The refused find has left an older subscription of this key among the recorded
            // calls. Delivering would answer both, so only the last one is picked.
            on([&] { answerLast(*rpc, row.list, serverEntry(row.type, {})); });
            settle();
            EXPECT_EQ(answers, Lines { "found " + std::string(row.list) }) << "the find's error never shows";
        } else if (row.reported == hx::NoError) {
            EXPECT_EQ(answers, Lines { "found " + std::string(row.list) });
        } else {
            // A second report would arrive late. Waiting once more before comparing makes sure
            // that it would be seen.
            settle();
            EXPECT_EQ(answers, Lines { failure(row.reported) }) << "reported once";
        }
        on([&] {
            // Method names are matched in full, so the plain combine counted on the next line does
            // not include this longer one.
            EXPECT_EQ(rpc->callsTo("kvs::combine_and_rm_w_lockCode").size(), created ? 1u : 0u);
            EXPECT_EQ(rpc->callsTo("kvs::combine").size(), 0u);
        });
    }
}

TEST_F(ConnectedFacadeTest, AComputersInquiryListIsCreatedUnderItsInquiriesIdentity)
{
    on([&] {
        facade->serverDO_Repo()->creator().registerType<InquiriesImpl>();
        rpc->calls.clear();
        SmartPtr<Computer> const computer(new Computer());
        computer->setIdentity("Computer~pc7");
        // Here the list is not looked for first. The write goes out inside the call, and the
        // identity comes from the computer: Computer~pc7 gives Inquiries~pc7.
        facade->findComputerInquiriesByComputer(computer, found<ComputerInquiries>(), failed());
        ASSERT_EQ(rpc->callsTo("kvs::combine_and_rm_w_lockCode").size(), 1u);
        EXPECT_EQ(rpc->callsTo("kvs::combine_and_rm_w_lockCode")[0].params.rfind("[\"Inquiries~pc7\",\"\",", 0), 0u);
        rpc->callsTo("kvs::combine_and_rm_w_lockCode")[0].onResult("[]");
    });
    settle();
    // The subscription exists only after the write was accepted and the worker has run on, so the
    // entry cannot be delivered any earlier.
    deliver("Inquiries~pc7", serverEntry("Inquiries", {}));
    EXPECT_EQ(answers, Lines { "found Inquiries~pc7" });
}

TEST_F(ConnectedFacadeTest, AComputersListLeadsToTheInquiriesItNamesThatAreFound)
{
    // Filled by the success callback of the first look-up and then used as the start of the second
    // one.
    SmartPtr<ComputerInquiries> list;
    on([&] {
        facade->serverDO_Repo()->creator().registerType<Computer>();
        facade->serverDO_Repo()->creator().registerType<InquiriesImpl>();
        facade->findComputerInquiriesByComputerIdentity(
            Identity("Computer~pc3"), [&](SmartPtr<ComputerInquiries> const& found) { list = found; }, failed());
    });
    settle();
    // Only the computer's entry lets the chain go on to write its list, so this has to come before
    // the write is looked for.
    deliver("Computer~pc3", serverEntry("Computer", {}));
    on([&] {
        ASSERT_EQ(rpc->callsTo("kvs::combine_and_rm_w_lockCode").size(), 1u);
        rpc->callsTo("kvs::combine_and_rm_w_lockCode")[0].onResult("[]");
    });
    settle();
    // Four keys, of which one names a computer. It is there to show that the list of inquiries
    // picks out the keys that name an inquiry.
    deliver("Inquiries~pc3",
        serverEntry("Inquiries",
            { { "Inquiry~1", "Inquiry~1" }, { "Inquiry~2", "Inquiry~2" }, { "Computer~pc3", "Computer~pc3" },
                { "Inquiry~3", "Inquiry~3" } }));
    ASSERT_TRUE(list);
    on([&] {
        // The computer's key is left out, and the three inquiries keep their order.
        EXPECT_EQ(list->inquiryTreatments(),
            (std::deque<Identity> { Identity("Inquiry~1"), Identity("Inquiry~2"), Identity("Inquiry~3") }));
        // Asks for all three inquiries at once and answers with one list. Inquiry~2 is refused
        // below; it is left out without the error callback being called, and the order of the
        // others stays.
        facade->findInquiriesByComputerInquiries(
            list,
            [this](DO_Repository::ObjectList const& found) {
                for (SmartPtr<DomainObject> const& inquiry : *found)
                    answers.push_back(inquiry->getIdentity());
            },
            failed());
    });
    settle();
    deliver("Inquiry~1", serverEntry("Inquiry", {}));
    refuse("Inquiry~2", hx::hx_DoesNotExists);
    deliver("Inquiry~3", serverEntry("Inquiry", {}));
    EXPECT_EQ(answers, (Lines { "Inquiry~1", "Inquiry~3" })) << "the missing one is left out";
}

// This computer as the process knows it, with a computer object of the test's.
class KnownLocalComputer : public application::dm::LocalComputer {
public:
    SmartPtr<Computer> computer() const override { return mComputer; }
    // Empty until a test sets it, which stands for a process that does not know its own computer.
    SmartPtr<Computer> mComputer;
};

// A list class made for "Inquiries" that is no computer's list.
class AccountOnlyInquiries : public application::dm::Inquiries { };

TEST_F(ConnectedFacadeTest, TheLocalComputersListIsFoundAndAnotherClassOrNoComputerRefused)
{
    SmartPtr<KnownLocalComputer> const local(new KnownLocalComputer());
    // How many answers came within the first run on the worker; it tells the immediate refusal
    // from the queued one.
    size_t atOnce = 0;
    auto const listed = [this](DO_Repository::ObjectList const& found) {
        std::string line = "listed";
        for (SmartPtr<DomainObject> const& inquiry : *found)
            line.append(1, ' ').append(inquiry->getIdentity());
        answers.push_back(line);
    };
    // Three requests in one run: without a local computer, with one that knows no computer object,
    // and with Computer~pc4. The computer is set after the second request, and that one still
    // reports hx_DoesNotExists, so it is read at the call and not when the answer is given.
    on([&] {
        facade->findInquiriesByLocalComputer(nullptr, listed, failed());
        facade->findInquiriesByLocalComputer(local, listed, failed());
        atOnce = answers.size();
        facade->serverDO_Repo()->creator().registerType<InquiriesImpl>();
        local->mComputer = new Computer();
        local->mComputer->setIdentity("Computer~pc4");
        facade->findInquiriesByLocalComputer(local, listed, failed());
    });
    settle();
    EXPECT_EQ(atOnce, 1u) << "only the empty local computer is refused within the call";
    // No write has to be accepted here, in contrast to the two tests before: answering the list's
    // subscription is enough.
    deliver("Inquiries~pc4", serverEntry("Inquiries", { { "Inquiry~41", "Inquiry~41" } }));
    deliver("Inquiry~41", serverEntry("Inquiry", {}));
    EXPECT_EQ(answers, (Lines { failure(hx::sl_WrongState), failure(hx::hx_DoesNotExists), "listed Inquiry~41" }));

    answers.clear();
    on([&] {
        // Registered later under the same type name, this class now makes the "Inquiries" objects
        // in place of the earlier one. It is no computer's list, so the look-up ends with
        // sl_WrongType although the entry is well formed.
        facade->serverDO_Repo()->creator().registerType<AccountOnlyInquiries>();
        // A new identity is needed, since the list of pc4 was already made with the former class.
        local->mComputer->setIdentity("Computer~pc5");
        facade->findInquiriesByLocalComputer(local, listed, failed());
    });
    settle();
    deliver("Inquiries~pc5", serverEntry("Inquiries", { { "Inquiry~41", "Inquiry~41" } }));
    EXPECT_EQ(answers, Lines { failure(hx::sl_WrongType) });
    // Releases the computer on the worker instead of leaving it to the end of the test on another
    // thread.
    on([&] { local->mComputer = nullptr; });
}

// Identities come from the store, so a peer can point a typed look-up at another class.
TEST_F(ConnectedFacadeTest, TypedLookUpsRefuseAnotherClass)
{
    std::string const wrong = failure(hx::sl_WrongType);
    // The failures carry nothing but the error, so the order of the three answers tells which
    // look-up each belongs to. The right computer in the middle shows that the class check does
    // not refuse everything.
    on([&] {
        facade->serverDO_Repo()->creator().registerType<Computer>();
        facade->findComputer(Identity("Inquiry~9"), found<Computer>(), failed());
        facade->findComputer(Identity("Computer~pc1"), found<Computer>(), failed());
        facade->findSupporter(
            Identity("homeB/Session~4"),
            [this](SmartPtr<application::dm::Supporter> const&) { answers.push_back("supporter"); }, failed());
    });
    settle();
    deliver("Inquiry~9", serverEntry("Inquiry", {}));
    deliver("Computer~pc1", serverEntry("Computer", {}));
    deliver("homeB/Session~4", sessionEntry("Session", "SessionName~1"));
    EXPECT_EQ(answers, (Lines { wrong, "found Computer~pc1", wrong }));
}

// A published user whose value is the address of its resource.
template <class Kind> class PublishedUser : public Kind {
public:
    // The user's identity is its full address with the home, because it has to lead other
    // processes to the published object.
    application::dm::UserIdentity userIdentity() const override
    {
        // The base class depends on the template parameter, so the inherited method is found only
        // through this.
        return application::dm::UserIdentity(this->getAddr());
    }
    hx::threading::LOGON_SESSION_ID windowsSessionId() const override { return hx::threading::SessionId1; }
    application::dm::UAC_Level_State levelableState() const override { return application::dm::Levelable_by_Myself; }
    application::dm::WindowsSessionResourceIdentity resourceIdentity() const override
    {
        return application::dm::WindowsSessionResourceIdentity(mResource);
    }
    std::string logonName() const override { return "logon"; }
    application::dm::ComputerIdentity computerIdentity() const override
    {
        application::dm::ComputerIdentity computer;
        computer.assign(mComputer);
        return computer;
    }
    // Writes the resource before the computer, the order in which deserialize reads them back and
    // in which userEntry writes them as text. A change in one has to be made in all three.
    void serialize(sl::Message& message) const override
    {
        sl::Message::WriteComplexType record(message, "User");
        message.WriteString(mResource);
        message.WriteString(mComputer);
    }
    // Fills this object from the record and returns it, so both fields keep their old values until
    // a message is read.
    application::dm::DistributedDO_Base* deserialize(sl::Message& message) override
    {
        sl::Message::ReadComplexType record(message);
        message.ReadString(mResource);
        message.ReadString(mComputer);
        return this;
    }
    // Its own form whatever the writer's version.
    application::dm::DistributedDO_Base* deserialize(sl::Message& message, vorna::VersionInfo const&) override
    {
        return deserialize(message);
    }

    // The address of the user's resource with its home, for example
    // homeB/WindowsSessionResource~1. Empty in an object that was neither loaded nor set.
    std::string mResource;
    // The identity of the user's computer, a server object and therefore without a home. Empty
    // means that the user names no computer.
    std::string mComputer;
};

// How a computer's entry describes one of its users. The address and the type name are the parts
// that vary: the address is the key that gets subscribed to when the computer's users are looked
// up, so the type has to fit it.
std::string userDescription(std::string const& user, std::string const& type)
{
    return "[[\"1.4\",\"" + user + "\",\"WindowsSessionResource~x\",0,1,\"" + type
        + "\",\"logon\",\"guest\",4242,\"2023-11-14T22:13:20:250Z\"]]";
}

// The entry published under a user's address, in the form that PublishedUser reads: the resource,
// then the computer. The default is the computer that the fixture below has loaded.
Entry userEntry(std::string const& type, std::string const& resource, std::string const& computer = "Computer~pc2")
{
    return { { "$type", type }, { "$version", "1.0" }, { "$value", "[[\"" + resource + "\",\"" + computer + "\"]]" },
        { "$home", "HOME_ONLINE" } };
}

// A login session's resource with nothing published yet.
Entry resourceEntry()
{
    // The value is put together from repeated pieces: one list of seven elements, and a group that
    // holds "1.0" and this list twice. The group is used six times and the list once more by
    // itself, so the nesting has to be changed in one place only.
    std::string const url = "[\"\",\"\",\"\",\"\",\"\",\"\",\"\",0]";
    std::string const pair = "[\"1.0\"," + url + "," + url + "]";
    std::string const value = "[[0,0,\"\"," + pair + "," + pair + "," + pair + "," + url
        + ",\"\",\"\",\"\",false,false,\"\"," + pair + "," + pair + "," + pair + ",\"\"]]";
    return { { "$type", "WindowsSessionResource" }, { "$version", "1.3" }, { "$value", value },
        { "$home", "HOME_ONLINE" } };
}

struct UsersOfAComputerTest : ConnectedFacadeTest {
    // Runs after the base constructor, so the facade exists and can take further types. It then
    // loads a computer that names two users in two other processes, which is the starting point of
    // the tests.
    UsersOfAComputerTest()
    {
        on([&] {
            facade->serverDO_Repo()->creator().registerType<Computer>();
            facade->distributedDO_Repo()->creator().registerType<PublishedUser<application::dm::LoggedOnUser>>();
            facade->distributedDO_Repo()->creator().registerType<PublishedUser<application::dm::ConsoleUser>>();
            facade->distributedDO_Repo()->creator().registerType<application::dm::WindowsSessionResourceImpl>();
            // Only keeps the object found. A failure goes into the answers, and the computer then
            // stays empty.
            facade->findComputer(
                Identity("Computer~pc2"), [this](SmartPtr<Computer> const& found) { computer = found; }, failed());
        });
        settle();
        deliver("Computer~pc2",
            serverEntry("Computer",
                { { "TemporaryUserDescription~a", userDescription("homeB/LoggedOnUser~anna", "LoggedOnUser") },
                    { "TemporaryUserDescription~b", userDescription("homeC/ConsoleUser~ben", "ConsoleUser") } }));
    }
    // Writes one line for each pair and then their number, so an empty result is recorded too, as
    // "pairs 0", and a second report would be seen.
    std::function<void(DO_Repository::UsersWithResources const&)> paired()
    {
        return [this](DO_Repository::UsersWithResources const& pairs) {
            for (DO_Repository::UserWithResource const& pair : *pairs)
                answers.push_back(pair.first->getIdentity() + " at " + pair.second->getAddr());
            answers.push_back("pairs " + std::to_string(pairs->size()));
        };
    }

    // Set by the constructor's look-up. A constructor cannot end a test, so the tests check it
    // before they use it.
    SmartPtr<Computer> computer;
};

// Goes from the computer to its two users and from each user to its resource. One resource exists
// and the other is refused, so a single pair is reported and the missing one causes no error.
TEST_F(UsersOfAComputerTest, OnlyAUserWhoseResourceIsPublishedIsPaired)
{
    ASSERT_TRUE(computer);
    on([&] { facade->findUserWithResourcesByComputer(computer, paired(), failed()); });
    settle();
    deliver("homeB/LoggedOnUser~anna", userEntry("LoggedOnUser", "homeB/WindowsSessionResource~1"));
    deliver("homeC/ConsoleUser~ben", userEntry("ConsoleUser", "homeC/WindowsSessionResource~2"));
    // Both users are known by now. Nothing is reported in parts: the answer waits until each
    // resource has either come or failed.
    EXPECT_TRUE(answers.empty()) << "the resources are still missing";
    deliver("homeB/WindowsSessionResource~1", resourceEntry());
    refuse("homeC/WindowsSessionResource~2", hx::hx_DoesNotExists);
    EXPECT_EQ(answers, (Lines { "LoggedOnUser~anna at homeB/WindowsSessionResource~1", "pairs 1" }));
}

TEST_F(UsersOfAComputerTest, AnEmptyComputerGivesAnEmptyListAtOnceAndAnotherClassIsLeftOut)
{
    ASSERT_TRUE(computer);
    on([&] {
        // Without a computer there is nothing to wait for, so the empty list comes inside the call
        // as a success and not as an error.
        facade->findUsersOfComputer(
            {},
            [this](
                DO_Repository::ObjectList const& list) { answers.push_back("users " + std::to_string(list->size())); },
            failed());
        EXPECT_EQ(answers, Lines { "users 0" }) << "inside the call";
        facade->findUserWithResourcesByComputer(computer, paired(), failed());
    });
    settle();
    // A peer publishes something else at a user's address; it is no user and pairs with nothing.
    deliver("homeB/LoggedOnUser~anna", sessionEntry("Session", "SessionName~1"));
    // This user lives in homeC and its resource in homeB. The resource is found by the address
    // that the user names, whatever home the user itself has.
    deliver("homeC/ConsoleUser~ben", userEntry("ConsoleUser", "homeB/WindowsSessionResource~1"));
    deliver("homeB/WindowsSessionResource~1", resourceEntry());
    EXPECT_EQ(answers, (Lines { "users 0", "ConsoleUser~ben at homeB/WindowsSessionResource~1", "pairs 1" }));
}

// Three look-ups share the same entries. The session at homeC/Session~2 is no resource: the list
// for the computer leaves it out, while the look-up for that one user has to fail with
// sl_WrongType.
TEST_F(UsersOfAComputerTest, ResourcesOfAComputersUsersAndOfOneUser)
{
    ASSERT_TRUE(computer);
    on([&] {
        facade->findResourcesByComputer(
            computer,
            [this](DO_Repository::ObjectList const& list) {
                for (SmartPtr<DomainObject> const& resource : *list)
                    answers.push_back("listed " + resource->getIdentity());
            },
            failed());
        // Notes the address, while the list notes identities. The first resource is reported by
        // both look-ups, and the different texts keep the two reports apart.
        auto const resource = [this](SmartPtr<application::dm::WindowsSessionResource> const& found) {
            answers.push_back("resource " + found->getAddr());
        };
        facade->findWindowsResourceOfUserIdentity(
            application::dm::UserIdentity("homeB/LoggedOnUser~anna"), resource, failed());
        // A peer publishes a session where a resource belongs.
        facade->findWindowsResourceOfUserIdentity(
            application::dm::UserIdentity("homeC/ConsoleUser~ben"), resource, failed());
    });
    settle();
    deliver("homeB/LoggedOnUser~anna", userEntry("LoggedOnUser", "homeB/WindowsSessionResource~1"));
    deliver("homeC/ConsoleUser~ben", userEntry("ConsoleUser", "homeC/Session~2"));
    deliver("homeB/WindowsSessionResource~1", resourceEntry());
    deliver("homeC/Session~2", sessionEntry("Session", "SessionName~2"));
    // The list and the failing look-up both wait for the last entry; either may report first.
    std::sort(answers.begin(), answers.end());
    // In sorted order "error" comes before "listed" and "listed" before "resource", so the
    // comparison does not depend on which look-up finished first.
    EXPECT_EQ(answers,
        (Lines {
            failure(hx::sl_WrongType), "listed WindowsSessionResource~1", "resource homeB/WindowsSessionResource~1" }));
}

// The pairs follow the user list; two users at one address share its resource.
TEST_F(UsersOfAComputerTest, PairsFollowTheUserList)
{
    on([&] {
        // A user made in place, with only an identity and the address of its resource; that
        // address is what the pairing goes by.
        auto const user = [](std::string const& name, std::string const& resource) {
            SmartPtr<PublishedUser<application::dm::LoggedOnUser>> const made(
                new PublishedUser<application::dm::LoggedOnUser>());
            made->setIdentity(name);
            made->mResource = resource;
            return SmartPtr<DomainObject>(made);
        };
        // Stands for another process's resource: marked as a foreign copy and given its address
        // directly, without going through the store.
        auto const resource = [](std::string const& address) {
            SmartPtr<application::dm::WindowsSessionResourceImpl> const made(
                new application::dm::WindowsSessionResourceImpl());
            made->setForeignCopy(true);
            made->setAddr(address);
            return SmartPtr<DomainObject>(made);
        };
        // Expected pairing: u1 and u4 both name h/R~2 and share it, u3 gets h/R~1, and u2 is
        // dropped because nothing is at h/R~9. No user names h/R~3, so it does not appear.
        DO_Repository::ObjectList const users(new DO_Repository::ObjectList::element_type(
            { user("u1", "h/R~2"), user("u2", "h/R~9"), user("u3", "h/R~1"), user("u4", "h/R~2") }));
        DO_Repository::ObjectList const resources(
            new DO_Repository::ObjectList::element_type({ resource("h/R~1"), resource("h/R~2"), resource("h/R~3") }));
        // The resources come first in the call, yet the result keeps the order of the users. The
        // pairing is done before the call returns and needs no facade object.
        DO_Repository::zipResourcesAndUser(resources, users, paired());
    });
    EXPECT_EQ(answers, (Lines { "u1 at h/R~2", "u3 at h/R~1", "u4 at h/R~2", "pairs 3" }));
}

// A user leads to the computer it names, and through it to the computer's inquiry list.
TEST_F(UsersOfAComputerTest, AUserLeadsToItsComputerAndItsInquiryList)
{
    ASSERT_TRUE(computer);
    on([&] {
        facade->serverDO_Repo()->creator().registerType<InquiriesImpl>();
        // The fixture has already loaded the computer that this user names, so the user's entry is
        // all that is still needed for an answer.
        facade->findComputerByUserIdentity(
            application::dm::UserIdentity("homeB/LoggedOnUser~anna"), found<Computer>(), failed());
    });
    deliver("homeB/LoggedOnUser~anna", userEntry("LoggedOnUser", "homeB/WindowsSessionResource~1", "Computer~pc2"));
    EXPECT_EQ(answers, Lines { "found Computer~pc2" });

    answers.clear();
    on([&] {
        rpc->calls.clear();
        SmartPtr<PublishedUser<application::dm::LoggedOnUser>> const user(
            new PublishedUser<application::dm::LoggedOnUser>());
        // The user names no computer yet and gets hx_WrongName, although the computer is filled in
        // on the next line. What it names is therefore read during the call.
        facade->findComputerInquiriesByUser(user, found<ComputerInquiries>(), failed());
        user->mComputer = "Computer~pc2";
        facade->findComputerInquiriesByUser(user, found<ComputerInquiries>(), failed());
    });
    settle();
    on([&] {
        // One write for two requests: the user without a computer has caused none. The key takes
        // its name from the computer, so Computer~pc2 leads to Inquiries~pc2.
        ASSERT_EQ(rpc->callsTo("kvs::combine_and_rm_w_lockCode").size(), 1u);
        EXPECT_EQ(rpc->callsTo("kvs::combine_and_rm_w_lockCode")[0].params.rfind("[\"Inquiries~pc2\",\"\",", 0), 0u);
        rpc->callsTo("kvs::combine_and_rm_w_lockCode")[0].onResult("[]");
    });
    settle();
    deliver("Inquiries~pc2", serverEntry("Inquiries", {}));
    EXPECT_EQ(answers, (Lines { failure(hx::hx_WrongName), "found Inquiries~pc2" })) << "a user naming no computer";
}

// The owner of a support request as its "cAssignedTo" value holds it.
std::string ownerText(std::string const& user)
{
    // Only the owner's address varies, and it is the part the look-ups follow. The account and
    // computer written beside it are not what is asked for next: the chain goes to the published
    // owner.
    return "[[\"1.0\",[\"1.1\",\"" + user
        + "\",\"Computer~pc1\",\"CompanyAccount~A1\",\"Supporter\",\"\",\"Rita\",\"Levelable_by_Myself\",1,"
          "\"Follow_Supporter\",\"abcdefghijklmno\",\"rita\"],\"2023-11-14T22:13:20:250Z\"]]";
}

Entry supporterEntry(std::string const& account)
{
    // The supporter's account stands directly behind the nested user record. Given an empty
    // account, the entry describes a supporter who names none.
    std::string const user = "[\"rita\",\"Rita\",\"Computer~pc2\",\"\",4,\"\",1,1,\"\",\"\",false,\"osLinux\"]";
    return { { "$type", "Supporter" }, { "$version", "1.1" },
        { "$value", "[[" + user + ",\"" + account + "\",\"\",\"\",\"\",\"rita\"]]" }, { "$home", "HOME_ONLINE" } };
}

struct AccountOfOwnerTest : ConnectedFacadeTest {
    // Beside the supporter it registers a plain user, so that an owner of the wrong class can be
    // loaded and then refused for its class.
    AccountOfOwnerTest()
    {
        on([&] {
            facade->serverDO_Repo()->creator().registerType<CompanyAccount>();
            facade->distributedDO_Repo()->creator().registerType<application::dm::Supporter>();
            facade->distributedDO_Repo()->creator().registerType<PublishedUser<application::dm::LoggedOnUser>>();
        });
    }
};

// Follows four links: the session name to Inquiry~7, its owner to homeB/Supporter~1, and the
// account named by that supporter to CompanyAccount~A1. The subscriptions show one request for
// each link, in this order.
TEST_F(AccountOfOwnerTest, ASessionNameLeadsThroughTheAssignedSupporterToItsAccount)
{
    on([&] {
        facade->findCompanyAccountOfInquiryOwnerBySessionNameIdentity(
            SessionNameIdentity("4711"), found<CompanyAccount>(), failed());
    });
    deliver("SessionName~4711", serverEntry("SessionName", { { "Inquiry", "Inquiry~7" } }));
    deliver("Inquiry~7", serverEntry("Inquiry", { { "cAssignedTo", ownerText("homeB/Supporter~1") } }));
    deliver("homeB/Supporter~1", supporterEntry("CompanyAccount~A1"));
    deliver("CompanyAccount~A1", serverEntry("CompanyAccount", {}));
    EXPECT_EQ(answers, Lines { "found CompanyAccount~A1" });
    EXPECT_EQ(subscribed(),
        (Lines { "[\"SessionName~4711\"]", "[\"Inquiry~7\"]", "[\"homeB/Supporter~1\"]", "[\"CompanyAccount~A1\"]" }));
}

TEST_F(AccountOfOwnerTest, AnOwnerThatIsMissingOrNoSupporterWithAnAccountFails)
{
    // One way for the owner to lead to no account. The first two rows fail at the inquiry itself,
    // the other two only once the owner's entry has arrived.
    struct Row {
        char const* name;
        char const* assignedTo; // null: no owner key; unread where an owner is named
        // The address of the owner. When it is set, ownerText builds the value, and assignedTo
        // only has to be other than null.
        std::string owner;
        Entry ownerEntry;
        hx::ErrorID error;
    };
    // An owner key that is absent and one that cannot be read give the same error, so a caller
    // cannot tell them apart. An owner of the wrong class and a supporter without an account each
    // have an error of their own.
    Row const rows[] = {
        { "unassigned", nullptr, "", {}, hx::hx_DoesNotExists },
        { "owner does not read", "[[\"1.0\",[\"1.1\"]]]", "", {}, hx::hx_DoesNotExists },
        { "owner is no supporter", "", "homeB/LoggedOnUser~1",
            userEntry("LoggedOnUser", "homeB/WindowsSessionResource~1"), hx::sl_WrongType },
        { "supporter logged off", "", "homeB/Supporter~2", supporterEntry(""), hx::hx_WrongName },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        answers.clear();
        on([&] {
            SmartPtr<application::dm::Inquiry> const inquiry(new application::dm::Inquiry());
            inquiry->setIdentity("Inquiry~1");
            // Adds the owner key to an inquiry made here, as an update from the store would.
            // Without a value the key is left out entirely, which is the first row's case.
            if (row.assignedTo)
                inquiry->combine(
                    { { "cAssignedTo", row.owner.empty() ? row.assignedTo : ownerText(row.owner) } }, "1.0");
            facade->findCompanyAccountOfInquiryOwner(inquiry, found<CompanyAccount>(), failed());
            EXPECT_TRUE(answers.empty()) << "reported after the call returns";
        });
        settle();
        // The first two rows never ask for an owner, so there is nothing to deliver.
        if (!row.owner.empty())
            deliver(row.owner, row.ownerEntry);
        EXPECT_EQ(answers, Lines { failure(row.error) });
    }
    on([&] {
        facade->findCompanyAccountOfInquiryOwner({}, found<CompanyAccount>(), failed());
        // The last row's answer is still in the list, so only the newest one is looked at.
        EXPECT_EQ(answers.back(), failure(hx::sl_WrongState)) << "an empty inquiry, at once";
    });
}

TEST_F(AccountOfOwnerTest, APublicNumberLeadsToItsAccountAndItsLists)
{
    using ByNumber = void (DO_Repository::*)(application::dm::CompanyAccountNameIdentity const&,
        DO_Repository::OnFound const&, application::service::OnError const&);
    // One look-up that starts from a public number, and the names on its way. Without a list the
    // account itself is the result.
    struct Row {
        ByNumber look;
        char const* number;
        char const* account;
        char const* type;
        char const* list;
    } const rows[] = {
        { &DO_Repository::findInquiriesFromCompanyAccountNameIdentity, "4711", "A1", "Inquiries", "Inquiries~A1" },
        { &DO_Repository::findAssignedComputersFromCompanyAccountNameIdentity, "4712", "A2", "AssignedComputers",
            "AssignedComputers~A2" },
        { &DO_Repository::findOrCreateAssignedComputersFromCompanyAccountIdentity, "4713", "A3", "AssignedComputers",
            "AssignedComputers~A3" },
        { &DO_Repository::findCompanyAccountFromCompanyAccountNameIdentity, "4714", "A4", nullptr, nullptr },
    };
    // Three classes on top of those the fixture registers: the object under the public number and
    // the two kinds of list that the rows lead to.
    on([&] {
        facade->serverDO_Repo()->creator().registerType<application::dm::CompanyAccountName>();
        facade->serverDO_Repo()->creator().registerType<InquiriesImpl>();
        facade->serverDO_Repo()->creator().registerType<application::dm::AssignedComputers>();
    });
    // Every row has its own number and account, because all of them run on one facade and an
    // account already loaded would not be asked for again.
    for (Row const& row : rows) {
        SCOPED_TRACE(row.number);
        answers.clear();
        on([&] {
            (facade.get()->*row.look)(
                application::dm::CompanyAccountNameIdentity(row.number), found<DomainObject>(), failed());
        });
        std::string const account = "CompanyAccount~" + std::string(row.account);
        // The object under the number names its account in a key called like its own type. For
        // 4711 that is CompanyAccount~A1, which is delivered next.
        deliver("CompanyAccountName~" + std::string(row.number),
            serverEntry("CompanyAccountName", { { "CompanyAccountName", account } }));
        deliver(account, serverEntry("CompanyAccount", {}));
        if (row.list)
            deliver(row.list, serverEntry(row.type, {}));
        // The chain may report only its end. The account on the way to a list must not show up as
        // a second "found".
        EXPECT_EQ(answers, Lines { "found " + std::string(row.list ? row.list : account.c_str()) });
    }
    // A peer writes an object of another type under a public number.
    answers.clear();
    on([&] {
        // Inquiry is a registered type, so the object can be made from the entry, and it is the
        // check of its class that ends the chain.
        facade->findInquiriesFromCompanyAccountNameIdentity(
            application::dm::CompanyAccountNameIdentity("4715"), found<DomainObject>(), failed());
    });
    deliver("CompanyAccountName~4715", serverEntry("Inquiry", {}));
    EXPECT_EQ(answers, Lines { failure(hx::sl_WrongType) });
}

TEST_F(AccountOfOwnerTest, AnAccountsOrASupportersIdentityLeadsToTheAccountsLists)
{
    using ByIdentity = void (DO_Repository::*)(application::dm::CompanyAccountIdentity const&,
        DO_Repository::OnFound const&, application::service::OnError const&);
    using BySupporter = void (DO_Repository::*)(SmartPtr<application::dm::Supporter> const&,
        DO_Repository::OnFound const&, application::service::OnError const&);
    // Exactly one of the two method pointers is set. It decides whether the look-up starts from
    // the account's identity or from a supporter who names that account.
    struct Row {
        ByIdentity byIdentity;
        BySupporter bySupporter;
        char const* account;
        char const* type;
        char const* list;
    } const rows[] = {
        { &DO_Repository::findInquiriesFromCompanyAccountIdentity, nullptr, "A1", "Inquiries", "Inquiries~A1" },
        { &DO_Repository::findOrCreateInquiriesFromCompanyAccountIdentity, nullptr, "A2", "Inquiries", "Inquiries~A2" },
        { &DO_Repository::findInquiriesArchiveFromCompanyAccountIdentity, nullptr, "A3", "InquiriesArchive",
            "InquiriesArchive~A3" },
        { &DO_Repository::findOrCreateInquiriesArchiveFromCompanyAccountIdentity, nullptr, "A4", "InquiriesArchive",
            "InquiriesArchive~A4" },
        { &DO_Repository::findAssignedComputersFromCompanyAccountIdentity, nullptr, "A5", "AssignedComputers",
            "AssignedComputers~A5" },
        { &DO_Repository::findOrCreateAssignedComputersFromCompanyAccountIdentity, nullptr, "A6", "AssignedComputers",
            "AssignedComputers~A6" },
        { &DO_Repository::findCompanyAccountFromCompanyAccountIdentity, nullptr, "A7", nullptr, nullptr },
        { nullptr, &DO_Repository::findInquiriesFromSupporter, "A8", "Inquiries", "Inquiries~A8" },
        { nullptr, &DO_Repository::findInquiriesArchiveFromSupporter, "A9", "InquiriesArchive", "InquiriesArchive~A9" },
        { nullptr, &DO_Repository::findOrCreateInquiriesArchiveFromSupporter, "A10", "InquiriesArchive",
            "InquiriesArchive~A10" },
    };
    on([&] {
        facade->serverDO_Repo()->creator().registerType<InquiriesImpl>();
        facade->serverDO_Repo()->creator().registerType<application::dm::InquiriesArchive>();
        facade->serverDO_Repo()->creator().registerType<application::dm::AssignedComputers>();
    });
    // The find-or-create rows are given a list that exists, so they take the same path as the
    // plain finds and have no write to be accepted.
    for (Row const& row : rows) {
        SCOPED_TRACE(row.account);
        answers.clear();
        // Built from the bare name, it also serves as the full key: for "A1" it reads as
        // "CompanyAccount~A1" where the account is delivered.
        application::dm::CompanyAccountIdentity const identity(row.account);
        on([&] {
            if (row.byIdentity) {
                (facade.get()->*row.byIdentity)(identity, found<DomainObject>(), failed());
                return;
            }
            SmartPtr<application::dm::Supporter> const supporter(new application::dm::Supporter());
            // Only the last argument matters here: it ties the supporter to the row's account.
            supporter->set("Rita", "rita", "", "", 1, identity);
            (facade.get()->*row.bySupporter)(supporter, found<DomainObject>(), failed());
            // Read at the call: a later change leads nowhere else.
            supporter->set("Rita", "rita", "", "", 1, application::dm::CompanyAccountIdentity("other"));
        });
        // Also the rows that want nothing but a list first load the account and derive the list
        // from it.
        deliver(identity, serverEntry("CompanyAccount", {}));
        if (row.list)
            deliver(row.list, serverEntry(row.type, {}));
        EXPECT_EQ(answers, Lines { "found " + std::string(row.list ? row.list : identity.c_str()) });
    }
}

// A missing list would be created, but a missing account stands one step earlier. Its
// hx_DoesNotExists has to end the chain, or a list would be written for an account that does not
// exist.
TEST_F(AccountOfOwnerTest, AnAccountNotFoundEndsTheChainAndCreatesNothing)
{
    on([&] {
        rpc->calls.clear();
        facade->findOrCreateInquiriesFromCompanyAccountIdentity(
            application::dm::CompanyAccountIdentity("A1"), found<DomainObject>(), failed());
    });
    refuse("CompanyAccount~A1", hx::hx_DoesNotExists);
    EXPECT_EQ(answers, Lines { failure(hx::hx_DoesNotExists) });
    on([&] { EXPECT_TRUE(rpc->callsTo("kvs::combine_and_rm_w_lockCode").empty()); });
}

using application::dm::CompanyAccountIdentity;
using application::service::CompanyAccountFactory;
using Call = FakeRpcService::Call;

// A login object whose state the test sets.
class SetLogin : public application::dm::Authentication {
public:
    // Logging in and out do nothing and never call back. A test changes the state through loggedIn
    // instead.
    void login_wAccount(std::string const&, std::string const&, Callback const&) override { }
    void logoff(Callback const&) override { }
    SmartPtr<service::CompanyProperties> companyProperties() const override
    {
        // New properties at every call, so a change that one caller makes is not seen by the next.
        return SmartPtr<service::CompanyProperties>(new service::CompanyProperties());
    }
    SmartPtr<service::SupporterDescriptionValue> supporterConfig() const override { return {}; }
    // The same account that the tests below ask for.
    CompanyAccountIdentity companyIdentity() const override { return CompanyAccountIdentity("A1"); }
    bool isLoggedIn() const override { return loggedIn; }
    application::dm::DateTime lastLogon() const override { return {}; }
    bool isWorking() const override { return true; }

    // False from the start, so a test that does not call logIn runs without a login.
    bool loggedIn = false;
};

// Chooses which of the facade's two find-or-create calls for company accounts a test goes through.
enum class Admin { Local, Team };

// The company-account factory's find-or-create, each store call answered by the test: refused
// logins, the number attempts and their bound, the joined lists and the facade's end.
struct CompanyAccountFactoryTest : ConnectedFacadeTest {
    // The login object goes to the local repository, where the facade finds it as its
    // Authentication. The other types are what a new account consists of: the account, its public
    // number and three lists.
    CompanyAccountFactoryTest()
    {
        on([&] {
            facade->localRepo()->creator().registerType<SetLogin>();
            auto& server = facade->serverDO_Repo()->creator();
            server.registerType<CompanyAccount>();
            server.registerType<application::dm::CompanyAccountName>();
            server.registerType<InquiriesImpl>();
            server.registerType<application::dm::AssignedComputers>();
            server.registerType<application::dm::InquiriesArchive>();
        });
    }
    void logIn()
    {
        on([&] {
            // The cast relies on SetLogin being the class registered for the login. The facade
            // gives out one shared instance, so the state set here is the one that is read when an
            // account is asked for.
            hx::smart_ptr::static_pointer_cast<SetLogin>(facade->instance<application::dm::Authentication>())->loggedIn
                = true;
        });
    }
    // Asks for account "A1" as the admin kind; true when an answer came within the call.
    bool ask(Admin admin)
    {
        // The result says whether the list holds anything after the call. Answers left from before
        // would make it true, so a test clears them first.
        bool atOnce = false;
        on([&] {
            auto const found
                = [this](SmartPtr<DomainObject> const& object) { answers.push_back("found " + object->getIdentity()); };
            auto const failed = [this](hx::ErrorID id) { answers.push_back(failure(id)); };
            if (admin == Admin::Local) {
                facade->createOrFindCompanyAccountForLocalAdmin(CompanyAccountIdentity("A1"), found, failed);
            } else {
                SmartPtr<service::CompanyProperties> const properties(new service::CompanyProperties());
                properties->mName = "Acme";
                facade->createOrFindCompanyAccountForTeamAdmin(properties, CompanyAccountIdentity("A1"), found, failed);
            }
            atOnce = !answers.empty();
        });
        return atOnce;
    }
    // The store calls of `method` whose first parameter is `key`, or starts with it.
    std::vector<Call> calls(std::string const& method, std::string const& key)
    {
        // The calls are returned as copies and can be answered later, even after the facade has
        // gone. The key is matched as a beginning: "CompanyAccountName~" takes any number, while a
        // key with its closing quote, such as Inquiries~A1", excludes Inquiries~A10.
        std::vector<Call> found;
        on([&] {
            for (Call const& call : rpc->callsTo(method))
                if (call.params.rfind("[\"" + key, 0) == 0)
                    found.push_back(call);
        });
        return found;
    }
    std::vector<Call> writes(std::string const& key) { return calls("kvs::combine_and_rm_w_lockCode", key); }
    // Ends the last call with `answer` on the worker.
    void answer(std::vector<Call> const& found, std::function<void(Call const&)> const& answer)
    {
        // Only this helper ends if there is no such call; the test goes on with the failure
        // recorded. Of several calls the newest is answered.
        ASSERT_FALSE(found.empty());
        on([&] { answer(found.back()); });
        settle();
    }
    void refuseLast(std::vector<Call> const& found, hx::ErrorID id)
    {
        answer(found, [id](Call const& call) { call.onFailure(id); });
    }
    // The write under `key` accepted and the object's first data delivered to its subscription.
    void made(std::string const& key, std::string const& subscribe)
    {
        // The closing quote is added to the key so that exactly this object's write is accepted
        // and no other that begins alike.
        answer(writes(key + "\""), [](Call const& call) { call.onResult("[]"); });
        // The type is the part of the key before the tilde, so "Inquiries~A1" is delivered as an
        // "Inquiries" object without further properties.
        service::KeyValueService::Map const entry { { "$type", key.substr(0, key.find('~')) }, { "$version", "1.0" } };
        // The method is a parameter because an object written with a lock code is also subscribed
        // to with one, while the lists and the account use the plain subscription. Taking the last
        // match skips the refused find's older subscription of the account.
        answer(calls(subscribe, key + "\""),
            [&](Call const& call) { call.onResult(service::middleware::encodeArgs(entry)); });
    }
    // Past the find: the account is not on the server.
    void notFound()
    {
        // Settles first, so that the find's subscription has been recorded by the time it is
        // refused.
        settle();
        refuse("CompanyAccount~A1", hx::hx_DoesNotExists);
    }
};

// The login is checked before anything else. This is the one refusal of the factory that comes
// inside the call, and it holds for both kinds of admin.
TEST_F(CompanyAccountFactoryTest, WithoutALoginEitherKindFailsWithinTheCallAndAsksNothing)
{
    for (Admin admin : { Admin::Local, Admin::Team }) {
        SCOPED_TRACE(admin == Admin::Local ? "local" : "team");
        answers.clear();
        EXPECT_TRUE(ask(admin));
        settle();
        EXPECT_EQ(answers, Lines { failure(hx::sl_SessionNotAuthenticated) });
        on([&] {
            // Reports each unexpected request with its address and parameters instead of a bare
            // count.
            for (Call const& call : rpc->callsBesidesRenewal())
                ADD_FAILURE() << call.addr << " " << call.params;
        });
    }
}

// A taken number (the store refuses its lock code) draws a new number and a new lock code; the
// tenth refusal ends the request with its error instead of asking for ever.
TEST_F(CompanyAccountFactoryTest, EveryAttemptHasANewNumberAndLockCodeUpToTheBound)
{
    // Logged in and told that the account is missing, the factory is brought to its first write of
    // a public number.
    logIn();
    EXPECT_FALSE(ask(Admin::Local));
    notFound();
    std::set<std::string> numbers;
    std::set<std::string> lockCodes;
    // Captures the number, ten digits from 0 to 8, and the lock code, sixteen characters out of 0
    // to 8 and a to y. The raw string needs its own delimiter because the pattern itself contains
    // a bracket followed by a quote.
    std::regex const attempt(R"re(\["CompanyAccountName~([0-8]{10})","([0-8a-y]{16})",.*)re");
    for (int tried = 1; tried <= CompanyAccountFactory::cMaxNumberAttempts; ++tried) {
        SCOPED_TRACE(tried);
        std::vector<Call> const attempts = writes("CompanyAccountName~");
        // One new write for each refusal: in the third round there have to be exactly three. More
        // would mean that attempts run side by side, fewer that the factory gave up early.
        ASSERT_EQ(attempts.size(), size_t(tried));
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(attempts.back().params, parts, attempt)) << attempts.back().params;
        // Equal values fall together in a set, so the sizes compared at the end reach the bound
        // only if no number and no lock code was used twice.
        numbers.insert(parts[1]);
        lockCodes.insert(parts[2]);
        EXPECT_TRUE(answers.empty());
        refuseLast(attempts, hx::dl_WrongLockCode);
    }
    EXPECT_EQ(answers, Lines { failure(hx::dl_WrongLockCode) });
    EXPECT_EQ(numbers.size(), size_t(CompanyAccountFactory::cMaxNumberAttempts));
    EXPECT_EQ(lockCodes.size(), size_t(CompanyAccountFactory::cMaxNumberAttempts));
    // Leaves time for one attempt too many, which the count on the next line would show. The lists
    // are asked for only once a number is taken, so none has been written.
    settle();
    EXPECT_EQ(writes("CompanyAccountName~").size(), size_t(CompanyAccountFactory::cMaxNumberAttempts));
    EXPECT_TRUE(writes("Inquiries~").empty());
}

// The three lists are asked for together; one refused is reported once, after the other two,
// and no account is made.
TEST_F(CompanyAccountFactoryTest, AFailedListIsReportedAfterTheOthersAnsweredAndMakesNoAccount)
{
    logIn();
    ask(Admin::Local);
    notFound();
    std::vector<Call> const number = writes("CompanyAccountName~");
    ASSERT_EQ(number.size(), 1u);
    // The key stands between the first two quotes. The parameters begin with [" and so it starts
    // at position 2; the length is the position of the next quote less 2.
    std::string const key = number[0].params.substr(2, number[0].params.find('"', 2) - 2);
    // With the number accepted and loaded, the three lists are asked for.
    made(key, "kvs::subscribe_w_lockCode");
    Lines lists;
    on([&] {
        for (Call const& call : rpc->callsTo("kvs::combine_and_rm_w_lockCode"))
            if (call.params.rfind("[\"CompanyAccountName~", 0) != 0)
                lists.push_back(call.params.substr(0, call.params.find(',', call.params.find(',') + 1)));
    });
    EXPECT_EQ(
        lists, (Lines { R"(["Inquiries~A1","")", R"(["AssignedComputers~A1","")", R"(["InquiriesArchive~A1","")" }));
    // The first list fails before the other two have answered. The error is held back until the
    // last of them has come, so the caller hears of it once and nothing is still under way.
    refuseLast(writes("Inquiries~A1\""), hx::sl_ConnectionClosed);
    EXPECT_TRUE(answers.empty());
    made("AssignedComputers~A1", "kvs::subscribe");
    EXPECT_TRUE(answers.empty());
    made("InquiriesArchive~A1", "kvs::subscribe");
    EXPECT_EQ(answers, Lines { failure(hx::sl_ConnectionClosed) });
    settle();
    // The account is written after its lists. With one of them missing it must not be written at
    // all.
    EXPECT_TRUE(writes("CompanyAccount~").empty());
}

// A made account names its number; a local admin's is read-only, a team admin's takes the
// properties and is not.
TEST_F(CompanyAccountFactoryTest, AMadeAccountNamesItsNumberAndCarriesTheAdminsMark)
{
    logIn();
    // The expected mark and name of the account made for each kind of admin.
    struct Row {
        Admin admin;
        bool readOnly;
        char const* name;
    } const rows[] = { { Admin::Local, true, "" }, { Admin::Team, false, "Acme" } };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        answers.clear();
        // Each row expects exactly one write of a number, so the calls of the row before have to
        // go.
        on([&] { rpc->calls.clear(); });
        SmartPtr<CompanyAccount> account;
        on([&] {
            auto const kept = [&](SmartPtr<DomainObject> const& object) {
                // Anything but a company account leaves the pointer empty, and the check further
                // down then fails the row.
                account = hx::smart_ptr::dynamic_pointer_cast<CompanyAccount>(object);
            };
            auto const failed = [this](hx::ErrorID id) { answers.push_back(failure(id)); };
            SmartPtr<service::CompanyProperties> properties(new service::CompanyProperties());
            properties->mName = "Acme";
            if (row.admin == Admin::Local)
                facade->createOrFindCompanyAccountForLocalAdmin(CompanyAccountIdentity("A1"), kept, failed);
            else
                facade->createOrFindCompanyAccountForTeamAdmin(properties, CompanyAccountIdentity("A1"), kept, failed);
        });
        notFound();
        std::vector<Call> const number = writes("CompanyAccountName~");
        ASSERT_EQ(number.size(), 1u);
        std::string const key = number[0].params.substr(2, number[0].params.find('"', 2) - 2);
        made(key, "kvs::subscribe_w_lockCode");
        // The account is written only when all three lists are there, so they have to be completed
        // before it.
        for (char const* list : { "Inquiries~A1", "AssignedComputers~A1", "InquiriesArchive~A1" })
            made(list, "kvs::subscribe");
        made("CompanyAccount~A1", "kvs::subscribe");
        ASSERT_TRUE(account) << (answers.empty() ? "no answer" : answers[0]);
        on([&] {
            // The number was drawn at random, so it is compared with the key read from the write
            // and not with a fixed text.
            EXPECT_EQ(std::string(account->companyAccountNameIdentity()), key);
            EXPECT_EQ(account->isReadOnly(), row.readOnly);
            EXPECT_EQ(account->name(), row.name);
            // The test gives up its own reference on the worker before the objects are taken out
            // of the repository.
            account = nullptr;
            // The next row finds nothing cached and makes everything anew.
            std::deque<application::dm::Identity> made;
            for (char const* identity :
                { "CompanyAccount~A1", "Inquiries~A1", "AssignedComputers~A1", "InquiriesArchive~A1", key.c_str() })
                made.emplace_back(identity);
            facade->serverDO_Repo()->remove_local(made);
        });
    }
}

// Only an account the store does not have is made: making one writes its entries, so after any
// other failure of the find an existing account would be overwritten. Those are reported as
// they came, and nothing is written.
TEST_F(CompanyAccountFactoryTest, OnlyAMissingAccountIsMadeEveryOtherFindFailureIsReported)
{
    logIn();
    // One outcome of the find and what the caller is to hear of it. The table runs for both kinds
    // of admin.
    struct Row {
        char const* name;
        hx::ErrorID refused; // the store's answer to the subscription, or NoError for `entry`
        Entry entry;
        hx::ErrorID reported; // NoError: the account is made
    } const rows[] = {
        { "missing", hx::hx_DoesNotExists, {}, hx::NoError },
        { "connection closed", hx::sl_ConnectionClosed, {}, hx::sl_ConnectionClosed },
        { "time-out", hx::sl_TimeOut, {}, hx::sl_TimeOut },
        { "read refused", hx::sl_SessionNotAuthenticated, {}, hx::sl_SessionNotAuthenticated },
        { "wrong lock code", hx::dl_WrongLockCode, {}, hx::dl_WrongLockCode },
        { "another class under the key", hx::NoError, serverEntry("Memo", {}), hx::sl_WrongType },
        { "an unreadable version", hx::NoError, { { "$type", "CompanyAccount" }, { "$version", "x" } },
            hx::sl_DataContentError },
    };
    for (Admin admin : { Admin::Local, Admin::Team }) {
        for (Row const& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (admin == Admin::Local ? ", local" : ", team"));
            answers.clear();
            on([&] { rpc->calls.clear(); });
            // The login is there, so no row may answer inside the call, not even the ones that end
            // in an error.
            EXPECT_FALSE(ask(admin));
            settle();
            if (row.refused != hx::NoError)
                refuse("CompanyAccount~A1", row.refused);
            else
                deliver("CompanyAccount~A1", row.entry);
            settle();
            // The writes that name the account or its public number.
            Lines written;
            // Subscriptions are left out because they write nothing. The text "CompanyAccount" is
            // also part of "CompanyAccountName", so a write of either the account or its number is
            // caught.
            on([&] {
                for (Call const& call : rpc->calls)
                    if (call.addr.find("subscribe") == std::string::npos
                        && call.params.find("CompanyAccount") != std::string::npos)
                        written.push_back(call.addr + " " + call.params.substr(0, call.params.find(',')));
            });
            // In the missing row the write of the number is left unanswered. The request is
            // therefore still open: one write, no lists, no account and no answer yet.
            if (row.reported == hx::NoError) {
                EXPECT_TRUE(answers.empty());
                ASSERT_EQ(written.size(), 1u) << testing::PrintToString(written);
                EXPECT_EQ(written[0].rfind("server/kvs::combine_and_rm_w_lockCode [\"CompanyAccountName~", 0), 0u)
                    << written[0];
            } else {
                EXPECT_EQ(answers, Lines { failure(row.reported) });
                EXPECT_EQ(written, Lines {});
            }
        }
    }
}

// The facade's end stops the attempts: neither callback runs, nothing more is asked.
TEST_F(CompanyAccountFactoryTest, TheFacadesEndStopsTheAttemptsWithoutAnAnswer)
{
    logIn();
    ask(Admin::Team);
    notFound();
    // The copies keep the open write answerable after the facade is destroyed.
    std::vector<Call> const attempts = writes("CompanyAccountName~");
    ASSERT_EQ(attempts.size(), 1u);
    on([&] { facade.reset(); });
    // The very error that makes a living facade draw another number. Here it must lead neither to
    // a second write nor to a callback.
    refuseLast(attempts, hx::dl_WrongLockCode);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(writes("CompanyAccountName~").size(), 1u);
}

} // namespace
