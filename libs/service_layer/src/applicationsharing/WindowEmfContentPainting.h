// service::WindowEmfContentPainting: the painting layer of an EMF content, over the layer below it
// (t_Parent). It keeps the content's picture as a tile bitmap like a bitmap content's: a rebuild
// draws every tile with a metafile into a strip bitmap 48 rows high, one strip after another, has
// the classifier turn the tiles whose pixels changed into palette and true-colour tiles, moves
// them into the tile bitmap and reports their area as invalid. Paint draws the tile bitmap within
// the window's region.
//
// A rebuild happens when the window's region changes, when the content becomes visible and after
// an erase; an added tile only invalidates its rectangles and shows from the next rebuild on.
// Drawing a metafile never asks for a refresh on this platform, so there is no refresh timer.
// A region the tile grid cannot hold is not drawn (a peer cannot make us draw without bound).
//
// Threads: handlers run where the content's calls are delivered, UpdatePaintingRegion and Paint
// on the desktop painting thread; every one of them holds the content's re-entrant write lock, so
// painting never meets a half-built tile bitmap (painting also changes the bitmap's cached
// background tile). The write lock, not a thread, guards the tile and work bitmaps.
#pragma once

#include "FullLog.h"
#include "Reflection.h"
#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/WindowEmfContentRMI.h"
#include "bitmap_compression/AnalyzeTile.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "delegate/SmartPtr.h"
#include "graphic/Bitmap.h"
#include "graphic/RGBQUAD.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"
#include "graphic/RelativeRectRegion.h"
#include "mem/BitArray.h"
#include "threading/ReaderWriterLockable.h"
#include "threading/ThreadObj.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ios>
#include <utility>

namespace service {

template <class t_Parent> class WindowEmfContentPainting : public t_Parent {
    SL_REMOTE_REFLECTION(WindowEmfContentPainting, t_Parent)

public:
    static constexpr int cTileSize = 16;
    static constexpr int cStripHeight = 48;
    static constexpr hx::LifeCycleState cShutDownMark = hx::LifeCycleState(0x40000);

    WindowEmfContentPainting()
        : mTileBitmap(hx::Point { 0, 0 })
        , mWorkBitmap(hx::Point { 0, 0 })
    {
        mTileBitmap.guardBy(this);
        mWorkBitmap.guardBy(this);
    }
    ~WindowEmfContentPainting() override;

    hx::ErrorID HasPaintingAbilities() const override { return hx::NoError; }
    void ConnectPaintingEvents(ExportInterface& nodeRecord) override;
    void UpdatePaintingRegion(hx::Point const& position, hx::Region const& windowRegion, hx::Region& covered,
        hx::Region const& desktop, unsigned int fillColour, applicationsharing::ColorFilterUrpAdapter const& filter,
        bool visible) override;
    hx::ErrorID Paint(hx::Bitmap& target, bool showChanges) override;

    // Draws all tiles again; nothing while the content is not visible.
    void UpdateLayeredBitmapW_Emf();

    void OnAddEmfEvent(int& id, EmfTile& tile);
    void OnEraseEmfEvent(int& id);

    ExportInterface mPaintingExport;
    bmp_processing::LayeredBitmapEx mTileBitmap;
    bmp_processing::LayeredBitmapEx mWorkBitmap;
    SmartPtr<hx::Bitmap> mStripBitmap;
    bmp_processing::ClassifyTile mClassifier;

private:
    void invalidatePlacement(hx::RelativeRectRegion const& placement)
    {
        mPaintingExport.AddRelativeInvalidRect(placement.Absolute(mPaintingExport.mParentRegion.GetRgnBox()));
    }
    void drawStrip(int strip, int width);
};

template <class t_Parent> void WindowEmfContentPainting<t_Parent>::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowEmfContentClient");
    uint64_t const inherited = type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT);
    type->SetCustomTrait(
        sl::ISerializable::C_BEHAVIOUR_TRAIT, (inherited == ~uint64_t(0) ? 0 : inherited) | sl::IS_CLIENT);
}

