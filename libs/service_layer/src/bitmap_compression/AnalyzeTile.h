// service::bmp_processing::ClassifyTile: turns freshly drawn 16 by 16 pixel tiles into palette and
// true-colour tiles. Per tile it weighs each pixel's colour distance to its neighbours (edges),
// sorts the pixels into at most 16 colour clouds, rates each cloud palette (flat or recurring
// colours) or true colour (smooth or many-coloured content) and builds a palette tile of the
// smallest depth that holds the palette clouds, a true-colour tile, or both. Palette tiles take
// their indices from an adaptive palette whose cycle the caller begins and ends.
//
// Per-tile steps, in order: Reset, copyIn, estimatePixelProperties, assignPixelsToColorClouds,
// then makeTiles (which packs and rates the clouds with RateClouds). Only the main colours of
// recent tiles carry over from one tile to the next. AnalyzeRects runs them over the changed tiles
// of a drawn region, one palette cycle per call, and keeps reference tiles of what it drew so
// that the next call skips tiles whose pixels did not change.
//
// Owned by value by whoever paints the content, used on that thread only; nothing locks.
#pragma once

#include "bitmap_compression/MicroTile.h"
#include "bitmap_compression/PaletteTile.h"
#include "bitmap_compression/PixelClouds.h"
#include "delegate/SmartPtr.h"
#include "graphic/Rect.h"

#include <cstdint>
#include <utility>

namespace hx {
class BitArray;
class Bitmap;
class Region;
} // namespace hx

namespace service::bmp_processing {

class LayeredBitmapEx;
class TrueColorTile;

// What one tile's classification made. The tiles belong to the receiver, who stores or deletes
// them (MicroTile::Delete).
struct ClassifiedTiles {
    MicroTile* mPalette = nullptr;
    TrueColorTile* mTrueColor = nullptr;
    // TRUE_COLOR_LAYER, PALETTE_LAYER or BOTH_LAYERS.
    PixelCloud::SegmentationProperties mResult = PixelCloud::TRUE_COLOR_LAYER;
};

class ClassifyTile {
public:
    // A pixel is an edge pixel above this weight.
    static constexpr int32_t cEdgeWeight = 25000;
    // Clouds whose mean colours lie at most this far apart form one colour group.
    static constexpr unsigned cGroupDistance = 3124;
    // A true-colour part of fewer pixels is not worth a tile of its own.
    static constexpr int32_t cMinTrueColorPixels = 64;

    // The box of a tile kind none was made of: (937, 937)-(-937, -937).
    static constexpr hx::Rect cNoTiles { 937, 937, -937, -937 };

    ClassifyTile();
    ClassifyTile(ClassifyTile const&) = delete;
    ClassifyTile& operator=(ClassifyTile const&) = delete;
    ~ClassifyTile();

    // Classifies the tiles of `bitmap` under `region` whose pixels differ from the reference
    // tiles of `previous`; point p of bitmap and region lies at p - origin + offset in the pixel
    // plane of `work`. Tiles the region covers in part are classified with `fillColor` outside it.
    // New palette, true-colour and reference tiles go into `work`. results[0] gets the box (in
    // tiles) and number of the palette tiles made, results[1] of the true-colour tiles; masks, when
    // given, two bit arrays sized to work's grid, get the bits of those tiles set. The palette
    // cycle of work's adaptive palette ends only when a palette tile was made. The last argument
    // is not used.
    void AnalyzeRects(LayeredBitmapEx& work, std::pair<hx::Rect, unsigned long>* results, hx::BitArray* masks,
        hx::Point const& offset, hx::Point const& origin, hx::Region const& region, hx::Bitmap const& bitmap,
        LayeredBitmapEx& previous, unsigned int fillColor, hx::Bitmap*);
    // Classifies one tile into position `tile` of `bitmap` and answers where it went
    // (PixelCloud::SegmentationProperties).
    int Classify(unsigned int const* pixels, int stride, LayeredBitmapEx& bitmap, hx::Point const& tile,
        SmartPtr<SortedPixelClouds>& palette);

    // Classifies the tile whose top-left pixel is `pixels`, rows `stride` pixels apart.
    ClassifiedTiles classifyPixels(unsigned int const* pixels, int stride, SmartPtr<SortedPixelClouds>& palette);

    // Empties the tile's clouds and cloud counts.
    void Reset();
    void copyIn(unsigned int const* pixels, int stride);
    // The sum of each pixel's distances to its left, upper, upper-left and lower-left neighbours
    // and those its right, lower and lower-right neighbours measured to it.
    void estimatePixelProperties();
    void assignPixelsToColorClouds();
    // Rates every cloud of the tile: PALETTE_LAYER or TRUE_COLOR_LAYER.
    void RateClouds();
    // Packs and rates the clouds, then builds the tiles from `pixels` (the copied ones).
    ClassifiedTiles makeTiles(unsigned int const* pixels, int stride, SmartPtr<SortedPixelClouds>& palette);
    // makeTiles, with the tiles stored at `tile` of the palette and true-colour layers.
    int assignTileToLayers(unsigned int const* pixels, int stride, LayeredBitmapEx& bitmap, hx::Point const& tile,
        SmartPtr<SortedPixelClouds>& palette);

    PixelGrid mDescriptions {};
    SortedPixelClouds mTileClouds { SortedPixelClouds::cTileCapacity };
    MainColor mMainColors;
    int32_t mTrueColorClouds = 0;
    int32_t mPaletteClouds = 0;

private:
    // Reset, copyIn, edge weights and clouds.
    void sortIntoClouds(unsigned int const* pixels, int stride);
};

} // namespace service::bmp_processing
