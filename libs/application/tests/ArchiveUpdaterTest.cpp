// One archive pass over a company's support requests, on a worker standing for the domain model's
// thread: the facade records the finds and the read models the archive copies ask for, and the
// test answers them as the repositories would. The server time comes from a fake RPC service.
#include "FakeRpcService.h"
#include "InquiryFacade.h"

#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Workers.h"

#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesAndArchiveUpdaterService.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/user/Supporter.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using application::dm::DateTime;
using application::dm::DomainObject;
using application::dm::Inquiry;
using application::dm::InquiryIdentity;
using application::dm::Supporter;
using Updater = application::dm::InquiriesAndArchiveUpdaterService;

// The server's clock in the tests, in milliseconds.
constexpr int64_t cNowMs = 1700000000000;

// Splits into whole seconds and the milliseconds left: 1700000000123 becomes 1700000000 s and 123
// ms. The tests use it for times after the epoch only.
DateTime atMs(int64_t ms)
{
    return DateTime(ms / 1000, uint32_t(ms % 1000));
}

// Records the list finds and the archive copies' read models.
class UpdaterFacade : public application::test::InquiryFacade {
public:
    // One recorded question with the callbacks that answer it. Finds fill `onList` alone; read
    // models fill `onFound`, `onError` and the request they are wanted for.
    struct Asked {
        std::string what; // "requests <identities>", "supporters <identities>", "read model <identity>"
        OnList onList;
        OnFound onFound;
        OnError onError;
        SmartPtr<Inquiry> inquiry;
    };
    // Nothing is looked up. The pass stays waiting until a test calls the recorded callback, so
    // each test decides when an answer comes and whether it comes at all.
    void findServerObjects(std::deque<application::dm::Identity> const& identities, OnList const& onDone) override
    {
        asked.push_back({ "requests " + joined(identities), onDone, {}, {}, {} });
    }
    void findDistributed(std::deque<application::dm::Identity> const& identities, OnList const& onDone) override
    {
        asked.push_back({ "supporters " + joined(identities), onDone, {}, {}, {} });
    }
    void createInquiryRdModelProjection(
        SmartPtr<Inquiry> const& inquiry, OnFound const& onCreated, OnError const& onError) override
    {
        // The request is kept because the answer has to be a read model made from that very
        // object.
        asked.push_back({ "read model " + inquiry->getIdentity(), {}, onCreated, onError, inquiry });
    }
    using InquiryFacade::createInquiryRdModelProjection;

    static std::string joined(std::deque<application::dm::Identity> const& identities)
    {
        // Separated by commas without blanks. No identities give an empty text, so a find for
        // nobody is recorded as "supporters " with the blank at its end.
        std::string text;
        for (auto const& identity : identities)
            text.append(text.empty() ? "" : ",").append(identity);
        return text;
    }
    // In the order of asking: entry 0 is the find for the requests, entry 1 the one for the
    // supporters, and read models start at entry 2. The helpers below count on these positions.
    std::vector<Asked> asked;
};

// One request as the pass finds it.
struct RequestRow {
    char const* name;
    application::dm::ReasonOfInquiryCreation reason;
    char const* state; // "open", "closed", "erased"
    // Whether the request still names an assigned session; `client` below says the same of a
    // recorded client.
    bool session;
    bool client;
};

