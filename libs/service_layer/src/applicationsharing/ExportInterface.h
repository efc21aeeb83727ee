// service::ExportInterface: what one output layer (painting, recording, relaying) last stored for
// one node or content of a shared desktop, and the road by which that object's changes reach the
// manager layer's ChangeCollector: an invalid region in desktop coordinates, a content-change
// count and a region-change count, which the layer's periodic pass reads and resets.
//
// A record reports only while live: it has a collector, shares a token that is still valid, and
// is visible. A manager layer clears its token before its collector goes, so records of objects
// that outlive it fall silent. The record has no lock: its owner uses it under the owning node's
// or content's lock. The collector's recursive lock serialises reports from event threads against
// the passes. Scaled regions are computed in 64 bits and clamped to the region's coordinate range,
// so a peer's scale or position cannot wrap a rectangle around.
#pragma once

#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "delegate/SmartPtr.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"
#include "threading/Lockable.h"

#include <cstdint>

namespace service {

class ExportInterface {
public:
    // The token a manager layer shares with its records; cleared once, when the layer goes.
    class IsValid : public hx::smart_ptr::Obj {
    public:
        bool valid = true;
    };

    class ChangeCollector : public hx::smart_ptr::Obj, public hx::threading::Lockable {
    public:
        ~ChangeCollector() override;

        // One content change for each call (for each rectangle of a scaled region).
        void AddInvalidRect(hx::Rect const& rect);
        void AddInvalidRegion(hx::Region const& region);
        // Each rectangle's corners multiplied by scale and moved by offset.
        void AddScaledInvalidRegion(hx::Region const& region, hx::Point const& scale, hx::Point const& offset);
        void AddContentChange();
        void AddRegionChange();
        // Answers the count; the region goes to *out when given and is emptied either way.
        uint32_t GetAndResetContentChange(hx::Region* out);
        uint32_t GetAndResetRegionChange();
        void Reset();

        uint32_t mContentChanges = 0;
        uint32_t mRegionChanges = 0;
        hx::Region mInvalidRegion;
    };

    // Reports nothing until connected.
    ExportInterface();
    // A manager layer's own record over its collector and token.
    ExportInterface(ChangeCollector* collector, SmartPtr<IsValid> const& validity);

    // Reports into the other record's collector under its token from now on.
    void ConnectEvents(ExportInterface const& other);
    // Stores the layer's view of the object; going invisible counts one content change, and
    // rectangles held back while a region update was pending are reported at the new position.
    void UpdateVisibleWindowRegion(hx::Point const& position, hx::Region const& parentRegion,
        hx::Region const& coveredRegion, hx::Region const& viewRegion, unsigned int parentFillColor,
        applicationsharing::ColorFilterUrpAdapter const& filter, bool visible);

    // Each does nothing unless the record is live.
    void RequestExport() const;
    void RequestRegionUpdate() const;
    void AddInvalidRect(hx::Rect const& absolute) const;
    // Moved by the stored position; kept to report again while a region update is pending.
    void AddRelativeInvalidRect(hx::Rect const& relative);
    void AddInvalidRegion(hx::Region const& absolute) const;
    void AddScaledAbsoluteInvalidRegion(hx::Region const& region, hx::Point const& scale) const;

    bool isLive() const;

    hx::Point mPosition;
    unsigned int mParentFillColor = 0;
    applicationsharing::ColorFilterUrpAdapter mFilter;
    bool mVisible = false;
    hx::Region mParentRegion;
    hx::Region mCoveredRegion;
    hx::Region mStoredViewRegion;
    ChangeCollector* mCollector = nullptr;
    SmartPtr<IsValid> mValidity;
    hx::Region mPendingRelative;

private:
    bool hasValidCollector() const;
};

} // namespace service
