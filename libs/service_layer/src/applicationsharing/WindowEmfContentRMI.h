// service::EmfTile: one drawing of an EMF content, a metafile placed in a rectangle relative to
// the content's box. It travels as a value of wire type "EmfTile" whose one property, "mAdapter",
// carries the tile deflated:
//   raw length R (4 bytes), packed length P (4 bytes), then P bytes of one zlib stream (level 1,
//   window bits 14, ended by a sync flush) holding, before compression:
//   per corner (top-left, then bottom-right) the x and y ratios and offsets as signed 16 bits,
//   then the vertical and the horizontal edge as 32 bits; the extra byte; the flag byte; the
//   metafile's 32-bit length N and its N bytes. So R = 38 + N. Integers little-endian.
// Ratios and offsets keep only their low 16 bits on the way.
//
// R and P come from the peer: P is checked against the bytes present and R against the inflate
// limit before anything is allocated, and the inflated record must be exactly R bytes long. A
// tile that does not read leaves the tile empty (no metafile) and tells why in readError().
//
// service::WindowEmfContentRMI: the bottom layer of an EMF content, the tiles by id and the
// replicated flag m_eraseBackground. The remote table "WindowEmfContentType" binds the handlers
// of the store's most-derived EMF content, so a re-sent call names the top layer.
//
// Threads: a tile has no lock; the content guards its tiles with its reader-writer lock, which
// the layers above take around every handler and reading. serialize takes it too.
#pragma once

#include "ErrorID.h"
#include "Reflection.h"
#include "applicationsharing/WindowContentRMI.h"
#include "applicationsharing/WindowStoreReflection.h"
#include "delegate/SmartPtr.h"
#include "graphic/Emf.h"
#include "graphic/RelativeRectRegion.h"
#include "mem/MemoryAtomList.h"
#include "presentation/AddressLabel.h"
#include "presentation/IProperty.h"
#include "presentation/Message.h"
#include "threading/ReaderWriterLockable.h"

#include <cstdint>
#include <map>

namespace service {

class EmfTile : public sl::IProperty {
    SL_VALUE_REFLECTION(EmfTile, sl::IProperty)

public:
    // Fixed part of the inner record, before the metafile bytes.
    static constexpr uint32_t cFixedRecordSize = 38;

    EmfTile() = default;
    // Shares the metafile and the carrier's bytes.
    EmfTile(EmfTile const& other);
    EmfTile& operator=(EmfTile const& other);

    // Appends the outer frame. A compressor that cannot be set up leaves `out` unchanged and
    // answers the error.
    hx::ErrorID serialize(hx::mem::MemoryAtomList& out) const;
    // Takes one frame (8 + P bytes) from the front of `in`. A frame whose lengths the bytes do not
    // hold takes nothing when P runs past them, the whole frame otherwise; the tile is left empty.
    hx::ErrorID deserialize(hx::mem::MemoryAtomList& in);

    void serialize(sl::Message& message) const override;
    sl::ISerializable* deserialize(sl::Message& message) override;

    // Of the last read; a tile that did not read is not to be used.
    hx::ErrorID readError() const { return mReadError; }

    hx::RelativeRectRegion mPlacement;
    uint8_t mExtraByte = 0;
    bool mPlacementFlag = false;
    SmartPtr<hx::Emf> mEmf;
    mutable hx::mem::MemoryAtomList mAdapter;

private:
    void clear();
    hx::ErrorID read(hx::mem::MemoryAtomList& in);

    hx::ErrorID mReadError = hx::NoError;
};

template <class t_TypeStore> class WindowEmfContentRMI : public WindowContentRMI {
    SL_REMOTE_REFLECTION(WindowEmfContentRMI, WindowContentRMI)

public:
    using Content = typename t_TypeStore::WindowEmfContent;
    using TileMap = std::map<int, EmfTile>;

    // The object, then one OnAddEmfEvent per tile in ascending id order to the message's
    // destination, also when the receiver already knows the object.
    void serialize(sl::Message& message) const override;

    // Written only by the peer's snapshot; until then no background is drawn.
    bool m_eraseBackground = false;
    TileMap mTiles;
};

template <class t_TypeStore> void WindowEmfContentRMI<t_TypeStore>::reflectionSetup(sl::TypeInfo* type)
{
    window_store_reflection::declareInterface(type, "WindowEmfContentRMI");
    auto const add = window_store_reflection::eventAdder(type);
    add("WindowEmfContentType::OnAddEmfEvent", &Content::OnAddEmfEvent, sl::PRIORITY_LEVEL_5);
    add("WindowEmfContentType::OnEraseEmfEvent", &Content::OnEraseEmfEvent, sl::PRIORITY_LEVEL_5);
    add("WindowEmfContentType::OnPushBackEmfRecordEvent", &Content::OnPushBackEmfRecordEvent, sl::PRIORITY_LEVEL_5);
    add("WindowEmfContentType::OnRemoveEmfRecordEvent", &Content::OnRemoveEmfRecordEvent, sl::PRIORITY_LEVEL_5);
    SL_PROPERTY(type, WindowEmfContentRMI, m_eraseBackground);
}

template <class t_TypeStore> void WindowEmfContentRMI<t_TypeStore>::serialize(sl::Message& message) const
{
    hx::threading::ScopedWriteLock lock(this);
    sl::IExternizable::serialize(message);
    // Only the reader of this message needs the tiles; without a destination nobody could apply them.
    if (!message.mAddressLabel)
        return;
    sl::AddressLabel label(*message.mAddressLabel);
    label.mPath.clear();
    label.mMethod.clear();
    auto* self = const_cast<WindowEmfContentRMI*>(this);
    for (auto const& [id, tile] : mTiles)
        self->remoteInvoke(label, &Content::OnAddEmfEvent, id, tile);
}

} // namespace service
