// The end-of-session abstract built from a request's read model, on a worker standing for the
// domain model's thread: the read model's values at once, the meter and the company as the facade
// answers their look-ups, each answer (or failure) counted once.
#include "InquiryFacade.h"

#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include "domainmodel/StoredForm.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountName.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/Supporter.h"
#include "presentation/JsonMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using application::dm::DomainObject;
using application::dm::Identity;
using application::dm::InquiryAbstractValue;
using application::dm::InquiryRdModelProjectionActive;

// This computer with the user logged on at it.
class AbstractComputer : public application::dm::LocalComputer {
public:
    SmartPtr<application::dm::Computer> computer() const override { return nullptr; }
    SmartPtr<application::dm::LoggedOnUser> loggedOnUserPtr() const override { return user; }
    SmartPtr<application::dm::LoggedOnUser> user;
};

// The look-ups the abstract asks for, kept for the test to answer; this computer when the test
// gives one.
class AbstractLookups : public application::test::InquiryFacade {
public:
    SmartPtr<DomainObject> localInstance(std::string const& type) override
    {
        return type == application::dm::LocalComputer::type() ? here : nullptr;
    }
    void findOnServer(Identity const& identity, OnFound const& onFound, OnError const& onError) override
    {
        found.push_back({ identity, onFound, onError });
    }
    void findDistributed(std::deque<Identity> const& identities, OnList const& onDone) override
    {
        meters.push_back({ identities.empty() ? std::string() : std::string(identities.front()), onDone });
    }
    struct Find {
        std::string identity;
        OnFound onFound;
        OnError onError;
    };
    struct Meter {
        std::string identity;
        OnList onDone;
    };
    std::vector<Find> found;
    std::vector<Meter> meters;
    SmartPtr<application::dm::LocalComputer> here;
};

std::string abstractOwnerText()
{
    return "[[\"1.0\",[\"1.1\",\"h2/Supporter~3\",\"Computer~pc1\",\"CompanyAccount~A1\",\"Supporter\",\"\",\"Rita\","
           "\"Levelable_by_Myself\",1,\"Follow_Supporter\",\"abcdefghijklmno\",\"rita\"],\"2023-11-14T22:13:20:250Z\"]"
           "]";
}

struct AbstractFromReadModelTest : testing::Test {
    ~AbstractFromReadModelTest() override
    {
        on([&] {
            facade.found.clear();
            facade.meters.clear();
            facade.here = nullptr;
            model = nullptr;
            abstracts.clear();
        });
    }
    void on(std::function<void()> body) { hx::test::runOn(worker, std::move(body)); }
    // A finished session's read model: assigned supporter, session with meter and end page. `seen`:
    // what the caller kept of the session while it ran.
    void makeModel(bool withSession, InquiryAbstractValue::SessionSeen const* seen = nullptr)
    {
        on([&] {
            SmartPtr<application::dm::Inquiry> const inquiry(new application::dm::Inquiry());
            inquiry->setIdentity("Inquiry~1");
            application::dm::Inquiry::Values values { { "cAssignedTo", abstractOwnerText() },
                { "ReasonOfCreation", "[4]" }, { "CompanyNameIdentity", "CompanyAccountName~4711" },
                { "CreationTime", application::dm::storedText(application::dm::DateTime(1700000000, 0)) },
                { "cEndTimeOfLastAssignedSession",
                    application::dm::storedText(application::dm::DateTime(1700000600, 0)) } };
            // The request names its session, as one with a session does.
            if (withSession)
                values["AssignedRemoteAccess"] = "h1/Session~9";
            inquiry->combine(values, "1.0");
            model = new InquiryRdModelProjectionActive();
            model->set(inquiry);
            SmartPtr<application::dm::Supporter> const rita(new application::dm::Supporter());
            rita->set("Rita", "rita", "rita@firma.example", "+49 30 1", 2);
            model->set(rita);
            if (withSession) {
                SmartPtr<application::dm::Taxameter> const meter(new application::dm::Taxameter());
                meter->setForeignCopy(true);
                meter->setAddr("h1/Taxameter~9");
                SmartPtr<application::dm::SessionImpl> const session(new application::dm::SessionImpl());
                session->setForeignCopy(true);
                session->setAddr("h1/Session~9");
                session->set(meter);
                session->set(application::dm::SplashScreenUrlValue(
                    application::dm::Url("https://firma.example/ende", "", "", ""), hx::Point { 640, 480 }, 3));
                model->set(SmartPtr<application::dm::Session>(session));
            }
        });
        // The read model's first copy of the request's values.
        on([] {});
        on([] {});
        on([&] {
            auto const done = [this](SmartPtr<InquiryAbstractValue> const& made) { abstracts.push_back(made); };
            if (seen)
                InquiryAbstractValue::createFrom(done, &facade, model, *seen);
            else
                InquiryAbstractValue::createFrom(done, &facade, model);
        });
    }

