// Top-level window descriptions: the faked and valid handles, the change names both ways, when a
// window is visible, the text forms, and the single-window list's one window.
#include "applicationsharing/SingleWindow.h"
#include "applicationsharing/TopLevelWindowInfoList.h"

#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <sstream>
#include <string>

namespace {

using service::SingleWindow;
using service::TopLevelWindowInfo;
using service::TopLevelWindowInfoType;

// A single window whose description carries a window type of its own.
struct TypedWindow : SingleWindow {
    explicit TypedWindow(TopLevelWindowInfoType type) { mType = type; }
};

template <class T> std::string textOf(T const& value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

TEST(TopLevelWindowInfo, FakedAndValidHandles)
{
    struct Row {
        unsigned int handle;
        bool faked;
        bool valid;
    };
    Row const rows[] = { { 0xFFFFFFFDu, true, true }, { 0xFFFFFFFEu, true, false }, { 0xFFFFFFFFu, false, false },
        { 0, false, false }, { 1, false, true } };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.handle);
        EXPECT_EQ(TopLevelWindowInfo::isFakedWindowHandle(row.handle), row.faked);
        EXPECT_EQ(TopLevelWindowInfo::Create(row.handle)->isValid(), row.valid);
    }
}

TEST(TopLevelWindowInfo, ChangesWrittenAndReadByName)
{
    using Change = TopLevelWindowInfo::WindowChange;
    struct Row {
        int32_t value;
        char const* name;
    };
    Row const named[] = {
        { 0, "NoChange" },
        { 1, "CreatedWindow" },
        { 2, "RemovedWindow" },
        { 4, "CreatedApplication" },
        { 8, "RemovedApplication" },
        { 16, "ChangedPosition" },
        { 32, "ChangedRegion" },
        { 64, "ChangedContent" },
        { 128, "ChangedZValue" },
        { 256, "ChangedTitle" },
        { 512, "ChangedTransparency" },
        { 1024, "ChangedBackground" },
        { 2048, "EnterSizeMove" },
        { 4096, "ExitSizeMove" },
        { 8192, "ChangedFocus" },
        { 0x4000, "ChangedVisibility" },
        { 0x8000, "ChangedWindowType" },
        { 0x10000, "ChangedWorkspace" },
        { 0x20000, "ChangedMemorySize" },
        { 0x40000, "FilesDroped" },
        { 0x80000, "StartUpdateSeq" },
        { 0x100000, "StopUpdateSeq" },
        { 0x87B0, "ChangedWindowProperties" },
        { 0x1FFFF, "AllChanged" },
    };
    EXPECT_EQ(service::WindowChange2String.size(), std::size(named)) << "no name beyond these";
    for (Row const& row : named) {
        std::string const text = std::string("TopLevelWindowInfo::") + row.name;
        SCOPED_TRACE(text);
        EXPECT_EQ(textOf(Change(row.value)), text);
        std::istringstream in(text);
        Change read = Change(-5);
        EXPECT_TRUE(in >> read);
        EXPECT_EQ(read, row.value);
    }
    // Combinations other than the two named unions, and values beyond the bits, have no name.
    for (int32_t value : { 48, 0x87B1, 0x3FFFF, 0x200000, -1 }) {
        SCOPED_TRACE(value);
        EXPECT_EQ(textOf(Change(value)), "unknown TopLevelWindowInfo_WindowChange id (" + std::to_string(value) + ")");
    }

    std::istringstream in("TopLevelWindowInfo::Bogus");
    Change change = TopLevelWindowInfo::ChangedFocus;
    EXPECT_FALSE(in >> change) << "an unknown name fails the stream";
    EXPECT_EQ(change, TopLevelWindowInfo::ChangedFocus) << "and leaves the value";
}

