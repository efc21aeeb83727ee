// What the painting tests share: a store whose node and manager are the painting layers straight
// over the replicated layers (the layers the relaying step calls), a content that fills its window with one
// colour and records the geometry it is handed, and helpers to build windows and read pixels.
#pragma once

#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/WindowContentRMI.h"
#include "applicationsharing/WindowManagerPainting.h"
#include "applicationsharing/WindowManagerRMI.h"
#include "applicationsharing/WindowNodePainting.h"
#include "applicationsharing/WindowNodeRMI.h"

#include "WindowStoreTestClasses.h"

#include "Reflection.h"
#include "graphic/Bitmap.h"

#include <cstdint>
#include <optional>
#include <string>

namespace window_painting_test {

struct PaintStore;
using PaintNode = service::WindowNodePainting<service::WindowNodeRMI<PaintStore>>;
using NodePtr = SmartPtr<PaintNode>;
using PaintManager = service::WindowManagerPainting<service::WindowManagerRMI<PaintStore>>;

struct PaintStore {
    using WindowManager = PaintManager;
    using WindowEmfContent = window_store_test::ListEmfContentRMI;
    using WindowBmpContent = window_store_test::ListBmpContentRMI;
    using WindowNode = PaintNode;
};

// Fills its clipping with mColour when it has one; keeps what its node last handed it.
class FlatContent : public service::WindowContentRMI {
    SL_REMOTE_REFLECTION(FlatContent, service::WindowContentRMI)

public:
    void ConnectPaintingEvents(service::ExportInterface& record) override { mRecord.ConnectEvents(record); }
    void UpdatePaintingRegion(hx::Point const& position, hx::Region const& windowRegion, hx::Region& covered,
        hx::Region const&, unsigned int, service::applicationsharing::ColorFilterUrpAdapter const&,
        bool visible) override
    {
        mPosition = position;
        mWindowRegion.CopyFrom(windowRegion);
        mVisible = visible;
        if (visible && mOpaque) {
            hx::Region absolute(windowRegion);
            absolute.OffsetRgn(position);
            covered.AddRect(absolute.GetLargestIncludedRect());
        }
    }
    hx::ErrorID Paint(hx::Bitmap& bitmap, bool) override
    {
        ++mPaints;
        if (mColour)
            bitmap.FillRect(hx::Rect { -100000, -100000, 100000, 100000 }, hx::RGBQUAD(*mColour));
        return hx::NoError;
    }

    std::optional<uint32_t> mColour;
    bool mOpaque = true;
    service::ExportInterface mRecord;
    hx::Point mPosition;
    hx::Region mWindowRegion;
    bool mVisible = false;
    int mPaints = 0;
};

inline void FlatContent::reflectionSetup(sl::TypeInfo*)
{
}

// A window at (x, y) of w by h, as the peer's records place it: position relative to the parent,
// region relative to the position.
inline NodePtr window(int x, int y, int w, int h, unsigned int fill, service::SHOW_STATE show = service::SHOW_SHAPE)
{
    NodePtr node(new PaintNode());
    hx::threading::ScopedWriteLock lock(node.get());
    node->m_properties.m_windowRegion.Reset(hx::Rect { 0, 0, w, h });
    node->m_properties.m_position = hx::Point { x, y };
    node->m_properties.m_fillColor = fill;
    node->m_properties.m_showState = show;
    return node;
}

inline void addChild(PaintNode& parent, NodePtr child)
{
    parent.OnAddChildEvent(child);
}

inline service::applicationsharing::ColorFilterUrpAdapter transparentBy(int transparency)
{
    service::applicationsharing::ColorFilterUrpAdapter filter;
    filter.alphaOffset = static_cast<int16_t>(transparency);
    filter.offsetActive = true;
    filter.CheckOffsetFilter();
    return filter;
}

// The desktop painting layer's own record: a collector, a valid token, visible.
struct DesktopRecord {
    DesktopRecord()
        : token(new service::ExportInterface::IsValid())
        , record(&collector, token)
    {
        record.mVisible = true;
    }

    service::ExportInterface::ChangeCollector collector;
    SmartPtr<service::ExportInterface::IsValid> token;
    service::ExportInterface record;
};

// As the desktop painting layer updates a desktop: the root's own region as parent and view.
inline void updateRegions(PaintNode& root, bool visible = true)
{
    hx::Region covered;
    hx::Region const own(root.m_properties.m_windowRegion);
    root.UpdatePaintingRegion(hx::Point {} - root.m_properties.m_position, own, covered, own, 0,
        service::applicationsharing::ColorFilterUrpAdapter(), visible);
}

inline void addDesktop(PaintManager& manager, std::string const& name, NodePtr root, unsigned int background)
{
    bool autoBackground = false;
    manager.OnAddDesktopEvent(name, root, autoBackground, background);
}

// A bitmap of w by h filled with `background`, clipped to its whole area.
inline SmartPtr<hx::Bitmap> canvas(int w, int h, uint32_t background)
{
    SmartPtr<hx::Bitmap> bitmap(new hx::Bitmap(w, h, true, background));
    bitmap->SetClipping(hx::Region(hx::Rect { 0, 0, w, h }));
    return bitmap;
}

} // namespace window_painting_test
