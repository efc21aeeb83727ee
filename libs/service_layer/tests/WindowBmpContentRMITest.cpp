// The bottom layer of a bitmap content: its remote table and constants as a peer sees them, the
// tiles it counts for re-serving and the layers it compares.

#include "applicationsharing/WindowBmpContentRMI.h"

#include "Reflection.h"
#include "bitmap_compression/MicroTile.h"
#include "bitmap_compression/TrueColorTile.h"
#include "presentation/ArgCoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace window_bmp_content_test {

using namespace service::bmp_processing;

class TableContent;

struct BmpStore {
    using WindowBmpContent = TableContent;
};

// The layers above the RMI own these handlers; here only their signatures matter.
class TableContent : public service::WindowBmpContentRMI<BmpStore> {
    SL_REMOTE_REFLECTION(TableContent, service::WindowBmpContentRMI<BmpStore>)

public:
    void OnSetRegionEvent(int&, unsigned int&, hx::Region&, hx::Region&, hx::mem::MemoryAtomList&, bool&,
        hx::mem::MemoryAtomList&, unsigned int&, hx::mem::MemoryAtomList&)
    {
    }
    void OnUpdatePaletteEvent(PaletteUpdate&) { }
    void OnLockOutputEvent(bool&) { }
    void onProfileEvent(std::string const&, std::pair<float, float>, service::TimingLog const&) { }
};

inline void TableContent::reflectionSetup(sl::TypeInfo*)
{
}

using Rmi = service::WindowBmpContentRMI<BmpStore>;

std::vector<std::string> argumentTypes(sl::MethodInfo const& method)
{
    std::vector<std::string> names;
    for (sl::TypeInfo const* type : method.mSignature->mArguments)
        names.emplace_back(type->GetXmlName_c_str());
    return names;
}

TEST(WindowBmpContentRMI, TheTableListsFiveEventsInOrderWithTheirWireTypes)
{
    sl::TypeInfo const* type = Rmi::getStaticTypeInfo();
    struct Row {
        char const* name;
        std::vector<std::string> arguments;
    };
    std::vector<Row> const rows = {
        { "OnSetRegionEvent",
            { "xs:int", "xs:int", "sl:Region", "sl:Region", "sl:byteArray", "xs:boolean", "sl:byteArray", "xs:int",
                "sl:byteArray" } },
        { "onSetRectsEvent",
            { "sl:Region", "sl:byteArray", "sl:byteArray", "xs:boolean", "sl:byteArray", "sl:byteArray", "xs:int",
                "xs:string" } },
        { "OnUpdatePaletteEvent", { "PaletteUpdate" } },
        { "OnLockOutputEvent", { "xs:boolean" } },
        { "onProfileEvent", { "xs:string", "sl:pair[xs:float,xs:float]", "anonymous" } },
    };
    ASSERT_EQ(type->mMethods.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        sl::MethodInfo const& method = *type->mMethods[i];
        EXPECT_EQ(method.mName, rows[i].name);
        EXPECT_EQ(method.mAttributes, sl::ALL_SUBSCRIBERS) << rows[i].name;
        EXPECT_EQ(method.mTransportProperties->GetPriorityLevel(), sl::PRIORITY_LEVEL_5) << rows[i].name;
        EXPECT_EQ(argumentTypes(method), rows[i].arguments) << rows[i].name;
    }
}

TEST(WindowBmpContentRMI, TheConstantsAreStaticAndReadBackTheirValues)
{
    sl::TypeInfo const* type = Rmi::getStaticTypeInfo();
    struct Row {
        char const* name;
        unsigned int value;
    };
    std::vector<Row> const rows = {
        { "TVX8_FORMAT", 1 },
        { "WEB_FORMAT", 0 },
        { "TRANSPARENT_STAMP", 16733695 },
        { "EMPTY_STAMP", 16733951 },
        { "STAMP_REPLACEMENT", 16734207 },
        { "TILE_WIDTH", 16 },
        { "TILE_HEIGHT", 16 },
    };
    ASSERT_EQ(type->mProperties.size(), rows.size());
    for (Row const& row : rows) {
        auto const found = type->mPropertiesByName.find(row.name);
        ASSERT_NE(found, type->mPropertiesByName.end()) << row.name;
        sl::PropertyInfo const& property = *found->second;
        EXPECT_TRUE(property.mType->hasTrait(sl::TypeInfo::IS_STATIC)) << row.name;
        EXPECT_STREQ(property.mType->GetXmlName_c_str(), "xs:int") << row.name;
        // Both enumerations are 32 bits wide.
        EXPECT_EQ(*reinterpret_cast<unsigned int const*>(property.mOffset), row.value) << row.name;
    }
}

