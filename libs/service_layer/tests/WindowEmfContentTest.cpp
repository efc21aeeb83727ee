// The EMF content's replica and painting layers: tiles kept by id, the erase of an unknown id, the
// record calls, the neutral server hooks; the picture drawn strip by strip over the whole box (the
// strip count at every height edge), when it is rebuilt and when not, what becomes invalid, what
// an opaque content covers, and that painting touches only the visible window region.
#include "applicationsharing/WindowEmfContentPainting.h"
#include "applicationsharing/WindowEmfContentProxy.h"

#include "WindowPaintingTestClasses.h"
#include "WindowStoreTestClasses.h"

#include "graphic/Emf.h"
#include "hx_test/LogCapture.h"
#include "io/Path.h"
#include "mem/StatBitArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace emf_content_test {

struct PaintStore;
using PaintedContent = service::WindowEmfContentPainting<service::WindowEmfContentProxy<PaintStore>>;
struct PaintStore : window_store_test::ListStore {
    using WindowEmfContent = PaintedContent;
};

struct ProxyStore;
using ReplicaContent = service::WindowEmfContentProxy<ProxyStore>;
struct ProxyStore : window_store_test::ListStore {
    using WindowEmfContent = ReplicaContent;
};

namespace {

using window_painting_test::canvas;
using window_painting_test::DesktopRecord;

constexpr uint32_t cFill = 0x00FF00FF;
constexpr uint32_t cBackground = 0x00202020;
constexpr double cLeastPsnr = 40.0;

service::EmfTile tileWithMetafile(int xOffset = 0)
{
    service::EmfTile tile;
    tile.mPlacement.mTopLeft.mXOffset = xOffset;
    tile.mPlacement.mBottomRight.Set(hx::RelativeCorner::FromRight, 0, 0, hx::RelativeCorner::FromBottom, 0, 0);
    tile.mEmf = SmartPtr<hx::Emf>(new hx::Emf());
    return tile;
}

std::vector<int> idsOf(service::WindowEmfContentRMI<ProxyStore> const& content)
{
    std::vector<int> ids;
    for (auto const& [id, tile] : content.mTiles)
        ids.push_back(id);
    return ids;
}

TEST(WindowEmfContentProxy, KeepsTheLastTileOfAnIdAndDropsTilesThatDidNotRead)
{
    SmartPtr<ReplicaContent> content(new ReplicaContent());
    for (int id : { 5, -3, 5, 0 }) {
        service::EmfTile tile = tileWithMetafile(id * 10 + int(content->mTiles.size()));
        content->OnAddEmfEvent(id, tile);
    }
    EXPECT_EQ(idsOf(*content), (std::vector<int> { -3, 0, 5 }));
    // The second tile under 5 (added when two tiles were held) replaced the first.
    EXPECT_EQ(content->mTiles.at(5).mPlacement.mTopLeft.mXOffset, 52);

    service::EmfTile broken;
    hx::mem::MemoryAtomList garbage(std::string(12, 'x').data(), 12);
    EXPECT_NE(broken.deserialize(garbage), hx::NoError);
    int id = 9;
    content->OnAddEmfEvent(id, broken);
    EXPECT_EQ(idsOf(*content), (std::vector<int> { -3, 0, 5 }));
}

TEST(WindowEmfContentProxy, ErasingAnUnknownIdLogsAndChangesNothing)
{
    SmartPtr<ReplicaContent> content(new ReplicaContent());
    int kept = 1;
    service::EmfTile tile = tileWithMetafile();
    content->OnAddEmfEvent(kept, tile);
    int unknown = -42;
    hx::test::LogCapture capture;
    std::string const log = hx::test::LogCapture::loggedBy([&] { content->OnEraseEmfEvent(unknown); });
    EXPECT_NE(log.find("delete non existing grafik: -42"), std::string::npos) << log;
    EXPECT_NE(log.find(", this: $"), std::string::npos) << log;
    EXPECT_EQ(idsOf(*content), (std::vector<int> { 1 }));
    content->OnEraseEmfEvent(kept);
    EXPECT_TRUE(content->mTiles.empty());
}

TEST(WindowEmfContentProxy, RecordCallsAndServerHooksChangeNothing)
{
    SmartPtr<ReplicaContent> content(new ReplicaContent());
    int id = 3;
    service::EmfTile tile = tileWithMetafile();
    content->OnAddEmfEvent(id, tile);
    hx::mem::MemoryAtomList record(std::string("abc").data(), 3);
    unsigned int index = 0;
    content->OnPushBackEmfRecordEvent(id, record);
    content->OnRemoveEmfRecordEvent(id, index);
    EXPECT_EQ(idsOf(*content), (std::vector<int> { 3 }));

    hx::StatBitArray const none(hx::Point { 32, 1 });
    std::vector<hx::StatBitArray> groups(5, none);
    EXPECT_TRUE(content->BroadcastDelta(none, groups.data(), none));
    hx::Rectlist covering { { 1, 2, 3, 4 } };
    content->UpdateServerRegion(hx::Point { 5, 5 }, hx::Region(hx::Rect { 0, 0, 50, 50 }), covering, hx::Region(), 0,
        service::applicationsharing::ColorFilterUrpAdapter(), true);
    EXPECT_EQ(covering, (hx::Rectlist { { 1, 2, 3, 4 } }));
}

// PSNR of the window at `at` in a against b, over the colour channels; 99 when equal.
double windowPsnr(hx::Bitmap const& a, hx::Point at, hx::Bitmap const& b, int width, int height)
{
    double squares = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t const p = a.getPixel(uint32_t(at.x + x), uint32_t(at.y + y));
            uint32_t const q = b.getPixel(uint32_t(x), uint32_t(y));
            for (int shift : { 0, 8, 16 }) {
                double const d = double((p >> shift) & 0xFF) - double((q >> shift) & 0xFF);
                squares += d * d;
            }
        }
    double const mse = squares / (3.0 * width * height);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// One EMF content in a window at `position`, reporting into a desktop record of the test's own.
class EmfPainting : public ::testing::Test {
protected:
    void SetUp() override
    {
        mApplicationDirectory = hx::io::Path::mApplicationDirectory;
        // The pause picture ships with the program's assets.
        hx::io::Path::mApplicationDirectory = HX_TEST_SOURCE_DIR "/../../manager/";
        mContent->ConnectPaintingEvents(mDesk.record);
        mContent->m_eraseBackground = true;
    }
    void TearDown() override { hx::io::Path::mApplicationDirectory = mApplicationDirectory; }