TEST(TopLevelWindowInfo, VisibleUnlessRegionlessOrFullyTransparent)
{
    hx::Region const area(hx::Rect { 0, 0, 100, 50 });
    struct Row {
        char const* name;
        TopLevelWindowInfoType type;
        unsigned char transparency;
        bool hasRegion;
        bool visible;
    };
    Row const rows[] = {
        { "transparent type, fully transparent", service::IS_TRANSPARENT, 255, true, false },
        { "transparent type, all but fully", service::IS_TRANSPARENT, 254, true, true },
        { "no transparent type", service::IS_DESKTOP, 255, true, true },
        { "no region", service::DEFAULT, 0, false, false },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        TypedWindow window(row.type);
        window.SetTransparency(row.transparency);
        window.SetWindowRegion(row.hasRegion ? area : hx::Region());
        EXPECT_EQ(window.IsVisible(), row.visible);
    }
    SmartPtr<TopLevelWindowInfo> const made = TopLevelWindowInfo::Create(7);
    made->SetTransparency(255);
    made->SetWindowRegion(area);
    EXPECT_TRUE(made->IsVisible()) << "the window type it is made with is not the description's";
    EXPECT_EQ(static_cast<SingleWindow const&>(*made).windowType(), service::IS_DESKTOP | service::IS_FAKE_WINDOW);
}

TEST(TopLevelWindowInfo, TextForms)
{
    TypedWindow window(TopLevelWindowInfoType(0x40004));
    window.SetClassName("term");
    window.SetDesktopName("Default");
    window.SetWindowRegion(hx::Region(hx::Rect { 0, 0, 100, 50 }));
    window.SetWindowPosition({ 3, 4 });
    window.SetTransparency(200);
    std::string const head = "    Window 'Super Single Window to rule them all' on 'Default'\n";
    std::string const area = textOf(window.GetDisplayArea());
    std::string const full = head + "        Filename:     ''\n        Classname:    'term'\n"
        + "        Allow Single Capturing: 1\n        Display Area: " + area + "\n        Position:     "
        + textOf(hx::Point { 3, 4 }) + "\n        Transparency: 200\n        Type:         0x40004        is visible";
    EXPECT_EQ(window.toString(), full);
    EXPECT_EQ(window.toStringComplete(), full + "\n        Id:           1\n        ZValue:       1");
    EXPECT_EQ(window.toStringShort(), head + "        Display Area: " + area + "\n        is visible");
    window.SetWindowRegion(hx::Region());
    EXPECT_EQ(window.toStringShort(), head + "        Display Area: " + area + "\n        is NOT visible");
}

TEST(TopLevelWindowInfo, SingleWindowDefaults)
{
    SingleWindow const window;
    EXPECT_EQ(window.GetSystemWindowHandle(), 1u);
    EXPECT_EQ(window.GetOwningProcess(), uint64_t(getpid()));
    EXPECT_EQ(window.GetOwnerWindow(), 0xFFFFFFFFu);
    EXPECT_EQ(window.GetSyntheticColor(), 0x7F7F7F7Fu);
    EXPECT_EQ(window.GetZValue(), 1);
    EXPECT_EQ(window.GetDesktopName(), "Default");
    EXPECT_EQ(window.GetWindowRegionOffset(), hx::Point());
    EXPECT_TRUE(window.IsFirefox());
    EXPECT_TRUE(window.AllowsSingleWindowCapturing());
}

TEST(OnlyOneWindowTLWIL, HoldsOneWindowUnderHandleOne)
{
    service::OnlyOneWindowTLWIL list;
    std::list<unsigned int> handles { 7, 8, 9 };
    list.GetWindowList(handles);
    EXPECT_EQ(handles, std::list<unsigned int> { 1 });
    ASSERT_TRUE(list.GetWindow(1));
    EXPECT_EQ(list.GetWindow(1).get(), list.GetWindow(1).get()) << "the same window each time";
    EXPECT_FALSE(list.GetWindow(2));
    EXPECT_EQ(list.RefreshWindows(0, 0), 0);
    EXPECT_EQ(textOf(list), list.GetWindow(1)->toStringShort() + "\n");
}

} // namespace
