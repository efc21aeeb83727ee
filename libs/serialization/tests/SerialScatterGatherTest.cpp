#include "MessageTestSupport.h"

#include "presentation/SerialScatterGather.h"
#include "presentation/TransportProperties.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

TEST(SerialScatterGather, NewContainersAndProperties)
{
    for (auto* made : { new sl::SerialScatterGather(), new sl::SerialScatterGather(true, false) }) {
        SmartPtr<sl::SerialScatterGather> container(made);
        EXPECT_EQ(container->mPriorityLevel, sl::PRIORITY_LEVEL_0);
        EXPECT_EQ(container->mSourceChannel, -2);
        EXPECT_EQ(container->mPackagingTime, 0);
        EXPECT_EQ(container->GetEffectivePriorityLevel(), sl::PRIORITY_LEVEL_0);
    }
    SmartPtr<sl::SerialScatterGather> container(new sl::SerialScatterGather());
    SmartPtr<sl::TransportProperties> method(new sl::TransportProperties(sl::PRIORITY_LEVEL_5));
    container->SetStackProperties(method);
    EXPECT_EQ(container->mPriorityLevel, sl::PRIORITY_LEVEL_5);
    container->SetApplicationProperties(
        SmartPtr<sl::TransportProperties>(new sl::TransportProperties(sl::PRIORITY_LEVEL_8)));
    EXPECT_EQ(container->mPriorityLevel, sl::PRIORITY_LEVEL_5);
    EXPECT_EQ(container->GetEffectivePriorityLevel(), sl::PRIORITY_LEVEL_8);
    method->SetPriorityLevel(sl::PRIORITY_LEVEL_1);
    container->SetApplicationProperties({});
    EXPECT_EQ(container->GetEffectivePriorityLevel(), sl::PRIORITY_LEVEL_5);
    container->SetStackProperties({});
    EXPECT_EQ(container->mPriorityLevel, sl::PRIORITY_LEVEL_0);
}

TEST(SerialScatterGather, CopiesShareBothPartsAndOutliveTheSource)
{
    SmartPtr<sl::SerialScatterGather> source(new sl::SerialScatterGather());
    source->mXmlPart.write("<Msg/>");
    source->write("binary");
    source->mSourceChannel = 4;
    source->mPackagingTime = 123;
    source->SetStackProperties(SmartPtr<sl::TransportProperties>(new sl::TransportProperties(sl::PRIORITY_LEVEL_7)));
    SmartPtr<sl::SerialScatterGather> copy(new sl::SerialScatterGather(*source));
    source = nullptr;
    EXPECT_EQ(bytesOf(copy->mXmlPart), "<Msg/>");
    EXPECT_EQ(bytesOf(*copy), "binary");
    EXPECT_EQ(copy->mSourceChannel, 4);
    EXPECT_EQ(copy->mPackagingTime, 123);
    EXPECT_EQ(copy->mPriorityLevel, sl::PRIORITY_LEVEL_7);
    EXPECT_EQ(copy->mStackProperties->GetPriorityLevel(), sl::PRIORITY_LEVEL_7);
}

TEST(SerialScatterGather, ByteStreamOperators)
{
    sl::SerialScatterGather container;
    std::string text = "text";
    uint32_t raw = 0xA1B2C3D4;
    unsigned long wide = 0x0102030405060708ul;
    container << text << std::pair<void const*, unsigned int>(&raw, 4) << bufferOf("inner") << wide;
    EXPECT_EQ(container.size(), 4u + 4 + 4 + 4 + 5 + 8);
    std::string textBack;
    uint32_t rawBack = 0;
    hx::mem::MemoryAtomList innerBack;
    unsigned long wideBack = 0;
    container >> textBack >> std::pair<void*, unsigned int>(&rawBack, 4) >> innerBack >> wideBack;
    EXPECT_EQ(textBack, "text");
    EXPECT_EQ(rawBack, raw);
    EXPECT_EQ(bytesOf(innerBack), "inner");
    EXPECT_EQ(wideBack, wide);
    EXPECT_EQ(container.size(), 0u);
}

TEST(SerialScatterGather, CountsBeyondTheBytesTakeNothing)
{
    sl::SerialScatterGather container;
    uint32_t count = 100;
    container << std::pair<void const*, unsigned int>(&count, 4);
    container.write("short");
    hx::mem::MemoryAtomList out = bufferOf("kept");
    container >> out;
    EXPECT_EQ(bytesOf(out), "kept");
    EXPECT_EQ(container.size(), 9u);
    unsigned long wide = 7;
    sl::SerialScatterGather small;
    small.write("abc");
    small >> wide;
    EXPECT_EQ(wide, 7u);
    EXPECT_EQ(small.size(), 3u);
}

} // namespace