MicroTile* trueColour(unsigned int colour)
{
    auto* tile = static_cast<TrueColorTile*>(MicroTile::Create(TRUE_COLOR));
    tile->mPixels.fill(colour);
    return tile;
}

TEST(WindowBmpContentRMI, TheCacheCountsTheContentTilesOfEveryLayer)
{
    SmartPtr<TableContent> content(new TableContent());
    EXPECT_EQ(content->GetCacheSize(), 0u);
    content->mContentBitmap.PreserveWorkSize(hx::Point { 3, 2 }, NO_LAYER);
    content->mContentBitmap.SetTile({ 0, 0 }, PALETTE_LAYER, MicroTile::Create(SINGLE_COLOR));
    content->mContentBitmap.SetTile({ 2, 1 }, TRUE_COLOR_LAYER, trueColour(0x123456));
    content->mContentBitmap.SetTile({ 1, 0 }, DCT_LAYER, MicroTile::Create(DCT));
    content->mContentBitmap.SetTile({ 1, 1 }, REFERENCE_LAYER, MicroTile::Create(REFERENCE));
    // Staged tiles are not yet part of the picture.
    content->mStagingBitmap.PreserveWorkSize(hx::Point { 3, 2 }, NO_LAYER);
    content->mStagingBitmap.SetTile({ 2, 0 }, PALETTE_LAYER, MicroTile::Create(SINGLE_COLOR));
    EXPECT_EQ(content->GetCacheSize(), 4u);
}

TEST(WindowBmpContentRMI, EqualsComparesThePaletteAndDctLayersOnly)
{
    struct Row {
        char const* name;
        std::function<void(LayeredBitmapEx&)> change;
        bool equal;
    };
    std::vector<Row> const rows = {
        { "nothing", [](LayeredBitmapEx&) {}, true },
        { "a larger grid",
            [](LayeredBitmapEx& b) {
                b.PreserveWorkSize(hx::Point { 2, 1 }, NO_LAYER);
            },
            false },
        { "a palette tile",
            [](LayeredBitmapEx& b) {
                b.SetTile({ 0, 0 }, PALETTE_LAYER, MicroTile::Create(SINGLE_COLOR));
            },
            false },
        { "a DCT tile",
            [](LayeredBitmapEx& b) {
                b.SetTile({ 0, 0 }, DCT_LAYER, MicroTile::Create(DCT));
            },
            false },
        { "a true-colour tile",
            [](LayeredBitmapEx& b) {
                b.SetTile({ 0, 0 }, TRUE_COLOR_LAYER, trueColour(0xFF));
            },
            true },
        { "a reference tile",
            [](LayeredBitmapEx& b) {
                b.SetTile({ 0, 0 }, REFERENCE_LAYER, MicroTile::Create(REFERENCE));
            },
            true },
    };
    for (Row const& row : rows) {
        SmartPtr<TableContent> a(new TableContent());
        SmartPtr<TableContent> b(new TableContent());
        a->mContentBitmap.PreserveWorkSize(hx::Point { 1, 1 }, NO_LAYER);
        b->mContentBitmap.PreserveWorkSize(hx::Point { 1, 1 }, NO_LAYER);
        row.change(b->mContentBitmap);
        EXPECT_EQ(a->equals(*b), row.equal) << row.name;
        EXPECT_EQ(b->equals(*a), row.equal) << row.name;
    }
}

TEST(WindowBmpContentRMI, NewContentsAreEqualAndOtherKindsNever)
{
    SmartPtr<TableContent> bitmap(new TableContent());
    SmartPtr<TableContent> other(new TableContent());
    SmartPtr<service::WindowContentRMI> plain(new service::WindowContentRMI());
    EXPECT_TRUE(bitmap->equals(*other));
    EXPECT_TRUE(bitmap->equals(*bitmap));
    EXPECT_FALSE(bitmap->equals(*plain));
}

TEST(WindowBmpContentRMI, AProfileHandledOutsideAServerKeepsTheSendersTimes)
{
    service::TimingLog log;
    log.add("sender", "first");
    log.add("relay", "");
    log.mEntries[0].mTime = hx::time::DateTime(1700000000, 10);
    log.mEntries[1].mTime = hx::time::DateTime(1700000000, 260);
    service::TimingLog const translated = Rmi::translateFromSenderClockToSystemClock(log);
    ASSERT_EQ(translated.mEntries.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(translated.mEntries[i].mName, log.mEntries[i].mName);
        EXPECT_EQ(translated.mEntries[i].mText, log.mEntries[i].mText);
        EXPECT_EQ(translated.mEntries[i].mTime, log.mEntries[i].mTime);
    }
}

} // namespace window_bmp_content_test
