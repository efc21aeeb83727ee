// service::WindowBmpContentRecording: the recording layer of a bitmap content, over the layer
// below it (t_Parent), and the top of the live bitmap content. A recorder reads pictures, not the
// compact tile format: to the RPC server's recorder channels (connector behaviour within 24) this
// layer sends onSetRectsEvent calls carrying the palette tiles as PNG and the DCT tiles as JPEG:
// - one per rectangle of every region update, taken from the staging bitmap the update was just
//   decoded into, before the layer below moves the tiles over;
// - one of the whole content bitmap behind the object each time it is written for a recorder.
// With the recording's debug output on, each picture is also saved and its image text names the
// files. Nothing is encoded while no recorder channel is connected.
//
// Threads: a region update holds the object's write lock while it encodes, sends and merges, so
// painting never sees a half-merged update. The snapshot reads the content bitmap under the read
// lock, since writing an object and applying updates can happen on different threads.
#pragma once

#include "Reflection.h"
#include "applicationsharing/ExportInterface.h"
#include "basic_service.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"
#include "mem/BitArray.h"
#include "mem/MemoryAtomList.h"
#include "presentation/AddressLabel.h"
#include "presentation/Message.h"
#include "presentation/RPC_Server.h"
#include "recording/flash/SWF_Movie.h"
#include "threading/ReaderWriterLockable.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

namespace service {

namespace bmp_content_recording_detail {

// The recorder's connectors: behaviour 8, and 16.
inline constexpr auto cRecorders = sl::ConnectorBehaviour(24);

inline bool recorderConnected(SmartPtr<sl::RPC_Server> const& server)
{
    return server && server->getConnectedClients(cRecorders) > 0;
}

} // namespace bmp_content_recording_detail

template <class t_Parent> class WindowBmpContentRecording : public t_Parent {
    SL_REMOTE_REFLECTION(WindowBmpContentRecording, t_Parent)

public:
    using typename t_Parent::PaletteUpdate;

    static constexpr hx::LifeCycleState cConstructedMark = hx::LifeCycleState(8);
    static constexpr hx::LifeCycleState cShutDownMark = hx::LifeCycleState(0x20000);

    WindowBmpContentRecording() { this->addLifeCycleMark(cConstructedMark); }
    ~WindowBmpContentRecording() override { this->addLifeCycleMark(cShutDownMark); }

    bool HasRecordingAbilities() const override { return true; }
    void ConnectRecordingEvents(ExportInterface& nodeExport) override
    {
        hx::threading::ScopedWriteLock lock(this);
        mRecordingExport.ConnectEvents(nodeExport);
    }
    void UpdateRecordingRegion(hx::Point const&, hx::Region const&, hx::Region&, hx::Region const&, unsigned int,
        applicationsharing::ColorFilterUrpAdapter const&, bool) override
    {
    }
    // The object, then for recorder destinations a picture of the whole content.
    void serialize(sl::Message& message) const override;

    // Sends each rectangle of region to the recorders, then lets the layer below merge it.
    void UpdateBitmapWithDelta(bmp_processing::LAYER from, bmp_processing::LAYER to, hx::Region const& region,
        hx::BitArray const& tiles, PaletteUpdate const* paletteUpdate, bool transcode);

    // The next image's id (serial number above, counter below) and its text.
    std::string nextBmpDbgString(std::string const& jpgName, std::string const& pngName) const;

    ExportInterface mRecordingExport;
    // Both paths hand out ids, the snapshot outside the object's lock.
    mutable std::atomic<uint32_t> mImageCounter { 0 };

private:
    void sendRects(sl::AddressLabel const& label, hx::Rect const& rect, hx::mem::MemoryAtomList const& pngHeader,
        hx::mem::MemoryAtomList const& pngData, hx::mem::MemoryAtomList const& jpgHeader,
        hx::mem::MemoryAtomList const& jpgData, std::string const& text) const;
};

template <class t_Parent> void WindowBmpContentRecording<t_Parent>::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowBmpContentServer");
    uint64_t const inherited = type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT);
    type->SetCustomTrait(
        sl::ISerializable::C_BEHAVIOUR_TRAIT, (inherited == ~uint64_t(0) ? 0 : inherited) | sl::IS_SERVER);
}

