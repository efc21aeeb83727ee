#include "bitmap_compression/AnalyzeTile.h"

#include "FullLog.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/RefBitmap.h"
#include "bitmap_compression/ReferenceTile.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/Bitmap.h"
#include "graphic/RGBQUAD.h"
#include "graphic/Region.h"
#include "mem/BitArray.h"
#include "time/Time.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <sstream>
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

// Profile sessions of the process; the first one also logs the schema of the lines.
std::atomic<int> gClassifierProfileSessions { 0 };

// Pixels cut to the bitmap: a bitmap without rows has none.
bool insideBitmap(hx::Bitmap const& bitmap, int64_t x, int64_t y)
{
    return bitmap.pitch() != 0 && x >= 0 && y >= 0 && x < bitmap.m_width && y < bitmap.m_height;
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

void ClassifyTile::analyzeRects(LayeredBitmapEx& bitmap, std::vector<std::pair<hx::Rect, hx::Rect>>& out,
    hx::Bitmap const& pixels, hx::Point const& tileOffset, app_sharing::RefBitmap& ref, hx::BitArray const& mask,
    unsigned int fillColor)
{
    std::vector<hx::Rect> rects;
    hx::BitArray::getConcatenatedRects(rects, mask, 0);
    emptyRects(bitmap, rects, mask);
    bitmap.GetAdaptivePalette()->SetState(SortedPixelClouds::BEGIN_CYCLE);
    for (hx::Rect const& r : rects) {
        hx::Point const corner { r.left, r.top };
        hx::Point const pixelOrigin { hx::Point::wrap((int64_t(r.left) + tileOffset.x) * cTileWidth),
            hx::Point::wrap((int64_t(r.top) + tileOffset.y) * cTileHeight) };
        hx::Point const refOrigin { hx::Point::wrap(int64_t(r.left) * cTileWidth),
            hx::Point::wrap(int64_t(r.top) * cTileHeight) };
        out.push_back(analyzeRect(bitmap, corner, pixels, pixelOrigin, ref, refOrigin, mask, corner,
            hx::Point { r.Width(), r.Height() }, fillColor));
    }
    finishPaletteOnRects(bitmap, out);
}

std::pair<hx::Rect, hx::Rect> ClassifyTile::analyzeRect(LayeredBitmapEx& bitmap, hx::Point const& tile,
    hx::Bitmap const& pixels, hx::Point const& pixelOrigin, app_sharing::RefBitmap& ref, hx::Point const& refOrigin,
    hx::BitArray const& mask, hx::Point const& maskOrigin, hx::Point const& size, unsigned int fillColor)
{
    hx::Rect palette {};
    hx::Rect trueColor {};
    if (size.x <= 0 || size.y <= 0)
        return { palette, trueColor };
    bitmap.PreserveWorkSize(tile + size, NO_LAYER);
    SmartPtr<SortedPixelClouds> adaptive = bitmap.GetAdaptivePalette();
    std::array<unsigned int, cTilePixels> drawn;
    for (int j = 0; j < size.y; ++j)
        for (int k = 0; k < size.x; ++k) {
            int64_t const mx = int64_t(maskOrigin.x) + k;
            int64_t const my = int64_t(maskOrigin.y) + j;
            if (mx < 0 || my < 0 || mx >= mask.size().x || my >= mask.size().y || !mask.get(unsigned(mx), unsigned(my)))
                continue;
            hx::Point const t = tile + hx::Point { k, j };
            // A position the grid could not grow to has no slot to take a tile.
            if (t.x < 0 || t.y < 0 || t.x >= bitmap.size().x || t.y >= bitmap.size().y)
                continue;
            // The tile's pixels cut to the bitmap; what lies outside counts as not drawn.
            int64_t const px = int64_t(pixelOrigin.x) + int64_t(k) * cTileWidth;
            int64_t const py = int64_t(pixelOrigin.y) + int64_t(j) * cTileHeight;
            for (int y = 0; y < cTileHeight; ++y)
                for (int x = 0; x < cTileWidth; ++x)
                    drawn[size_t(y * cTileWidth + x)]
                        = insideBitmap(pixels, px + x, py + y) ? pixels.row(int(py + y))[px + x] : fillColor;
            hx::Point const refPos { hx::Point::wrap(int64_t(refOrigin.x) + int64_t(k) * cTileWidth),
                hx::Point::wrap(int64_t(refOrigin.y) + int64_t(j) * cTileHeight) };
            int const result = Classify(drawn.data(), cTileWidth, ref, refPos, fillColor, bitmap, t, adaptive);
            updateMinMaxRect(
                trueColor, palette, PixelCloud::SegmentationProperties(result), unsigned(t.x), unsigned(t.y));
        }
    return { palette, trueColor };
}

void ClassifyTile::emptyRects(LayeredBitmapEx& bitmap, std::vector<hx::Rect> const& rects, hx::BitArray const& mask)
{
    for (hx::Rect const& r : rects)
        emptyRect(bitmap, r, mask);
}

void ClassifyTile::emptyRect(LayeredBitmapEx& bitmap, hx::Rect const& rect, hx::BitArray const& mask)
{
    int const right = std::min(rect.right, bitmap.size().x);
    int const bottom = std::min(rect.bottom, bitmap.size().y);
    for (int y = std::max(rect.top, 0); y < bottom; ++y)
        for (int x = std::max(rect.left, 0); x < right; ++x)
            if (mask.get(unsigned(x), unsigned(y))) {
                bitmap.SetTile({ x, y }, TRUE_COLOR_LAYER, nullptr);
                bitmap.SetTile({ x, y }, PALETTE_LAYER, nullptr);
            }
}

void ClassifyTile::finishPaletteOnRects(
    LayeredBitmapEx& bitmap, std::vector<std::pair<hx::Rect, hx::Rect>> const& pairs)
{
    bitmap.GetAdaptivePalette()->SetState(SortedPixelClouds::END_CYCLE);
    for (auto const& [palette, trueColor] : pairs)
        finishPaletteOnRect(bitmap, palette);
}

void ClassifyTile::finishPaletteOnRect(LayeredBitmapEx& bitmap, hx::Rect const& rect)
{
    int const right = std::min(rect.right, bitmap.size().x);
    int const bottom = std::min(rect.bottom, bitmap.size().y);
    for (int y = std::max(rect.top, 0); y < bottom; ++y)
        for (int x = std::max(rect.left, 0); x < right; ++x)
            if (MicroTile* tile = bitmap.getTile({ x, y }, PALETTE_LAYER))
                static_cast<PaletteBasedTile*>(tile)->FinishPaletteIndizes();
}

void ClassifyTile::updateMinMaxRect(
    hx::Rect& trueColor, hx::Rect& palette, PixelCloud::SegmentationProperties result, unsigned x, unsigned y)
{
    if (x == 0x7fffffffu || y == 0x7fffffffu)
        return;
    auto const extend = [x, y](hx::Rect& box) {
        int32_t const left = int32_t(x);
        int32_t const top = int32_t(y);
        if (box.IsEmpty())
            box = { left, top, left + 1, top + 1 };
        else
            extendByTile(box, { left, top });
    };
    if (madeTrueColor(result))
        extend(trueColor);
    if (madePalette(result))
        extend(palette);
}

int ClassifyTile::Classify(unsigned int const* pixels, int stride, app_sharing::RefBitmap& ref, hx::Point const& refPos,
    unsigned int fillColor, LayeredBitmapEx& bitmap, hx::Point const& tile, SmartPtr<SortedPixelClouds>& palette)
{
    Reset();
    copyIn(pixels, stride, ref, refPos, fillColor);
    sortCopiedIntoClouds();
    return assignTileToLayers(pixels, stride, bitmap, tile, palette);
}

void ClassifyTile::copyIn(unsigned int const* pixels, int stride, app_sharing::RefBitmap& ref, hx::Point const& refPos,
    unsigned int fillColor)
{
    constexpr uint16_t cMarkers = 3;
    uint16_t const fillCell = app_sharing::RefBitmap::argb2ref(fillColor & 0xFFFFFF);
    for (int y = 0; y < cTileHeight; ++y)
        for (int x = 0; x < cTileWidth; ++x) {
            int64_t const cx = int64_t(refPos.x) + x;
            int64_t const cy = int64_t(refPos.y) + y;
            bool const inMap = cx >= 0 && cy >= 0 && cx < ref.size().x && cy < ref.size().y;
            uint16_t const cell = inMap ? ref.cell(unsigned(cx), unsigned(cy)) : 0;
            if (cell != 0 && (cell & cMarkers) == 0) {
                mDescriptions[y][x].mColor = pixels[y * stride + x];
                continue;
            }
            mDescriptions[y][x].mColor = fillColor;
            if (inMap)
                ref.unchecked_set_bit_mask(unsigned(cx), unsigned(cy), cMarkers, fillCell);
        }
}

void ClassifyTile::StartProfileLog()
{
    mProfileStart = int64_t(hx::time::time_ms());
    int const session = ++gClassifierProfileSessions;
    if (session == 1)
        HX_LOG(LogProfile) << "<xs:complexType name=\"service_layer_SortedPixelClouds\">"
                           << "<xs:attribute name=\"CpuUsageByInputClassification\" type=\"xs:int\" use=\"required\"/>"
                           << "<xs:attribute name=\"CpuUsageByAssignInputToClouds\" type=\"xs:int\" use=\"required\"/>"
                           << "<xs:attribute name=\"CpuUsageByCreatingFinalClouds\" type=\"xs:int\" use=\"required\"/>"
                           << "<xs:attribute name=\"CpuUsageByFillJpegLayer\" type=\"xs:int\" use=\"required\"/>"
                           << "<xs:attribute name=\"CpuUsageByFillLosslessLayer\" type=\"xs:int\" use=\"required\"/>"
                           << "</xs:complexType>" << std::endl;
    mSessionName = "SortedPixelClouds_session_" + std::to_string(session);
    HX_LOG(LogProfile) << "<xs:element name=\"" << mSessionName << "\" type=\"service_layer_SortedPixelClouds\"/>"
                       << std::endl;
}

void ClassifyTile::ProfileLog()
{
    int64_t const now = int64_t(hx::time::time_ms());
    int64_t const elapsed = std::max<int64_t>(now - mProfileStart, 1);
    std::ostringstream shares;
    for (hx::time::StopWatchCounter& counter : mCounters) {
        shares << ' ' << int64_t(counter.total) / 10 / elapsed;
        counter.reset();
    }
    HX_LOG(LogProfile) << '"' << mSessionName << '"' << shares.str() << std::endl;
    mProfileStart = now;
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
    sortCopiedIntoClouds();
}

void ClassifyTile::sortCopiedIntoClouds()
{
    {
        hx::time::StopWatch watch(mCounters[EdgeWeights], true);
        estimatePixelProperties();
    }
    hx::time::StopWatch watch(mCounters[CloudAssignment], true);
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
    hx::time::StopWatch rating(mCounters[Rating], true);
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

    rating.Stop();

    ClassifiedTiles made;
    uint32_t background = hx::RGBQUAD::BLACK_C;
    if (mTrueColorClouds > 0) {
        hx::time::StopWatch watch(mCounters[TrueColorTileStage], true);
        made.mTrueColor = static_cast<TrueColorTile*>(MicroTile::Create(TRUE_COLOR));
        made.mTrueColor->CopyIn(pixels, stride, TileMask::g_allSet);
        // Palette pixels are painted over the true-colour tile; the clouds' mean keeps the colour
        // under them near its surroundings.
        if (mPaletteClouds > 0 && count > 0)
            background = uint32_t(red / count) << 16 | uint32_t(green / count) << 8 | uint32_t(blue / count);
    }
    if (mPaletteClouds > 0) {
        hx::time::StopWatch watch(mCounters[PaletteTileStage], true);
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
