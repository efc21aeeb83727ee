#include "presentation/LogText.h"
#include "LogCleaner.h"
#include "hx_test/Eventually.h"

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

// A posting's emoji that the cut reaches goes whole: half of it would leave bytes in the log that
// are no UTF-8.
TEST(LogText, TheCutKeepsWholeCharacters)
{
    std::string const smile = "\xF0\x9F\x98\x80";
    std::string received = "a";
    for (int i = 0; i < 100; ++i)
        received += smile;
    std::string kept = "a";
    for (int i = 0; i < 74; ++i)
        kept += smile;
    EXPECT_EQ(sl::textForLog(received), kept + "...");
    EXPECT_EQ(sl::lineForLog(received), kept + "...");
}

// A peer's large message: only its start is cleaned, and a password that runs past that start
// still leaves nothing of itself.
TEST(LogText, LargeReceivedTextsAreCutBeforeCleaning)
{
    std::string const secret = "hunter2" + std::string(sl::cMaxCleanedText, 'S');
    std::string const prefix = "<Msg> --net.ProxyPassword \"";
    std::string logged = sl::textForLog(prefix + secret + "\" tail");
    EXPECT_EQ(logged, prefix.substr(0, prefix.size() - 1) + std::string(hx::cReplacement) + "...");
    EXPECT_EQ(logged.find("hunter2"), std::string::npos);

    std::string repeated;
    while (repeated.size() < (8u << 20))
        repeated += hx::cSerializableProxyLoginMarker;
    hx::test::computesWithin(5000, "the log text of an 8 MB message", [&] { logged = sl::textForLog(repeated); });
    EXPECT_EQ(logged, repeated.substr(0, sl::cMaxLoggedText) + "...");
}

} // namespace
