#include "domainmodel/session/RemoteAccessConfigurationValue.h"

#include "presentation/JsonMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using application::dm::Comment;
using application::dm::RemoteAccessConfigurationValue;
using application::dm::SessionComments;

SmartPtr<RemoteAccessConfigurationValue> configurationFrom(std::string const& json)
{
    SmartPtr<RemoteAccessConfigurationValue> const value = RemoteAccessConfigurationValue::createWithDefaults();
    sl::JsonMessage message;
    message.reset("[" + json + "]");
    value->deserialize(message);
    return value;
}

std::string configurationText(RemoteAccessConfigurationValue const& value)
{
    sl::JsonMessage message;
    value.serialize(message);
    // The record without the message's outer brackets.
    std::string const text = message.asCompactString();
    return text.substr(1, text.size() - 2);
}

Comment configuredComment(int32_t id, std::string const& key)
{
    Comment made(id, "label " + key);
    made.timing = application::dm::SessionEndComment;
    made.key = key;
    made.answer = "answer " + key;
    made.presetValue = "preset " + key;
    made.displayMode = 4;
    made.auxValue = -id;
    return made;
}

TEST(RemoteAccessConfigurationValueTest, DefaultsAreThoseOfANewSession)
{
    SmartPtr<RemoteAccessConfigurationValue> const value = RemoteAccessConfigurationValue::createWithDefaults();
    EXPECT_EQ(value->getType(), "RemoteAccessConfigurationValue");
    EXPECT_EQ(std::as_const(*value).getVersion(), "1.2");
    EXPECT_EQ(value->mStartedAs, 0u);
    EXPECT_TRUE(value->mRecordingHidden);
    EXPECT_FALSE(value->mAutomaticRecordingStart);
    EXPECT_FALSE(value->mAskForSupportPermissionByGuest);
    EXPECT_EQ(value->mIoDevicePolicy, 1u);
    EXPECT_EQ(value->mSessionEndPolicy, 0u);
    EXPECT_TRUE(value->mShowTaxameter);
    EXPECT_FALSE(value->mSessionStartCommentsRequested || value->mSessionEndCommentsRequested
        || value->mFirstGuestEnterCommentsRequested || value->mGenerateReport || value->mAutomaticActivateRKF
        || value->mUseSessionPassword);
    EXPECT_TRUE(value->mSessionLogPath.empty());
    EXPECT_TRUE(value->mCloseSessionIfLastClientHasLeft);
    EXPECT_TRUE(value->mSessionComments.empty());
}

TEST(RemoteAccessConfigurationValueTest, WrittenAndReadBackEveryCarriedFieldStaysButTheRecordingStart)
{
    SmartPtr<RemoteAccessConfigurationValue> const written = RemoteAccessConfigurationValue::createWithDefaults();
    written->mStartedAs = 1;
    written->mRecordingHidden = false;
    written->mAutomaticRecordingStart = true;
    written->mAskForSupportPermissionByGuest = true;
    written->mIoDevicePolicy = 0x37;
    written->mSessionEndPolicy = 2;
    written->mShowTaxameter = false;
    written->mSessionStartCommentsRequested = true;
    written->mSessionEndCommentsRequested = true;
    written->mFirstGuestEnterCommentsRequested = true;
    written->mSessionLogPath = "/var/log/sitzung \"ä\"";
    written->mGenerateReport = true;
    written->mAutomaticActivateRKF = true;
    written->mCloseSessionIfLastClientHasLeft = false;
    written->mSessionComments = { { 7, configuredComment(7, "b") }, { 2, configuredComment(2, "a") } };
    written->mUseSessionPassword = true;

    std::string const json = configurationText(*written);
    EXPECT_EQ(json.rfind("[\"1.2\",1,false,55,2,false,true,true,true,true,", 0), 0u) << json;
    SmartPtr<RemoteAccessConfigurationValue> const read = configurationFrom(json);
    EXPECT_FALSE(read->mAutomaticRecordingStart) << "not carried";
    read->mAutomaticRecordingStart = true;
    EXPECT_EQ(configurationText(*read), json);
    ASSERT_EQ(read->mSessionComments.size(), 2u);
    EXPECT_EQ(read->mSessionComments.begin()->first, 2);
    EXPECT_EQ(read->mSessionComments.at(2), configuredComment(2, "a"));
    EXPECT_EQ(read->mSessionComments.at(7), configuredComment(7, "b"));
}

