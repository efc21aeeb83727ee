// The tile classifier: the edge weights each pixel collects from its neighbours, the edge threshold,
// and the tiles it makes for tiles of one colour, few colours, many colours, text, photo-like
// content, palette colours over a photo-like part and the flat-share boundary of the palette
// rating; then over a drawn region: where the tiles land, partly covered tiles, and drawings that
// the reference tiles of the previous one find unchanged. Classified tiles are painted back and
// compared with the pixels they were made from. The reference-map variant: masked tiles only,
// pixels others drew as the fill colour with their cells rewritten, the boxes of what was made;
// and the profile log's lines and stage shares.
#include "bitmap_compression/AnalyzeTile.h"

#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/RefBitmap.h"
#include "bitmap_compression/ShiftedColorTable.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/Bitmap.h"
#include "graphic/ColorFilter.h"
#include "graphic/RGBQUAD.h"
#include "graphic/Region.h"
#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"
#include "mem/BitArray.h"
#include "time/Time.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace service::bmp_processing;
using TilePixels = std::array<unsigned int, cTilePixels>;

struct ClassifierTileDeleter {
    void operator()(MicroTile* tile) const { MicroTile::Delete(tile); }
};
using ClassifierTilePtr = std::unique_ptr<MicroTile, ClassifierTileDeleter>;

uint32_t tileRgb(unsigned r, unsigned g, unsigned b)
{
    return r << 16 | g << 8 | b;
}

TilePixels uniformTile(uint32_t colour)
{
    TilePixels pixels;
    pixels.fill(colour);
    return pixels;
}

// A tile's classification with the tiles it made, owned, and its palette cycle ended.
struct Outcome {
    PixelCloud::SegmentationProperties result;
    ClassifierTilePtr palette;
    ClassifierTilePtr trueColor;

    // The palette tile painted over the true-colour tile (or black where there is none).
    TilePixels painted() const
    {
        TilePixels under {};
        if (trueColor)
            under = static_cast<TrueColorTile&>(*trueColor).mPixels;
        TilePixels out = under;
        if (palette)
            static_cast<PaletteBasedTile&>(*palette).CopyOut(out.data(), cTileWidth, under.data(), cTileWidth,
                TileMask::g_allSet, hx::ColorFilter(0, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f));
        return out;
    }
};

class ClassifyTiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitializeShiftedColorTable();
        mAdaptive = SmartPtr<SortedPixelClouds>(new SortedPixelClouds(SortedPixelClouds::cPaletteCapacity));
    }

    Outcome classify(TilePixels const& pixels)
    {
        mAdaptive->SetState(SortedPixelClouds::BEGIN_CYCLE);
        ClassifiedTiles const made = mClassifier.classifyPixels(pixels.data(), cTileWidth, mAdaptive);
        mAdaptive->SetState(SortedPixelClouds::END_CYCLE);
        if (made.mPalette != nullptr)
            static_cast<PaletteBasedTile*>(made.mPalette)->FinishPaletteIndizes();
        return Outcome { made.mResult, ClassifierTilePtr(made.mPalette), ClassifierTilePtr(made.mTrueColor) };
    }

    // Classifies uniform tiles of the colours so that they count as main colours.
    void makeMainColors(std::vector<uint32_t> const& colours)
    {
        for (uint32_t const colour : colours)
            ASSERT_EQ(classify(uniformTile(colour)).result, PixelCloud::PALETTE_LAYER);
    }

    SmartPtr<SortedPixelClouds> mAdaptive;
    ClassifyTile mClassifier;
};

TEST_F(ClassifyTiles, EdgeWeightsSumTheNeighboursOfEachPixel)
{
    // One pixel of another colour inside a plain tile: it collects seven distances, and each
    // neighbour that measured it or was measured by a later pixel one; the lower-left neighbour's
    // own sum replaces what the odd pixel gave it.
    uint32_t const plain = tileRgb(10, 20, 30);
    uint32_t const odd = tileRgb(40, 20, 34);
    int32_t const d = 30 * 30 + 4 * 4;
    int const x0 = 6;
    int const y0 = 9;
    TilePixels pixels = uniformTile(plain);
    pixels[size_t(y0 * cTileWidth + x0)] = odd;
    mClassifier.Reset();
    mClassifier.copyIn(pixels.data(), cTileWidth);
    mClassifier.estimatePixelProperties();

    struct Case {
        int dx;
        int dy;
        int32_t multiple;
    };
    for (Case const c : { Case { 0, 0, 7 }, Case { -1, 0, 1 }, Case { 1, 0, 1 }, Case { 0, -1, 1 }, Case { 0, 1, 1 },
             Case { -1, -1, 1 }, Case { 1, 1, 1 }, Case { 1, -1, 1 }, Case { -1, 1, 0 }, Case { 2, 0, 0 },
             Case { 0, 2, 0 }, Case { -2, -2, 0 } })
        EXPECT_EQ(mClassifier.mDescriptions[y0 + c.dy][x0 + c.dx].mEdgeWeight, c.multiple * d)
            << "neighbour " << c.dx << ", " << c.dy;

    // In a corner only the right, lower and lower-right neighbours measure the pixel; a partly
    // transparent one is measured with its opacity weighing its channels.
    for (uint32_t const corner : { odd, odd | 0x80000000u, odd | 0x20000000u }) {
        pixels = uniformTile(plain);
        pixels[0] = corner;
        mClassifier.copyIn(pixels.data(), cTileWidth);
        mClassifier.estimatePixelProperties();
        EXPECT_EQ(
            mClassifier.mDescriptions[0][0].mEdgeWeight, 3 * int32_t(hx::RGBQUAD::RgbSquareDistance(plain, corner)))
            << std::hex << corner;
    }
}

