#include "bitmap_compression/AnalyzeTile.h"

#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/ReferenceTile.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/Bitmap.h"
#include "graphic/RGBQUAD.h"
#include "graphic/Region.h"
#include "mem/BitArray.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace service::bmp_processing {

namespace {

// The fraction of a cloud's flat pixels, in 128ths, that its two most frequent colours must
// exceed for the cloud to count as flat.
constexpr int32_t cClassifierFlatShare = 82;

// hx::RGBQUAD::RgbSquareDistance, done inline for the common case: equal or opaque pixels (a
// screen's usual) need no opacity weights. The edge weights take four distances per pixel.
int32_t colourDistance(uint32_t a, uint32_t b)
{
    if (a == b)
        return 0;
    if (((a | b) >> 24) != 0)
        return int32_t(hx::RGBQUAD::RgbSquareDistance(a, b));
    int32_t const red = int32_t((a >> 16) & 0xFF) - int32_t((b >> 16) & 0xFF);
    int32_t const green = int32_t((a >> 8) & 0xFF) - int32_t((b >> 8) & 0xFF);
    int32_t const blue = int32_t(a & 0xFF) - int32_t(b & 0xFF);
    return red * red + green * green + blue * blue;
}

COLOR_GROUP paletteKindFor(int entries)
{
    if (entries <= 1)
        return SINGLE_COLOR;
    if (entries == 2)
        return PALETTE_1BIT;
    if (entries <= 4)
        return PALETTE_2BIT;
    return PALETTE_4BIT;
}

void extendByTile(hx::Rect& box, hx::Point const& tile)
{
    box.left = std::min(box.left, tile.x);
    box.top = std::min(box.top, tile.y);
    box.right = std::max(box.right, tile.x + 1);
    box.bottom = std::max(box.bottom, tile.y + 1);
}

bool madeTrueColor(int result)
{
    return result == PixelCloud::TRUE_COLOR_LAYER || result == PixelCloud::BOTH_LAYERS;
}

bool madePalette(int result)
{
    return result == PixelCloud::PALETTE_LAYER || result == PixelCloud::BOTH_LAYERS;
}

} // namespace

ClassifyTile::ClassifyTile() = default;

ClassifyTile::~ClassifyTile() = default;

ClassifiedTiles ClassifyTile::classifyPixels(
    unsigned int const* pixels, int stride, SmartPtr<SortedPixelClouds>& palette)
{
    sortIntoClouds(pixels, stride);
    return makeTiles(pixels, stride, palette);
}