    hx::test::Worker worker { "abstract" };
    AbstractLookups facade;
    SmartPtr<InquiryRdModelProjectionActive> model;
    std::vector<SmartPtr<InquiryAbstractValue>> abstracts;
};

TEST_F(AbstractFromReadModelTest, AFinishedSessionsAbstractHoldsSupporterMeterCompanyAndEndPage)
{
    on([&] {
        SmartPtr<AbstractComputer> const here(new AbstractComputer());
        here->user = new application::dm::LoggedOnUser();
        here->user->alias("Erika");
        facade.here = here;
    });
    makeModel(true);
    ASSERT_EQ(facade.meters.size(), 1u);
    EXPECT_EQ(facade.meters[0].identity, "h1/Taxameter~9");
    ASSERT_EQ(facade.found.size(), 1u);
    EXPECT_EQ(facade.found[0].identity, "CompanyAccountName~4711");
    EXPECT_TRUE(abstracts.empty());

    on([&] {
        SmartPtr<application::dm::Taxameter> const meter(new application::dm::Taxameter());
        meter->setElapsedSeconds(12.5);
        application::dm::DO_Shortcuts::ObjectList const list(
            new application::dm::DO_Shortcuts::ObjectList::element_type());
        list->push_back(meter);
        facade.meters[0].onDone(list);
        SmartPtr<application::dm::CompanyAccountName> const name(new application::dm::CompanyAccountName());
        name->setIdentity("CompanyAccountName~4711");
        name->set(application::dm::CompanyAccountIdentity("A1"));
        facade.found[0].onFound(name);
    });
    ASSERT_EQ(facade.found.size(), 2u);
    EXPECT_EQ(facade.found[1].identity, "CompanyAccount~A1");
    EXPECT_TRUE(abstracts.empty());
    on([&] {
        SmartPtr<application::dm::CompanyAccount> const account(new application::dm::CompanyAccount());
        account->setIdentity("CompanyAccount~A1");
        account->setPersistantKey("UsrDefinedCompanyName", "Firma GmbH");
        account->email("support@firma.example");
        account->guestRozavColor("#393a42");
        facade.found[1].onFound(account);
    });
    on([] {});
    ASSERT_EQ(abstracts.size(), 1u);
    InquiryAbstractValue const& abstract = *abstracts[0];
    EXPECT_EQ(abstract.loggedOnUserName, "Erika");
    EXPECT_TRUE(abstract.hasSupporter);
    EXPECT_EQ(abstract.supporterName, "Rita");
    EXPECT_EQ(abstract.supporterEmail, "rita@firma.example");
    EXPECT_EQ(abstract.supporterTelefon, "+49 30 1");
    EXPECT_EQ(abstract.elapsedSeconds, 13u);
    EXPECT_TRUE(abstract.hasCompany);
    EXPECT_EQ(abstract.companyName, "Firma GmbH");
    EXPECT_EQ(abstract.companyEmail, "support@firma.example");
    EXPECT_EQ(abstract.clientRozavColor, "#393a42");
    EXPECT_EQ(abstract.guestEndSplashScreenUrl.number(), 3u);
    EXPECT_EQ(abstract.reasonOfCreation, application::dm::EmptySessionForRemoteAccess_Or_Presentation);
    EXPECT_EQ(abstract.creationTime, application::dm::DateTime(1700000000, 0));
    EXPECT_EQ(abstract.lastAssignedSessionEndTime, application::dm::DateTime(1700000600, 0));

    // Its "1.3" text, read back from outside the program.
    std::string const json = application::dm::storedText(abstract);
    EXPECT_EQ(
        hx::test::runTool({ "jq", "-e",
                              ".[0][0]==\"1.3\" and .[0][1]==\"Erika\" and .[0][2]==\"Rita\" and .[0][12]==13 and "
                              ".[0][15]==\"EmptySessionForRemoteAccess_Or_Presentation\"" },
            { .input = json })
            .status,
        0)
        << json;
}