TEST_F(ClassifyTiles, AnEdgePixelWeighsMoreThanTheThreshold)
{
    // The top-left pixel's weight is its distance to its right neighbour alone: 150² + 50² = 25000,
    // plus 1² for a blue step of one.
    struct Case {
        unsigned blue;
        int32_t weight;
        bool edge;
    };
    for (Case const c : { Case { 0, 25000, false }, Case { 1, 25001, true } }) {
        TilePixels pixels = uniformTile(0);
        pixels[1] = tileRgb(150, 50, c.blue);
        mClassifier.Reset();
        mClassifier.copyIn(pixels.data(), cTileWidth);
        mClassifier.estimatePixelProperties();
        mClassifier.assignPixelsToColorClouds();
        PixelDescription const& corner = mClassifier.mDescriptions[0][0];
        EXPECT_EQ(corner.mEdgeWeight, c.weight);
        EXPECT_EQ(corner.mIsEdge, c.edge) << c.weight;
    }
}

// Colours of the mixed tile: three flat blocks above, a smooth ramp below. Neighbouring colours
// lie far enough apart to stay in clouds of their own and near enough to make no edge pixel.
uint32_t const cFlatLeft = tileRgb(100, 60, 100);
uint32_t const cFlatMiddle = tileRgb(55, 110, 100);
uint32_t const cFlatRight = tileRgb(55, 60, 140);

TilePixels flatBlocksOverRamp()
{
    TilePixels pixels;
    for (int y = 0; y < cTileHeight; ++y)
        for (int x = 0; x < cTileWidth; ++x) {
            uint32_t colour = tileRgb(40 + unsigned(x), 40 + unsigned(y), 100);
            if (y < 8)
                colour = x < 5 ? cFlatLeft : x < 11 ? cFlatMiddle : cFlatRight;
            pixels[size_t(y * cTileWidth + x)] = colour;
        }
    return pixels;
}

TilePixels photoLike()
{
    TilePixels pixels;
    for (int y = 0; y < cTileHeight; ++y)
        for (int x = 0; x < cTileWidth; ++x)
            pixels[size_t(y * cTileWidth + x)]
                = tileRgb(90 + unsigned(3 * x), 60 + unsigned(2 * y), 120 + unsigned(x + y));
    return pixels;
}

// Black strokes of a letter on white: 40 pixels, nearly all of them on an edge.
TilePixels blackTextOnWhite()
{
    TilePixels pixels = uniformTile(tileRgb(255, 255, 255));
    for (int y = 2; y < 14; ++y)
        for (int x : { 4, 5, 10 })
            pixels[size_t(y * cTileWidth + x)] = 0;
    for (int x = 6; x < 10; ++x)
        pixels[size_t(8 * cTileWidth + x)] = 0;
    return pixels;
}

// Sixteen colours far apart from each other, each on one column.
TilePixels sixteenColumns()
{
    TilePixels pixels;
    for (int y = 0; y < cTileHeight; ++y)
        for (int x = 0; x < cTileWidth; ++x)
            pixels[size_t(y * cTileWidth + x)]
                = tileRgb(unsigned(x & 3) * 85, unsigned((x >> 2) & 3) * 85, unsigned(x * 37 % 256));
    return pixels;
}

// Four flat bands of four rows each.
uint32_t const cBands[4] = { tileRgb(240, 240, 240), tileRgb(30, 90, 200), tileRgb(200, 40, 40), tileRgb(20, 20, 20) };

TilePixels fourBands()
{
    TilePixels pixels;
    for (int p = 0; p < cTilePixels; ++p)
        pixels[size_t(p)] = cBands[p / cTileWidth / 4];
    return pixels;
}

struct ClassificationCase {
    std::string name;
    std::function<TilePixels()> pixels;
    std::vector<uint32_t> mainColors;
    PixelCloud::SegmentationProperties result;
    std::optional<COLOR_GROUP> paletteKind;
    bool trueColor;
};

