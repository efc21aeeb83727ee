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
// that the next call skips tiles whose pixels did not change. The reference-map variant
// (analyzeRects) takes the changed tiles from a mask instead and classifies the pixels that the
// content did not draw itself (cells of a RefBitmap that are empty or marked) as a fill colour.
//
// The five stages of a tile's classification are timed; StartProfileLog begins a profile period
// and ProfileLog writes each stage's share of the period as one LogProfile line.
//
// Owned by value by whoever paints the content, used on that thread only; nothing locks.
#pragma once

#include "bitmap_compression/MicroTile.h"
#include "bitmap_compression/PaletteTile.h"
#include "bitmap_compression/PixelClouds.h"
#include "delegate/SmartPtr.h"
#include "graphic/Rect.h"

#include "time/Statistic.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hx {
class BitArray;
class Bitmap;
class Region;
} // namespace hx

namespace service::app_sharing {
class RefBitmap;
}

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

    // ---- reference-map variant
    // Covers the set tiles of mask with rectangles, empties their palette and true-colour tiles,
    // and classifies them in one palette cycle: tile t's pixels are those of `pixels` at
    // (t + tileOffset) * 16, its cells those of ref at t * 16. out gets, per rectangle, the boxes
    // (palette, true colour) of the tiles made. Pixels outside `pixels` or ref count as not drawn.
    void analyzeRects(LayeredBitmapEx& bitmap, std::vector<std::pair<hx::Rect, hx::Rect>>& out,
        hx::Bitmap const& pixels, hx::Point const& tileOffset, app_sharing::RefBitmap& ref, hx::BitArray const& mask,
        unsigned int fillColor);
    // Classifies the set tiles of mask (mask bit maskOrigin + (k, j) for tile + (k, j)) inside
    // size; answers the boxes (palette, true colour) of the tiles made, zero boxes when none.
    std::pair<hx::Rect, hx::Rect> analyzeRect(LayeredBitmapEx& bitmap, hx::Point const& tile, hx::Bitmap const& pixels,
        hx::Point const& pixelOrigin, app_sharing::RefBitmap& ref, hx::Point const& refOrigin, hx::BitArray const& mask,
        hx::Point const& maskOrigin, hx::Point const& size, unsigned int fillColor);
    // Removes the palette and true-colour tiles of the set tiles of mask inside the rectangles.
    void emptyRects(LayeredBitmapEx& bitmap, std::vector<hx::Rect> const& rects, hx::BitArray const& mask);
    void emptyRect(LayeredBitmapEx& bitmap, hx::Rect const& rect, hx::BitArray const& mask);
    // Ends the palette cycle and finishes the palette tiles inside each pair's palette box.
    void finishPaletteOnRects(LayeredBitmapEx& bitmap, std::vector<std::pair<hx::Rect, hx::Rect>> const& pairs);
    void finishPaletteOnRect(LayeredBitmapEx& bitmap, hx::Rect const& rect);
    // Grows the boxes of the layers `result` names by tile (x, y); an empty box becomes that tile.
    // Nothing for x or y 0x7fffffff.
    static void updateMinMaxRect(
        hx::Rect& trueColor, hx::Rect& palette, PixelCloud::SegmentationProperties result, unsigned x, unsigned y);
    // Classify with the reference-map copy: pixels whose cell (at refPos + (k, j)) is empty or
    // marked are taken as fillColor, and the cell takes fillColor's hash (its markers stay).
    int Classify(unsigned int const* pixels, int stride, app_sharing::RefBitmap& ref, hx::Point const& refPos,
        unsigned int fillColor, LayeredBitmapEx& bitmap, hx::Point const& tile, SmartPtr<SortedPixelClouds>& palette);
    void copyIn(unsigned int const* pixels, int stride, app_sharing::RefBitmap& ref, hx::Point const& refPos,
        unsigned int fillColor);

    // ---- profile log
    // Begins a profile period and a session of its own ("SortedPixelClouds_session_<n>"); the first
    // call in the process also logs the session's XML schema.
    void StartProfileLog();
    // Logs the session name and each stage's share, in percent, of the time since the period
    // began, then begins a new period.
    void ProfileLog();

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
    std::string mSessionName;
    int64_t mProfileStart = 0;
    // Microseconds spent in: edge weights, cloud assignment, packing and rating, the true-colour
    // tile, the palette tile.
    std::array<hx::time::StopWatchCounter, 5> mCounters {};

private:
    enum Stage { EdgeWeights, CloudAssignment, Rating, TrueColorTileStage, PaletteTileStage };

    // Reset, copyIn, edge weights and clouds.
    void sortIntoClouds(unsigned int const* pixels, int stride);
    // Edge weights and clouds of the copied pixels.
    void sortCopiedIntoClouds();
};

} // namespace service::bmp_processing
