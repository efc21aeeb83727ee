// service::WindowBmpContentPainting: the painting layer of a bitmap content. It moves the tiles the
// layer below decoded from the staging bitmap into the content bitmap and reports the change, in
// pixels, to the window manager's change collector; while the sharing side holds the output
// locked it keeps the change and reports it all at unlock. It paints the content bitmap into the
// desktop bitmap inside the window's visible region, optionally shading tiles changed within the
// last 5 s, and evaluates the sharing side's profile events (sequence lines, the slowest update's
// timing dump, two latency distributions).
//
// Threads: UpdateBitmapWithDelta runs inside a region update, under the object's write lock;
// Paint runs on the main thread under the write lock too, as it trims the change history and the
// content bitmap keeps its paint state (the write lock, not a thread, guards the bitmap, since the
// region updates arrive on another); OnLockOutputEvent takes the write lock, as it changes what
// painting and updates read. The relay of a lock needs the manager's client control,
// which may not be there yet: without it the lock is only applied here.
#pragma once

#include "FullLog.h"
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/WindowBmpContentProxy.h"
#include "graphic/Bitmap.h"
#include "mem/BitArray.h"
#include "policies/CallPolicy.h"
#include "profiling/TimingLog.h"
#include "threading/ThreadObj.h"
#include "time/Statistic.h"
#include "time/Time.h"

#include <cstdint>
#include <deque>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

namespace service {

namespace bmp_content_painting_detail {

inline constexpr hx::Point cTilePixels { 16, 16 };
inline constexpr uint64_t cShadeMs = 5000;
inline constexpr int cSequenceGapMs = 5000;
inline constexpr int cSlowestWindowMs = 2500;
inline constexpr unsigned char cShadeTransparency = 35;

inline void setUp(hx::time::UniformDistribution& d, float upper, float step, char const* description, char const* name)
{
    d.mLowerBound = 0;
    d.mUpperBound = upper;
    d.mWidth = step;
    d.mSegmentCount = 10;
    d.mDescription = description;
    d.mKey = name;
    d.reset();
}

} // namespace bmp_content_painting_detail

template <class t_Parent> class WindowBmpContentPainting : public t_Parent {
    SL_REMOTE_REFLECTION(WindowBmpContentPainting, t_Parent)

public:
    using typename t_Parent::PaletteUpdate;

    static constexpr hx::LifeCycleState cConstructedMark = hx::LifeCycleState(16);
    static constexpr hx::LifeCycleState cShutDownMark = hx::LifeCycleState(0x40000);

    struct TimingProbe {
        uint32_t count = 0;
        std::pair<float, float> cpuUsage { 0.0f, 0.0f };
        TimingLog log;
    };

    WindowBmpContentPainting();
    ~WindowBmpContentPainting() override;

    hx::ErrorID HasPaintingAbilities() const override { return hx::NoError; }
    void ConnectPaintingEvents(ExportInterface& nodeExport) override { mPaintingExport.ConnectEvents(nodeExport); }
    void UpdatePaintingRegion(hx::Point const& position, hx::Region const& windowRegion, hx::Region& covered,
        hx::Region const& desktop, unsigned int fillColour, applicationsharing::ColorFilterUrpAdapter const& filter,
        bool visible) override;
    hx::ErrorID Paint(hx::Bitmap& target, bool showChanges) override;

    // Tiles of layers [from, to) inside region, where tiles has a bit, go from the staging bitmap
    // into the content bitmap; region and tiles in tile units. Under the write lock (checked in debug
    // builds).
    void UpdateBitmapWithDelta(bmp_processing::LAYER from, bmp_processing::LAYER to, hx::Region const& region,
        hx::BitArray const& tiles, PaletteUpdate const* paletteUpdate, bool transcode);

    void OnLockOutputEvent(bool& locked);
    void onProfileEvent(std::string const& window, std::pair<float, float> cpuUsage, TimingLog const& log);
    std::string printTimings(std::string const& window, TimingProbe const& probe) const;

    ExportInterface mPaintingExport;
    hx::Region mHeldRegion;
    TimingProbe mSlowestProbe;
    TimingProbe mSequenceStartProbe;
    TimingProbe mLastProbe;
    hx::time::UniformDistribution mLatency1000;
    hx::time::UniformDistribution mLatency50000;
    std::deque<std::pair<uint64_t, hx::BitArray>> mChangeHistory;
    bool mShowChanges = false;

private:
    void noticeChanges(hx::BitArray const& tiles) { mChangeHistory.emplace_back(hx::time::time_ms(), tiles); }
    void markTiles(hx::Bitmap& target, hx::BitArray const& tiles) const;
};

template <class t_Parent> void WindowBmpContentPainting<t_Parent>::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowBmpContentClient");
    uint64_t const inherited = type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT);
    type->SetCustomTrait(
        sl::ISerializable::C_BEHAVIOUR_TRAIT, (inherited == ~uint64_t(0) ? 0 : inherited) | sl::IS_CLIENT);
}

