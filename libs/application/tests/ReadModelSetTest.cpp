// The set of a company's read models over its list and its archive, on a worker standing for the
// domain model's thread. The facade records each read model and restore asked for; the test
// answers them as the factories would.
#include "InquiryFacade.h"
#include "ReadModelEntries.h"

#include "hx_test/Workers.h"
#include "policies/CallPolicy.h"

#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using application::dm::DomainObject;
using application::dm::Inquiries;
using application::dm::InquiriesArchive;
using application::dm::InquiriesRdModelProjection;
using application::dm::Inquiry;
using application::dm::InquiryArchived;
using application::dm::InquiryIdentity;
using application::dm::InquiryRdModelProjection;
using application::dm::InquiryRdModelProjectionActive;
using application::dm::InquiryRdModelProjectionArchive;

// What the set asks of the facade, kept for the test to answer.
class ReadModelSetFacade : public application::test::InquiryFacade {
public:
    // One call the set has made, with its callbacks. Entries stay in the list after they are
    // answered; an empty onFound marks an answered one.
    struct Asked {
        std::string what; // "active <identity>", "archived <identity>", "of request <identity>", "restore <identity>"
        OnFound onFound;
        OnError onError;
        // Filled for "of request" alone, so that the answer is built over that very request and
        // not over a new one of the same name.
        SmartPtr<Inquiry> inquiry;
        // Filled for "archived" and "restore". answer() takes it as the sign to make an archived
        // read model, so a restore has to be answered by hand with a request.
        SmartPtr<InquiryArchived> archived;
    };

    void createInquiryRdModelProjection(
        InquiryIdentity const& identity, OnFound const& onCreated, OnError const& onError) override
    {
        // Nothing is called back from here. The set has to cope with the time between asking and
        // being answered, and each test chooses how long that lasts.
        asked.push_back({ "active " + identity, onCreated, onError, {}, {} });
    }
    void createInquiryRdModelProjection(
        SmartPtr<Inquiry> const& inquiry, OnFound const& onCreated, OnError const& onError) override
    {
        asked.push_back({ "of request " + inquiry->getIdentity(), onCreated, onError, inquiry, {} });
    }
    void createInquiryRdModelProjection(
        SmartPtr<InquiryArchived> const& archived, OnFound const& onCreated, OnError const& onError) override
    {
        asked.push_back({ "archived " + archived->identity(), onCreated, onError, {}, archived });
    }
    // The list passed in is ignored: a request restored by a test does not enter it by itself.
    void recreateInquiryFromArchive(SmartPtr<InquiryArchived> const& archived, SmartPtr<Inquiries> const&,
        OnFound const& onCreated, OnError const& onError) override
    {
        asked.push_back({ "restore " + archived->identity(), onCreated, onError, {}, archived });
    }

    // Names all calls so far in the order made, answered ones included. The result is a copy, so a
    // loop over it may cause new calls.
    std::vector<std::string> names() const
    {
        std::vector<std::string> all;
        for (Asked const& one : asked)
            all.push_back(one.what);
        return all;
    }

    std::vector<Asked> asked;
};

// Counts the set's change notifications. The counter is touched on the worker only, where the
// notifications arrive, so it needs no lock.
class ReadModelSetChanges : public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
    ~ReadModelSetChanges() override { disconnect_all(); }
    void onChange() { ++changes; }
    int changes = 0;
};

constexpr char cRequestX[] = "Inquiry~x";

// A session with the members the test names; "close" answers at once, as a session that has left
// its request does.
class EndingSession : public application::dm::Session {
public:
    EndingSession() { registerFunction("close", &EndingSession::close); }
    application::dm::DateTime creationTime() const override { return {}; }
    std::string sessionNameIdentity() const override { return "SessionName~2"; }
    int64_t durationSec() const override { return 0; }
    void close(std::string const&, OnResult const& onResult, OnFailure const&) override
    {
        // Answers inside the call, before close() returns, so a caller must be ready for its
        // result callback to run that early.
        ++closes;
        onResult("[]");
    }
    void serialize(sl::Message&) const override { }
    bool isSessionParticipant(SmartPtr<application::dm::User> const& user) const override
    {
        // A null user takes part in no session. Others are looked up by their user identity, not
        // by the object.
        return user && members.count(user->userIdentity()) != 0;
    }