TEST_F(ClassifyTiles, TilesGoToTheLayersTheirContentCallsFor)
{
    using P = PixelCloud;
    std::vector<ClassificationCase> const cases = {
        { "one colour", [] { return uniformTile(tileRgb(51, 102, 153)); }, {}, P::PALETTE_LAYER, SINGLE_COLOR, false },
        { "four known colours", fourBands, { cBands[0], cBands[1], cBands[2], cBands[3] }, P::PALETTE_LAYER,
            PALETTE_2BIT, false },
        { "text on a background", blackTextOnWhite, {}, P::PALETTE_LAYER, PALETTE_1BIT, false },
        { "sixteen colours", sixteenColumns, {}, P::PALETTE_LAYER, PALETTE_4BIT, false },
        { "photo-like", photoLike, {}, P::TRUE_COLOR_LAYER, std::nullopt, true },
        { "known colours over a photo-like part", flatBlocksOverRamp, { cFlatLeft, cFlatMiddle, cFlatRight },
            P::BOTH_LAYERS, PALETTE_2BIT, true },
    };
    for (ClassificationCase const& c : cases) {
        SCOPED_TRACE(c.name);
        mClassifier.mMainColors = MainColor {};
        makeMainColors(c.mainColors);
        TilePixels const pixels = c.pixels();
        Outcome const out = classify(pixels);
        EXPECT_EQ(out.result, c.result);
        ASSERT_EQ(out.palette != nullptr, c.paletteKind.has_value());
        if (c.paletteKind) {
            EXPECT_EQ(out.palette->GetType(), *c.paletteKind);
        }
        EXPECT_EQ(out.trueColor != nullptr, c.trueColor);
        // Every cloud here holds one exact colour or stays in true colour, so nothing is lost.
        EXPECT_EQ(out.painted(), pixels);
    }
}

TEST_F(ClassifyTiles, UnderPalettePixelsTheTrueColourTileHoldsTheMeanOfItsClouds)
{
    makeMainColors({ cFlatLeft, cFlatMiddle, cFlatRight });
    TilePixels const pixels = flatBlocksOverRamp();
    Outcome const out = classify(pixels);
    ASSERT_EQ(out.result, PixelCloud::BOTH_LAYERS);
    unsigned sums[3] = {};
    for (int p = 8 * cTileWidth; p < cTilePixels; ++p)
        for (int c = 0; c < 3; ++c)
            sums[c] += (pixels[size_t(p)] >> (16 - 8 * c)) & 0xFF;
    uint32_t const mean = tileRgb(sums[0] / 128, sums[1] / 128, sums[2] / 128);
    auto const& under = static_cast<TrueColorTile&>(*out.trueColor).mPixels;
    for (int p = 0; p < cTilePixels; ++p)
        ASSERT_EQ(under[size_t(p)], p < 8 * cTileWidth ? mean : pixels[size_t(p)]) << p;
}

TEST_F(ClassifyTiles, TextAloneOnAnUnknownBackgroundMakesAPaletteTile)
{
    // The white background's 216 pixels make it a main colour within the same tile.
    Outcome const out = classify(blackTextOnWhite());
    EXPECT_TRUE(mClassifier.mMainColors.mColors.contains(tileRgb(255, 255, 255)));
    EXPECT_EQ(mClassifier.mPaletteClouds, 2);
    EXPECT_EQ(mClassifier.mTrueColorClouds, 0);
    EXPECT_EQ(out.result, PixelCloud::PALETTE_LAYER);
}

TEST_F(ClassifyTiles, TwoColoursMustCoverMoreThanTheFlatShareForThePalette)
{
    // A flat top half and a bottom half of four near colours in one cloud of 128 flat pixels:
    // 128 · 82 / 128 = 82, so the cloud's two top counts must add up to 83 or more.
    uint32_t const top = tileRgb(200, 200, 200);
    uint32_t const base = tileRgb(170, 180, 190);
    struct Case {
        std::array<int, 4> counts;
        PixelCloud::SegmentationProperties result;
    };
    for (Case const c : { Case { { 41, 41, 23, 23 }, PixelCloud::BOTH_LAYERS },
             Case { { 42, 41, 23, 22 }, PixelCloud::PALETTE_LAYER } }) {
        SCOPED_TRACE(c.counts[0]);
        makeMainColors({ base });
        TilePixels pixels = uniformTile(top);
        int p = 8 * cTileWidth;
        for (unsigned i = 0; i < 4; ++i)
            for (int n = 0; n < c.counts[i]; ++n)
                pixels[size_t(p++)] = base + i;
        Outcome const out = classify(pixels);
        EXPECT_EQ(out.result, c.result);
        ASSERT_NE(out.palette, nullptr);
        EXPECT_EQ(out.palette->GetType(), PALETTE_1BIT);
        if (c.result == PixelCloud::BOTH_LAYERS) {
            EXPECT_EQ(out.painted(), pixels);
        }
    }
}

TEST_F(ClassifyTiles, DeletingTheTilesGivesThePaletteItsPixelsBack)
{
    makeMainColors({ cFlatLeft, cFlatMiddle, cFlatRight });
    {
        Outcome const out = classify(flatBlocksOverRamp());
        // The three flat blocks: 128 pixels lent to the adaptive palette.
        EXPECT_EQ(mAdaptive->GetNumberPixels(), 128u);
    }
    EXPECT_EQ(mAdaptive->GetNumberPixels(), 0u);
    EXPECT_TRUE(mAdaptive->mKeyMap.empty());
}

