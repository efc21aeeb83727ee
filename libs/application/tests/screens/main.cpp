// The screen tests share one desktop per process (hx_test/UiSession.h), started here before the
// first case; listing the cases starts none.
#include "DialogStage.h"

#include <gmock/gmock.h>

namespace application::test {

namespace {

hx::test::UiSession* gDesktop = nullptr;

} // namespace

hx::test::UiSession& desktop()
{
    return *gDesktop;
}

} // namespace application::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    hx::test::UiSession session;
    application::test::gDesktop = &session;
    return RUN_ALL_TESTS();
}
