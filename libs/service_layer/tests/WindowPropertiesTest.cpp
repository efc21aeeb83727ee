// The property record of a shared window: how the constructor lays out region and position and
// draws ids, what the factory leaves, and the nine fields as they travel and read back.
#include "applicationsharing/WindowProperties.h"

#include "hx_test/TestSupport.h"

#include "Reflection.h"
#include "graphic/Region.h"
#include "presentation/UrpXml.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace window_properties_test {

using service::WindowProperties;
using service::applicationsharing::ColorFilterUrpAdapter;

std::string textOf(hx::mem::MemoryAtomList const& list)
{
    std::string text;
    list.peek(text);
    return text;
}

hx::Region regionOf(std::vector<hx::Rect> const& rects)
{
    hx::Region region;
    for (hx::Rect const& rect : rects)
        region.AddRect(rect);
    return region;
}

bool sameRect(hx::Rect const& a, hx::Rect const& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

WindowProperties made(hx::Region const& region)
{
    return WindowProperties(region, 0, ColorFilterUrpAdapter(), service::DEFAULT, "Default", service::HIDDEN, 0);
}

TEST(WindowProperties, TheRegionIsKeptRelativeToItsTopLeftCorner)
{
    struct Row {
        std::vector<hx::Rect> rects;
        hx::Point position;
        hx::Rect box;
    };
    std::vector<Row> const rows = {
        { { hx::Rect { 10, 20, 110, 70 } }, { 10, 20 }, { 0, 0, 100, 50 } },
        { {}, { 0, 0 }, { 0, 0, 0, 0 } },
        { { hx::Rect { -30, -5, -10, 5 }, hx::Rect { 0, 40, 20, 60 } }, { -30, -5 }, { 0, 0, 50, 65 } },
    };
    for (Row const& row : rows) {
        hx::Region const region = regionOf(row.rects);
        WindowProperties const record = made(region);
        EXPECT_EQ(record.m_position.x, row.position.x);
        EXPECT_EQ(record.m_position.y, row.position.y);
        EXPECT_TRUE(sameRect(record.m_windowRegion.GetRgnBox(), row.box)) << record.m_windowRegion.GetRgnBox();
        hx::Region back(record.m_windowRegion);
        back.OffsetRgn(record.m_position);
        EXPECT_TRUE(back.equals(region));
    }
}

TEST(WindowProperties, TheConstructorTakesEveryArgumentAndOnlyTheFiltersValues)
{
    ColorFilterUrpAdapter filter(hx::ColorFilter(0, 1.0f, 0, 1.0f, 0, 0.5f, 77, 1.0f));
    filter.mAdapter.write("stale");
    WindowProperties const record(regionOf({ hx::Rect { 1, 2, 3, 4 } }), 0x00FF8040u, filter,
        service::TopLevelWindowInfoType(service::IS_DIALOG | service::IS_TOP_MOST), "Editor", service::SHOW_CONTENT,
        -3);
    EXPECT_EQ(record.m_fillColor, 0x00FF8040u);
    EXPECT_EQ(record.mWindowState, service::IS_DIALOG | service::IS_TOP_MOST);
    EXPECT_EQ(record.mWindowTitle, "Editor");
    EXPECT_EQ(record.m_showState, service::SHOW_CONTENT);
    EXPECT_EQ(record.mZLevel, -3);
    EXPECT_TRUE(record.m_colorFilter.equals(filter));
    EXPECT_EQ(record.m_colorFilter.alphaOffset, 77);
    EXPECT_TRUE(record.m_colorFilter.mAdapter.empty());
    EXPECT_FALSE(record.mWindowContent);
}

TEST(WindowProperties, ConstructionsDrawConsecutiveIdsAndTheFactoryDrawsNone)
{
    WindowProperties const first = made(hx::Region());
    WindowProperties const second = made(hx::Region());
    EXPECT_GE(first.mWindowId, 1u);
    EXPECT_EQ(second.mWindowId, first.mWindowId + 1);

    SmartPtr<sl::ISerializable> created(
        WindowProperties::getStaticTypeInfo()->Create("record", sl::cDataBehaviour, false, sl::LifeCycleCfg()));
    auto* factory = dynamic_cast<WindowProperties*>(created.get());
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(made(hx::Region()).mWindowId, second.mWindowId + 1);
    // Every field the factory leaves is defined: zero, empty or neutral.
    EXPECT_EQ(factory->mWindowId, 0u);
    EXPECT_EQ(factory->m_showState, service::NOT_INITIALIZED);
    EXPECT_EQ(factory->m_fillColor, 0u);
    EXPECT_EQ(factory->mZLevel, 0);
    EXPECT_EQ(factory->mWindowState, service::DEFAULT);
    EXPECT_TRUE(factory->mWindowTitle.empty());
    EXPECT_EQ(factory->m_windowRegion.NumRects(), 0);
    EXPECT_EQ(factory->m_position.x, 0);
    EXPECT_FALSE(factory->m_colorFilter.offsetActive);
    EXPECT_FALSE(factory->m_colorFilter.scalingActive);
    EXPECT_FALSE(factory->mWindowContent);
}

TEST(WindowProperties, NineFieldsTravelInOrderWithoutTheFlagNamesOrTheContent)
{
    WindowProperties record(regionOf({ hx::Rect { 5, 6, 25, 16 } }), 0xABCDEFu,
        ColorFilterUrpAdapter(hx::ColorFilter(3, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f)), service::IS_FAKE_WINDOW,
        "Title <&>", service::SHOW_SHAPE, 12);
    record.mWindowContent = SmartPtr<service::WindowContentRMI>(new service::WindowContentRMI());
    record.mWindowContent->mDebugName = "content-marker";
    SmartPtr<sl::SerialScatterGather> package = sl::asUrpXml(record);
    std::string const text = textOf(package->mXmlPart);

    hx::test::TempFile file(".xml", text);
    hx::test::ToolResult const fields
        = hx::test::runTool({ "xmllint", "--xpath", "count(/Msg/Val/*)", file.path().string() });
    EXPECT_EQ(fields.status, 0) << text;
    EXPECT_EQ(fields.out, "9\n") << text;
    hx::test::ToolResult const type
        = hx::test::runTool({ "xmllint", "--xpath", "string(/Msg/Val/@type)", file.path().string() });
    EXPECT_EQ(type.out, "WindowProperties\n") << text;
    for (char const* absent : { "IS_DESKTOP", "DEFAULT", "IS_FAKE_WINDOW", "content-marker", "WindowContent" })
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << " in " << text;
}

TEST(WindowProperties, AWrittenRecordReadsBackIntoAFactoryRecord)
{
    WindowProperties const record(regionOf({ hx::Rect { 5, 6, 25, 16 }, hx::Rect { 30, 6, 40, 9 } }), 0xABCDEFu,
        ColorFilterUrpAdapter(hx::ColorFilter(3, 1.0f, 0, 0.5f, 0, 1.0f, 20, 1.0f)),
        service::TopLevelWindowInfoType(service::IS_SHADOWED | service::IS_MAXIMIZED), "Title <&>", service::SHOW_SHAPE,
        -12);
    SmartPtr<sl::SerialScatterGather> package = sl::asUrpXml(record);

    sl::XmlMessage reader;
    reader.Initialize(*package, {});
    WindowProperties read;
    sl::RpcProperty<WindowProperties>::deserialize(&read, reader);
    EXPECT_EQ(reader.GetReadError(), hx::NoError);
    EXPECT_TRUE(read.m_windowRegion.equals(record.m_windowRegion));
    EXPECT_EQ(read.m_position.x, 5);
    EXPECT_EQ(read.m_position.y, 6);
    EXPECT_EQ(read.m_showState, service::SHOW_SHAPE);
    EXPECT_TRUE(read.m_colorFilter.equals(record.m_colorFilter));
    EXPECT_EQ(read.m_fillColor, 0xABCDEFu);
    EXPECT_EQ(read.mWindowTitle, "Title <&>");
    EXPECT_EQ(read.mZLevel, -12);
    EXPECT_EQ(read.mWindowId, record.mWindowId);
    EXPECT_EQ(read.mWindowState, service::IS_SHADOWED | service::IS_MAXIMIZED);
    EXPECT_FALSE(read.mWindowContent);
}

TEST(WindowProperties, TheDescriptionListsFieldsThenTheEighteenFlagNames)
{
    sl::TypeInfo const* type = WindowProperties::getStaticTypeInfo();
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->GetXmlName_c_str(), "WindowProperties");
    std::vector<std::string> names;
    for (sl::PropertyInfo const* property : type->mProperties)
        names.push_back(property->mName);
    std::vector<std::string> const expected = { "m_windowRegion", "m_position", "m_showState", "m_colorFilter",
        "m_fillColor", "mWindowTitle", "mZLevel", "mWindowId", "mWindowState", "DEFAULT", "IS_DESKTOP", "IS_TASKBAR",
        "IS_DIALOG", "IS_TRANSPARENT", "HAS_ALPHA_CHANNEL", "HAS_COLOR_KEY", "IS_APPLICATION_WINDOW",
        "IS_OWN_PROCESS_WINDOW", "IS_TOP_MOST", "IS_MINIMZED", "IS_MAXIMIZED", "IS_ENTER_MOVING", "IS_LEAVE_MOVING",
        "IS_ENTER_SIZING", "IS_LEAVE_SIZING", "IS_SHADOWED", "IS_FAKE_WINDOW" };
    EXPECT_EQ(names, expected);
    EXPECT_STREQ(type->mProperties[3]->mType->GetXmlName_c_str(), "ColorFilter");
    EXPECT_STREQ(type->mProperties[2]->mType->GetXmlName_c_str(), "xs:int");
    // Each flag name carries its value: DEFAULT 0, then one bit each from 0x4 up to 0x40000.
    for (size_t i = 9; i < type->mProperties.size(); ++i) {
        EXPECT_TRUE(type->mProperties[i]->mType->hasTrait(sl::TypeInfo::IS_STATIC)) << names[i];
        auto const* value = reinterpret_cast<service::TopLevelWindowInfoType const*>(type->mProperties[i]->mOffset);
        EXPECT_EQ(int32_t(*value), i == 9 ? 0 : 1 << (i - 8)) << names[i];
    }
}

} // namespace window_properties_test