// ---- AnalyzeRects over a drawn bitmap

void drawTile(hx::Bitmap& bitmap, int column, int row, TilePixels const& pixels)
{
    for (int y = 0; y < cTileHeight; ++y)
        for (int x = 0; x < cTileWidth; ++x)
            bitmap.row(row * cTileHeight + y)[column * cTileWidth + x] = pixels[size_t(y * cTileWidth + x)];
}

// The work bitmap's palette and true-colour layers painted over black, pixels of its grid.
std::vector<unsigned int> paintedGrid(LayeredBitmapEx& work)
{
    hx::Bitmap target(work.size().x * cTileWidth, work.size().y * cTileHeight, false, 0u);
    target.SetClipping(hx::Region(target.bounds()));
    work.Paint(target, { 0, 0 }, hx::ColorFilter(0, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f), 0);
    return std::vector<unsigned int>(target.m_pixels, target.m_pixels + size_t(target.pitch()) * target.m_height);
}

class AnalyzeDrawnRects : public ClassifyTiles {
protected:
    using Results = std::array<std::pair<hx::Rect, unsigned long>, 2>;

    // Three tiles wide, two high: one colour, text, photo-like; sixteen colours, four bands, text.
    void SetUp() override
    {
        ClassifyTiles::SetUp();
        drawTile(mDrawn, 0, 0, uniformTile(tileRgb(51, 102, 153)));
        drawTile(mDrawn, 1, 0, blackTextOnWhite());
        drawTile(mDrawn, 2, 0, photoLike());
        drawTile(mDrawn, 0, 1, sixteenColumns());
        drawTile(mDrawn, 1, 1, fourBands());
        drawTile(mDrawn, 2, 1, blackTextOnWhite());
    }

    Results analyze(LayeredBitmapEx& work, LayeredBitmapEx& previous, hx::Region const& region, hx::Point offset = {},
        hx::BitArray* masks = nullptr, unsigned fill = 0, hx::Point origin = {})
    {
        Results results;
        mClassifier.AnalyzeRects(work, results.data(), masks, offset, origin, region, mDrawn, previous, fill, nullptr);
        return results;
    }

    hx::Bitmap mDrawn { 3 * cTileWidth, 2 * cTileHeight, false, 0u };
    hx::Region mWhole { hx::Rect { 0, 0, 3 * cTileWidth, 2 * cTileHeight } };
};

TEST_F(AnalyzeDrawnRects, EveryChangedTileLandsInItsLayersAndPaintsBack)
{
    LayeredBitmapEx work({ 0, 0 });
    LayeredBitmapEx previous({ 0, 0 });
    hx::BitArray masks[2] = { hx::BitArray({ 4, 4 }), hx::BitArray({ 4, 4 }) };
    masks[0].Set(0u, 1u); // no tile made there: stays set
    Results const results = analyze(work, previous, mWhole, { 16, 0 }, masks);

    // Drawn at a pixel offset of one tile: the tiles land one column to the right.
    EXPECT_EQ(work.size(), (hx::Point { 4, 2 }));
    EXPECT_EQ(results[0], std::make_pair(hx::Rect { 1, 0, 4, 2 }, 5ul));
    // The four bands, none of them a known colour yet, keep their largest group in true colour.
    EXPECT_EQ(results[1], std::make_pair(hx::Rect { 2, 0, 4, 2 }, 2ul));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            hx::Point const t { x, y };
            bool const photo = x == 3 && y == 0;
            bool const bands = x == 2 && y == 1;
            bool const drawn = x > 0;
            EXPECT_EQ(work.getTile(t, PALETTE_LAYER) != nullptr, drawn && !photo) << x << ", " << y;
            EXPECT_EQ(work.getTile(t, TRUE_COLOR_LAYER) != nullptr, photo || bands) << x << ", " << y;
            EXPECT_EQ(work.getTile(t, REFERENCE_LAYER) != nullptr, drawn) << x << ", " << y;
            bool const preset = x == 0 && y == 1;
            EXPECT_EQ(masks[0].get(unsigned(x), unsigned(y)), (drawn && !photo) || preset) << x << ", " << y;
            EXPECT_EQ(masks[1].get(unsigned(x), unsigned(y)), photo || bands) << x << ", " << y;
        }
    EXPECT_EQ(work.getTile({ 1, 1 }, PALETTE_LAYER)->GetType(), PALETTE_4BIT);

    std::vector<unsigned int> const painted = paintedGrid(work);
    for (int y = 0; y < 2 * cTileHeight; ++y)
        for (int x = 0; x < 3 * cTileWidth; ++x)
            ASSERT_EQ(painted[size_t(y * 4 * cTileWidth + x + cTileWidth)], mDrawn.getPixel(unsigned(x), unsigned(y)))
                << x << ", " << y;
}

