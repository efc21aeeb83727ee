// service::bmp_processing::ClassifyTile: turns freshly drawn 16 by 16 pixel tiles into palette and
// true-colour tiles. Per tile it weighs each pixel's colour distance to its neighbours (edges),
// sorts the pixels into at most 16 colour clouds, rates each cloud palette (flat or recurring
// colours) or true colour (smooth or many-coloured content) and builds a palette tile of the
// smallest depth that holds the palette clouds, a true-colour tile, or both. Palette tiles take
// their indices from an adaptive palette whose cycle the caller begins and ends.
//
// Per-tile steps, in order: Reset, copyIn, estimatePixelProperties, assignPixelsToColorClouds,
// then makeTiles (which packs and rates the clouds with RateClouds). Only the main colours of
// recent tiles carry over from one tile to the next.
//
// Owned by value by whoever paints the content, used on that thread only; nothing locks.
#pragma once

#include "bitmap_compression/MicroTile.h"
#include "bitmap_compression/PaletteTile.h"
#include "bitmap_compression/PixelClouds.h"
#include "delegate/SmartPtr.h"

#include <cstdint>

namespace service::bmp_processing {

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

    ClassifyTile();
    ClassifyTile(ClassifyTile const&) = delete;
    ClassifyTile& operator=(ClassifyTile const&) = delete;
    ~ClassifyTile();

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

    PixelGrid mDescriptions {};
    SortedPixelClouds mTileClouds { SortedPixelClouds::cTileCapacity };
    MainColor mMainColors;
    int32_t mTrueColorClouds = 0;
    int32_t mPaletteClouds = 0;
};

} // namespace service::bmp_processing
