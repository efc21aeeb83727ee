// The UI session's own tests share one desktop per process, started here before the first case;
// listing the cases starts none.
#include "hx_test/UiSession.h"

#include <gmock/gmock.h>

namespace hx::test {

namespace {

UiSession* gSession = nullptr;

} // namespace

UiSession& sharedUiSession()
{
    return *gSession;
}

} // namespace hx::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    hx::test::UiSession session;
    hx::test::gSession = &session;
    return RUN_ALL_TESTS();
}