TEST_F(AnalyzeDrawnRects, TheOriginOfTheDrawingLandsAtTheOffsetOfTheWorkGrid)
{
    // The lower right two tiles of the drawing (four bands, text) drawn from origin (16, 16).
    LayeredBitmapEx work({ 0, 0 });
    LayeredBitmapEx previous({ 0, 0 });
    Results const results
        = analyze(work, previous, hx::Region(hx::Rect { 16, 16, 48, 32 }), {}, nullptr, 0, { 16, 16 });
    EXPECT_EQ(work.size(), (hx::Point { 2, 1 }));
    EXPECT_EQ(results[0], std::make_pair(hx::Rect { 0, 0, 2, 1 }, 2ul));
    EXPECT_EQ(results[1], std::make_pair(hx::Rect { 0, 0, 1, 1 }, 1ul));
    ASSERT_NE(work.getTile({ 1, 0 }, PALETTE_LAYER), nullptr);
    EXPECT_EQ(work.getTile({ 1, 0 }, PALETTE_LAYER)->GetType(), PALETTE_1BIT);
    std::vector<unsigned int> const painted = paintedGrid(work);
    for (int y = 0; y < cTileHeight; ++y)
        for (int x = 0; x < 2 * cTileWidth; ++x)
            ASSERT_EQ(painted[size_t(y * 2 * cTileWidth + x)], mDrawn.getPixel(unsigned(x + 16), unsigned(y + 16)))
                << x << ", " << y;
}

TEST_F(AnalyzeDrawnRects, ATilePartlyInTheRegionIsClassifiedWithTheFillColourOutside)
{
    uint32_t const fill = tileRgb(0, 128, 0);
    LayeredBitmapEx work({ 0, 0 });
    LayeredBitmapEx previous({ 0, 0 });
    // The left half of the one-colour tile.
    Results const results = analyze(work, previous, hx::Region(hx::Rect { 0, 0, 8, 16 }), {}, nullptr, fill);
    EXPECT_EQ(results[0], std::make_pair(hx::Rect { 0, 0, 1, 1 }, 1ul));
    EXPECT_EQ(results[1].second, 0ul);
    ASSERT_NE(work.getTile({ 0, 0 }, PALETTE_LAYER), nullptr);
    EXPECT_EQ(work.getTile({ 0, 0 }, PALETTE_LAYER)->GetType(), PALETTE_1BIT);
    std::vector<unsigned int> const painted = paintedGrid(work);
    for (int y = 0; y < cTileHeight; ++y)
        for (int x = 0; x < cTileWidth; ++x)
            ASSERT_EQ(painted[size_t(y * cTileWidth + x)], x < 8 ? tileRgb(51, 102, 153) : fill) << x << ", " << y;
}

TEST_F(AnalyzeDrawnRects, ReferenceTilesOfAnIdenticalDrawingLeaveEveryTileUnchanged)
{
    LayeredBitmapEx first({ 0, 0 });
    LayeredBitmapEx none({ 0, 0 });
    analyze(first, none, mWhole);

    // The same pixels again: nothing is made.
    LayeredBitmapEx again({ 0, 0 });
    hx::BitArray masks[2];
    Results const unchanged = analyze(again, first, mWhole, {}, masks);
    for (auto const& [box, count] : unchanged) {
        EXPECT_EQ(box, ClassifyTile::cNoTiles);
        EXPECT_EQ(count, 0ul);
    }
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (LAYER layer : { PALETTE_LAYER, TRUE_COLOR_LAYER, REFERENCE_LAYER })
                EXPECT_EQ(again.getTile({ x, y }, layer), nullptr) << x << ", " << y << " layer " << layer;
    EXPECT_EQ(masks[0].GetRgnBox().second, 0);
    EXPECT_EQ(masks[1].GetRgnBox().second, 0);

    // One pixel changed: only its tile is made again, and the region's other part is compared only
    // where the region lies.
    mDrawn.row(20)[40] = tileRgb(200, 10, 10);
    LayeredBitmapEx changed({ 0, 0 });
    Results const one = analyze(changed, first, mWhole);
    EXPECT_EQ(one[0].second + one[1].second, 1ul);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(changed.getTile({ x, y }, REFERENCE_LAYER) != nullptr, x == 2 && y == 1) << x << ", " << y;
    LayeredBitmapEx outside({ 0, 0 });
    Results const elsewhere = analyze(outside, first, hx::Region(hx::Rect { 0, 0, 32, 32 }));
    EXPECT_EQ(elsewhere[0].second + elsewhere[1].second, 0ul);
}

TEST_F(AnalyzeDrawnRects, AnEmptyRegionMakesNothing)
{
    LayeredBitmapEx work({ 0, 0 });
    LayeredBitmapEx previous({ 0, 0 });
    Results const results = analyze(work, previous, hx::Region());
    for (auto const& [box, count] : results) {
        EXPECT_EQ(box, ClassifyTile::cNoTiles);
        EXPECT_EQ(count, 0ul);
    }
    EXPECT_FALSE(work.isAllocated(PALETTE_LAYER));
    EXPECT_FALSE(work.isAllocated(REFERENCE_LAYER));
}

using service::app_sharing::RefBitmap;

