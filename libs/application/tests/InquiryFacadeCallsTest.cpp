// A support request starts its session only through the call its factory sets: without it the
// request refuses, with it the request hands itself over and passes the answer on.
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/user/Supporter.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using application::dm::DomainObject;
using application::dm::Inquiry;
using application::dm::RemoteAccessConfigurationValue;
using application::dm::Supporter;

TEST(InquiryFacadeCallsTest, StartSessionGoesThroughTheSetCall)
{
    struct Row {
        char const* what;
        bool set;
        std::optional<hx::ErrorID> answer; // the facade's failure; none: it reports a non-session
        hx::ErrorID reported;
    } const rows[] = {
        { "no call set", false, std::nullopt, hx::sl_WrongState },
        { "the facade fails", true, hx::sl_NotConnectedToServer, hx::sl_NotConnectedToServer },
        { "the facade makes no session", true, std::nullopt, hx::sl_WrongType },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        SmartPtr<Inquiry> const inquiry(new Inquiry());
        SmartPtr<RemoteAccessConfigurationValue> const configuration(new RemoteAccessConfigurationValue());
        SmartPtr<Supporter> const supporter(new Supporter());
        int calls = 0;
        if (row.set)
            inquiry->setSessionCreation(
                [&](SmartPtr<RemoteAccessConfigurationValue> const& givenConfiguration,
                    SmartPtr<Inquiry> const& givenInquiry, SmartPtr<Supporter> const& givenSupporter,
                    std::function<void(SmartPtr<DomainObject> const&)> const& onCreated,
                    Inquiry::OnFailure const& onFailure) {
                    ++calls;
                    EXPECT_EQ(givenConfiguration, configuration);
                    EXPECT_EQ(givenInquiry, inquiry);
                    EXPECT_EQ(givenSupporter, supporter);
                    if (row.answer)
                        onFailure(*row.answer);
                    else
                        onCreated(SmartPtr<DomainObject>(new RemoteAccessConfigurationValue()));
                });
        std::optional<hx::ErrorID> reported;
        bool succeeded = false;
        inquiry->startSession(
            configuration, supporter, [&] { succeeded = true; }, [&](hx::ErrorID error) { reported = error; });
        EXPECT_EQ(calls, row.set ? 1 : 0);
        EXPECT_FALSE(succeeded);
        EXPECT_EQ(reported, row.reported);
        EXPECT_TRUE(inquiry->assignedSession().empty());
    }
}

} // namespace
