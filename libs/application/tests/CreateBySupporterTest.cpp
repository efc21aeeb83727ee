// A supporter's new support request, reported only once the company's read models show it, on a
// worker standing for the domain model's thread. The facade records the request factory's and
// the read models' creations; the test answers them as the factories would.
#include "ReadModelSetFixture.h"

#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"

#include "domainmodel/inquiry/CreateAndAddInquiryBySupporterService.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using application::dm::DomainObject;
using application::dm::Inquiry;
using application::dm::InquiryIdentity;
using application::dm::InquiryRdModelProjectionActive;
using Creator = application::dm::CreateAndAddInquiryBySupporterService;

class CreationFacade : public application::test::ReadModelSetFacade {
public:
    void createInquiryBySupporterWoSession(SmartPtr<application::dm::Supporter> const& supporter,
        OnFound const& onCreated, OnError const& onError) override
    {
        requests.push_back({ "new request", onCreated, onError, {}, {}, {}, supporter });
    }
    void createInquiryBySupporterWithSession(SmartPtr<application::dm::Supporter> const& supporter,
        SmartPtr<application::dm::RemoteAccessConfigurationValue> const& configuration, OnFound const& onCreated,
        OnError const& onError) override
    {
        requests.push_back({ "new request with session", onCreated, onError, {}, configuration, {}, supporter });
    }
    void createInquiryBySupporterForRH_Access(SmartPtr<application::dm::Supporter> const& supporter,
        SmartPtr<application::dm::RemoteAccessConfigurationValue> const& configuration, OnFound const& onCreated,
        OnError const& onError) override
    {
        requests.push_back({ "new request for remote host", onCreated, onError, {}, configuration, {}, supporter });
    }
};

struct CreateBySupporterTest : application::test::ReadModelSetTest<CreationFacade> {
    CreateBySupporterTest()
    {
        on([&] {
            supporter = application::test::supporterCopy("homeS/Supporter~1", "Rita", "rita");
            configuration = new application::dm::RemoteAccessConfigurationValue();
            creator = new Creator();
            creator->setIdentity(Creator::type());
            creator->setRepository(&facade);
            creator->set(models);
            creator->set(supporter);
        });
        settle();
    }
    ~CreateBySupporterTest() override
    {
        on([&] {
            creator->onShutdownBegin();
            creator = nullptr;
            supporter = nullptr;
            configuration = nullptr;
            inquiry = nullptr;
        });
    }
    std::string awaited()
    {
        std::string identity;
        on([&] { identity = creator->awaited(); });
        return identity;
    }
    Creator::OnSuccess succeeded()
    {
        return [this](SmartPtr<DomainObject> const& model) {
            auto const active = hx::smart_ptr::dynamic_pointer_cast<InquiryRdModelProjectionActive>(model);
            outcomes.push_back(active ? "shown " + active->identity() : std::string("shown nothing"));
        };
    }
    Creator::OnFailure failed()
    {
        return [this](hx::ErrorID error) { outcomes.push_back("error " + std::to_string(int(error))); };
    }
    // The factory's request, answered with a new request "Inquiry~n".
    void answerFactory(std::string const& what)
    {
        ASSERT_EQ(facade.asked(), std::vector<std::string> { what });
        on([&] {
            inquiry = application::test::inquiryOn(&facade);
            inquiry->setIdentity("Inquiry~n");
            facade.requests[0].onFound(inquiry);
            facade.requests.clear();
        });
    }
    // The request enters the list, and the set's read model of it arrives.
    void showInSet() { show(inquiry); }

    SmartPtr<application::dm::Supporter> supporter;
    SmartPtr<application::dm::RemoteAccessConfigurationValue> configuration;
    SmartPtr<Creator> creator;
    SmartPtr<Inquiry> inquiry;
    std::vector<std::string> outcomes;
};