struct ArchiveUpdaterTest : testing::Test {
    ArchiveUpdaterTest()
    {
        on([&] {
            rpc = new application::test::FakeRpcService("homeA");
            // Set before anything can ask for the server time; requests are stamped with it and
            // the pass compares logons against it.
            rpc->serverTime = atMs(cNowMs);
            services = std::make_unique<::service::ServiceRepository>();
            // Registered by its bare pointer. The fixture holds the reference, and the teardown
            // therefore resets the services before letting `rpc` go.
            services->registerType("RpcService", rpc.get());
            list = new application::dm::InquiriesImpl();
            list->setIdentity("Inquiries~A1");
            list->setRepository(&facade);
            archive = new application::dm::InquiriesArchive();
            archive->setIdentity("InquiriesArchive~A1");
            account = new application::dm::CompanyAccount();
            account->setIdentity("CompanyAccount~A1");
        });
    }
    ~ArchiveUpdaterTest() override
    {
        on([&] {
            // Null when a test never started a pass, or gave up its reference while the pass ran.
            if (updater)
                updater->onShutdownBegin();
            updater = nullptr;
            // The recorded callbacks and requests can keep objects of the pass alive, so they are
            // dropped here, on the worker.
            facade.asked.clear();
            facade.requests.clear();
            requests.clear();
            list->onShutdownBegin();
            list = nullptr;
            archive = nullptr;
            account = nullptr;
            services.reset();
            rpc = nullptr;
        });
    }
    void on(std::function<void()> const& body) { hx::test::runOn(worker, body); }
    void settle()
    {
        // An answer can queue further work, so one empty turn would not be enough to see its
        // result.
        for (int i = 0; i < 4; ++i)
            on([] {});
    }

    // A listed request of the row, last changed at `lastModifiedMs`.
    SmartPtr<Inquiry> request(RequestRow const& row, int64_t lastModifiedMs)
    {
        SmartPtr<Inquiry> inquiry(new Inquiry());
        inquiry->setIdentity(std::string("Inquiry~") + row.name);
        inquiry->setRepository(&facade);
        // The repository and the services come before the state change, which needs the RPC
        // service for its time.
        inquiry->setServices(services.get());
        inquiry->set(row.reason);
        // The key alone makes the request one with a session; no session object exists in these
        // tests.
        if (row.session)
            inquiry->setExpiringKey("AssignedRemoteAccess", "homeB/Session~1");
        if (row.client) {
            SmartPtr<application::dm::User> const anna(
                new application::test::CustomerCopy("homeC/LoggedOnUser~anna", "pc9", "anna"));
            SmartPtr<application::dm::ClientInInquiryDescription> const client
                = application::dm::ClientInInquiryDescription::createByUser(anna);
            // Stored as the text form under the client's own key, so the request reads him back
            // from its values.
            inquiry->setPersistantKey(client->key(), client->storedText());
        }
        // The state change stamps the request with the server time of that moment.
        rpc->serverTime = atMs(lastModifiedMs);
        // Opened first in every case, then closed or erased if the row says so, all at the moved
        // server time. A row with `cNowMs - 7200000` thus ends up last changed two hours ago.
        inquiry->reOpen();
        if (std::string(row.state) == "closed")
            inquiry->close();
        if (std::string(row.state) == "erased")
            inquiry->erase();
        // The clock goes back to the present before the pass can read it; otherwise each request
        // would look as if it had changed just now.
        rpc->serverTime = atMs(cNowMs);
        inquiry->notifyChange();
        list->addInquiryPersistant(inquiry);
        // Kept in the order of creation; answerFinds() hands exactly these objects to the pass as
        // found.
        requests.push_back(inquiry);
        return inquiry;
    }
    // A workmate (another program's supporter) logged on at `logonMs`.
    SmartPtr<Supporter> workmate(std::string const& name, int64_t logonMs)
    {
        // The home differs from this program's homeA, which makes the supporter somebody else's.
        SmartPtr<Supporter> const supporter
            = application::test::supporterCopy("homeW/Supporter~" + name, name, name + "@a1");
        supporter->logonTime(atMs(logonMs));
        return supporter;
    }
    // Starts the pass; the finds are asked for.
    void start()
    {
        on([&] {
            updater = new Updater();
            updater->setIdentity(Updater::type());
            updater->setRepository(&facade);
            updater->setServices(services.get());
            // Each call is recorded, so a second result for the same pass would show up.
            updater->set(list, archive, account, [this](hx::ErrorID error) { results.push_back(int(error)); });
            // This starts the pass, so the repository, the services and the lists have to be set
            // before it. Both finds are recorded by the time start() returns.
            updater->onCreationDone();
        });
    }
    Updater::ObjectList listOf(std::vector<SmartPtr<DomainObject>> const& objects)
    {
        Updater::ObjectList found(new Updater::ObjectList::element_type());
        for (auto const& object : objects)
            found->push_back(object);
        return found;
    }
    // Answers both finds: the listed requests and the supporters given.
    void answerFinds(std::vector<SmartPtr<DomainObject>> const& supporters)
    {
        // Leaves this helper only, not the calling test; it keeps the two entries below from being
        // read when the finds were not asked for.
        ASSERT_GE(facade.asked.size(), 2u);
        std::vector<SmartPtr<DomainObject>> listed(requests.begin(), requests.end());
        on([&] {
            // Both answers come in one turn of the worker. The pass goes on to its decisions once
            // it has the second one.
            facade.asked[0].onList(listOf(listed));
            facade.asked[1].onList(listOf(supporters));
        });
    }
    // Answers every read model the archive copies asked for.
    void answerReadModels()
    {
        // The size is read again in each round, so a read model asked for while another is
        // answered gets its answer too.
        for (size_t i = 2; i < facade.asked.size(); ++i)
            on([&] {
                SmartPtr<application::dm::InquiryRdModelProjectionActive> const model(
                    new application::dm::InquiryRdModelProjectionActive());
                // The answer is a read model of the request named in the question, made on the
                // worker like the objects it refers to.
                model->set(facade.asked[i].inquiry);
                facade.asked[i].onFound(model);
            });
    }
    std::vector<std::string> listed()
    {
        // The names are copied out on the worker, where the list changes, and compared on the
        // test's thread.
        std::vector<std::string> names;
        on([&] {
            for (auto const& identity : list->inquiryTreatments())
                names.push_back(identity);
        });
        return names;
    }
    std::vector<std::string> archived()
    {
        std::vector<std::string> names;
        on([&] {
            for (auto const& identity : archive->archivedInquiryIdentities())
                names.push_back(identity);
        });
        return names;
    }
    std::vector<std::string> readModelsAsked() const
    {
        std::vector<std::string> names;
        for (size_t i = 2; i < facade.asked.size(); ++i)
            names.push_back(facade.asked[i].what);
        return names;
    }

