#include "profiling/TimingLog.h"
#include "Reflection.h"
#include "presentation/JsonMessage.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>

namespace {

using hx::time::DateTime;
using service::TimingLog;
using service::TimingLogEntry;

TimingLogEntry at(char const* name, int64_t seconds, uint32_t ms)
{
    TimingLogEntry entry(name, "");
    entry.mTime = DateTime(seconds, ms);
    return entry;
}

TEST(TimingLog, EmptyLog)
{
    TimingLog log;
    EXPECT_EQ(log.durationMs(), 0);
    EXPECT_EQ(log.startTime(), DateTime(0, 0));
    EXPECT_EQ(log.stopTime(), DateTime(0, 0));
    EXPECT_FALSE(log.olderThan(-1000));
    EXPECT_FALSE(log.olderThan(0));
    sl::JsonMessage message;
    log.serialize(message);
    EXPECT_EQ(message.asCompactString(), "[[[]]]");
}

TEST(TimingLog, DurationFromFirstToLastEntry)
{
    TimingLog log;
    log.mEntries.push_back(at("one", 36000, 900));
    EXPECT_EQ(log.durationMs(), 0);
    EXPECT_EQ(log.startTime(), log.stopTime());
    log.mEntries.push_back(at("middle", 50000, 0));
    log.mEntries.push_back(at("two", 36001, 100));
    EXPECT_EQ(log.durationMs(), 200);
    EXPECT_EQ(log.stopTime(), DateTime(36001, 100));
}

TEST(TimingLog, TranslateShiftsCopies)
{
    TimingLog log;
    log.mEntries.push_back(at("a", 12, 100));
    auto const earlier = log.translate(-250);
    ASSERT_EQ(earlier.size(), 1u);
    EXPECT_EQ(earlier[0].mTime.seconds(), 11);
    EXPECT_EQ(earlier[0].mTime.milliseconds(), 850u);
    auto const later = log.translate(1950);
    EXPECT_EQ(later[0].mTime.seconds(), 14);
    EXPECT_EQ(later[0].mTime.milliseconds(), 50u);
    EXPECT_EQ(later[0].mName, "a");
    EXPECT_EQ(log.mEntries[0].mTime, DateTime(12, 100));
}

TEST(TimingLog, OlderThanIsStrict)
{
    TimingLog log;
    log.add("now", "");
    EXPECT_FALSE(log.olderThan(60000));
    // Started well before the limit; a boundary of exactly the age is not older.
    log.mEntries[0].mTime = DateTime::FromPosixValueMs(DateTime::Current().toPosixValueMs() - 5001 - 20);
    EXPECT_TRUE(log.olderThan(5000));
    log.mEntries[0].mTime = DateTime::FromPosixValueMs(DateTime::Current().toPosixValueMs() + 60000);
    EXPECT_FALSE(log.olderThan(0));
}

TEST(TimingLog, XmlForm)
{
    TimingLog log;
    log.mEntries.push_back(at("replica", 1394024829, 45));
    log.mEntries.back().mText = "remark";
    sl::XmlMessage message;
    log.serialize(message);
    std::string text;
    message.GetBinaryPackage()->mXmlPart.peek(text);
    EXPECT_EQ(text,
        "<Msg>\n"
        "\t<Val type=\"TimingLog\" isComplex=\"true\">\n"
        "\t\t<Val type=\"sl:array[anonymous]\" isComplex=\"true\">\n"
        "\t\t\t<Val type=\"TimingLogEntry\" isComplex=\"true\">\n"
        "\t\t\t\t<Val type=\"xs:string\" val=\"replica\"/>\n"
        "\t\t\t\t<Val type=\"xs:string\" val=\"remark\"/>\n"
        "\t\t\t\t<Val type=\"xs:string\" val=\""
            + DateTime(1394024829, 45).ToISO8601_w_MS(true)
            + "\"/>\n"
              "\t\t\t</Val>\n"
              "\t\t</Val>\n"
              "\t</Val>\n"
              "</Msg>\n\n");
    EXPECT_EQ(DateTime(1394024829, 45).ToISO8601_w_MS(true).back(), 'Z');
}

TEST(TimingLog, RoundTripsToTheMillisecond)
{
    TimingLog log;
    log.add("producer", "first");
    log.mEntries.push_back(at("painter", 1700000000, 999));
    log.mEntries.push_back(at("", 0, 1));

    sl::XmlMessage xml;
    log.serialize(xml);
    sl::XmlMessage xmlIn;
    xmlIn.Initialize(*xml.GetBinaryPackage(), {});
    TimingLog fromXml;
    fromXml.mEntries.push_back(at("stale", 1, 1));
    fromXml.deserialize(xmlIn);
    EXPECT_EQ(xmlIn.GetReadError(), hx::NoError);

    sl::JsonMessage json;
    log.serialize(json);
    sl::JsonMessage jsonIn;
    jsonIn.reset(json.asCompactString());
    TimingLog fromJson;
    fromJson.deserialize(jsonIn);

    for (TimingLog const* back : { &fromXml, &fromJson }) {
        ASSERT_EQ(back->mEntries.size(), log.mEntries.size());
        for (size_t i = 0; i < log.mEntries.size(); ++i) {
            EXPECT_EQ(back->mEntries[i].mName, log.mEntries[i].mName);
            EXPECT_EQ(back->mEntries[i].mText, log.mEntries[i].mText);
            EXPECT_EQ(back->mEntries[i].mTime, log.mEntries[i].mTime) << i;
        }
    }
}

TEST(TimingLog, TravelsAsATypedProperty)
{
    EXPECT_STREQ(sl::RpcProperty<TimingLog>::getStaticTypeInfo()->GetXmlName_c_str(), "anonymous");
}

} // namespace
