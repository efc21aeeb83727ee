// The screen tests share one desktop per process (hx_test/UiSession.h), started here when the first
// case asks for it and ended after the last.
#include "DialogStage.h"

#include "hx_test/UiChecks.h"

#include <gmock/gmock.h>

#include <memory>

namespace application::test {

namespace {

std::unique_ptr<hx::test::UiSession> gDesktop;

} // namespace

// Started by the first case that needs it: a shard without such a case starts none.
hx::test::UiSession& desktop()
{
    if (gDesktop == nullptr) {
        gDesktop = std::make_unique<hx::test::UiSession>();
        hx::test::failCasesOnUnfitTexts(*gDesktop);
    }
    return *gDesktop;
}

} // namespace application::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    int const status = RUN_ALL_TESTS();
    // Ended before the process's own end, while everything it uses is still there.
    application::test::gDesktop.reset();
    return status;
}