void ClassifyTile::AnalyzeRects(LayeredBitmapEx& work, std::pair<hx::Rect, unsigned long>* results, hx::BitArray* masks,
    hx::Point const& offset, hx::Point const& origin, hx::Region const& region, hx::Bitmap const& bitmap,
    LayeredBitmapEx& previous, unsigned int fillColor, hx::Bitmap*)
{
    hx::Rect const box = region.GetRgnBox();
    hx::Rect scan { offset.x, offset.y, box.right - origin.x + offset.x, box.bottom - origin.y + offset.y };
    scan.AssignSnap({ cTileWidth, cTileHeight });
    hx::Point const first { scan.left / cTileWidth, scan.top / cTileHeight };
    hx::Point const back = origin - offset;
    scan = { scan.left + back.x, scan.top + back.y, scan.right + back.x, scan.bottom + back.y };
    int const columns = scan.IsEmpty() ? 0 : scan.Width() / cTileWidth;
    int const rows = scan.IsEmpty() ? 0 : scan.Height() / cTileHeight;

    hx::Rect const tiles { first.x, first.y, first.x + columns, first.y + rows };
    work.PreserveWorkSize(tiles, NO_LAYER);
    previous.PreserveWorkSize(tiles, NO_LAYER);
    SmartPtr<SortedPixelClouds> palette = work.GetAdaptivePalette();
    palette->SetState(SortedPixelClouds::BEGIN_CYCLE);
    if (masks != nullptr) {
        masks[0].Resize(work.size(), false, nullptr);
        masks[1].Resize(work.size(), false, nullptr);
    }

    hx::Rect paletteBox = cNoTiles;
    hx::Rect trueColorBox = cNoTiles;
    unsigned long paletteCount = 0;
    unsigned long trueColorCount = 0;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            int const x = scan.left + column * cTileWidth;
            int const y = scan.top + row * cTileHeight;
            hx::Point const t { first.x + column, first.y + row };
            // A position the grid could not grow to (left of or above it, or past its size cap)
            // has no slot to take a tile.
            if (t.x < 0 || t.y < 0 || t.x >= work.size().x || t.y >= work.size().y)
                continue;
            // Cut to the bitmap as well, so that a region reaching past it reads no pixel outside.
            hx::Region part = region.Intersect(hx::Region(hx::Rect { x, y, x + cTileWidth, y + cTileHeight }));
            part.AssignIntersect(hx::Region(bitmap.bounds()));
            if (part.NumRects() == 0)
                continue;
            bool const full = part.NumRects() == 1 && part.Area() == uint32_t(cTilePixels);
            part.OffsetRgn({ -x, -y });
            hx::Rectlist rects;
            part.GetRegionData(rects, true, true, 0);
            // The drawn pixels, fillColor outside the region.
            std::array<unsigned int, cTilePixels> drawn;
            drawn.fill(fillColor);
            for (hx::Rect const& r : rects)
                for (int j = r.top; j < r.bottom; ++j)
                    std::copy(bitmap.row(y + j) + (x + r.left), bitmap.row(y + j) + (x + r.right),
                        drawn.begin() + j * cTileWidth + r.left);

            if (auto const* before = static_cast<ReferenceTile const*>(previous.getTile(t, REFERENCE_LAYER));
                before != nullptr && std::all_of(rects.begin(), rects.end(), [&](hx::Rect const& r) {
                    return before->equals(drawn.data(), cTileWidth, r);
                }))
                continue;

            TileMask mask;
            if (!full)
                mask.AddMask(part);
            int const result = Classify(drawn.data(), cTileWidth, work, t, palette);
            auto* reference = static_cast<ReferenceTile*>(MicroTile::Create(REFERENCE));
            reference->CopyIn(drawn.data(), cTileWidth, full ? TileMask::g_allSet : mask);
            work.SetTile(t, REFERENCE_LAYER, reference);

            if (madeTrueColor(result)) {
                if (masks != nullptr)
                    masks[1].Set(unsigned(t.x), unsigned(t.y));
                extendByTile(trueColorBox, t);
                ++trueColorCount;
            } else {
                work.SetTile(t, TRUE_COLOR_LAYER, nullptr);
            }
            if (madePalette(result)) {
                if (masks != nullptr)
                    masks[0].Set(unsigned(t.x), unsigned(t.y));
                extendByTile(paletteBox, t);
                ++paletteCount;
            } else {
                work.SetTile(t, PALETTE_LAYER, nullptr);
            }
        }
    results[0] = { paletteBox, paletteCount };
    results[1] = { trueColorBox, trueColorCount };

    if (paletteCount == 0)
        return;
    palette->SetState(SortedPixelClouds::END_CYCLE);
    for (int y = paletteBox.top; y < paletteBox.bottom; ++y)
        for (int x = paletteBox.left; x < paletteBox.right; ++x)
            if (MicroTile* tile = work.getTile({ x, y }, PALETTE_LAYER))
                static_cast<PaletteBasedTile*>(tile)->FinishPaletteIndizes();
}

int ClassifyTile::Classify(unsigned int const* pixels, int stride, LayeredBitmapEx& bitmap, hx::Point const& tile,
    SmartPtr<SortedPixelClouds>& palette)
{
    sortIntoClouds(pixels, stride);
    return assignTileToLayers(pixels, stride, bitmap, tile, palette);
}