TEST(RemoteAccessConfigurationValueTest, AnOlderRecordLeavesTheLaterFieldsAsTheyWere)
{
    // Fields 2 to 7 differ from the defaults in every record; the later ones follow the version.
    std::string const early = R"(1,false,9,2,false,true)";
    std::string const v11 = R"(,true,true,true,"/log",true,true,[[5,5,3,"k","label","answer","preset",4,9]],true)";
    std::string const v12 = R"(,false)";
    struct Case {
        std::string version;
        std::string rest;
        bool readsV11;
        bool readsV12;
    };
    Case const cases[] = {
        { "1.0", "", false, false },
        { "1.1", v11, true, false },
        { "1.2", v11 + v12, true, true },
        { "1.3", v11 + v12, true, true },
        { "*", v11 + v12, true, true },
        { "", "", false, false },
        { "x1.2", "", false, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE("version \"" + c.version + "\"");
        SmartPtr<RemoteAccessConfigurationValue> const read
            = configurationFrom("[\"" + c.version + "\"," + early + c.rest + "]");
        EXPECT_EQ(read->mStartedAs, 1u);
        EXPECT_FALSE(read->mRecordingHidden);
        EXPECT_EQ(read->mIoDevicePolicy, 9u);
        EXPECT_EQ(read->mSessionEndPolicy, 2u);
        EXPECT_FALSE(read->mShowTaxameter);
        EXPECT_TRUE(read->mAskForSupportPermissionByGuest);
        EXPECT_EQ(read->mSessionStartCommentsRequested, c.readsV11);
        EXPECT_EQ(read->mSessionEndCommentsRequested, c.readsV11);
        EXPECT_EQ(read->mFirstGuestEnterCommentsRequested, c.readsV11);
        EXPECT_EQ(read->mSessionLogPath, c.readsV11 ? "/log" : "");
        EXPECT_EQ(read->mAutomaticActivateRKF, c.readsV11);
        EXPECT_EQ(read->mGenerateReport, c.readsV11);
        EXPECT_EQ(read->mSessionComments.size(), c.readsV11 ? 1u : 0u);
        EXPECT_EQ(read->mUseSessionPassword, c.readsV11);
        EXPECT_EQ(read->mCloseSessionIfLastClientHasLeft, !c.readsV12);
    }
}

TEST(RemoteAccessConfigurationValueTest, ARepeatedCommentIdKeepsTheFirstAndAFaultyRecordChangesNothing)
{
    SmartPtr<RemoteAccessConfigurationValue> const read
        = configurationFrom(R"(["1.1",0,true,1,0,true,false,false,false,false,"",false,false,)"
                            R"([[3,3,1,"first","","","",2,0],[3,3,1,"second","","","",2,0]],false])");
    ASSERT_EQ(read->mSessionComments.size(), 1u);
    EXPECT_EQ(read->mSessionComments.at(3).key, "first");

    for (std::string const& faulty : { std::string(R"(["1.2",1,false])"), std::string(R"(["1.2","1",1])"),
             std::string(R"(["1.1",1,false,9,2,false,true,true,true,true,"/log",true,true,[[1]],true])") }) {
        SCOPED_TRACE(faulty);
        SmartPtr<RemoteAccessConfigurationValue> const value = RemoteAccessConfigurationValue::createWithDefaults();
        std::string const before = configurationText(*value);
        sl::JsonMessage message;
        message.reset("[" + faulty + "]");
        bool threw = false;
        try {
            value->deserialize(message);
        } catch (std::exception const&) {
            threw = true;
        }
        EXPECT_TRUE(threw || message.GetReadError() != hx::NoError);
        EXPECT_EQ(configurationText(*value), before);
    }
}

} // namespace
