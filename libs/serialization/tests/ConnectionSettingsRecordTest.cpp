// The connection-settings record: access-type texts both ways, the printout (never the password),
// equality, the message form, and the command-line option.
#include "command_line/commandLineInterface.h"
#include "presentation/JsonMessage.h"
#include "transport/detection/ConnectionSettings.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using sl::CONNECTION_SETTINGS;

TEST(ConnectionSettingsRecord, AccessTypeTexts)
{
    struct Case {
        int32_t value;
        std::string text;
    };
    Case const cases[] = {
        { 0, "CONNECTION_SETTINGS::INTERNET_CONNECTION" },
        { 1, "CONNECTION_SETTINGS::LOCAL_NETWORK_CONNECTION" },
        { 2, "CONNECTION_SETTINGS::LOCAL_FLASH_CONNECTION" },
        { 3, "CONNECTION_SETTINGS::LOCAL_IPC_CONNECTION" },
        { 4, "CONNECTION_SETTINGS::GLOBAL_IPC_CONNECTION" },
        { 5, "unknown CONNECTION_SETTINGS_CHANNEL_ACCESS_TYPE id (5)" },
        { 6, "CONNECTION_SETTINGS::ACCESS_UNKNOWN" },
        { 7, "CONNECTION_SETTINGS::NUMBER_CHANNEL_ACCESS_TYPES" },
    };
    for (Case const& c : cases) {
        std::ostringstream out;
        out << static_cast<CONNECTION_SETTINGS::CHANNEL_ACCESS_TYPE>(c.value);
        EXPECT_EQ(out.str(), c.text);
        if (c.value == 5)
            continue;
        auto read = CONNECTION_SETTINGS::LOCAL_FLASH_CONNECTION;
        std::istringstream in(c.text);
        EXPECT_TRUE(in >> read) << c.text;
        EXPECT_EQ(read, c.value);
    }
    auto kept = CONNECTION_SETTINGS::LOCAL_IPC_CONNECTION;
    std::istringstream unprefixed("INTERNET_CONNECTION");
    EXPECT_FALSE(unprefixed >> kept);
    EXPECT_EQ(kept, CONNECTION_SETTINGS::LOCAL_IPC_CONNECTION);
}

CONNECTION_SETTINGS filled()
{
    CONNECTION_SETTINGS settings;
    settings.mChannelAccessType = CONNECTION_SETTINGS::LOCAL_IPC_CONNECTION;
    settings.mLogin = "user";
    settings.mPassword = "pa55word";
    settings.mSessionIdType = 3;
    settings.mPredefSessionId = "12345678";
    settings.mLocalVersion = "1.0.0.1";
    settings.mSystemInfo = "Linux";
    settings.mRole = 2;
    settings.mApplicationId = 9;
    settings.mSessionId = "s-1";
    settings.mServerId = 1234567890123LL;
    settings.mFlag = 1;
    settings.mBytes1 = { 1, 2, 3 };
    settings.mNetworkSettings.mUrl = sl::Url("urp://gateway:16501");
    settings.mNetworkSettings.mMode = sl::DIRECT_CONNECTION;
    return settings;
}

TEST(ConnectionSettingsRecord, PrintoutNeverShowsThePassword)
{
    for (std::string password : { "pa55word", "" }) {
        CONNECTION_SETTINGS settings = filled();
        settings.mPassword = password;
        std::ostringstream out;
        out << settings;
        std::string const text = out.str();
        EXPECT_EQ(text.rfind("  channel access type : CONNECTION_SETTINGS::LOCAL_IPC_CONNECTION\n", 0), 0u) << text;
        EXPECT_NE(text.find("  server id           : 1234567890123\n"), std::string::npos);
        EXPECT_NE(text.find("  passwd              : (removed)\n"), std::string::npos);
        EXPECT_NE(text.find("  network settings    : \nRoute : \n"), std::string::npos) << text;
        if (!password.empty()) {
            EXPECT_EQ(text.find(password), std::string::npos);
        }
    }
}

TEST(ConnectionSettingsRecord, EqualityAndMessageForm)
{
    CONNECTION_SETTINGS const original = filled();
    CONNECTION_SETTINGS copy = filled();
    EXPECT_TRUE(original == copy);
    copy.mNetworkSettings.mLastError = hx::sl_ConnectionRefused;
    EXPECT_TRUE(original == copy) << "the route's error is not compared";
    copy.mBytes1.push_back(4);
    EXPECT_FALSE(original == copy);

    sl::JsonMessage message;
    original.serialize(message);
    sl::JsonMessage reader;
    reader.reset(message.asCompactString());
    CONNECTION_SETTINGS received;
    received.mNetworkSettings.mUrl = sl::Url("https://kept");
    received.deserialize(reader);
    EXPECT_EQ(received.mPassword, "pa55word");
    EXPECT_EQ(received.mServerId, original.mServerId);
    EXPECT_EQ(received.mSessionId, original.mSessionId);
    EXPECT_EQ(received.mChannelAccessType, original.mChannelAccessType);
    EXPECT_EQ(received.mRole, original.mRole);
    EXPECT_EQ(received.mApplicationId, original.mApplicationId);
    EXPECT_EQ(received.mNetworkSettings.mUrl.server(), "kept") << "the route is not part of the message form";
    EXPECT_TRUE(received.mBytes1.empty());
}

TEST(ConnectionSettingsRecord, CommandLineOptionIsRegisteredOnce)
{
    hx::commandLineInterface* parser
        = hx::commandLineInterface::globalInstance("tvx_client --ConnectionSettings gw DIRECT_SSL");
    ASSERT_NE(parser, nullptr);
    CONNECTION_SETTINGS first;
    CONNECTION_SETTINGS second;
    int32_t before = CONNECTION_SETTINGS::clRegisteredInstances.load();
    EXPECT_TRUE(first.InitializeFromCommandLine(0));
    EXPECT_EQ(first.mChannelAccessType, CONNECTION_SETTINGS::INTERNET_CONNECTION);
    EXPECT_FALSE(second.InitializeFromCommandLine(1)) << "there is no second occurrence";
    EXPECT_EQ(second.mChannelAccessType, CONNECTION_SETTINGS::ACCESS_UNKNOWN);
    EXPECT_EQ(CONNECTION_SETTINGS::clRegisteredInstances.load(), before + 2);
    EXPECT_FALSE(parser->addArgument("ConnectionSettings", "again", 0)) << "declared already, once";
}

} // namespace
