#include "domainmodel/session/SessionName.h"
#include "domainmodel/Identity.h"
#include "domainmodel/inquiry/Inquiry.h"

#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using application::dm::Inquiry;
using application::dm::ServerDO;
using application::dm::SessionName;

struct SessionNameCase {
    char const* what;
    std::function<void(SessionName&)> fill;
    std::string inquiry;
    bool hasName;
};

TEST(SessionNameTest, HasInquiryNameTellsWhetherTheKeyIsThereWhateverItHolds)
{
    SmartPtr<Inquiry> const inquiry(new Inquiry());
    inquiry->setIdentity("Inquiry~4711");
    SessionNameCase const cases[] = {
        { "nothing stored", [](SessionName&) {}, "", false },
        { "from the server",
            [](SessionName& name) {
                name.combine({ { "Inquiry", "Inquiry~7" } }, "1.0");
            },
            "Inquiry~7", true },
        { "an empty value from the server",
            [](SessionName& name) {
                name.combine({ { "Inquiry", "" } }, "1.0");
            },
            "", true },
        { "other keys only",
            [](SessionName& name) {
                name.combine({ { "Inquiry2", "Inquiry~7" } }, "1.0");
            },
            "", false },
        { "set with an inquiry", [&](SessionName& name) { name.set(inquiry); }, "Inquiry~4711", true },
        { "set with no inquiry", [](SessionName& name) { name.set(SmartPtr<Inquiry>()); }, "", false },
    };
    hx::test::Worker thread { "session name" };
    for (SessionNameCase const& c : cases)
        hx::test::runOn(thread, [&] {
            SmartPtr<SessionName> const name(new SessionName());
            c.fill(*name);
            EXPECT_EQ(std::string(name->inquiryIdentity()), c.inquiry) << c.what;
            EXPECT_EQ(name->hasInquiryName(), c.hasName) << c.what;
        });
}

TEST(SessionNameTest, SettingTheInquiryWritesAnExpiringKey)
{
    hx::test::Worker thread { "session name" };
    hx::test::runOn(thread, [] {
        SmartPtr<Inquiry> const inquiry(new Inquiry());
        inquiry->setIdentity("Inquiry~4711");
        SmartPtr<SessionName> const name(new SessionName());
        name->set(inquiry);
        ServerDO::Values values;
        ServerDO::Keys keys;
        name->appendExpiringKeyValues(values, keys);
        EXPECT_EQ(values, (ServerDO::Values { { "Inquiry", "Inquiry~4711" } }));
        EXPECT_TRUE(name->getPersistantValues().empty());
    });
}

} // namespace