    hx::Region place(hx::Rect const& region, bool visible = true, int transparency = 0)
    {
        hx::Region covered;
        mContent->UpdatePaintingRegion(mPosition, hx::Region(region), covered, hx::Region(), cFill,
            window_painting_test::transparentBy(transparency), visible);
        return covered;
    }
    SmartPtr<hx::Bitmap> paint()
    {
        SmartPtr<hx::Bitmap> target = canvas(200, 200, cBackground);
        EXPECT_EQ(mContent->Paint(*target, false), hx::NoError);
        return target;
    }
    hx::Region invalidated()
    {
        hx::Region region;
        mDesk.collector.GetAndResetContentChange(&region);
        return region;
    }
    void addTile(int id, int xOffset = 0)
    {
        service::EmfTile tile = tileWithMetafile(xOffset);
        mContent->OnAddEmfEvent(id, tile);
    }
    // The pause picture stretched over width by height, as a tile draws it.
    static SmartPtr<hx::Bitmap> expectedPicture(int width, int height)
    {
        SmartPtr<hx::Bitmap> picture(new hx::Bitmap(width, height, false, cFill));
        hx::Emf().BitBlt(*picture, hx::Point { width, height }, hx::RelativeRectRegion {}, false, nullptr);
        return picture;
    }
    // No pixel of the window shows the fill colour, which the grey picture never has: where no
    // strip was drawn there is no tile, and painting puts the fill colour there.
    ::testing::AssertionResult coversWindow(hx::Bitmap const& target, int width, int height)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (target.getPixel(uint32_t(mPosition.x + x), uint32_t(mPosition.y + y)) == cFill)
                    return ::testing::AssertionFailure() << "fill colour at " << x << ", " << y;
        return ::testing::AssertionSuccess();
    }
    double psnrOfPicture(hx::Bitmap const& target, int width, int height)
    {
        return windowPsnr(target, mPosition, *expectedPicture(width, height), width, height);
    }
    bool showsFill(hx::Bitmap const& target, hx::Rect const& r)
    {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (target.getPixel(uint32_t(mPosition.x + x), uint32_t(mPosition.y + y)) != cFill)
                    return false;
        return true;
    }