    // Declared first, so the thread is still there while the other members are destroyed.
    hx::test::Worker worker;
    UpdaterFacade facade;
    SmartPtr<application::test::FakeRpcService> rpc;
    std::unique_ptr<::service::ServiceRepository> services;
    SmartPtr<application::dm::InquiriesImpl> list;
    SmartPtr<application::dm::InquiriesArchive> archive;
    SmartPtr<application::dm::CompanyAccount> account;
    SmartPtr<Updater> updater;
    std::vector<SmartPtr<Inquiry>> requests;
    std::vector<int> results;
};

using application::dm::ClientCreatedSupportCase;
using application::dm::EmptySessionForRemoteAccess_Or_Presentation;
using application::dm::SessionForRemoteHostAccess;
using application::dm::SupporterCreatedSupportCase;
using application::dm::Unknown_Reason;

// Which requests are archived, which leave the list and which are erased from list and archive.
TEST_F(ArchiveUpdaterTest, ClosedCasesAreArchivedDeadRequestsErasedTheRestStays)
{
    // A support case is archived when closed and stays when open. A session request stays as long
    // as it names a client or a session, even if closed, and is erased when it has neither, even
    // if open. The unknown reason follows the second rule here. A request already erased goes in
    // any case, as the last row shows with both a session and a client.
    RequestRow const rows[] = {
        { "closedCase", ClientCreatedSupportCase, "closed", false, false },
        { "openCase", SupporterCreatedSupportCase, "open", false, false },
        { "erasedCase", ClientCreatedSupportCase, "erased", false, false },
        { "sessionWithClient", EmptySessionForRemoteAccess_Or_Presentation, "open", false, true },
        { "sessionWithSession", SessionForRemoteHostAccess, "closed", true, false },
        { "sessionEnded", EmptySessionForRemoteAccess_Or_Presentation, "open", false, false },
        { "unknownEnded", Unknown_Reason, "closed", false, false },
        { "erasedSession", SessionForRemoteHostAccess, "erased", true, true },
    };
    on([&] {
        for (RequestRow const& row : rows)
            request(row, cNowMs - 7200000);
        // Earlier copies of requests that are erased now.
        archive->syncInquiry(SmartPtr<application::dm::InquiryArchived>(
            new application::dm::InquiryArchived(InquiryIdentity("erasedCase"), 3)));
        // Without earlier copies the empty archive checked below would prove nothing about
        // removing them.
        archive->syncInquiry(SmartPtr<application::dm::InquiryArchived>(
            new application::dm::InquiryArchived(InquiryIdentity("sessionEnded"), 6)));
    });
    start();
    ASSERT_EQ(facade.asked.size(), 2u);
    EXPECT_EQ(facade.asked[0].what,
        "requests Inquiry~closedCase,Inquiry~erasedCase,Inquiry~erasedSession,Inquiry~openCase,"
        "Inquiry~sessionEnded,Inquiry~sessionWithClient,Inquiry~sessionWithSession,Inquiry~unknownEnded");
    // No supporters are known here, but the find is still made and needs its answer before the
    // pass goes on.
    EXPECT_EQ(facade.asked[1].what, "supporters ");
    answerFinds({});
    EXPECT_EQ(readModelsAsked(), std::vector<std::string> { "read model Inquiry~closedCase" });
    // The closed case is still listed at this point: it may only leave once its archive copy
    // exists.
    EXPECT_EQ(listed(),
        (std::vector<std::string> {
            "Inquiry~closedCase", "Inquiry~openCase", "Inquiry~sessionWithClient", "Inquiry~sessionWithSession" }))
        << "erased ones leave the list at once";
    EXPECT_TRUE(archived().empty()) << "and the archive";
    EXPECT_TRUE(results.empty()) << "the archive copy is still under way";

    answerReadModels();
    EXPECT_EQ(archived(), std::vector<std::string> { "Inquiry~closedCase" });
    EXPECT_EQ(listed(),
        (std::vector<std::string> { "Inquiry~openCase", "Inquiry~sessionWithClient", "Inquiry~sessionWithSession" }))
        << "with no workmates the archived case leaves the list";
    EXPECT_EQ(results, std::vector<int> { 0 });
    // Gives a second result the time to arrive, if one were queued.
    settle();
    EXPECT_EQ(results, std::vector<int> { 0 }) << "one result";
}