    std::set<application::dm::UserIdentity> members;
    int closes = 0;
};

struct ReadModelSetTest : testing::Test {
    // The objects belong to the worker's thread, so they are made there and not on the test's own
    // thread. Both sources are set before onCreationDone().
    ReadModelSetTest()
    {
        on([&] {
            list = new Inquiries();
            list->setIdentity("Inquiries~A1");
            archive = new InquiriesArchive();
            archive->setIdentity("InquiriesArchive~A1");
            set = new InquiriesRdModelProjection();
            set->setRepository(&facade);
            set->set(list);
            set->set(archive);
            set->onCreationDone();
            set->onChangesNotify(&changes, &ReadModelSetChanges::onChange);
        });
        settle();
    }
    ~ReadModelSetTest() override
    {
        on([&] {
            // The counter is disconnected first, so that nothing the set reports while shutting
            // down reaches it.
            changes.disconnect_all();
            set->onShutdownBegin();
            set = nullptr;
            // Unanswered entries still hold callbacks, requests and records. They are let go here,
            // on the worker, and not later when the facade ends on the test's thread.
            facade.asked.clear();
            list = nullptr;
            archive = nullptr;
        });
    }
    // The body has run when this returns. Tests rely on it: their bodies capture locals by
    // reference and the results are read straight afterwards.
    void on(std::function<void()> body) { hx::test::runOn(worker, std::move(body)); }
    void settle()
    {
        // A task posted by a running task can land behind the empty one, so one round is not
        // enough. Each further round lets one more step of such a chain run.
        for (int i = 0; i < 4; ++i)
            on([] {});
    }
    // Puts X on the list or takes it off, then reports the change. When this returns the set has
    // reacted, and what it asked for is in facade.asked.
    void listRequest(bool listed)
    {
        on([&] {
            if (listed)
                list->setPersistantKey(cRequestX, cRequestX);
            else
                list->eraseKey(cRequestX);
            list->notifyChange();
        });
        settle();
    }
    // The same for the archive. Listing and archiving are separate steps, so a test can have
    // either side report first.
    void archiveRequest(bool archived)
    {
        on([&] {
            if (archived)
                archive->syncInquiry(SmartPtr<InquiryArchived>(new InquiryArchived(InquiryIdentity(cRequestX), 7)));
            else
                archive->removeInquiry(InquiryIdentity(cRequestX));
            archive->notifyChange();
        });
        settle();
    }
    // Answers the asked step `what` with a read model of the kind it asks for.
    void answer(std::string const& what)
    {
        on([&] {
            for (ReadModelSetFacade::Asked& one : facade.asked) {
                // Skips entries already answered, so that with two calls of one name the older
                // unanswered one is served. In the tests that ask for "archived Inquiry~x" twice,
                // the second answer thus reaches the second call.
                if (one.what != what || !one.onFound)
                    continue;
                SmartPtr<DomainObject> model;
                if (one.archived) {
                    SmartPtr<InquiryRdModelProjectionArchive> const archived(new InquiryRdModelProjectionArchive());
                    archived->set(one.archived);
                    model = archived;
                } else {
                    SmartPtr<Inquiry> inquiry = one.inquiry;
                    // An "active" call names just an identity, so a request is made for it. The
                    // identity is what follows the first blank: "active Inquiry~x" gives
                    // "Inquiry~x".
                    if (!inquiry) {
                        inquiry = new Inquiry();
                        inquiry->setIdentity(what.substr(what.find(' ') + 1));
                    }
                    SmartPtr<InquiryRdModelProjectionActive> const active(new InquiryRdModelProjectionActive());
                    active->set(inquiry);
                    model = active;
                }
                // The callback is copied and the entry marked before the call. The set may ask for
                // more in reply, which can grow the vector and leave `one` dangling; for the same
                // reason the loop ends right after.
                OnFound const found = one.onFound;
                one.onFound = nullptr;
                found(model);
                return;
            }
            // Reached when no unanswered call has this name, so a wrong expectation about what the
            // set asks shows up here.
            ADD_FAILURE() << "nothing asked as " << what;
        });
        settle();
    }
    // The kinds of read model the set shows for X: "" none, "active" or "archived".
    std::string shown()
    {
        std::string kind;
        on([&] {
            SmartPtr<InquiryRdModelProjection> const model = set->inquiryModelByIdentity(InquiryIdentity(cRequestX));
            kind = !model ? "" : model->isActiveInquiry() ? "active" : "archived";
            // Compares the size of the whole set, so shown() suits tests in which X is the only
            // request.
            EXPECT_EQ(set->inquiryModels().size(), model ? 1u : 0u);
        });
        return kind;
    }

