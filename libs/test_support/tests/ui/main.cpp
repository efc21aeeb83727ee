// The UI session's own tests share one desktop per process, started here when the first case asks
// for it and ended after the last.
#include "hx_test/UiSession.h"

#include <gmock/gmock.h>

#include <memory>

namespace hx::test {

namespace {

std::unique_ptr<UiSession> gSession;

} // namespace

// Started by the first case that needs it: a shard without such a case starts none.
UiSession& sharedUiSession()
{
    if (gSession == nullptr)
        gSession = std::make_unique<UiSession>();
    return *gSession;
}

} // namespace hx::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    int const status = RUN_ALL_TESTS();
    // Ended before the process's own end, while everything it uses is still there.
    hx::test::gSession.reset();
    return status;
}