// With nothing to archive the result comes from the queue, after the pass has returned.
TEST_F(ArchiveUpdaterTest, NothingToArchiveAnswersZeroFromTheQueue)
{
    on([&] { request({ "openCase", ClientCreatedSupportCase, "open", false, false }, cNowMs); });
    start();
    ASSERT_EQ(facade.asked.size(), 2u);
    // Starts at one so that the zero expected below shows that the body really ran.
    size_t atOnce = 1;
    std::vector<SmartPtr<DomainObject>> const listed(requests.begin(), requests.end());
    on([&] {
        facade.asked[0].onList(listOf(listed));
        facade.asked[1].onList(listOf({}));
        // Taken in the same turn as the answers, so a result put into the queue cannot have
        // arrived yet.
        atOnce = results.size();
    });
    EXPECT_EQ(atOnce, 0u);
    settle();
    EXPECT_EQ(results, std::vector<int> { 0 });
    EXPECT_TRUE(readModelsAsked().empty());
}

// A failed archive copy keeps its request listed and ends the pass with its error.
TEST_F(ArchiveUpdaterTest, AFailedCopyKeepsTheCaseAndReportsItsError)
{
    on([&] {
        request({ "a", ClientCreatedSupportCase, "closed", false, false }, cNowMs - 7200000);
        request({ "b", ClientCreatedSupportCase, "closed", false, false }, cNowMs - 7200000);
    });
    start();
    answerFinds({});
    ASSERT_EQ(readModelsAsked(), (std::vector<std::string> { "read model Inquiry~a", "read model Inquiry~b" }));
    // Entries 2 and 3 are the read models of a and b. The first copy fails while the second is
    // open, and the pass has to wait for both before it reports.
    on([&] { facade.asked[2].onError(hx::hx_DoesNotExists); });
    EXPECT_TRUE(results.empty()) << "the other copy is under way";
    on([&] {
        SmartPtr<application::dm::InquiryRdModelProjectionActive> const model(
            new application::dm::InquiryRdModelProjectionActive());
        model->set(facade.asked[3].inquiry);
        facade.asked[3].onFound(model);
    });
    // The success of b, which came later, does not hide the error of a. Each case is treated by
    // its own outcome: b is archived and leaves the list, a stays for another pass.
    EXPECT_EQ(results, std::vector<int> { int(hx::hx_DoesNotExists) });
    EXPECT_EQ(listed(), std::vector<std::string> { "Inquiry~a" });
    EXPECT_EQ(archived(), std::vector<std::string> { "Inquiry~b" });
}