void ClassifyTile::sortIntoClouds(unsigned int const* pixels, int stride)
{
    Reset();
    copyIn(pixels, stride);
    estimatePixelProperties();
    assignPixelsToColorClouds();
}

void ClassifyTile::Reset()
{
    mTileClouds.Clear();
    mTrueColorClouds = 0;
    mPaletteClouds = 0;
}

void ClassifyTile::copyIn(unsigned int const* pixels, int stride)
{
    for (int y = 0; y < cTileHeight; ++y)
        for (int x = 0; x < cTileWidth; ++x)
            mDescriptions[y][x].mColor = pixels[y * stride + x];
}

void ClassifyTile::estimatePixelProperties()
{
    // A pixel's own sum replaces what earlier pixels added to it, so of the measurements that
    // reach a pixel from its neighbours only those of later pixels (right, lower, lower-right) stay.
    for (int j = 0; j < cTileHeight; ++j)
        for (int k = 0; k < cTileWidth; ++k) {
            PixelDescription& here = mDescriptions[j][k];
            uint32_t const c = here.mColor;
            int32_t sum = 0;
            auto measure = [&](PixelDescription& other) {
                int32_t const d = colourDistance(c, other.mColor);
                other.mEdgeWeight += d;
                sum += d;
            };
            if (j > 0) {
                measure(mDescriptions[j - 1][k]);
                if (k > 0)
                    measure(mDescriptions[j - 1][k - 1]);
            }
            if (k > 0) {
                measure(mDescriptions[j][k - 1]);
                if (j < cTileHeight - 1)
                    measure(mDescriptions[j + 1][k - 1]);
            }
            here.mEdgeWeight = sum;
        }
}

void ClassifyTile::assignPixelsToColorClouds()
{
    for (auto& row : mDescriptions)
        for (PixelDescription& pixel : row) {
            pixel.mIsEdge = pixel.mEdgeWeight > cEdgeWeight;
            pixel.mSetId = mTileClouds.InsertPixel(pixel.mColor, pixel.mIsEdge ? 1 : 0);
        }
}

void ClassifyTile::RateClouds()
{
    std::optional<MegaJpegCloud> smooth;
    std::vector<MegaJpegCloud> groups;
    for (auto position = mTileClouds.mKeyMap.cbegin(); position != mTileClouds.mKeyMap.cend(); ++position) {
        PixelCloud& cloud = *position->second;
        int32_t const n = cloud.mPixelCount;
        if (cloud.GetNumberColors() == 1 && n >= 128)
            mMainColors.AddMainColor(cloud.mReferenceColor, n);
        int32_t const flat = n - cloud.mEdgeCount;
        int32_t const t = flat * cClassifierFlatShare / 128;
        if (cloud.AreTwoColorsCovering(t) && mMainColors.mColors.contains(cloud.mReferenceColor)) {
            cloud.mRating = PixelCloud::PALETTE_LAYER;
            ++mPaletteClouds;
            continue;
        }
        cloud.mRating = PixelCloud::NOT_RATED;
        if (cloud.mEdgeCount * 16 < n) {
            if (!smooth)
                smooth.emplace(position);
            else
                smooth->AddCloud(position);
            continue;
        }
        auto near = std::find_if(groups.begin(), groups.end(), [&](MegaJpegCloud const& group) {
            return colourDistance(group.mMeanColor, cloud.mReferenceColor) <= int32_t(cGroupDistance);
        });
        if (near != groups.end())
            near->AddCloud(position);
        else
            groups.emplace_back(position);
    }

    MegaJpegCloud const* chosen = nullptr;
    int32_t best = 0;
    for (MegaJpegCloud const& group : groups) {
        int32_t const weight = int32_t(uint32_t(group.mPixelCount) * uint32_t(group.mClouds.size()));
        if (chosen == nullptr || weight > best) {
            chosen = &group;
            best = weight;
        }
    }
    for (MegaJpegCloud const& group : groups)
        for (auto const& position : group.mClouds) {
            bool const trueColor = &group == chosen;
            position->second->mRating = trueColor ? PixelCloud::TRUE_COLOR_LAYER : PixelCloud::PALETTE_LAYER;
            ++(trueColor ? mTrueColorClouds : mPaletteClouds);
        }
    if (smooth)
        for (auto const& position : smooth->mClouds) {
            position->second->mRating = PixelCloud::TRUE_COLOR_LAYER;
            ++mTrueColorClouds;
        }

    int32_t const trueColorPixels = (chosen != nullptr ? chosen->mPixelCount : 0) + (smooth ? smooth->mPixelCount : 0);
    if (mTrueColorClouds > 0 && trueColorPixels < cMinTrueColorPixels) {
        for (auto& [key, cloud] : mTileClouds.mKeyMap)
            cloud->mRating = PixelCloud::PALETTE_LAYER;
        mPaletteClouds += mTrueColorClouds;
        mTrueColorClouds = 0;
    }
}

