// The active read model following its request on a worker standing for the domain model's thread:
// values another program writes into the request reach the read model's queries and followers.
#include "hx_test/Workers.h"

#include "delegate/CallBack.h"
#include "domainmodel/StoredForm.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "policies/CallPolicy.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using application::dm::Inquiry;
using application::dm::InquiryRdModelProjection;
using application::dm::InquiryRdModelProjectionActive;

class ActiveModelFollower : public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
    ~ActiveModelFollower() override { disconnect_all(); }
    void told(SmartPtr<InquiryRdModelProjection> const& model)
    {
        ++calls;
        finished = model->isFinished();
    }
    int calls = 0;
    bool finished = false;
};

struct ActiveReadModelTest : testing::Test {
    ActiveReadModelTest()
    {
        on([&] {
            inquiry = new Inquiry();
            inquiry->setIdentity("Inquiry~1");
            inquiry->combine({ { "ExplicitState", "[0]" }, { "DescriptionTitle", "Drucker" }, { "InquiryId", "[42]" },
                                 { "ReasonOfCreation", "[1]" } },
                "1.0");
            model = new InquiryRdModelProjectionActive();
            model->set(inquiry);
            // Before the first copy the request counts as finished.
            EXPECT_TRUE(model->isFinished());
        });
        settle();
    }
    ~ActiveReadModelTest() override
    {
        on([&] {
            follower.disconnect_all();
            model->onShutdownBegin();
            model = nullptr;
            inquiry = nullptr;
        });
    }
    void on(std::function<void()> body) { hx::test::runOn(worker, std::move(body)); }
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            on([] {});
    }

    hx::test::Worker worker { "active model" };
    ActiveModelFollower follower;
    SmartPtr<Inquiry> inquiry;
    SmartPtr<InquiryRdModelProjectionActive> model;
};

TEST_F(ActiveReadModelTest, AClosingWrittenByAnotherProgramFinishesTheReadModelAndTellsItsFollowers)
{
    on([&] {
        EXPECT_FALSE(model->isFinished());
        EXPECT_EQ(model->descriptionTitle(), "Drucker");
        EXPECT_EQ(model->inquiryId(), 42u);
        EXPECT_TRUE(model->reasonOfCreationIsA_SupportCaseByClient());
        model->subscribeInquiryModelChange(&follower, &ActiveModelFollower::told);
        EXPECT_EQ(follower.calls, 1);
    });
    // The server's state as another program left it.
    on([&] { inquiry->combine({ { "ExplicitState", "[1]" } }, "1.0"); });
    settle();
    on([&] {
        EXPECT_TRUE(model->isFinished());
        EXPECT_FALSE(model->isErased());
        EXPECT_GE(follower.calls, 2);
        EXPECT_TRUE(follower.finished);
    });
    on([&] { inquiry->combine({ { "ExplicitState", "[2]" } }, "1.0"); });
    settle();
    on([&] {
        EXPECT_TRUE(model->isErased());
        EXPECT_FALSE(model->inquiryCanBeLookedAtByUser(nullptr));
    });
}

TEST_F(ActiveReadModelTest, ANewTitleIsCopiedAndFollowersAreTold)
{
    on([&] { model->subscribeInquiryModelChange(&follower, &ActiveModelFollower::told); });
    on([&] { inquiry->combine({ { "DescriptionTitle", "Scanner" } }, "1.0"); });
    settle();
    on([&] {
        EXPECT_EQ(model->descriptionTitle(), "Scanner");
        EXPECT_GE(follower.calls, 2);
        EXPECT_FALSE(follower.finished);
    });
}

} // namespace