// The workmates' logons decide whether an archived case leaves the list: each must have logged on
// at least an hour after its last change ("at or before"), and none within the last ten minutes.
TEST_F(ArchiveUpdaterTest, WorkmatesLogonsDecideWhetherTheCaseLeavesTheList)
{
    // Three hours before now, which leaves room for logons that satisfy both limits: from an hour
    // after the change, now - 7200000, up to ten minutes ago, now - 600000.
    int64_t const changed = cNowMs - 3 * 3600000;
    struct Case {
        char const* what;
        std::vector<int64_t> logons;
        bool leaves;
    };
    // The first two rows move the latest logon across the ten-minute limit by one millisecond,
    // with the other logon held exactly on the hour. The last three move the earliest one: changed
    // + 3600000 is enough, changed + 3599999 is not, although the second workmate there logged on
    // two hours after the change.
    std::vector<Case> const cases {
        { "latest logon 599999 ms ago", { changed + 3600000, cNowMs - 599999 }, false },
        { "latest logon 600000 ms ago", { changed + 3600000, cNowMs - 600000 }, true },
        { "earliest logon exactly an hour after the change", { changed + 3600000 }, true },
        { "earliest logon one ms short of the hour", { changed + 3599999, cNowMs - 3600000 }, false },
        { "a workmate logged on before the change", { changed - 1, cNowMs - 3600000 }, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Ends the previous pass and empties the list, since a case that stayed would be listed
        // twice over. The recorded questions are cleared too, so that entries 0 and 1 belong to
        // the new pass.
        on([&] {
            if (updater)
                updater->onShutdownBegin();
            updater = nullptr;
            facade.asked.clear();
            requests.clear();
            for (auto const& identity : list->inquiryTreatments())
                list->eraseFromList(InquiryIdentity(identity));
            request({ "case", ClientCreatedSupportCase, "closed", false, false }, changed);
        });
        start();
        std::vector<SmartPtr<DomainObject>> supporters;
        on([&] {
            int n = 0;
            for (int64_t logon : c.logons)
                supporters.push_back(workmate(std::string("w").append(std::to_string(++n)), logon));
            // This program's own supporter never counts.
            SmartPtr<Supporter> const myself(new Supporter());
            // An identity without a home marks him as this program's own. His logon is one
            // millisecond old, so if he counted, the ten-minute rule would keep the case listed in
            // every row.
            myself->setIdentity("Supporter~me");
            myself->logonTime(atMs(cNowMs - 1));
            supporters.push_back(myself);
        });
        answerFinds(supporters);
        answerReadModels();
        // The archive is not emptied between the rounds; archiving the same request again still
        // leaves a single entry. The copy is made in every row, and the logons only decide about
        // the list.
        EXPECT_EQ(archived(), std::vector<std::string> { "Inquiry~case" });
        EXPECT_EQ(listed().size(), c.leaves ? 0u : 1u);
        ASSERT_FALSE(results.empty());
        // Results of earlier rounds are still in the vector, so the last one is looked at.
        EXPECT_EQ(results.back(), 0);
    }
}

// A find that never reports ends the pass with sl_TimeOut; a late answer changes nothing.
TEST_F(ArchiveUpdaterTest, AFindThatNeverReportsEndsThePassWithATimeOut)
{
    on([&] { request({ "case", ClientCreatedSupportCase, "closed", false, false }, cNowMs - 7200000); });
    hx::test::LogCapture capture;
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        on([&] {
            updater = new Updater();
            updater->setIdentity(Updater::type());
            updater->setRepository(&facade);
            updater->setServices(services.get());
            // Set before onCreationDone(), which starts the finds the bound applies to.
            updater->boundFinds(50);
            updater->set(list, archive, account, [this](hx::ErrorID error) { results.push_back(int(error)); });
            updater->onCreationDone();
            updater = nullptr; // the pass keeps itself while it runs
        });
        ASSERT_EQ(facade.asked.size(), 2u);
        std::vector<SmartPtr<DomainObject>> const listed(requests.begin(), requests.end());
        // Only the requests are answered. The find for the supporters stays open, so the pass can
        // end through the bound alone.
        on([&] { facade.asked[0].onList(listOf(listed)); });
        ASSERT_TRUE(hx::test::eventually([&] {
            bool done = false;
            // The results are written on the worker, so each poll reads them there.
            on([&] { done = !results.empty(); });
            return done;
        })) << "no result after the bound";
    });
    EXPECT_EQ(results, std::vector<int> { int(hx::sl_TimeOut) });
    EXPECT_NE(log.find("sl_TimeOut"), std::string::npos) << log;
    ASSERT_EQ(facade.asked.size(), 2u);
    // The recorded callback still works after the pass has ended. Its answer would complete both
    // finds, so a pass that did not remember its end would now start archiving the closed case.
    on([&] { facade.asked[1].onList(listOf({})); });
    settle();
    EXPECT_EQ(results, std::vector<int> { int(hx::sl_TimeOut) });
    EXPECT_EQ(facade.asked.size(), 2u) << "nothing archived after the time-out";
}

