// Painting a layered bitmap into an hx::Bitmap: per tile only a rectangle test against the clip;
// a mask is built only for the tiles that the clip cuts.
#include "bitmap_compression/LayeredBitmapEx.h"

#include "ControlFlowComment.h"
#include "FullLog.h"
#include "graphic/Bitmap.h"
#include "graphic/ColorFilter.h"
#include "graphic/Region.h"

#include <algorithm>
#include <sstream>

namespace service::bmp_processing {

namespace {

constexpr hx::Point cTileGrid { cTileWidth, cTileHeight };

hx::Rect moved(hx::Rect const& r, hx::Point const& d)
{
    return { r.left + d.x, r.top + d.y, r.right + d.x, r.bottom + d.y };
}

hx::Rect tileRange(hx::Rect const& pixels)
{
    // Snapping comes first so that the divisions are exact. Integer division rounds toward zero,
    // so an unsnapped left edge of -4 would give column 0 instead of -1.
    hx::Rect const snapped = pixels.Snap(cTileGrid);
    return { snapped.left / cTileWidth, snapped.top / cTileHeight, snapped.right / cTileWidth,
        snapped.bottom / cTileHeight };
}

// The tile's mask: all set when the tile lies wholly in clip, else the part inside clip in the
// tile's own coordinates. Null when nothing of the tile is inside.
TileMask const* maskFor(hx::Rect const& tile, hx::Region const& clip, TileMask& scratch)
{
    // The answer points either to the shared all-set mask or into scratch, so a partial mask holds
    // only until the next call with the same scratch.
    switch (clip.RectInRegion(tile)) {
    case hx::RectangleIn:
        return &TileMask::g_allSet;
    case hx::RectanglePart: {
        // The cut is made while tile and clip share coordinates, and only then is the result
        // shifted. A tile at left 32 under a clip that starts at 36 gives a mask that starts at
        // column 4.
        hx::Region part(clip);
        part.AssignIntersect(hx::Region(tile));
        part.OffsetRgn(hx::Point { -tile.left, -tile.top });
        scratch.AddMask(part);
        return &scratch;
    }
    default:
        return nullptr;
    }
}

} // namespace

void LayeredBitmapEx::Paint(
    hx::Bitmap& target, hx::Point const& point, hx::ColorFilter const& filter, unsigned int background)
{
    checkUse("LayeredBitmapEx::Paint");
    // The remembered colour and the tile filled with it change together; the test saves a refill
    // while the background stays the same.
    if (background != mBackgroundColor) {
        mBackgroundTile.mPixels.fill(background);
        mBackgroundColor = background;
    }
    hx::Region const& clip = target.GetClipping();
    hx::Point const origin = target.GetOrigin();
    if (clip.NumRects() == 0 || target.pitch() == 0)
        return;
    {
        std::ostringstream text;
        text << "Paint #" << ++mPaintCalls << " of " << this << ": target " << target.bounds() << ", point " << point
             << ", size " << mSize;
        hx::debug::setControlFlowComment(1, text.str());
    }
    // The clip is relative to the target's origin, so the target's own left edge lies at -origin.x
    // there. A target 100 pixels wide with origin 30 can show -30 to 70.
    hx::Rect visible = clip.GetRgnBox();
    visible.left = std::max(visible.left, -origin.x);
    visible.top = std::max(visible.top, -origin.y);
    // Keeps the box from turning inside out when the clip misses the target. With origin 0, width
    // 100 and a clip from 200 to 300, right would become 100; it is raised to 200 and the loops
    // find no column.
    visible.right = std::max(std::min(visible.right, target.bounds().right - origin.x), visible.left);
    visible.bottom = std::max(std::min(visible.bottom, target.bounds().bottom - origin.y), visible.top);
    hx::Region area(clip);
    area.OffsetRgn(origin);
    area.AssignIntersect(hx::Region(moved(visible, origin)));
    area.AssignIntersect(hx::Region(target.bounds()));

    // Adding point turns clip coordinates into pixels of this bitmap, and toTarget leads from
    // there to target pixels. With origin 0 and point 20, column 1 starts at bitmap pixel 16 and
    // so at target pixel -4.
    hx::Rect const range = tileRange(moved(visible, point));
    hx::Point const toTarget = origin - point;
    int const stride = target.pitch();
    TileMask scratch;
    for (int32_t row = range.top; row < range.bottom; ++row)
        for (int32_t column = range.left; column < range.right; ++column) {
            // Happens when point places part of the visible box left of or above the grid; those
            // positions stay unpainted. Positions past the right or bottom edge go on: getTile
            // answers null for them and they get the background.
            if (column < 0 || row < 0) {
                HX_LOG(LogError) << "potential crash ... environment: " << std::endl
                                 << target.bounds() << std::endl
                                 << point << std::endl
                                 << mSize << std::endl
                                 << origin << std::endl
                                 << visible << std::endl;
                continue;
            }
            hx::Rect const tile = moved(
                hx::Rect { column * cTileWidth, row * cTileHeight, (column + 1) * cTileWidth, (row + 1) * cTileHeight },
                toTarget);
            // area is already cut to the visible box.
            TileMask const* mask = maskFor(tile, area, scratch);
            if (mask == nullptr)
                continue;
            auto const* trueColour = static_cast<TrueColorTile const*>(getTile({ column, row }, TRUE_COLOR_LAYER));
            auto const* palette = static_cast<PaletteBasedTile const*>(getTile({ column, row }, PALETTE_LAYER));
            // The lower picture is settled first, because a palette tile is handed those pixels to
            // be drawn over, and without a palette tile they are drawn alone.
            TrueColorTile const& under = trueColour != nullptr ? *trueColour : mBackgroundTile;
            unsigned int* destination = target.row(0) + ptrdiff_t(tile.top) * stride + tile.left;
            if (palette != nullptr)
                palette->CopyOut(destination, stride, under.mPixels.data(), cTileWidth, *mask, filter);
            else
                under.CopyOut(destination, stride, *mask, filter);
        }
}

void LayeredBitmapEx::PaintLayer(hx::Bitmap& target, LAYER layer) const
{
    checkUse("LayeredBitmapEx::PaintLayer");
    hx::Region const& clip = target.GetClipping();
    hx::Point const origin = target.GetOrigin();
    if (clip.NumRects() == 0 || target.pitch() == 0 || !isAllocated(layer))
        return;
    // The clip in target pixels, so that a tile never paints outside the target.
    hx::Region area(clip);
    area.OffsetRgn(origin);
    area.AssignIntersect(hx::Region(target.bounds()));
    hx::ColorFilter const identity(0, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f);
    // There is no point argument here, so grid pixel 0 falls on the target's origin and the clip's
    // box gives the tile range directly. The box is not cut to the target; tiles outside it get no
    // mask and are passed over.
    hx::Rect const range = tileRange(clip.GetRgnBox());
    TileMask scratch;
    for (int32_t row = range.top; row < range.bottom; ++row)
        for (int32_t column = range.left; column < range.right; ++column) {
            MicroTile const* tile = getTile({ column, row }, layer);
            // Unlike Paint, an empty position is left as the target had it, with no background
            // drawn.
            if (tile == nullptr)
                continue;
            hx::Rect const pixels = moved(
                hx::Rect { column * cTileWidth, row * cTileHeight, (column + 1) * cTileWidth, (row + 1) * cTileHeight },
                origin);
            TileMask const* mask = maskFor(pixels, area, scratch);
            if (mask == nullptr)
                continue;
            tile->CopyOut(
                target.row(0) + ptrdiff_t(pixels.top) * target.pitch() + pixels.left, target.pitch(), *mask, identity);
        }
}

} // namespace service::bmp_processing
