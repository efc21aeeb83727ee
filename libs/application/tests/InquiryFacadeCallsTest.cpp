// A support request starts its session only through the facade that made it: without one the
// request refuses, with one it hands itself over and passes the answer on, never inside the call.
#include "InquiryFacade.h"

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
using application::test::InquiryFacade;

TEST(InquiryFacadeCallsTest, StartSessionGoesThroughTheFacade)
{
    // An empty answer means two things: without a facade there is nobody to answer, and with one
    // the test reports success with an object that is not a session.
    struct Row {
        char const* what;
        bool facade;
        std::optional<hx::ErrorID> answer; // the facade's failure; none: it reports a non-session
        hx::ErrorID reported;
    } const rows[] = {
        { "no facade", false, std::nullopt, hx::sl_WrongState },
        { "the facade fails", true, hx::sl_NotConnectedToServer, hx::sl_NotConnectedToServer },
        { "the facade makes no session", true, std::nullopt, hx::sl_WrongType },
    };
    hx::test::Worker worker;
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        // A new facade for each row keeps the count of requests at 0 or 1, while the worker is
        // shared by all rows.
        InquiryFacade facade;
        SmartPtr<Inquiry> inquiry;
        SmartPtr<RemoteAccessConfigurationValue> const configuration(new RemoteAccessConfigurationValue());
        SmartPtr<Supporter> const supporter(new Supporter());
        std::optional<hx::ErrorID> reported;
        bool succeeded = false;
        hx::test::runOn(worker, [&] {
            inquiry = application::test::inquiryOn(row.facade ? &facade : nullptr);
            inquiry->startSession(
                configuration, supporter, [&] { succeeded = true; }, [&](hx::ErrorID error) { reported = error; });
            // Even the refusal without a facade, which needs no outside answer, must not arrive
            // before startSession has returned.
            EXPECT_FALSE(reported) << "answered inside the call";
        });
        // This must end the test on a mismatch, because requests[0] is read next.
        ASSERT_EQ(facade.requests.size(), row.facade ? 1u : 0u);
        if (row.facade) {
            InquiryFacade::Request const request = facade.requests[0];
            EXPECT_EQ(request.what, "new session");
            // The pointers themselves are compared: the request has to pass on the objects it was
            // given, and itself, not copies.
            EXPECT_EQ(request.configuration, configuration);
            EXPECT_EQ(request.inquiry, inquiry);
            EXPECT_EQ(request.supporter, supporter);
            hx::test::runOn(worker, [&] {
                if (row.answer)
                    request.onError(*row.answer);
                else
                    request.onFound(SmartPtr<DomainObject>(new RemoteAccessConfigurationValue()));
            });
        }
        // Releases this reference on the worker and also lets an answer still queued there run
        // first, so that reported is set when it is read below.
        hx::test::runOn(worker, [&] { inquiry = nullptr; });
        EXPECT_FALSE(succeeded);
        EXPECT_EQ(reported, row.reported);
    }
}

} // namespace