// An entry of another class among the found requests is logged and skipped, never cast.
TEST_F(ArchiveUpdaterTest, AnEntryOfAnotherClassIsSkipped)
{
    on([&] { request({ "case", ClientCreatedSupportCase, "closed", false, false }, cNowMs - 7200000); });
    start();
    ASSERT_EQ(facade.asked.size(), 2u);
    hx::test::LogCapture capture;
    std::vector<SmartPtr<DomainObject>> found(requests.begin(), requests.end());
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        on([&] {
            SmartPtr<DomainObject> const stranger(new application::dm::InquiriesArchive());
            // The identity looks like that of a request; only the class gives the object away.
            stranger->setIdentity("Inquiry~stranger");
            // Put in front, so the pass has to get past it to reach the real request behind.
            found.insert(found.begin(), stranger);
            facade.asked[0].onList(listOf(found));
            // The same object also comes back among the supporters, where it is of the wrong class
            // as well.
            facade.asked[1].onList(listOf({ found[0] }));
        });
    });
    // The closed case is still archived: one wrong entry does not end the pass.
    EXPECT_EQ(readModelsAsked(), std::vector<std::string> { "read model Inquiry~case" });
    EXPECT_NE(log.find("Inquiry~stranger"), std::string::npos) << log;
    EXPECT_NE(log.find("sl_WrongType"), std::string::npos) << log;
}

} // namespace
