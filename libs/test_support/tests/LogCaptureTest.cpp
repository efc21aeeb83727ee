#include "hx_test/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

// A test that a text is never logged must look at the lines, with or without a capture of its own.
TEST(LogCapture, LoggedByCollectsTheLinesWithAndWithoutACapture)
{
    for (bool const withCapture : { false, true }) {
        std::optional<hx::test::LogCapture> capture;
        if (withCapture)
            capture.emplace();
        std::string const logged
            = hx::test::LogCapture::loggedBy([] { HX_LOG(LogInfo) << "the marker line" << std::endl; });
        EXPECT_NE(logged.find("the marker line"), std::string::npos) << "with a capture: " << withCapture;
    }
}