template <class t_Parent> WindowEmfContentPainting<t_Parent>::~WindowEmfContentPainting()
{
    this->addLifeCycleMark(cShutDownMark);
}

template <class t_Parent> void WindowEmfContentPainting<t_Parent>::ConnectPaintingEvents(ExportInterface& nodeRecord)
{
    hx::threading::ScopedWriteLock lock(this);
    mPaintingExport.ConnectEvents(nodeRecord);
}

template <class t_Parent>
void WindowEmfContentPainting<t_Parent>::UpdatePaintingRegion(hx::Point const& position, hx::Region const& windowRegion,
    hx::Region& covered, hx::Region const& desktop, unsigned int fillColour,
    applicationsharing::ColorFilterUrpAdapter const& filter, bool visible)
{
    hx::threading::ScopedWriteLock lock(this);
    hx::Region const before(mPaintingExport.mParentRegion);
    bool const wasVisible = mPaintingExport.mVisible;
    mPaintingExport.UpdateVisibleWindowRegion(position, windowRegion, covered, desktop, fillColour, filter, visible);
    if (!mPaintingExport.mParentRegion.equals(before) || (mPaintingExport.mVisible && !wasVisible))
        UpdateLayeredBitmapW_Emf();
    if (visible && static_cast<uint8_t>(filter.alphaOffset) == 0) {
        hx::Rect const inside = windowRegion.GetLargestIncludedRect();
        covered.AddRect(hx::Rect {
            inside.left + position.x, inside.top + position.y, inside.right + position.x, inside.bottom + position.y });
    }
}

template <class t_Parent> void WindowEmfContentPainting<t_Parent>::UpdateLayeredBitmapW_Emf()
{
    using namespace bmp_processing;
    hx::threading::ScopedWriteLock lock(this);
    if (!mPaintingExport.mVisible)
        return;
    hx::Rect const box = mPaintingExport.mParentRegion.GetRgnBox();
    if (box.IsEmpty())
        return;
    int64_t const wide = int64_t(box.right) - box.left;
    int64_t const high = int64_t(box.bottom) - box.top;
    int64_t const strips = (high + cStripHeight - 1) / cStripHeight;
    if (!LayeredBitmapEx::isAcceptedSize((wide + cTileSize - 1) / cTileSize, strips * 3)) {
        HX_LOG(LogError) << "EMF content of " << wide << " by " << high << " pixels not drawn" << std::endl;
        return;
    }
    // Both fit the grid's cap, so they are far below the 32-bit range.
    int const width = int(wide);
    int const height = int(high);
    if (!mStripBitmap || width > mStripBitmap->bounds().Width() || mStripBitmap->bounds().Height() < cStripHeight) {
        mStripBitmap = SmartPtr<hx::Bitmap>(new hx::Bitmap(width, cStripHeight, false, 0u));
        mStripBitmap->SetOrigin(hx::Point { 0, 0 });
        if (mStripBitmap->pitch() == 0) {
            HX_LOG(LogError) << "no strip of " << width << " pixels for an EMF content" << std::endl;
            mStripBitmap = SmartPtr<hx::Bitmap>();
            return;
        }
    }
    hx::Rect const tiles = hx::Rect { 0, 0, width, height }.Snap(hx::Point { cTileSize, cStripHeight });
    hx::Rect const grid { 0, 0, tiles.right / cTileSize, tiles.bottom / cTileSize };
    mTileBitmap.PreserveWorkSize(grid, NO_LAYER);
    mWorkBitmap.PreserveWorkSize(grid, NO_LAYER);
    for (int strip = 0; strip < int(strips); ++strip)
        drawStrip(strip, width);
}