    using OnFound = application::dm::DO_Shortcuts::OnFound;

    // Declared first and so destroyed last: the members below it end while the worker still
    // exists.
    hx::test::Worker worker { "read models" };
    ReadModelSetFacade facade;
    ReadModelSetChanges changes;
    SmartPtr<Inquiries> list;
    SmartPtr<InquiriesArchive> archive;
    SmartPtr<InquiriesRdModelProjection> set;
};

// Here X enters the archive while still listed, so there is no moment at which neither side has
// it.
TEST_F(ReadModelSetTest, WhenTheArchiveReportsFirstTheRequestIsShownThroughout)
{
    listRequest(true);
    EXPECT_EQ(facade.names(), std::vector<std::string> { "active Inquiry~x" });
    // The read model is asked for but not yet there. has() turns true with the active read model,
    // not with the entry in the list.
    on([&] { EXPECT_FALSE(set->has(InquiryIdentity(cRequestX))); });
    answer("active Inquiry~x");
    EXPECT_EQ(shown(), "active");
    on([&] { EXPECT_TRUE(set->has(InquiryIdentity(cRequestX))); });

    archiveRequest(true);
    // The archived read model is made although the active one is shown, and waits behind it. That
    // is why leaving the list below shows it at once, with no further answer.
    answer("archived Inquiry~x");
    EXPECT_EQ(shown(), "active");

    // Off the list: archived anew from the live request, shown archived all the while.
    listRequest(false);
    EXPECT_EQ(shown(), "archived");
    // has() speaks of active read models: it is false although an archived one of the same
    // identity is shown.
    on([&] { EXPECT_FALSE(set->has(InquiryIdentity(cRequestX))); });
    answer("of request Inquiry~x");
    EXPECT_EQ(shown(), "archived");
}

// The opposite order: X leaves the list before the archive knows of it, which leaves a gap with no
// read model.
TEST_F(ReadModelSetTest, WhenTheListReportsFirstTheRequestIsAbsentUntilTheArchiveReports)
{
    listRequest(true);
    answer("active Inquiry~x");
    // Notifications from the listing are dropped, so the check below counts just those caused by
    // leaving the list.
    on([&] { changes.changes = 0; });
    listRequest(false);
    EXPECT_EQ(shown(), "");
    on([&] { EXPECT_GE(changes.changes, 1); });
    archiveRequest(true);
    // Being in the archive is not enough. X stays absent until the read model asked for has been
    // answered.
    EXPECT_EQ(shown(), "");
    answer("archived Inquiry~x");
    EXPECT_EQ(shown(), "archived");

    // Back on the list while still archived: the archived read model is made anew until the new
    // active one takes its place.
    listRequest(true);
    answer("archived Inquiry~x");
    EXPECT_EQ(shown(), "archived");
    on([&] { EXPECT_FALSE(set->has(InquiryIdentity(cRequestX))); });
    // The second "active" call of this test; the first was answered at the start and is skipped.
    // Until this answer has() stays false and the archived read model is shown.
    answer("active Inquiry~x");
    EXPECT_EQ(shown(), "active");
}