// The drawing's cells as a content that drew all of it would leave them.
class ReferenceMapClassification : public AnalyzeDrawnRects {
protected:
    void SetUp() override
    {
        AnalyzeDrawnRects::SetUp();
        mRef.resize({ 3 * cTileWidth, 2 * cTileHeight });
        ASSERT_EQ(mRef.ccCopy({ 0, 0 }, mDrawn, hx::Rect { 0, 0, 3 * cTileWidth, 2 * cTileHeight }, false, 0), 0);
    }

    RefBitmap mRef;
    uint32_t const mFill = tileRgb(0, 128, 0);
};

// The smallest box holding both, either of them empty.
hx::Rect joinedBoxes(hx::Rect const& all, hx::Rect const& box)
{
    if (box.IsEmpty())
        return all;
    if (all.IsEmpty())
        return box;
    return hx::Rect { std::min(all.left, box.left), std::min(all.top, box.top), std::max(all.right, box.right),
        std::max(all.bottom, box.bottom) };
}

TEST_F(ReferenceMapClassification, OnlyMaskedTilesAreMadeAndPixelsOthersDrewTakeTheFillColour)
{
    // Someone else drew the left half of the one-colour tile.
    mRef.unchecked_or(hx::Rect { 0, 0, 8, 16 }, 1);
    RefBitmap const before = mRef;
    LayeredBitmapEx work({ 3, 2 });
    // A palette tile where the photo is now, and one at an unmasked position.
    work.SetTile({ 2, 0 }, PALETTE_LAYER, MicroTile::Create(SINGLE_COLOR));
    MicroTile* const kept = MicroTile::Create(SINGLE_COLOR);
    work.SetTile({ 1, 1 }, PALETTE_LAYER, kept);
    hx::BitArray mask({ 5, 2 });
    // (3, 0) lies right of the drawing and of the map: nothing of it was drawn by the content.
    std::vector<hx::Point> const masked { { 0, 0 }, { 2, 0 }, { 3, 0 }, { 2, 1 } };
    for (hx::Point const t : masked)
        mask.Set(unsigned(t.x), unsigned(t.y));
    std::vector<hx::Rect> rects;
    hx::BitArray::getConcatenatedRects(rects, mask, 0);

    std::vector<std::pair<hx::Rect, hx::Rect>> out;
    mClassifier.analyzeRects(work, out, mDrawn, { 0, 0 }, mRef, mask, mFill);

    // One pair of boxes per rectangle; together they bound the tiles made of each kind.
    ASSERT_EQ(out.size(), rects.size());
    hx::Rect paletteBox {};
    hx::Rect trueColorBox {};
    for (auto const& [palette, trueColor] : out) {
        paletteBox = joinedBoxes(paletteBox, palette);
        trueColorBox = joinedBoxes(trueColorBox, trueColor);
    }
    EXPECT_EQ(paletteBox, (hx::Rect { 0, 0, 4, 2 }));
    EXPECT_EQ(trueColorBox, (hx::Rect { 2, 0, 3, 1 }));
    EXPECT_EQ(work.size(), (hx::Point { 4, 2 }));
    EXPECT_EQ(work.getTile({ 1, 1 }, PALETTE_LAYER), kept);
    EXPECT_EQ(work.getTile({ 2, 0 }, PALETTE_LAYER), nullptr);
    EXPECT_NE(work.getTile({ 2, 0 }, TRUE_COLOR_LAYER), nullptr);
    for (hx::Point const t : { hx::Point { 0, 1 }, hx::Point { 1, 0 } })
        for (LAYER layer : { PALETTE_LAYER, TRUE_COLOR_LAYER, REFERENCE_LAYER })
            EXPECT_EQ(work.getTile(t, layer), nullptr) << t << " layer " << layer;

    // Painted back: the drawing where the content drew, the fill colour where it did not.
    std::vector<unsigned int> const painted = paintedGrid(work);
    int const stride = 4 * cTileWidth;
    for (hx::Point const t : masked)
        for (int y = t.y * cTileHeight; y < (t.y + 1) * cTileHeight; ++y)
            for (int x = t.x * cTileWidth; x < (t.x + 1) * cTileWidth; ++x) {
                bool const others = t.x == 3 || (t.x == 0 && x < 8);
                ASSERT_EQ(painted[size_t(y * stride + x)], others ? mFill : mDrawn.getPixel(unsigned(x), unsigned(y)))
                    << x << ", " << y;
            }

    // The marked cells now hold the fill colour's hash beside their marker; no other cell changed.
    ASSERT_EQ(mRef.size(), before.size());
    for (int y = 0; y < mRef.size().y; ++y)
        for (int x = 0; x < mRef.size().x; ++x) {
            uint16_t const was = before.cell(unsigned(x), unsigned(y));
            uint16_t const expected = x < 8 && y < 16 ? uint16_t(1 | RefBitmap::argb2ref(mFill)) : was;
            ASSERT_EQ(mRef.cell(unsigned(x), unsigned(y)), expected) << x << ", " << y;
        }
}