    std::string mApplicationDirectory;
    DesktopRecord mDesk;
    SmartPtr<PaintedContent> mContent { new PaintedContent() };
    hx::Point mPosition { 20, 10 };
};

TEST_F(EmfPainting, ThePictureCoversTheWholeBoxWhateverTheStripCount)
{
    // 1 and 48 rows make one strip, 49 and 96 two, 97 three.
    for (int height : { 1, 48, 49, 96, 97 }) {
        mContent = SmartPtr<PaintedContent>(new PaintedContent());
        mContent->ConnectPaintingEvents(mDesk.record);
        addTile(1);
        place(hx::Rect { 0, 0, 72, height });
        SmartPtr<hx::Bitmap> const target = paint();
        EXPECT_TRUE(coversWindow(*target, 72, height)) << height;
        // Nothing below the window.
        EXPECT_EQ(target->getPixel(uint32_t(mPosition.x), uint32_t(mPosition.y + height)), cBackground) << height;
    }
}

TEST_F(EmfPainting, AnAddedTileShowsFromTheNextRebuildWhichAnUnknownEraseStillMakes)
{
    place(hx::Rect { 0, 0, 64, 40 });
    invalidated();
    addTile(4);
    addTile(4, 8);
    // The old and the new rectangle of tile 4, placed in the box and moved to the window.
    EXPECT_TRUE(invalidated().equals(hx::Region(hx::Rect { 20, 10, 84, 50 })));
    EXPECT_TRUE(showsFill(*paint(), hx::Rect { 0, 0, 64, 40 }));

    int unknown = 7;
    hx::test::LogCapture capture;
    std::string const log = hx::test::LogCapture::loggedBy([&] { mContent->OnEraseEmfEvent(unknown); });
    EXPECT_NE(log.find("delete non existing grafik: 7"), std::string::npos) << log;
    EXPECT_EQ(mContent->mTiles.size(), 1u);
    // The rebuild classified the drawn picture: tiles changed and were reported.
    EXPECT_TRUE(invalidated().equals(hx::Region(hx::Rect { 20, 10, 84, 58 })));
}

// The picture goes through the classifier, the palette change and the move into the tile bitmap
// and paints close to what was drawn (about 50 dB), also after a rebuild for a new height that
// redraws every tile and adds a strip.
TEST_F(EmfPainting, ThePictureComesThroughTheTileCodec)
{
    addTile(1);
    place(hx::Rect { 0, 0, 72, 48 });
    EXPECT_GE(psnrOfPicture(*paint(), 72, 48), cLeastPsnr);
    int unknown = 7;
    mContent->OnEraseEmfEvent(unknown);
    mContent->m_eraseBackground = true;
    place(hx::Rect { 0, 0, 72, 49 });
    SmartPtr<hx::Bitmap> const target = paint();
    EXPECT_TRUE(coversWindow(*target, 72, 49));
    EXPECT_GE(psnrOfPicture(*target, 72, 49), cLeastPsnr);
}

