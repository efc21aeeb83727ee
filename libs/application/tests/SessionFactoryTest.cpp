/*
 * Checks the lock codes a session factory draws and the way it fails when its facade has no
 * product version. Services, facade and factory are made, used and released on a worker thread,
 * with the services made first because the facade is given a pointer to them. The failure of a
 * creation arrives as a later task on that thread, so the second test looks at the results once
 * inside the call and again after another pass of the worker.
 */
#include "hx_test/Workers.h"

#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/user/Supporter.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "service/SessionFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using application::service::DO_Repository;
using application::service::SessionFactory;

// Lock codes as the factory draws them.
class LockCodes : public SessionFactory {
public:
    // The using declaration below makes drawLockCode callable from the test through this class.
    explicit LockCodes(DO_Repository* facade)
        : SessionFactory(facade)
    {
    }
    using SessionFactory::drawLockCode;
};

TEST(SessionFactoryTest, LockCodesAreEightCharactersOfDigitsToEightAndLettersToY)
{
    hx::test::Worker worker { "factory" };
    hx::test::runOn(worker, [] {
        service::ServiceRepository services;
        std::unique_ptr<DO_Repository> const facade(DO_Repository::createIsolated_Repository(&services));
        SmartPtr<LockCodes> const factory(new LockCodes(facade.get()));
        // Nine digits and 25 letters make 34 characters; 9 and z are left out. The anchors and the
        // count hold the length to exactly eight.
        std::regex const alphabet("^[0-8a-y]{8}$");
        std::set<std::string> distinct;
        for (int i = 0; i < 10000; ++i) {
            std::string const code = factory->drawLockCode();
            ASSERT_TRUE(std::regex_match(code, alphabet)) << code;
            distinct.insert(code);
        }
        // There are 34^8, about 1.8 * 10^12, codes. With even draws, 10000 of them hold a repeat
        // about once in 36000 runs, so a duplicate points to a poor source of randomness.
        EXPECT_EQ(distinct.size(), 10000u);
    });
}

// A facade that knows no product version cannot number a session: the creation fails, after the call.
TEST(SessionFactoryTest, AFacadeWithoutProductVersionFailsTheCreationNotInitialized)
{
    hx::test::Worker worker { "factory" };
    std::vector<hx::ErrorID> failures;
    int created = 0;
    // Kept outside the first task, because the failure is delivered after that task has ended and
    // the objects have to live until then.
    std::unique_ptr<service::ServiceRepository> services;
    std::unique_ptr<DO_Repository> facade;
    hx::test::runOn(worker, [&] {
        services = std::make_unique<service::ServiceRepository>();
        facade.reset(DO_Repository::createIsolated_Repository(services.get()));
        ASSERT_FALSE(facade->instanceOfProductVersion());
        SmartPtr<SessionFactory> const factory = SessionFactory::create(facade.get());
        // The missing version shows here as an empty ID, not as an exception.
        EXPECT_EQ(factory->createVersionEncodedSessionId(), "");
        factory->createSession(
            SmartPtr<application::dm::Inquiry>(new application::dm::Inquiry()),
            application::dm::RemoteAccessConfigurationValue::createWithDefaults(),
            SmartPtr<application::dm::Supporter>(new application::dm::Supporter()), factory,
            [&](SmartPtr<application::dm::DomainObject> const&) { ++created; },
            [&](hx::ErrorID error) { failures.push_back(error); });
        EXPECT_TRUE(failures.empty()) << "answered inside the call";
    });
    // An empty task queues up behind what createSession posted, so the failure has been delivered
    // when this returns.
    hx::test::runOn(worker, [] {});
    EXPECT_EQ(failures, std::vector<hx::ErrorID> { hx::hx_NotInitialized });
    EXPECT_EQ(created, 0);
    // Released on the thread that made them, the facade before the services it points to.
    hx::test::runOn(worker, [&] {
        facade.reset();
        services.reset();
    });
}

} // namespace
