#include "presentation/LogText.h"
#include "LogCleaner.h"

#include <gtest/gtest.h>

namespace {

TEST(LogText, ReceivedTextsAreCleanedThenCut)
{
    std::string received = "<Msg><Cmd foo='login'> --net.ProxyPassword hunter2secret\n" + std::string(2000, 'x');
    std::string logged = sl::textForLog(received);
    EXPECT_EQ(logged.find("hunter2secret"), std::string::npos);
    EXPECT_NE(logged.find(hx::cReplacement), std::string::npos);
    EXPECT_EQ(logged.size(), sl::cMaxLoggedText + 3);
    EXPECT_EQ(logged.substr(logged.size() - 3), "...");
    EXPECT_EQ(sl::textForLog("short <Msg/>"), "short <Msg/>");
}

} // namespace