// Each creation asks its factory and answers only once the set holds the new request's read model.
TEST_F(CreateBySupporterTest, EachCreationAnswersOnceTheSetShowsTheRequest)
{
    struct Case {
        char const* what;
        std::function<void(Creator&, CreateBySupporterTest&)> call;
    };
    std::vector<Case> const cases {
        { "new request",
            [](Creator& c, CreateBySupporterTest& t) { c.createAndAddInquiry(t.succeeded(), t.failed()); } },
        { "new request with session",
            [](Creator& c, CreateBySupporterTest& t) {
                c.createAndAddInquiryWithRemoteAccess(t.configuration, t.succeeded(), t.failed());
            } },
        { "new request for remote host",
            [](Creator& c, CreateBySupporterTest& t) {
                c.createAndAddInquiryForRH_Access(t.configuration, t.succeeded(), t.failed());
            } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        outcomes.clear();
        on([&] {
            list->eraseFromList(InquiryIdentity("n"));
            list->notifyChange();
        });
        settle();
        on([&] { c.call(*creator, *this); });
        ASSERT_EQ(facade.requests.size(), 1u);
        EXPECT_EQ(facade.requests[0].supporter, supporter);
        EXPECT_EQ(facade.requests[0].configuration,
            std::string(c.what) == "new request" ? SmartPtr<application::dm::RemoteAccessConfigurationValue>()
                                                 : configuration);
        answerFactory(c.what);
        settle();
        EXPECT_TRUE(outcomes.empty()) << "the set does not show it yet";
        EXPECT_EQ(awaited(), "Inquiry~n");
        showInSet();
        EXPECT_EQ(outcomes, std::vector<std::string> { "shown Inquiry~n" });
        EXPECT_EQ(awaited(), "");
        // Later changes of the set reach no caller.
        on([&] { models->notifyChange(); });
        settle();
        EXPECT_EQ(outcomes.size(), 1u);
    }
}

// A set that holds the request already when the factory reports answers at once.
TEST_F(CreateBySupporterTest, ARequestAlreadyShownAnswersAtOnce)
{
    on([&] { creator->createAndAddInquiry(succeeded(), failed()); });
    ASSERT_EQ(facade.requests.size(), 1u);
    application::dm::DO_Shortcuts::OnFound const factoryAnswer = facade.requests[0].onFound;
    facade.requests.clear();
    on([&] {
        inquiry = application::test::inquiryOn(&facade);
        inquiry->setIdentity("Inquiry~n");
    });
    showInSet();
    EXPECT_TRUE(outcomes.empty());
    on([&] { factoryAnswer(inquiry); });
    settle();
    EXPECT_EQ(outcomes, std::vector<std::string> { "shown Inquiry~n" });
}

// Without a supporter or the set nothing is asked and the call fails with 60 before it returns;
// a factory's failure reaches the caller unchanged.
TEST_F(CreateBySupporterTest, MissingPartsFailAtOnceAndFactoryErrorsPassThrough)
{
    struct Case {
        char const* what;
        bool supporter;
        bool set;
        std::function<void(Creator&, CreateBySupporterTest&)> call;
    };
    auto const plain = [](Creator& c, CreateBySupporterTest& t) { c.createAndAddInquiry(t.succeeded(), t.failed()); };
    auto const remote = [](Creator& c, CreateBySupporterTest& t) {
        c.createAndAddInquiryWithRemoteAccess(t.configuration, t.succeeded(), t.failed());
    };
    auto const host = [](Creator& c, CreateBySupporterTest& t) {
        c.createAndAddInquiryForRH_Access(t.configuration, t.succeeded(), t.failed());
    };
    auto const session = [](Creator& c, CreateBySupporterTest& t) {
        c.createSessionForInquiry(t.configuration, t.succeeded(), t.failed());
    };
    std::vector<Case> const cases {
        { "plain, no supporter", false, true, plain },
        { "plain, no set", true, false, plain },
        { "remote access, no supporter", false, true, remote },
        { "remote access, no set", true, false, remote },
        { "remote host, no supporter", false, true, host },
        { "session, no request's read model", true, true, session },
        { "session, no supporter", false, true, session },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        outcomes.clear();
        on([&] {
            creator->set(c.supporter ? supporter : SmartPtr<application::dm::Supporter>());
            creator->set(c.set ? models : SmartPtr<application::dm::InquiriesRdModelProjection>());
            c.call(*creator, *this);
            EXPECT_EQ(outcomes, std::vector<std::string> { "error 60" }) << "within the call";
        });
        EXPECT_TRUE(facade.requests.empty());
    }
    outcomes.clear();
    on([&] {
        creator->set(supporter);
        creator->set(models);
        creator->createAndAddInquiry(succeeded(), failed());
    });
    ASSERT_EQ(facade.requests.size(), 1u);
    on([&] { facade.requests[0].onError(hx::sl_NotConnectedToServer); });
    EXPECT_EQ(outcomes, std::vector<std::string> { "error " + std::to_string(int(hx::sl_NotConnectedToServer)) });
}

// A set that never shows the request ends the wait with sl_TimeOut; showing it later answers nobody.
TEST_F(CreateBySupporterTest, ASetThatNeverShowsTheRequestEndsWithATimeOut)
{
    on([&] {
        creator->boundReadModelWait(50);
        creator->createAndAddInquiryWithRemoteAccess(configuration, succeeded(), failed());
    });
    answerFactory("new request with session");
    ASSERT_TRUE(hx::test::eventually([&] {
        bool done = false;
        on([&] { done = !outcomes.empty(); });
        return done;
    })) << "no answer after the bound";
    EXPECT_EQ(outcomes, std::vector<std::string> { "error " + std::to_string(int(hx::sl_TimeOut)) });
    EXPECT_EQ(awaited(), "");
    showInSet();
    EXPECT_EQ(outcomes.size(), 1u);
}

// A failed session start is logged with the request and the method, then reported.
TEST_F(CreateBySupporterTest, AFailedSessionStartIsLoggedAndReported)
{
    SmartPtr<InquiryRdModelProjectionActive> model;
    on([&] {
        inquiry = application::test::inquiryOn(&facade);
        model = new InquiryRdModelProjectionActive();
        model->set(inquiry);
        creator->set(SmartPtr<application::dm::InquiryRdModelProjection>(model));
        creator->createSessionForInquiry(configuration, succeeded(), failed());
    });
    ASSERT_EQ(facade.asked(), std::vector<std::string> { "new session" });
    EXPECT_EQ(facade.requests[0].supporter, supporter);
    EXPECT_EQ(facade.requests[0].configuration, configuration);
    hx::test::LogCapture capture;
    std::string const log = hx::test::LogCapture::loggedBy(
        [&] { on([&] { facade.requests[0].onError(hx::sl_NoMoreSessionsSupported); }); });
    EXPECT_EQ(outcomes, std::vector<std::string> { "error " + std::to_string(int(hx::sl_NoMoreSessionsSupported)) });
    EXPECT_NE(log.find("Zugriff auf Object 'Inquiry~1' mit der Methode 'startSession' im Repository schlug fehl: "
                       "sl_NoMoreSessionsSupported"),
        std::string::npos)
        << log;
    on([&] { model = nullptr; });
}

} // namespace
