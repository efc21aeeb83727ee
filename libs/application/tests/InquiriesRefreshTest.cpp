// The owner records of a supporter's reserved requests follow his display name, on a worker
// standing for the domain model's thread; the company's read models are made over a list whose
// read models the test hands in as the factory would.
#include "ReadModelSetFixture.h"

#include "delegate/CallBack.h"
#include "domainmodel/inquiry/InquiriesRefreshService.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "policies/CallPolicy.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using application::dm::Inquiry;
using application::dm::Supporter;
using Refresher = application::dm::InquiriesRefreshService;

// Notes its request's name, on the request's thread, each time the request announces a change.
// A request announces once after its first write of a burst, so the notes show the order in
// which the requests were written.
class RefreshAnnouncement : public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
    RefreshAnnouncement(std::string name, std::vector<std::string>& order)
        : mName(std::move(name))
        , mOrder(order)
    {
    }
    ~RefreshAnnouncement() override { disconnect_all(); }
    void onChange() { mOrder.push_back(mName); }

private:
    std::string mName;
    std::vector<std::string>& mOrder;
};

struct InquiriesRefreshTest : application::test::ReadModelSetTest<application::test::ReadModelSetFacade> {
    InquiriesRefreshTest()
    {
        on([&] {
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
            announced.clear();
            requests.clear();
            rita = nullptr;
            otto = nullptr;
        });
    }
    // A listed request reserved for `owner`, shown in the set.
    void reserved(std::string const& name, SmartPtr<Supporter> const& owner)
    {
        on([&] {
            SmartPtr<Inquiry> const inquiry = application::test::inquiryOn(&facade);
            inquiry->setIdentity("Inquiry~" + name);
            inquiry->reserveForSupporter(owner);
            inquiry->notifyChange();
            requests[name] = inquiry;
        });
        ASSERT_NO_FATAL_FAILURE(show(requests[name]));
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

    // Notes from now on the order in which the requests announce their changes.
    void followAnnouncements()
    {
        on([&] {
            for (auto const& [name, inquiry] : requests) {
                announced[name] = std::make_unique<RefreshAnnouncement>(name, order);
                inquiry->changeSignal().connect(announced[name].get(), &RefreshAnnouncement::onChange);
            }
        });
    }
    std::vector<std::string> takeOrder()
    {
        std::vector<std::string> taken;
        on([&] { taken.swap(order); });
        return taken;
    }

    SmartPtr<Supporter> rita;
    SmartPtr<Supporter> otto;
    SmartPtr<Refresher> refresher;
    std::map<std::string, SmartPtr<Inquiry>> requests;
    std::vector<int> completions;
    std::vector<std::string> order;
    std::map<std::string, std::unique_ptr<RefreshAnnouncement>> announced;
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

// The reserved requests are rewritten in the order of their identities, not in the order they
// were listed in, at the first refresh and at every new name.
TEST_F(InquiriesRefreshTest, ReservedRequestsAreRewrittenInIdentityOrder)
{
    for (char const* name : { "c", "a", "d", "b" })
        ASSERT_NO_FATAL_FAILURE(reserved(name, rita));
    rename("Rita Neu");
    followAnnouncements();
    start();
    EXPECT_EQ(owners("c"), "Rita Neu Rita Neu Rita Neu");
    EXPECT_EQ(takeOrder(), (std::vector<std::string> { "a", "b", "c", "d" }));
    rename("Rita Alt");
    EXPECT_EQ(owners("a"), "Rita Alt Rita Alt Rita Alt");
    EXPECT_EQ(takeOrder(), (std::vector<std::string> { "a", "b", "c", "d" }));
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