template <class t_Parent> WindowBmpContentPainting<t_Parent>::WindowBmpContentPainting()
{
    using bmp_content_painting_detail::setUp;
    setUp(mLatency1000, 1000.0f, 100.0f, "desktopsharing - latency, from 0 - 1000 ms , in 10 steps",
        "desktopsharing_1000ms");
    setUp(mLatency50000, 50000.0f, 5000.0f, "desktopsharing - latency, from 0 - 50000 ms , in 10 steps",
        "desktopsharing_50000ms");
    this->addLifeCycleMark(cConstructedMark);
    mLatency1000.registerSelf();
    mLatency50000.registerSelf();
}

template <class t_Parent> WindowBmpContentPainting<t_Parent>::~WindowBmpContentPainting()
{
    this->addLifeCycleMark(cShutDownMark);
    this->disconnect_all();
    mLatency1000.unregisterSelf();
    mLatency50000.unregisterSelf();
}

template <class t_Parent>
void WindowBmpContentPainting<t_Parent>::UpdateBitmapWithDelta(bmp_processing::LAYER from, bmp_processing::LAYER to,
    hx::Region const& region, hx::BitArray const& tiles, PaletteUpdate const* paletteUpdate, bool transcode)
{
    HX_CHECK_WRITE_LOCKED(*this, "WindowBmpContentPainting::UpdateBitmapWithDelta");
    if (to >= bmp_processing::REFERENCE_LAYER && from <= bmp_processing::DCT_LAYER && transcode)
        this->mStagingBitmap.TranscodeJpeg2TrueColor(region.GetRgnBox());
    t_Parent::UpdateBitmapWithDelta(from, to, region, tiles, paletteUpdate, transcode);
    if (this->mOutputLocked)
        mHeldRegion.AssignUnion(region);
    else
        mPaintingExport.AddScaledAbsoluteInvalidRegion(region, bmp_content_painting_detail::cTilePixels);
    if (mShowChanges)
        noticeChanges(tiles);
}

template <class t_Parent> void WindowBmpContentPainting<t_Parent>::OnLockOutputEvent(bool& locked)
{
    hx::threading::ScopedWriteLock lock(this);
    t_Parent::OnLockOutputEvent(locked);
    if (!this->mOutputLocked && mHeldRegion.NumRects() != 0) {
        mPaintingExport.AddScaledAbsoluteInvalidRegion(mHeldRegion, bmp_content_painting_detail::cTilePixels);
        mHeldRegion.Clear();
    }
}

template <class t_Parent>
void WindowBmpContentPainting<t_Parent>::UpdatePaintingRegion(hx::Point const& position, hx::Region const& windowRegion,
    hx::Region& covered, hx::Region const& desktop, unsigned int fillColour,
    applicationsharing::ColorFilterUrpAdapter const& filter, bool visible)
{
    mPaintingExport.UpdateVisibleWindowRegion(position, windowRegion, covered, desktop, fillColour, filter, visible);
    if (!visible || static_cast<uint8_t>(filter.alphaOffset) != 0)
        return;
    hx::Rect opaque = windowRegion.GetLargestIncludedRect();
    opaque.left += position.x;
    opaque.right += position.x;
    opaque.top += position.y;
    opaque.bottom += position.y;
    covered.AddRect(opaque);
}

template <class t_Parent> hx::ErrorID WindowBmpContentPainting<t_Parent>::Paint(hx::Bitmap& target, bool showChanges)
{
    // Painting changes the change history and the tile bitmap's own paint state.
    hx::threading::ScopedWriteLock lock(this);
    mShowChanges = showChanges;
    if (!mShowChanges)
        mChangeHistory.clear();
    if (!mPaintingExport.mVisible || mPaintingExport.mParentRegion.NumRects() == 0)
        return hx::NoError;
    hx::Point const origin = mPaintingExport.mPosition;
    hx::Region clip(target.GetClipping());
    clip.OffsetRgn(hx::Point {} - origin);
    clip.AssignIntersect(mPaintingExport.mParentRegion);
    if (clip.NumRects() == 0)
        return hx::NoError;
    target.PushClipping();
    target.SetOrigin(origin);
    target.SetClipping(clip);
    this->mContentBitmap.Paint(target, hx::Point {}, mPaintingExport.mFilter, mPaintingExport.mParentFillColor);
    if (mShowChanges) {
        uint64_t const now = hx::time::time_ms();
        while (!mChangeHistory.empty() && mChangeHistory.front().first + bmp_content_painting_detail::cShadeMs <= now)
            mChangeHistory.pop_front();
        for (auto const& [time, tiles] : mChangeHistory)
            markTiles(target, tiles);
    }
    target.PopClipping();
    return hx::NoError;
}

