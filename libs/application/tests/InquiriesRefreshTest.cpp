// The owner records of a supporter's reserved requests follow his display name, on a worker
// standing for the domain model's thread; the company's read models are made over a list whose
// read models the test hands in as the factory would.
#include "InquiryFacade.h"

#include "hx_test/Workers.h"

#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/InquiriesRefreshService.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using application::dm::DomainObject;
using application::dm::Inquiry;
using application::dm::InquiryIdentity;
using application::dm::InquiryRdModelProjectionActive;
using application::dm::Supporter;
using Refresher = application::dm::InquiriesRefreshService;

class RefreshFacade : public application::test::InquiryFacade {
public:
    void createInquiryRdModelProjection(
        InquiryIdentity const& identity, OnFound const& onCreated, OnError const& onError) override
    {
        requests.push_back({ "read model " + identity, onCreated, onError, {}, {}, {}, {} });
    }
    using InquiryFacade::createInquiryRdModelProjection;
};

struct InquiriesRefreshTest : testing::Test {
    InquiriesRefreshTest()
    {
        on([&] {
            list = new application::dm::InquiriesImpl();
            list->setIdentity("Inquiries~A1");
            list->setRepository(&facade);
            archive = new application::dm::InquiriesArchive();
            archive->setIdentity("InquiriesArchive~A1");
            models = new application::dm::InquiriesRdModelProjection();
            models->setRepository(&facade);
            models->set(list);
            models->set(archive);
            models->onCreationDone();
            rita = application::test::supporterCopy("homeS/Supporter~1", "Rita", "rita");
            otto = application::test::supporterCopy("homeO/Supporter~2", "Otto", "otto");
        });
        settle();
    }
    ~InquiriesRefreshTest() override
    {
        on([&] {
            if (refresher)
                refresher->onShutdownBegin();
            refresher = nullptr;
            models->onShutdownBegin();
            models = nullptr;
            facade.requests.clear();
            list->onShutdownBegin();
            list = nullptr;
            archive = nullptr;
            requests.clear();
            rita = nullptr;
            otto = nullptr;
        });
    }
    void on(std::function<void()> const& body) { hx::test::runOn(worker, body); }
    void settle()
    {
        for (int i = 0; i < 6; ++i)
            on([] {});
    }
    // A listed request reserved for `owner`, shown in the set.
    void reserved(std::string const& name, SmartPtr<Supporter> const& owner)
    {
        on([&] {
            SmartPtr<Inquiry> const inquiry = application::test::inquiryOn(&facade);
            inquiry->setIdentity("Inquiry~" + name);
            inquiry->reserveForSupporter(owner);
            inquiry->notifyChange();
            list->addInquiryPersistant(inquiry);
            list->notifyChange();
            requests[name] = inquiry;
        });
        settle();
        ASSERT_EQ(facade.asked(), std::vector<std::string> { "read model Inquiry~" + name });
        on([&] {
            SmartPtr<InquiryRdModelProjectionActive> const model(new InquiryRdModelProjectionActive());
            model->set(requests[name]);
            facade.requests[0].onFound(model);
            facade.requests.clear();
        });
        settle();
    }
    void start()
    {
        on([&] {
            refresher = new Refresher();
            refresher->setIdentity(Refresher::type());
            refresher->setRepository(&facade);
            refresher->set(models);
            refresher->set(rita);
            refresher->set([this](hx::ErrorID error) { completions.push_back(int(error)); });
            refresher->onCreationDone();
        });
        settle();
    }
    void rename(std::string const& name)
    {
        on([&] {
            rita->set(name, "rita", "", "", 2, application::dm::CompanyAccountIdentity("A1"));
            rita->notifyChange();
        });
        settle();
    }
    // The display names the request's owner records hold: reserved, assigned, last assigned.
    std::string owners(std::string const& name)
    {
        std::string text;
        on([&] {
            SmartPtr<Inquiry> const inquiry = requests[name];
            for (char const* key : { "cReservedBy", "cAssignedTo", "cLastAssignedTo" }) {
                auto const owner = application::dm::OwnerOfInquiryDescription::fromStoredText(inquiry->get(key));
                text.append(text.empty() ? "" : " ").append(owner ? owner->displayName() : "-");
            }
        });
        return text;
    }
    std::map<std::string, uint32_t> transactions()
    {
        std::map<std::string, uint32_t> written;
        on([&] {
            for (auto const& [name, inquiry] : requests)
                written[name] = inquiry->currentTransaction();
        });
        return written;
    }

    hx::test::Worker worker;
    RefreshFacade facade;
    SmartPtr<application::dm::InquiriesImpl> list;
    SmartPtr<application::dm::InquiriesArchive> archive;
    SmartPtr<application::dm::InquiriesRdModelProjection> models;
    SmartPtr<Supporter> rita;
    SmartPtr<Supporter> otto;
    SmartPtr<Refresher> refresher;
    std::map<std::string, SmartPtr<Inquiry>> requests;
    std::vector<int> completions;
};

// A new display name rewrites the owner records of his reserved requests only; the completion
// runs once, with 0; the same name again writes nothing.
TEST_F(InquiriesRefreshTest, ANewDisplayNameRewritesHisReservedRequestsOnly)
{
    reserved("b", rita);
    reserved("a", rita);
    reserved("c", otto);
    rename("Rita Neu");
    std::string const ottos = owners("c");
    std::map<std::string, uint32_t> const before = transactions();
    start();
    EXPECT_EQ(owners("a"), "Rita Neu Rita Neu Rita Neu");
    EXPECT_EQ(owners("b"), "Rita Neu Rita Neu Rita Neu");
    EXPECT_EQ(owners("c"), ottos);
    std::map<std::string, uint32_t> const first = transactions();
    EXPECT_NE(first.at("a"), before.at("a"));
    EXPECT_EQ(first.at("c"), before.at("c"));
    EXPECT_EQ(completions, std::vector<int> { 0 });

    // Another change of the supporter with the same name writes nothing.
    on([&] { rita->notifyChange(); });
    settle();
    EXPECT_EQ(transactions(), first);

    rename("Rita Alt");
    EXPECT_EQ(owners("b"), "Rita Alt Rita Alt Rita Alt");
    EXPECT_EQ(completions, std::vector<int> { 0 }) << "the completion runs once";

    on([&] { refresher->onShutdownBegin(); });
    std::map<std::string, uint32_t> const shut = transactions();
    rename("Rita Spaet");
    EXPECT_EQ(transactions(), shut) << "after shutdown nothing is written";
}

// A supporter without reserved requests still completes once, and nothing is written.
TEST_F(InquiriesRefreshTest, WithoutReservedRequestsTheCompletionStillRunsOnce)
{
    reserved("c", otto);
    std::map<std::string, uint32_t> const before = transactions();
    start();
    EXPECT_EQ(completions, std::vector<int> { 0 });
    EXPECT_EQ(transactions(), before);
    rename("Rita Neu");
    EXPECT_EQ(completions, std::vector<int> { 0 });
    EXPECT_EQ(transactions(), before);
}

} // namespace