TEST_F(EmfPainting, ErasingTheLastTileBringsBackTheFillAndInvalidatesItsPlace)
{
    addTile(2);
    place(hx::Rect { 0, 0, 50, 30 });
    ASSERT_TRUE(coversWindow(*paint(), 50, 30));
    invalidated();
    int id = 2;
    mContent->OnEraseEmfEvent(id);
    EXPECT_TRUE(mContent->mTiles.empty());
    EXPECT_TRUE(showsFill(*paint(), hx::Rect { 0, 0, 50, 30 }));
    EXPECT_TRUE(invalidated().RectInRegion(hx::Rect { 20, 10, 70, 40 }));
}

TEST_F(EmfPainting, RebuiltOnANewShapeOrOnShowingNotOnAMove)
{
    hx::Rect const shape { 0, 0, 40, 40 };
    place(shape, false);
    addTile(1);
    // Shown now, same shape: rebuilt.
    place(shape);
    EXPECT_TRUE(coversWindow(*paint(), 40, 40));

    int id = 1;
    mContent->OnEraseEmfEvent(id);
    addTile(1);
    // Moved with the same shape: the tile bitmap still holds the fill drawn at the erase.
    mPosition = hx::Point { 60, 70 };
    place(shape);
    EXPECT_TRUE(showsFill(*paint(), shape));
    place(hx::Rect { 0, 0, 40, 41 });
    EXPECT_TRUE(invalidated().RectInRegion(hx::Rect { 60, 70, 100, 111 }));
}

TEST_F(EmfPainting, AnOpaqueVisibleContentCoversItsLargestRectangle)
{
    struct Row {
        char const* what;
        bool visible;
        int transparency;
        bool covers;
    };
    for (Row const& r : { Row { "visible", true, 0, true }, Row { "hidden", false, 0, false },
             Row { "transparent", true, 128, false } }) {
        hx::Region const covered = place(hx::Rect { 0, 0, 30, 20 }, r.visible, r.transparency);
        if (r.covers)
            EXPECT_TRUE(covered.equals(hx::Region(hx::Rect { 20, 10, 50, 30 }))) << r.what;
        else
            EXPECT_EQ(covered.NumRects(), 0u) << r.what;
    }
}

TEST_F(EmfPainting, PaintsOnlyInsideTheVisibleWindowRegionAndTheTargetsClipping)
{
    addTile(1);
    struct Row {
        char const* what;
        hx::Rect region;
        bool visible;
    };
    for (Row const& r : { Row { "hidden", { 0, 0, 30, 30 }, false }, Row { "empty region", {}, true } }) {
        place(r.region, r.visible);
        SmartPtr<hx::Bitmap> const target = paint();
        SmartPtr<hx::Bitmap> const untouched = canvas(200, 200, cBackground);
        EXPECT_EQ(target->ComputePSNR(*untouched), 0.0f) << r.what;
    }

    place(hx::Rect { 0, 0, 60, 60 });
    SmartPtr<hx::Bitmap> target = canvas(200, 200, cBackground);
    target->SetClipping(hx::Region(hx::Rect { 0, 0, 50, 40 }));
    mContent->Paint(*target, false);
    target->SetClipping(hx::Region(hx::Rect { 0, 0, 200, 200 }));
    EXPECT_NE(target->getPixel(49, 39), cBackground);
    EXPECT_EQ(target->getPixel(50, 39), cBackground);
    EXPECT_EQ(target->getPixel(49, 40), cBackground);
    EXPECT_EQ(target->getPixel(19, 20), cBackground);
}

TEST_F(EmfPainting, ARegionBeyondTheTileGridIsNotDrawn)
{
    addTile(1);
    hx::test::LogCapture capture;
    std::string const log = hx::test::LogCapture::loggedBy([&] { place(hx::Rect { 0, 0, 1 << 30, 1 << 30 }); });
    EXPECT_NE(log.find("not drawn"), std::string::npos) << log;
    EXPECT_EQ(mContent->mTileBitmap.size(), (hx::Point { 0, 0 }));
    EXPECT_FALSE(mContent->mStripBitmap);
}

} // namespace
} // namespace emf_content_test
