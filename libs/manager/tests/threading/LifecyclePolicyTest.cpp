// Instances left alive when the library is released are told in the log, for the classes that
// ask for it, and only while some remain.
#include "LifecyclePolicy.h"
#include "manager.h"

#include "hx_test/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class Watched : public hx::LifecyclePolicy<Watched> {
public:
    Watched()
        : hx::LifecyclePolicy<Watched>(cLogAtShutdown)
    {
    }
};

class Unwatched : public hx::LifecyclePolicy<Unwatched> { };

// The log of one start and release of the library with `alive` kept over the release.
template <class Kept> std::string releaseLogWith(int alive)
{
    EXPECT_EQ(hx::InitializeManager(false, 0, nullptr), hx::NoError);
    auto gone = std::make_unique<Kept>();
    std::unique_ptr<Kept> kept[3];
    for (int i = 0; i < alive; ++i)
        kept[i] = std::make_unique<Kept>();
    gone.reset();
    EXPECT_EQ(Kept::liveInstances(), size_t(alive));
    return hx::test::LogCapture::loggedBy([] { EXPECT_EQ(hx::ReleaseManager(), hx::NoError); });
}

TEST(LifecyclePolicy, InstancesLeftAtTheReleaseAreLoggedOnlyWhereTheClassAsks)
{
    struct Case {
        char const* what;
        std::string (*release)(int);
        int alive;
        char const* expected; // nullptr: no such line
    } const cases[] = {
        { "two left", &releaseLogWith<Watched>, 2, "still 2 active instances." },
        { "none left", &releaseLogWith<Watched>, 0, nullptr },
        { "a class without the check", &releaseLogWith<Unwatched>, 3, nullptr },
    };
    for (Case const& c : cases) {
        std::string const log = c.release(c.alive);
        if (c.expected) {
            EXPECT_NE(log.find(c.expected), std::string::npos) << c.what << "\n" << log;
        } else {
            EXPECT_EQ(log.find("active instances."), std::string::npos) << c.what << "\n" << log;
        }
    }
    EXPECT_EQ(Watched::liveInstances(), 0u);
}

} // namespace