ClassifiedTiles ClassifyTile::makeTiles(unsigned int const* pixels, int stride, SmartPtr<SortedPixelClouds>& palette)
{
    mTileClouds.PackClouds(SortedPixelClouds::cPackThreshold, 0);
    mTileClouds.UpdateMostPopularColor(false, 0);
    RateClouds();

    int32_t count = 0;
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
    for (auto const& [key, cloud] : mTileClouds.mKeyMap)
        if (cloud->mRating == PixelCloud::TRUE_COLOR_LAYER || cloud->mRating == PixelCloud::BOTH_LAYERS) {
            count += cloud->mPixelCount;
            red += cloud->mSumRed;
            green += cloud->mSumGreen;
            blue += cloud->mSumBlue;
        }

    ClassifiedTiles made;
    uint32_t background = hx::RGBQUAD::BLACK_C;
    if (mTrueColorClouds > 0) {
        made.mTrueColor = static_cast<TrueColorTile*>(MicroTile::Create(TRUE_COLOR));
        made.mTrueColor->CopyIn(pixels, stride, TileMask::g_allSet);
        // Palette pixels are painted over the true-colour tile; the clouds' mean keeps the colour
        // under them near its surroundings.
        if (mPaletteClouds > 0 && count > 0)
            background = uint32_t(red / count) << 16 | uint32_t(green / count) << 8 | uint32_t(blue / count);
    }
    if (mPaletteClouds > 0) {
        int const entries = mPaletteClouds + (made.mTrueColor != nullptr ? 1 : 0);
        made.mPalette = MicroTile::Create(paletteKindFor(entries));
        static_cast<PaletteBasedTile*>(made.mPalette)
            ->CopyIn(made.mTrueColor, mDescriptions, palette, mTileClouds, background);
    }
    if (made.mPalette != nullptr && made.mTrueColor != nullptr)
        made.mResult = PixelCloud::BOTH_LAYERS;
    else if (made.mPalette != nullptr)
        made.mResult = PixelCloud::PALETTE_LAYER;
    else
        made.mResult = PixelCloud::TRUE_COLOR_LAYER;
    return made;
}

int ClassifyTile::assignTileToLayers(unsigned int const* pixels, int stride, LayeredBitmapEx& bitmap,
    hx::Point const& tile, SmartPtr<SortedPixelClouds>& palette)
{
    ClassifiedTiles const made = makeTiles(pixels, stride, palette);
    if (made.mTrueColor != nullptr)
        bitmap.SetTile(tile, TRUE_COLOR_LAYER, made.mTrueColor);
    if (made.mPalette != nullptr)
        bitmap.SetTile(tile, PALETTE_LAYER, made.mPalette);
    return made.mResult;
}

} // namespace service::bmp_processing