TEST_F(ReferenceMapClassification, TheTileOffsetMovesWhereThePixelsAreRead)
{
    // Tiles (1, 0) and (2, 0) of the grid show pixels of tiles (0, 0) and (1, 0) of the drawing.
    LayeredBitmapEx work({ 0, 0 });
    hx::BitArray mask({ 3, 1 });
    mask.Set(1u, 0u);
    mask.Set(2u, 0u);
    std::vector<std::pair<hx::Rect, hx::Rect>> out;
    mClassifier.analyzeRects(work, out, mDrawn, { -1, 0 }, mRef, mask, mFill);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].first, (hx::Rect { 1, 0, 3, 1 }));
    EXPECT_TRUE(out[0].second.IsEmpty());
    std::vector<unsigned int> const painted = paintedGrid(work);
    int const stride = 3 * cTileWidth;
    for (int y = 0; y < cTileHeight; ++y)
        for (int x = cTileWidth; x < 3 * cTileWidth; ++x)
            ASSERT_EQ(painted[size_t(y * stride + x)], mDrawn.getPixel(unsigned(x - cTileWidth), unsigned(y)))
                << x << ", " << y;
}

TEST_F(ReferenceMapClassification, ARectangleOfNoSizeOrUnmaskedTilesMakesNothing)
{
    LayeredBitmapEx work({ 0, 0 });
    hx::BitArray mask({ 3, 2 });
    mask.Set(1u, 1u);
    std::pair<hx::Rect, hx::Rect> const nothing;
    EXPECT_EQ(
        mClassifier.analyzeRect(work, { 0, 0 }, mDrawn, { 0, 0 }, mRef, { 0, 0 }, mask, { 0, 0 }, { 1, 1 }, mFill),
        nothing);
    EXPECT_EQ(
        mClassifier.analyzeRect(work, { 0, 0 }, mDrawn, { 0, 0 }, mRef, { 0, 0 }, mask, { 1, 1 }, { 0, 3 }, mFill),
        nothing);
    // The mask is read at its own origin: its (1, 1) is tile (0, 0) here, the four bands.
    auto const one = mClassifier.analyzeRect(
        work, { 0, 0 }, mDrawn, { 16, 16 }, mRef, { 16, 16 }, mask, { 1, 1 }, { 1, 1 }, mFill);
    EXPECT_EQ(one.first, (hx::Rect { 0, 0, 1, 1 }));
    EXPECT_EQ(one.second, (hx::Rect { 0, 0, 1, 1 }));
}

TEST(ClassifierBoxes, UpdateMinMaxRectGrowsTheBoxesOfTheLayersMade)
{
    using P = PixelCloud;
    struct Case {
        hx::Rect trueColor;
        hx::Rect palette;
        P::SegmentationProperties result;
        unsigned x;
        unsigned y;
        hx::Rect trueColorAfter;
        hx::Rect paletteAfter;
    };
    hx::Rect const none {};
    Case const cases[] = {
        { none, none, P::TRUE_COLOR_LAYER, 3, 4, hx::Rect { 3, 4, 4, 5 }, none },
        { none, none, P::PALETTE_LAYER, 3, 4, none, hx::Rect { 3, 4, 4, 5 } },
        { none, none, P::BOTH_LAYERS, 0, 0, hx::Rect { 0, 0, 1, 1 }, hx::Rect { 0, 0, 1, 1 } },
        { hx::Rect { 2, 2, 3, 3 }, hx::Rect { 5, 5, 6, 6 }, P::BOTH_LAYERS, 7, 1, hx::Rect { 2, 1, 8, 3 },
            hx::Rect { 5, 1, 8, 6 } },
        // A box with no width is empty, whatever its corners: it becomes the tile.
        { hx::Rect { 9, 0, 9, 5 }, none, P::TRUE_COLOR_LAYER, 1, 1, hx::Rect { 1, 1, 2, 2 }, none },
        { hx::Rect { 2, 2, 3, 3 }, none, P::TRUE_COLOR_LAYER, 0x7fffffff, 1, hx::Rect { 2, 2, 3, 3 }, none },
        { none, hx::Rect { 2, 2, 3, 3 }, P::PALETTE_LAYER, 1, 0x7fffffff, none, hx::Rect { 2, 2, 3, 3 } },
    };
    for (Case const& c : cases) {
        hx::Rect trueColor = c.trueColor;
        hx::Rect palette = c.palette;
        ClassifyTile::updateMinMaxRect(trueColor, palette, c.result, c.x, c.y);
        EXPECT_EQ(trueColor, c.trueColorAfter) << c.result << " at " << c.x << ", " << c.y;
        EXPECT_EQ(palette, c.paletteAfter) << c.result << " at " << c.x << ", " << c.y;
    }
}

