// The tile classifier: the edge weights each pixel collects from its neighbours, the edge threshold,
// and the tiles it makes for tiles of one colour, few colours, many colours, text, photo-like
// content, palette colours over a photo-like part and the flat-share boundary of the palette
// rating. Every classified tile is painted back and compared with the pixels it was made from.
#include "bitmap_compression/AnalyzeTile.h"

#include "bitmap_compression/ShiftedColorTable.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/ColorFilter.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace service::bmp_processing;
using TilePixels = std::array<unsigned int, cTilePixels>;

struct ClassifierTileDeleter {
    void operator()(MicroTile* tile) const { MicroTile::Delete(tile); }
};
using ClassifierTilePtr = std::unique_ptr<MicroTile, ClassifierTileDeleter>;

uint32_t rgb(unsigned r, unsigned g, unsigned b)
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
    uint32_t const plain = rgb(10, 20, 30);
    uint32_t const odd = rgb(40, 20, 34);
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

    // In a corner only the right, lower and lower-right neighbours measure the pixel.
    pixels = uniformTile(plain);
    pixels[0] = odd;
    mClassifier.copyIn(pixels.data(), cTileWidth);
    mClassifier.estimatePixelProperties();
    EXPECT_EQ(mClassifier.mDescriptions[0][0].mEdgeWeight, 3 * d);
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
        pixels[1] = rgb(150, 50, c.blue);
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
uint32_t const cFlatLeft = rgb(100, 60, 100);
uint32_t const cFlatMiddle = rgb(55, 110, 100);
uint32_t const cFlatRight = rgb(55, 60, 140);

TilePixels flatBlocksOverRamp()
{
    TilePixels pixels;
    for (int y = 0; y < cTileHeight; ++y)
        for (int x = 0; x < cTileWidth; ++x) {
            uint32_t colour = rgb(40 + unsigned(x), 40 + unsigned(y), 100);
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
            pixels[size_t(y * cTileWidth + x)] = rgb(90 + unsigned(3 * x), 60 + unsigned(2 * y), 120 + unsigned(x + y));
    return pixels;
}

// Black strokes of a letter on white: 40 pixels, nearly all of them on an edge.
TilePixels blackTextOnWhite()
{
    TilePixels pixels = uniformTile(rgb(255, 255, 255));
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
                = rgb(unsigned(x & 3) * 85, unsigned((x >> 2) & 3) * 85, unsigned(x * 37 % 256));
    return pixels;
}

// Four flat bands of four rows each.
uint32_t const cBands[4] = { rgb(240, 240, 240), rgb(30, 90, 200), rgb(200, 40, 40), rgb(20, 20, 20) };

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
        { "one colour", [] { return uniformTile(rgb(51, 102, 153)); }, {}, P::PALETTE_LAYER, SINGLE_COLOR, false },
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
        if (c.paletteKind)
            EXPECT_EQ(out.palette->GetType(), *c.paletteKind);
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
    uint32_t const mean = rgb(sums[0] / 128, sums[1] / 128, sums[2] / 128);
    auto const& under = static_cast<TrueColorTile&>(*out.trueColor).mPixels;
    for (int p = 0; p < cTilePixels; ++p)
        ASSERT_EQ(under[size_t(p)], p < 8 * cTileWidth ? mean : pixels[size_t(p)]) << p;
}

TEST_F(ClassifyTiles, TextAloneOnAnUnknownBackgroundMakesAPaletteTile)
{
    // The white background's 216 pixels make it a main colour within the same tile.
    Outcome const out = classify(blackTextOnWhite());
    EXPECT_TRUE(mClassifier.mMainColors.mColors.contains(rgb(255, 255, 255)));
    EXPECT_EQ(mClassifier.mPaletteClouds, 2);
    EXPECT_EQ(mClassifier.mTrueColorClouds, 0);
    EXPECT_EQ(out.result, PixelCloud::PALETTE_LAYER);
}

TEST_F(ClassifyTiles, TwoColoursMustCoverMoreThanTheFlatShareForThePalette)
{
    // A flat top half and a bottom half of four near colours in one cloud of 128 flat pixels:
    // 128 · 82 / 128 = 82, so the cloud's two top counts must add up to 83 or more.
    uint32_t const top = rgb(200, 200, 200);
    uint32_t const base = rgb(170, 180, 190);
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
        if (c.result == PixelCloud::BOTH_LAYERS)
            EXPECT_EQ(out.painted(), pixels);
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

} // namespace
