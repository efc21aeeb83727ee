// service::WindowEmfContentProxy: the relaying layer of an EMF content. It applies the peer's calls
// to the tiles and re-sends each applied call at once to this replica's own subscribers (nothing
// goes out while the replica has no RPC server); a new subscriber gets the tiles with the snapshot.
// An EMF content is never part of the speed-group deltas of bitmap contents: BroadcastDelta sends
// nothing and the server-region hooks do nothing.
//
// A tile that did not read (see EmfTile) is dropped with a log line: neither stored nor re-sent.
// The record calls change nothing and go nowhere.
//
// Threads: handlers run where the content's calls are delivered, under the content's re-entrant
// write lock, so painting never sees the tile map half-changed.
#pragma once

#include "FullLog.h"
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/SharedClientControl.h"
#include "applicationsharing/WindowEmfContentRMI.h"
#include "applicationsharing/WindowStoreReflection.h"
#include "mem/StatBitArray.h"

#include <ios>

namespace service {

template <class t_TypeStore> class WindowEmfContentProxy : public WindowEmfContentRMI<t_TypeStore> {
    SL_REMOTE_REFLECTION(WindowEmfContentProxy, WindowEmfContentRMI<t_TypeStore>)

    using Base = WindowEmfContentRMI<t_TypeStore>;

public:
    using typename Base::Content;

    void OnAddEmfEvent(int& id, EmfTile& tile);
    void OnEraseEmfEvent(int& id);
    void OnPushBackEmfRecordEvent(int&, hx::mem::MemoryAtomList&) { }
    void OnRemoveEmfRecordEvent(int&, unsigned int&) { }

    void ConnectServerEvents(ExportInterface&, SmartPtr<SharedClientControl> const&) override { }
    void UpdateServerRegion(hx::Point const&, hx::Region const&, hx::Rectlist&, hx::Region const&, unsigned int,
        applicationsharing::ColorFilterUrpAdapter const&, bool) override
    {
    }
    // Done at once: the calls were re-sent when they arrived.
    bool BroadcastDelta(hx::StatBitArray const&, hx::StatBitArray const*, hx::StatBitArray const&) override
    {
        return true;
    }

protected:
    void logMissingTile(int id) const
    {
        HX_LOG(LogError) << ", this: $" << std::hex << reinterpret_cast<uintptr_t>(this) << std::dec
                         << " delete non existing grafik: " << id << std::endl;
    }
};

template <class t_TypeStore> void WindowEmfContentProxy<t_TypeStore>::reflectionSetup(sl::TypeInfo* type)
{
    window_store_reflection::declareRole(type, "WindowEmfContentProxy", sl::IS_PROXY);
}

template <class t_TypeStore> void WindowEmfContentProxy<t_TypeStore>::OnAddEmfEvent(int& id, EmfTile& tile)
{
    if (tile.readError() != hx::NoError) {
        HX_LOG(LogError) << "EMF tile " << id << " not added: " << tile.readError() << std::endl;
        return;
    }
    hx::threading::ScopedWriteLock lock(this);
    EmfTile& stored = this->mTiles[id];
    stored = tile;
    this->remoteInvoke(sl::AddressLabel(), &Content::OnAddEmfEvent, id, stored);
}

template <class t_TypeStore> void WindowEmfContentProxy<t_TypeStore>::OnEraseEmfEvent(int& id)
{
    hx::threading::ScopedWriteLock lock(this);
    auto const found = this->mTiles.find(id);
    if (found == this->mTiles.end()) {
        logMissingTile(id);
        return;
    }
    this->mTiles.erase(found);
    this->remoteInvoke(sl::AddressLabel(), &Content::OnEraseEmfEvent, id);
}

} // namespace service