template <class t_Parent>
void WindowBmpContentPainting<t_Parent>::markTiles(hx::Bitmap& target, hx::BitArray const& tiles) const
{
    using bmp_content_painting_detail::cTilePixels;
    for (hx::BitArray::iterator it(hx::Point {}, tiles); !it.atEnd(); ++it) {
        hx::Point const& tile = *it;
        target.FillTransparentRect(hx::Rect { tile.x * cTilePixels.x, tile.y * cTilePixels.y,
                                       (tile.x + 1) * cTilePixels.x, (tile.y + 1) * cTilePixels.y },
            bmp_content_painting_detail::cShadeTransparency, hx::RGBQUAD::RED_C);
    }
}

template <class t_Parent>
void WindowBmpContentPainting<t_Parent>::onProfileEvent(
    std::string const& window, std::pair<float, float> cpuUsage, TimingLog const& log)
{
    using namespace bmp_content_painting_detail;
    t_Parent::onProfileEvent(window, cpuUsage, log);
    TimingLog copy = log;
    copy.add("WindowBmpContentPainting", "");

    bool const newSequence = mLastProbe.log.mEntries.empty() || mLastProbe.log.olderThan(cSequenceGapMs);
    if (newSequence) {
        if (mSequenceStartProbe.count != 0) {
            hx::time::DateTime const start = mSequenceStartProbe.log.startTime();
            hx::time::DateTime const stop = mLastProbe.log.stopTime();
            HX_LOG(LogProfile) << "== finish sequence == (start: " << start.ToISO8601_w_MS(false)
                               << ", stop: " << stop.ToISO8601_w_MS(false)
                               << ", duration: " << stop.toPosixValueMs() - start.toPosixValueMs()
                               << "ms, window: " << window << ")" << std::endl;
        }
        mSequenceStartProbe.cpuUsage = cpuUsage;
        mSequenceStartProbe.log = copy;
        ++mSequenceStartProbe.count;
        HX_LOG(LogProfile) << "== start sequence == (start: "
                           << mSequenceStartProbe.log.startTime().ToISO8601_w_MS(false) << ", window: " << window << ")"
                           << std::endl;
    }
    mLastProbe.cpuUsage = cpuUsage;
    mLastProbe.log = copy;
    ++mLastProbe.count;

    int64_t const duration = copy.durationMs();
    bool const slowest = duration > mSlowestProbe.log.durationMs() || mSlowestProbe.log.mEntries.empty() || newSequence
        || mSlowestProbe.log.olderThan(cSlowestWindowMs);
    ++mSlowestProbe.count;
    if (slowest) {
        mSlowestProbe.cpuUsage = cpuUsage;
        mSlowestProbe.log = copy;
        HX_LOG(LogProfile) << printTimings(window, mSlowestProbe) << std::endl;
        mSlowestProbe.count = 0;
    }
    mLatency1000.addprobe(float(duration));
    mLatency50000.addprobe(float(duration));
}

template <class t_Parent>
std::string WindowBmpContentPainting<t_Parent>::printTimings(std::string const& window, TimingProbe const& probe) const
{
    std::ostringstream out;
    out << hx::LogPrefix { "libs/service_layer/src/applicationsharing/WindowBmpContentPainting(488): P-T: $" }
        << "screenshare stat for '" << window << "', duration: " << probe.log.durationMs()
        << "ms, cpu usage:  " << probe.cpuUsage.first + probe.cpuUsage.second << " (user: " << probe.cpuUsage.first
        << ", kernel: " << probe.cpuUsage.second << ")(probe selected from " << probe.count
        << ", start date: " << probe.log.startTime().ToISO8601_w_MS(false) << " )" << std::endl;
    int64_t previous = probe.log.startTime().toPosixValueMs();
    for (TimingLogEntry const& entry : probe.log.mEntries) {
        int64_t const at = entry.mTime.toPosixValueMs();
        out << std::setfill(' ') << std::setw(30) << "'" << entry.mName << "' : " << int32_t(at - previous)
            << " ms, comment: '" << entry.mText << "'" << std::endl;
        previous = at;
    }
    return out.str();
}

} // namespace service
