// service::WindowBmpContentRMI: the bottom layer of a bitmap content, the picture of one shared
// window in 16 by 16 tiles. It keeps two tile bitmaps: the content bitmap is the current picture
// (what is compared, counted and re-served) and the staging bitmap is where received tiles are
// decoded before the painting layer moves the changed ones over. Both start at 0 by 0 tiles and
// only grow.
//
// The remote table "WindowBmpContentType" binds the handlers of the store's most-derived bitmap
// content, so a re-sent call names the top layer. The picture travels only through these calls;
// the constants registered with the type are static and never serialised with an object.
//
// Threads: the layers above read and write both bitmaps and the lock flag under the object's
// reader-writer lock, which guards the bitmaps' checked entries; equals and GetCacheSize read under it.
#pragma once

#include "Reflection.h"
#include "applicationsharing/WindowContentRMI.h"
#include "applicationsharing/WindowStoreReflection.h"
#include "bitmap_compression/ColorStamps.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "graphic/Region.h"
#include "mem/MemoryAtomList.h"
#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"
#include "profiling/TimingLog.h"
#include "threading/ReaderWriterLockable.h"

#include <array>
#include <string>
#include <utility>

namespace service {

namespace bmp_processing {

// The codec's reserved colours and its tile size, as the type announces them to a peer.
enum class CONSTANTS : unsigned int {
    TRANSPARENT_STAMP = bmp_processing::TRANSPARENT_STAMP,
    EMPTY_STAMP = bmp_processing::EMPTY_STAMP,
    STAMP_REPLACEMENT = bmp_processing::STAMP_REPLACEMENT,
    TILE_WIDTH = 16,
    TILE_HEIGHT = 16,
};

} // namespace bmp_processing

template <class t_TypeStore> class WindowBmpContentRMI : public WindowContentRMI {
    SL_REMOTE_REFLECTION(WindowBmpContentRMI, WindowContentRMI)

public:
    using Content = typename t_TypeStore::WindowBmpContent;
    using LayeredBitmapEx = bmp_processing::LayeredBitmapEx;

    enum BitmapFormat : int { WEB_FORMAT = 0, TVX8_FORMAT = 1 };

    WindowBmpContentRMI()
        : mContentBitmap(hx::Point { 0, 0 })
        , mStagingBitmap(hx::Point { 0, 0 })
    {
        // Received updates are decoded on the delivering thread, painted on the painting thread:
        // the object's write lock, not a thread, guards both bitmaps.
        mContentBitmap.guardBy(this);
        mStagingBitmap.guardBy(this);
    }

    // Allocated tiles of the content bitmap in every layer.
    unsigned int GetCacheSize() const override;
    // Layers 0 and 2 of the content bitmaps; false for a content of another kind.
    bool equals(WindowContentRMI const& other) const override;

    // The log's times moved onto this side's clock by the offset measured to the peer that sent
    // the call being handled; unchanged outside a call or before any measurement.
    static TimingLog translateFromSenderClockToSystemClock(TimingLog const& log);

    // Written only into recording streams; a receiver ignores it.
    void onSetRectsEvent(hx::Region&, hx::mem::MemoryAtomList&, hx::mem::MemoryAtomList&, bool&,
        hx::mem::MemoryAtomList&, hx::mem::MemoryAtomList&, unsigned int, std::string const&)
    {
    }

    LayeredBitmapEx mContentBitmap;
    LayeredBitmapEx mStagingBitmap;
    bool mOutputLocked = false;
};

namespace bmp_content_detail {

template <class E> using NamedConstant = std::pair<char const*, E const>;

inline std::array<NamedConstant<bmp_processing::CONSTANTS>, 5> const cCodecConstants = { {
    { "TRANSPARENT_STAMP", bmp_processing::CONSTANTS::TRANSPARENT_STAMP },
    { "EMPTY_STAMP", bmp_processing::CONSTANTS::EMPTY_STAMP },
    { "STAMP_REPLACEMENT", bmp_processing::CONSTANTS::STAMP_REPLACEMENT },
    { "TILE_WIDTH", bmp_processing::CONSTANTS::TILE_WIDTH },
    { "TILE_HEIGHT", bmp_processing::CONSTANTS::TILE_HEIGHT },
} };

} // namespace bmp_content_detail

template <class t_TypeStore> void WindowBmpContentRMI<t_TypeStore>::reflectionSetup(sl::TypeInfo* type)
{
    using RMI = WindowBmpContentRMI<t_TypeStore>;
    window_store_reflection::declareInterface(type, "WindowBmpContentRMI");
    auto const add = window_store_reflection::eventAdder(type);
    add("WindowBmpContentType::OnSetRegionEvent", &Content::OnSetRegionEvent, sl::PRIORITY_LEVEL_5);
    add("WindowBmpContentType::onSetRectsEvent", &RMI::onSetRectsEvent, sl::PRIORITY_LEVEL_5);
    add("WindowBmpContentType::OnUpdatePaletteEvent", &Content::OnUpdatePaletteEvent, sl::PRIORITY_LEVEL_5);
    add("WindowBmpContentType::OnLockOutputEvent", &Content::OnLockOutputEvent, sl::PRIORITY_LEVEL_5);
    add("WindowBmpContentType::onProfileEvent", &Content::onProfileEvent, sl::PRIORITY_LEVEL_5);
    static std::array<bmp_content_detail::NamedConstant<BitmapFormat>, 2> const formats = { {
        { "TVX8_FORMAT", TVX8_FORMAT },
        { "WEB_FORMAT", WEB_FORMAT },
    } };
    for (auto const& [name, value] : formats)
        sl::reflection::addStaticProperty(type, name, &value);
    for (auto const& [name, value] : bmp_content_detail::cCodecConstants)
        sl::reflection::addStaticProperty(type, name, &value);
}

template <class t_TypeStore>
TimingLog WindowBmpContentRMI<t_TypeStore>::translateFromSenderClockToSystemClock(TimingLog const& log)
{
    int offsetMs = 0;
    if (SmartPtr<sl::RPC_Server> const server = sl::SerializationContext::GetCurrentRPC_Server()) {
        if (SmartPtr<sl::NameResolution> const names = server->getNameResolution())
            offsetMs = names->getNeighborTimeOffsetMs(sl::SerializationContext::PeekCurrentChannel());
    }
    TimingLog translated;
    translated.mEntries = log.translate(offsetMs);
    return translated;
}

template <class t_TypeStore> unsigned int WindowBmpContentRMI<t_TypeStore>::GetCacheSize() const
{
    hx::threading::ScopedReadLock lock(this);
    hx::Region const whole(hx::Rect { 0, 0, mContentBitmap.size().x, mContentBitmap.size().y });
    return mContentBitmap.GetNumberTiles(
        whole, bmp_processing::PALETTE_LAYER, bmp_processing::NO_LAYER, nullptr, nullptr);
}

template <class t_TypeStore> bool WindowBmpContentRMI<t_TypeStore>::equals(WindowContentRMI const& other) const
{
    auto const* bitmapContent = dynamic_cast<WindowBmpContentRMI const*>(&other);
    if (bitmapContent == nullptr)
        return false;
    if (bitmapContent == this)
        return true;
    // Read locks only, so two contents compared both ways at once do not wait on each other.
    hx::threading::ScopedReadLock theirs(bitmapContent);
    auto const& picture = bitmapContent->mContentBitmap;
    hx::threading::ScopedReadLock ours(this);
    return mContentBitmap.equals(picture, bmp_processing::PALETTE_LAYER, bmp_processing::TRUE_COLOR_LAYER)
        && mContentBitmap.equals(picture, bmp_processing::DCT_LAYER, bmp_processing::REFERENCE_LAYER);
}

} // namespace service