TEST_F(AnalyzeDrawnRects, EmptyRectsRemovesTheMaskedTilesInsideTheGridOnly)
{
    LayeredBitmapEx work({ 3, 2 });
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            work.SetTile({ x, y }, PALETTE_LAYER, MicroTile::Create(SINGLE_COLOR));
            work.SetTile({ x, y }, TRUE_COLOR_LAYER, MicroTile::Create(TRUE_COLOR));
            work.SetTile({ x, y }, REFERENCE_LAYER, MicroTile::Create(REFERENCE));
        }
    hx::BitArray mask({ 8, 8 });
    mask.Set(hx::Rect { 0, 0, 8, 8 });
    mask.Reset(1u, 1u);
    // The second rectangle reaches beyond the grid and left of it.
    mClassifier.emptyRects(work, { hx::Rect { 0, 0, 1, 1 }, hx::Rect { -3, 1, 7, 9 } }, mask);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            bool const emptied = (x == 0 && y == 0) || (y == 1 && x != 1);
            EXPECT_EQ(work.getTile({ x, y }, PALETTE_LAYER) == nullptr, emptied) << x << ", " << y;
            EXPECT_EQ(work.getTile({ x, y }, TRUE_COLOR_LAYER) == nullptr, emptied) << x << ", " << y;
            EXPECT_NE(work.getTile({ x, y }, REFERENCE_LAYER), nullptr) << x << ", " << y;
        }
}

// The numbers a profile line gives after the session name, or none when the line is not one.
std::optional<std::vector<int64_t>> profileShares(std::string const& line, std::string const& session)
{
    std::smatch found;
    if (!std::regex_search(line, found, std::regex("\"" + session + "\"((?: -?[0-9]+)*)\n?$")))
        return std::nullopt;
    std::vector<int64_t> shares;
    std::istringstream numbers(found[1].str());
    for (int64_t n = 0; numbers >> n;)
        shares.push_back(n);
    return shares;
}

TEST_F(ClassifyTiles, TheProfileLogGivesEachStagesShareOfItsPeriod)
{
    hx::test::LogCapture capture;
    ClassifyTile other;
    std::string const logged = hx::test::LogCapture::loggedBy([&] {
        mClassifier.StartProfileLog();
        other.StartProfileLog();
        // Tiles of one colour only: no true-colour tile is made. Long enough that the period's
        // milliseconds are counted to within a percent.
        uint64_t const begin = hx::time::time_ms();
        for (unsigned i = 0; i < 100000 && hx::time::time_ms() - begin < 150; ++i)
            classify(uniformTile(tileRgb(i % 7 * 30, 40, 50)));
        mClassifier.ProfileLog();
        mClassifier.ProfileLog();
    });
    std::vector<std::pair<LOGGING_LEVEL, std::string>> const lines = hx::test::LogCapture::linesWithLevels();

    std::string const first = mClassifier.mSessionName;
    std::smatch number;
    ASSERT_TRUE(std::regex_match(first, number, std::regex("SortedPixelClouds_session_([0-9]+)"))) << first;
    int const n = std::stoi(number[1].str());
    EXPECT_EQ(other.mSessionName, "SortedPixelClouds_session_" + std::to_string(n + 1));
    std::string const schema = "<xs:complexType name=\"service_layer_SortedPixelClouds\">"
                               "<xs:attribute name=\"CpuUsageByInputClassification\" type=\"xs:int\" use=\"required\"/>"
                               "<xs:attribute name=\"CpuUsageByAssignInputToClouds\" type=\"xs:int\" use=\"required\"/>"
                               "<xs:attribute name=\"CpuUsageByCreatingFinalClouds\" type=\"xs:int\" use=\"required\"/>"
                               "<xs:attribute name=\"CpuUsageByFillJpegLayer\" type=\"xs:int\" use=\"required\"/>"
                               "<xs:attribute name=\"CpuUsageByFillLosslessLayer\" type=\"xs:int\" use=\"required\"/>"
                               "</xs:complexType>";
    // The schema comes with the process's first session only.
    EXPECT_EQ(hx::test::occurrences(logged, schema), n == 1 ? 1u : 0u) << logged;
    for (std::string const& name : { first, other.mSessionName }) {
        std::string const element = "<xs:element name=\"" + name + "\" type=\"service_layer_SortedPixelClouds\"/>";
        EXPECT_EQ(hx::test::occurrences(logged, element), 1u) << logged;
    }

    std::vector<std::vector<int64_t>> periods;
    for (auto const& [level, text] : lines)
        if (auto shares = profileShares(text, first)) {
            EXPECT_EQ(level, LogProfile) << text;
            periods.push_back(*shares);
        }
    ASSERT_EQ(periods.size(), 2u) << logged;
    ASSERT_EQ(periods[0].size(), 5u) << logged;
    int64_t sum = 0;
    for (int64_t const share : periods[0]) {
        EXPECT_GE(share, 0);
        sum += share;
    }
    EXPECT_GT(sum, 0) << logged;
    EXPECT_LE(sum, 101) << logged;
    EXPECT_EQ(periods[0][3], 0) << "no true-colour tile was made: " << logged;
    // The second period starts where the first ended, with every counter back at 0.
    EXPECT_EQ(periods[1], (std::vector<int64_t> { 0, 0, 0, 0, 0 }));
}

} // namespace