// Every read model, in the order of the identities' bytes, a shorter identity first where it begins
// a longer one; of a request both listed and archived the active read model.
TEST_F(ReadModelSetTest, AllReadModelsInTheOrderOfTheIdentitiesBytes)
{
    // "Inquiry~1" is in both sources, so two listed and four archived requests give five read
    // models, and this one must appear as active.
    std::vector<std::string> const listed = { "Inquiry~10", "Inquiry~1" };
    // The byte C3 is greater than "z" (7A) only when bytes compare as unsigned. As signed
    // characters it would be negative and sort before all the others.
    std::vector<std::string> const archived = { "Inquiry~z", "Inquiry~\xc3\xa4", "Inquiry~1", "Inquiry~05" };
    on([&] {
        for (std::string const& identity : listed)
            list->setPersistantKey(identity, identity);
        for (std::string const& identity : archived)
            archive->syncInquiry(SmartPtr<InquiryArchived>(new InquiryArchived(InquiryIdentity(identity), 7)));
        list->notifyChange();
        archive->notifyChange();
    });
    settle();
    for (std::string const& asked : facade.names())
        answer(asked);
    std::vector<std::string> shownInOrder;
    on([&] {
        for (auto const& [identity, model] : set->inquiryModels())
            shownInOrder.push_back(identity + (model->isActiveInquiry() ? " active" : " archived"));
    });
    EXPECT_EQ(shownInOrder,
        (std::vector<std::string> { "Inquiry~05 archived", "Inquiry~1 active", "Inquiry~10 active",
            "Inquiry~z archived", "Inquiry~\xc3\xa4 archived" }));

    // Checks the sorter directly and in both directions. An identity is not before itself, as a
    // strict order requires; a sorter that said otherwise would break sorted containers.
    struct Pair {
        char const* a;
        char const* b;
        bool aFirst;
    } const pairs[] = {
        { "Inquiry~1", "Inquiry~10", true },
        { "Inquiry~10", "Inquiry~1", false },
        { "Inquiry~z", "Inquiry~\xc3\xa4", true },
        { "Inquiry~\xc3\xa4", "Inquiry~z", false },
        { "Inquiry~1", "Inquiry~1", false },
    };
    InquiriesRdModelProjection::InquiryModelSorter const sorter;
    for (Pair const& pair : pairs) {
        SCOPED_TRACE(std::string(pair.a) + " " + pair.b);
        // The model is null in both pairs, so the sorter has to decide by the identity alone and
        // must not look into the model.
        InquiriesRdModelProjection::Models::value_type const a { InquiryIdentity(pair.a), nullptr };
        InquiriesRdModelProjection::Models::value_type const b { InquiryIdentity(pair.b), nullptr };
        EXPECT_EQ(sorter(a, b), pair.aFirst);
    }
}

TEST_F(ReadModelSetTest, ARestoreWithoutAnArchiveEntryCallsBackOnceWithNothing)
{
    int calls = 0;
    bool empty = false;
    on([&] {
        set->findOrCreateActiveInquiry(InquiryIdentity(cRequestX), [&](SmartPtr<InquiryRdModelProjection> const& m) {
            ++calls;
            empty = !m;
        });
        // The callback must not run inside the call, even though it is known that nothing will be
        // found. It comes with a later task, after settle().
        EXPECT_EQ(calls, 0);
    });
    settle();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(empty);
    EXPECT_TRUE(facade.names().empty());
}

TEST_F(ReadModelSetTest, ARestoreHandsOverAReadModelOfTheRestoredRequest)
{
    archiveRequest(true);
    answer("archived Inquiry~x");
    std::vector<SmartPtr<InquiryRdModelProjection>> delivered;
    on([&] {
        // The restore takes two steps: the facade makes a request from the archive's record, then
        // a read model is asked for over that request. The callback waits for both.
        set->dearchiveInquiry(
            InquiryIdentity(cRequestX), [&](SmartPtr<InquiryRdModelProjection> const& m) { delivered.push_back(m); });
    });
    settle();
    ASSERT_EQ(facade.names().back(), "restore Inquiry~x");
    on([&] {
        SmartPtr<Inquiry> const restored(new Inquiry());
        restored->setIdentity(cRequestX);
        // Answered by hand with a request, since answer() would hand over an archived read model
        // here.
        facade.asked.back().onFound(restored);
    });
    settle();
    answer("of request Inquiry~x");
    ASSERT_EQ(delivered.size(), 1u);
    ASSERT_TRUE(delivered[0]);
    EXPECT_TRUE(delivered[0]->isActiveInquiry());

    // A failing restore calls back once, empty.
    delivered.clear();
    on([&] {
        set->dearchiveInquiry(
            InquiryIdentity(cRequestX), [&](SmartPtr<InquiryRdModelProjection> const& m) { delivered.push_back(m); });
    });
    settle();
    // The error ends the second restore at its first step. The callback still comes, exactly once,
    // so a caller waiting for it is not left hanging.
    on([&] { facade.asked.back().onError(hx::sl_WrongType); });
    settle();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_FALSE(delivered[0]);
}