template <class t_Parent> void WindowEmfContentPainting<t_Parent>::drawStrip(int strip, int width)
{
    using namespace bmp_processing;
    hx::Bitmap& bitmap = *mStripBitmap;
    unsigned int const fill = mPaintingExport.mParentFillColor;
    if (this->m_eraseBackground)
        bitmap.FillRect(bitmap.bounds(), hx::RGBQUAD(fill & 0x00FFFFFFu));
    hx::Rect const stripRect { 0, 0, width, cStripHeight };
    bitmap.PushClipping();
    bitmap.SetOrigin(hx::Point { 0, -cStripHeight * strip });
    hx::Rect const box = mPaintingExport.mParentRegion.GetRgnBox();
    hx::Point const size { width, box.bottom - box.top };
    for (auto& [id, tile] : this->mTiles) {
        if (tile.mEmf)
            tile.mEmf->BitBlt(bitmap, size, tile.mPlacement, tile.mPlacementFlag, nullptr);
    }
    bitmap.PopClipping();

    std::array<std::pair<hx::Rect, unsigned long>, 4> results {};
    std::array<hx::BitArray, 4> masks;
    for (hx::BitArray& mask : masks)
        mask = hx::BitArray(mWorkBitmap.size());
    mClassifier.AnalyzeRects(mWorkBitmap, results.data(), masks.data(), hx::Point { 0, cStripHeight * strip },
        hx::Point { 0, 0 }, hx::Region(stripRect), bitmap, mTileBitmap, fill, nullptr);
    hx::Rect changed;
    for (int layer : { PALETTE_LAYER, TRUE_COLOR_LAYER }) {
        auto const& [rect, count] = results[size_t(layer)];
        if (count == 0)
            continue;
        changed = changed.IsEmpty() ? rect
                                    : hx::Rect { std::min(changed.left, rect.left), std::min(changed.top, rect.top),
                                          std::max(changed.right, rect.right), std::max(changed.bottom, rect.bottom) };
        mPaintingExport.AddRelativeInvalidRect(
            hx::Rect { rect.left * cTileSize, rect.top * cTileSize, rect.right * cTileSize, rect.bottom * cTileSize });
    }
    if (changed.IsEmpty())
        return;
    mTileBitmap.UpdatePalette(mWorkBitmap.GetAdaptivePalette()->mUpdate);
    masks[0].AssignUnion(0, masks[1], 0, masks[1].size().y);
    mTileBitmap.Update(hx::Point { 0, 0 }, mWorkBitmap, changed, PALETTE_LAYER, NO_LAYER, masks[0]);
}

template <class t_Parent> hx::ErrorID WindowEmfContentPainting<t_Parent>::Paint(hx::Bitmap& target, bool)
{
    hx::threading::ScopedWriteLock lock(this);
    if (!mPaintingExport.mVisible || mPaintingExport.mParentRegion.NumRects() == 0)
        return hx::NoError;
    hx::Point const position = mPaintingExport.mPosition;
    hx::Region area(target.GetClipping());
    area.OffsetRgn(hx::Point {} - position);
    area.AssignIntersect(mPaintingExport.mParentRegion);
    if (area.NumRects() == 0)
        return hx::NoError;
    target.PushClipping();
    target.SetOrigin(position);
    target.SetClipping(area);
    mTileBitmap.Paint(target, hx::Point { 0, 0 }, mPaintingExport.mFilter, mPaintingExport.mParentFillColor);
    target.PopClipping();
    return hx::NoError;
}

template <class t_Parent> void WindowEmfContentPainting<t_Parent>::OnAddEmfEvent(int& id, EmfTile& tile)
{
    hx::threading::ScopedWriteLock lock(this);
    if (auto const old = this->mTiles.find(id); old != this->mTiles.end())
        invalidatePlacement(old->second.mPlacement);
    t_Parent::OnAddEmfEvent(id, tile);
    if (auto const stored = this->mTiles.find(id); stored != this->mTiles.end())
        invalidatePlacement(stored->second.mPlacement);
}

template <class t_Parent> void WindowEmfContentPainting<t_Parent>::OnEraseEmfEvent(int& id)
{
    hx::threading::ScopedWriteLock lock(this);
    auto const found = this->mTiles.find(id);
    if (found == this->mTiles.end()) {
        this->logMissingTile(id);
    } else {
        hx::RelativeRectRegion const placement = found->second.mPlacement;
        t_Parent::OnEraseEmfEvent(id);
        invalidatePlacement(placement);
    }
    UpdateLayeredBitmapW_Emf();
}

} // namespace service