template <class t_Parent>
std::string WindowBmpContentRecording<t_Parent>::nextBmpDbgString(
    std::string const& jpgName, std::string const& pngName) const
{
    uint32_t const id = (this->getSerialNumber() << 16) | (mImageCounter.fetch_add(1) & 0xFFFFu);
    char text[256];
    int const limit = hx::basic_service::set_final_char(text, sizeof text);
    if (!jpgName.empty() && !pngName.empty())
        std::snprintf(text, size_t(limit), "img id: 0x%x, png: '%s', jpg: '%s'", id, pngName.c_str(), jpgName.c_str());
    else
        std::snprintf(text, size_t(limit), "img id: 0x%x", id);
    return text;
}

template <class t_Parent>
void WindowBmpContentRecording<t_Parent>::sendRects(sl::AddressLabel const& label, hx::Rect const& rect,
    hx::mem::MemoryAtomList const& pngHeader, hx::mem::MemoryAtomList const& pngData,
    hx::mem::MemoryAtomList const& jpgHeader, hx::mem::MemoryAtomList const& jpgData, std::string const& text) const
{
    auto* self = const_cast<WindowBmpContentRecording*>(this);
    self->remoteInvoke(
        label, &t_Parent::onSetRectsEvent, hx::Region(rect), pngHeader, pngData, false, jpgHeader, jpgData, 0u, text);
}

template <class t_Parent>
void WindowBmpContentRecording<t_Parent>::UpdateBitmapWithDelta(bmp_processing::LAYER from, bmp_processing::LAYER to,
    hx::Region const& region, hx::BitArray const& tiles, PaletteUpdate const* paletteUpdate, bool transcode)
{
    using namespace bmp_content_recording_detail;
    hx::threading::ScopedWriteLock lock(this);
    if (recorderConnected(this->getRpcServer())) {
        if (transcode) {
            this->mStagingBitmap.TranscodeJpeg2TrueColor(region.GetRgnBox());
            transcode = false;
        }
        hx::Rectlist rects;
        region.GetRegionData(rects, true, true, 0);
        for (hx::Rect const& rect : rects) {
            hx::mem::MemoryAtomList jpgHeader;
            hx::mem::MemoryAtomList jpgData;
            this->mStagingBitmap.serialize_web_format(jpgHeader, jpgData, bmp_processing::DCT_LAYER, rect, nullptr);
            hx::mem::MemoryAtomList pngHeader;
            hx::mem::MemoryAtomList pngData;
            this->mStagingBitmap.serialize_web_format(pngHeader, pngData, bmp_processing::PALETTE_LAYER, rect, &tiles);
            std::string const pngName = SWF_Movie::savePng(pngHeader, pngData);
            std::string const jpgName = SWF_Movie::saveJpg(jpgHeader, jpgData);
            sendRects(sl::AddressLabel(cRecorders), rect, pngHeader, pngData, jpgHeader, jpgData,
                nextBmpDbgString(jpgName, pngName));
        }
    }
    t_Parent::UpdateBitmapWithDelta(from, to, region, tiles, paletteUpdate, transcode);
}

template <class t_Parent> void WindowBmpContentRecording<t_Parent>::serialize(sl::Message& message) const
{
    using namespace bmp_content_recording_detail;
    t_Parent::serialize(message);
    if (!message.mAddressLabel || !recorderConnected(this->getRpcServer()))
        return;
    hx::mem::MemoryAtomList jpgHeader;
    hx::mem::MemoryAtomList jpgData;
    hx::mem::MemoryAtomList pngHeader;
    hx::mem::MemoryAtomList pngData;
    std::string jpgName;
    std::string pngName;
    hx::Rect rect;
    {
        hx::threading::ScopedReadLock lock(this);
        hx::Point const size = this->mContentBitmap.size();
        rect = hx::Rect { 0, 0, size.x, size.y };
        if (this->mContentBitmap.isAllocated(bmp_processing::DCT_LAYER)) {
            this->mContentBitmap.serialize_web_format(jpgHeader, jpgData, bmp_processing::DCT_LAYER, rect, nullptr);
            jpgName = SWF_Movie::saveJpg(jpgHeader, jpgData);
        }
        if (this->mContentBitmap.isAllocated(bmp_processing::PALETTE_LAYER)) {
            this->mContentBitmap.serialize_web_format(pngHeader, pngData, bmp_processing::PALETTE_LAYER, rect, nullptr);
            pngName = SWF_Movie::savePng(pngHeader, pngData);
        }
    }
    sl::AddressLabel label(*message.mAddressLabel);
    label.mPath.clear();
    label.mMethod.clear();
    label.filterChannels(cRecorders);
    sendRects(label, rect, pngHeader, pngData, jpgHeader, jpgData, nextBmpDbgString(jpgName, pngName));
}

} // namespace service