TEST_F(AbstractFromReadModelTest, FailingLookUpsStillHandOverTheAbstractOnce)
{
    makeModel(true);
    on([&] {
        facade.meters[0].onDone(
            application::dm::DO_Shortcuts::ObjectList(new application::dm::DO_Shortcuts::ObjectList::element_type()));
        facade.found[0].onError(hx::hx_DoesNotExists);
    });
    on([] {});
    ASSERT_EQ(abstracts.size(), 1u);
    EXPECT_FALSE(abstracts[0]->hasCompany);
    // Nobody known at this computer.
    EXPECT_EQ(abstracts[0]->loggedOnUserName, "");
    EXPECT_EQ(abstracts[0]->elapsedSeconds, 0u);
    EXPECT_EQ(abstracts[0]->companyName, "");
    EXPECT_TRUE(abstracts[0]->hasSupporter);
}

// A caller that kept the session's meter and end page while it ran: the held meter counts, no
// look-up; the kept end page stands in for a session the read model no longer has.
TEST_F(AbstractFromReadModelTest, WhatWasSeenOfTheSessionFillsTheAbstract)
{
    for (bool const withSession : { true, false }) {
        InquiryAbstractValue::SessionSeen seen;
        on([&] {
            seen.meter = new application::dm::Taxameter();
            seen.meter->setElapsedSeconds(61.6);
            seen.endPage = application::dm::SplashScreenUrlValue(
                application::dm::Url("https://gesehen.example/ende", "", "", ""), hx::Point { 800, 600 }, 7);
        });
        makeModel(withSession, &seen);
        EXPECT_TRUE(facade.meters.empty()) << withSession;
        ASSERT_EQ(facade.found.size(), 1u) << withSession;
        on([&] { facade.found[0].onError(hx::hx_DoesNotExists); });
        on([] {});
        ASSERT_EQ(abstracts.size(), 1u) << withSession;
        EXPECT_EQ(abstracts[0]->elapsedSeconds, 62u) << withSession;
        // The read model's session, while it has one, names the page.
        EXPECT_EQ(abstracts[0]->guestEndSplashScreenUrl.number(), withSession ? 3u : 7u);
        on([&] {
            seen = {};
            facade.found.clear();
            abstracts.clear();
        });
    }
}

TEST_F(AbstractFromReadModelTest, WithoutASessionOnlyTheCompanyIsLookedUp)
{
    makeModel(false);
    EXPECT_TRUE(facade.meters.empty());
    ASSERT_EQ(facade.found.size(), 1u);
    on([&] { facade.found[0].onFound(SmartPtr<DomainObject>(new application::dm::Inquiry())); });
    on([] {});
    ASSERT_EQ(abstracts.size(), 1u);
    EXPECT_FALSE(abstracts[0]->hasCompany);
    // Nobody known at this computer.
    EXPECT_EQ(abstracts[0]->loggedOnUserName, "");
    EXPECT_EQ(abstracts[0]->elapsedSeconds, 0u);
}

} // namespace
