// service::WindowContentRMI: the base of a window's content (the bitmap content, a picture in 16 by
// 16 tiles, and the EMF content, a set of metafile tiles). A content is a replicated remote object
// of wire type "WindowContent" with one property, mDebugName, and a recordable stream whose stream
// is its own subscription. A node holds at most one, through SmartPtr<WindowContentRMI>.
//
// The hooks below are how a node's relaying, painting and recording layers drive their content;
// here each gives the neutral answer of a content that supports nothing: 100413 where it answers
// an error code, false or 0, and nothing where it answers nothing. A content whose wire type this
// side does not know arrives as a plain WindowContentRMI and so paints, relays and records nothing.
//
// Contents are made only from received messages. Their lock is the remote object's reader-writer
// base; the base takes no lock in its hooks (the content layers do). A content reference read from
// a message that names an object of another class is refused: the node gets no content.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"
#include "presentation/IExternizableDecl.h"
#include "recording/sources/RecordingStreamSourceLCI.h"

#include <cstdint>
#include <string>

namespace hx {
class Bitmap;
class StatBitArray;
} // namespace hx

namespace service {

class ExportInterface;
class SharedClientControl;

namespace applicationsharing {
class ColorFilterUrpAdapter;
} // namespace applicationsharing

class WindowContentRMI : public recording::RecordingStreamSourceBase<sl::IExternizable> {
    SL_REMOTE_REFLECTION(WindowContentRMI, sl::IExternizable)

public:
    // Marks the end of this constructor and the start of the destructor.
    static constexpr hx::LifeCycleState cConstructedMark = hx::LifeCycleState(32);
    static constexpr hx::LifeCycleState cShutDownMark = hx::LifeCycleState(0x80000);

    WindowContentRMI();
    ~WindowContentRMI() override;

    // Tiles kept for re-serving.
    virtual unsigned int GetCacheSize() const { return 0; }
    virtual bool equals(WindowContentRMI const&) const { return false; }

    // ---- painting: geometry as the node's painting layer hands it down
    virtual hx::ErrorID HasPaintingAbilities() const { return hx::dl_ServiceNotSupported; }
    virtual void ConnectPaintingEvents(ExportInterface&) { }
    // position: the window's absolute position; windowRegion: its region relative to it;
    // covered: what windows above already cover, to which an opaque content adds its share;
    // desktop: the root window's region; visible: whether the window shows its content.
    virtual void UpdatePaintingRegion(hx::Point const& position, hx::Region const& windowRegion, hx::Region& covered,
        hx::Region const& desktop, unsigned int fillColour, applicationsharing::ColorFilterUrpAdapter const& filter,
        bool visible);
    // Paints into the target within its clipping; 100413 and the target untouched here.
    virtual hx::ErrorID Paint(hx::Bitmap&, bool) { return hx::dl_ServiceNotSupported; }
    // No content of this system makes a platform image.
    virtual void* CreateCGImage() { return nullptr; }

    // ---- recording
    virtual bool HasRecordingAbilities() const { return false; }
    virtual void ConnectRecordingEvents(ExportInterface&) { }
    virtual void UpdateRecordingRegion(hx::Point const& position, hx::Region const& windowRegion, hx::Region& covered,
        hx::Region const& desktop, unsigned int fillColour, applicationsharing::ColorFilterUrpAdapter const& filter,
        bool visible);
    virtual hx::ErrorID RecordFrame(bool) { return hx::dl_ServiceNotSupported; }

    // ---- re-serving to this side's own subscribers
    virtual hx::ErrorID HasServerAbilities() const { return hx::dl_ServiceNotSupported; }
    virtual void ConnectServerEvents(ExportInterface&, SmartPtr<SharedClientControl> const&) { }
    virtual void UpdateServerRegion(hx::Point const& position, hx::Region const& windowRegion,
        hx::Rectlist& coveredRects, hx::Region const& desktop, unsigned int fillColour,
        applicationsharing::ColorFilterUrpAdapter const& filter, bool visible);
    // Sends pending changes to the clients that joined, left a speed group (five sets) or left;
    // false here, where nothing is sent.
    virtual bool BroadcastDelta(
        hx::StatBitArray const& joined, hx::StatBitArray const* groupLeft, hx::StatBitArray const& left);

    // Reflected; nothing on this side assigns it.
    std::string mDebugName;
};

} // namespace service