// A caller that comes while the read model is on its way joins that call, and the later answer
// serves both the set and the caller.
TEST_F(ReadModelSetTest, FindingARequestWhoseReadModelIsBeingMadeWaitsForIt)
{
    listRequest(true);
    std::vector<SmartPtr<InquiryRdModelProjection>> delivered;
    on([&] {
        set->findOrCreateActiveInquiry(
            InquiryIdentity(cRequestX), [&](SmartPtr<InquiryRdModelProjection> const& m) { delivered.push_back(m); });
    });
    settle();
    EXPECT_TRUE(delivered.empty());
    // Still one entry: finding X has not asked for a second read model.
    EXPECT_EQ(facade.names(), std::vector<std::string> { "active Inquiry~x" });
    answer("active Inquiry~x");
    ASSERT_EQ(delivered.size(), 1u);
    // The caller gets the same object that the set shows, not a second read model of the request.
    on([&] { EXPECT_EQ(delivered[0].get(), set->inquiryModelByIdentity(InquiryIdentity(cRequestX)).get()); });

    // Held now: handed over after the call has returned.
    delivered.clear();
    on([&] {
        set->findOrCreateActiveInquiry(
            InquiryIdentity(cRequestX), [&](SmartPtr<InquiryRdModelProjection> const& m) { delivered.push_back(m); });
        EXPECT_TRUE(delivered.empty());
    });
    settle();
    EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(ReadModelSetTest, ARequestThatNoLongerExistsIsTakenOffTheList)
{
    listRequest(true);
    // This particular error says that the request itself is gone, so the set removes the entry
    // from the list and not just its own read model.
    on([&] { facade.asked.back().onError(hx::hx_DoesNotExists); });
    settle();
    on([&] {
        EXPECT_TRUE(list->inquiryTreatments().empty());
        EXPECT_FALSE(set->has(InquiryIdentity(cRequestX)));
    });
}

// Three listed requests: p assigned to Rita with a session Sven takes part in, q assigned to Sven
// with a session Rita takes part in, r assigned to Rita without a session.
TEST_F(ReadModelSetTest, TheSessionsASupporterOwnsOrTakesPartInAndClosingHisOwn)
{
    // Owner and member are crossed between p and q, so owning and taking part can be told apart.
    // Both owner entries carry the display name "Rita"; address and account are what differ.
    struct Listed {
        std::string name;
        std::string owner;
        std::string account;
        std::string session;
        std::string member;
    } const listed[] = {
        { "Inquiry~p", "h2/Supporter~3", "rita", "h2/Session~p", "h6/Supporter~4" },
        { "Inquiry~q", "h6/Supporter~4", "sven", "h6/Session~q", "h2/Supporter~3" },
        { "Inquiry~r", "h2/Supporter~3", "rita", "", "" },
    };
    std::vector<SmartPtr<EndingSession>> sessions;
    on([&] {
        for (Listed const& one : listed)
            list->setPersistantKey(one.name, one.name);
        list->notifyChange();
    });
    settle();
    on([&] {
        for (Listed const& one : listed) {
            SmartPtr<Inquiry> const inquiry(new Inquiry());
            inquiry->setIdentity(one.name);
            // The request needs the facade here: closing looks the session up through it, which
            // shows below as a "session" call.
            inquiry->setRepository(&facade);
            Inquiry::Values values { { "cAssignedTo", application::test::keptOwnerEntry(one.owner, one.account) } };
            if (!one.session.empty())
                values["AssignedRemoteAccess"] = one.session;
            inquiry->combine(values, "1.0");
            SmartPtr<InquiryRdModelProjectionActive> const model(new InquiryRdModelProjectionActive());
            model->set(inquiry);
            if (!one.session.empty()) {
                // r has no session and adds none, so sessions[0] belongs to p and sessions[1] to
                // q. The checks at the end depend on that order.
                sessions.push_back(new EndingSession());
                sessions.back()->setAddr(one.session);
                sessions.back()->members = { application::dm::UserIdentity(one.member) };
                model->set(SmartPtr<application::dm::Session>(sessions.back()));
            }
            // Answered here and not by answer(), which would make a plain request without owner or
            // session.
            for (ReadModelSetFacade::Asked& asked : facade.asked)
                if (asked.what == "active " + one.name && asked.onFound)
                    asked.onFound(model);
        }
    });
    settle();
    // Made on the worker, the domain model's thread, as every copy is.
    SmartPtr<application::dm::Supporter> rita;
    SmartPtr<application::dm::Supporter> sven;
    SmartPtr<application::dm::Supporter> nobody;
    on([&] {
        rita = application::test::supporterCopy("h2/Supporter~3", "Rita", "rita");
        sven = application::test::supporterCopy("h6/Supporter~4", "Sven", "sven");
        nobody = application::test::supporterCopy("h7/Supporter~7", "Nora", "nora");
    });
    using Sessions = std::deque<application::dm::SessionIdentity>;
    on([&] {
        // r counts among the active read models although it has no session; it adds nothing to the
        // lists of sessions below.
        ASSERT_EQ(set->numOfActiveInquiryModels(), 3u);
        EXPECT_EQ(set->sessionIdentitiesOwnedBySupporterInstance(rita),
            Sessions { application::dm::SessionIdentity("h2/Session~p") });
        // Rita owns p but is not among the members of its session, so taking part gives q alone.
        // For Sven it is the other way round.
        EXPECT_EQ(set->sessionIdentitiesParticipatedBySupporter(rita),
            Sessions { application::dm::SessionIdentity("h6/Session~q") });
        EXPECT_EQ(set->sessionIdentitiesParticipatedBySupporter(sven),
            Sessions { application::dm::SessionIdentity("h2/Session~p") });
        EXPECT_TRUE(set->sessionIdentitiesParticipatedBySupporter(nobody).empty());
        EXPECT_TRUE(set->sessionIdentitiesParticipatedBySupporter(nullptr).empty());
    });

    // Nothing to close: success, after the call has returned, and nothing asked.
    std::vector<std::string> outcomes;
    // Both callbacks write to one list, so comparing it with a single "done" also rules out an
    // error or a second report.
    auto const done = [&] { outcomes.push_back("done"); };
    auto const failed = [&](hx::ErrorID error) { outcomes.push_back("error " + std::to_string(int(error))); };
    on([&] {
        set->closeAllSessionsOfSupporter(nobody, done, failed);
        EXPECT_TRUE(outcomes.empty());
    });
    settle();
    EXPECT_EQ(outcomes, std::vector<std::string> { "done" });
    EXPECT_TRUE(facade.requests.empty());

    // Rita's own session only, reported once its close has answered.
    outcomes.clear();
    // Rita is assigned to p and r. r has no session, so a single session is looked up, that of p.
    on([&] { set->closeAllSessionsOfSupporter(rita, done, failed); });
    settle();
    ASSERT_EQ(facade.requests.size(), 1u);
    EXPECT_EQ(facade.requests[0].what, "session");
    EXPECT_EQ(facade.requests[0].inquiry->getIdentity(), "Inquiry~p");
    EXPECT_TRUE(outcomes.empty());
    // The session is found and closed in one go, as its close() answers at once. Before this
    // nothing may be reported, which the check above makes sure of.
    on([&] { facade.requests[0].onFound(sessions[0]); });
    settle();
    EXPECT_EQ(outcomes, std::vector<std::string> { "done" });
    on([&] {
        EXPECT_EQ(sessions[0]->closes, 1);
        // Rita takes part in q's session, but Sven owns it, so it must stay open.
        EXPECT_EQ(sessions[1]->closes, 0);
        // These callbacks and sessions are released on the worker. The fixture's destructor clears
        // facade.asked but not facade.requests.
        facade.requests.clear();
        sessions.clear();
    });
}

} // namespace
