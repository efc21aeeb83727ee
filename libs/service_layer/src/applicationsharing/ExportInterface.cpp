#include "applicationsharing/ExportInterface.h"

#include <algorithm>

namespace service {

namespace {

int32_t clamped(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, -int64_t(hx::MaxPtTypeValue), hx::MaxPtTypeValue));
}

} // namespace

ExportInterface::ChangeCollector::~ChangeCollector() = default;

void ExportInterface::ChangeCollector::AddInvalidRect(hx::Rect const& rect)
{
    hx::threading::ScopedLock lock(this);
    mInvalidRegion.AssignUnion(hx::Region(rect));
    ++mContentChanges;
}

void ExportInterface::ChangeCollector::AddInvalidRegion(hx::Region const& region)
{
    hx::threading::ScopedLock lock(this);
    mInvalidRegion.AssignUnion(region);
    ++mContentChanges;
}

void ExportInterface::ChangeCollector::AddScaledInvalidRegion(
    hx::Region const& region, hx::Point const& scale, hx::Point const& offset)
{
    hx::Rectlist rects;
    region.GetRegionData(rects, true, true, 0);
    hx::threading::ScopedLock lock(this);
    for (hx::Rect const& r : rects) {
        AddInvalidRect(
            hx::Rect { clamped(int64_t(r.left) * scale.x + offset.x), clamped(int64_t(r.top) * scale.y + offset.y),
                clamped(int64_t(r.right) * scale.x + offset.x), clamped(int64_t(r.bottom) * scale.y + offset.y) });
    }
}

void ExportInterface::ChangeCollector::AddContentChange()
{
    hx::threading::ScopedLock lock(this);
    ++mContentChanges;
}

void ExportInterface::ChangeCollector::AddRegionChange()
{
    hx::threading::ScopedLock lock(this);
    ++mRegionChanges;
}

uint32_t ExportInterface::ChangeCollector::GetAndResetContentChange(hx::Region* out)
{
    hx::threading::ScopedLock lock(this);
    uint32_t const changes = mContentChanges;
    if (out)
        out->CopyFrom(mInvalidRegion);
    mInvalidRegion.Clear();
    mContentChanges = 0;
    return changes;
}

uint32_t ExportInterface::ChangeCollector::GetAndResetRegionChange()
{
    hx::threading::ScopedLock lock(this);
    uint32_t const changes = mRegionChanges;
    mRegionChanges = 0;
    return changes;
}

void ExportInterface::ChangeCollector::Reset()
{
    hx::threading::ScopedLock lock(this);
    mInvalidRegion.Clear();
    mContentChanges = 0;
    mRegionChanges = 0;
}

ExportInterface::ExportInterface() = default;

ExportInterface::ExportInterface(ChangeCollector* collector, SmartPtr<IsValid> const& validity)
    : mCollector(collector)
    , mValidity(validity)
{
}

void ExportInterface::ConnectEvents(ExportInterface const& other)
{
    mCollector = other.mCollector;
    mValidity = other.mValidity;
}

void ExportInterface::UpdateVisibleWindowRegion(hx::Point const& position, hx::Region const& parentRegion,
    hx::Region const& coveredRegion, hx::Region const& viewRegion, unsigned int parentFillColor,
    applicationsharing::ColorFilterUrpAdapter const& filter, bool visible)
{
    mPosition = position;
    mParentRegion.CopyFrom(parentRegion);
    mCoveredRegion.CopyFrom(coveredRegion);
    mStoredViewRegion.CopyFrom(viewRegion);
    mParentFillColor = parentFillColor;
    mFilter = filter.filter();
    // The object disappears: its former area must be drawn again.
    if (mVisible && !visible && hasValidCollector())
        mCollector->AddContentChange();
    mVisible = visible;
    if (mPendingRelative.NumRects() == 0)
        return;
    if (isLive()) {
        hx::Rectlist rects;
        mPendingRelative.GetRegionData(rects, true, true, 0);
        for (hx::Rect r : rects) {
            r.left = clamped(int64_t(r.left) + mPosition.x);
            r.right = clamped(int64_t(r.right) + mPosition.x);
            r.top = clamped(int64_t(r.top) + mPosition.y);
            r.bottom = clamped(int64_t(r.bottom) + mPosition.y);
            mCollector->AddInvalidRect(r);
        }
        mCollector->AddContentChange();
    }
    mPendingRelative.Clear();
}

bool ExportInterface::hasValidCollector() const
{
    return mCollector && mValidity && mValidity->valid;
}

bool ExportInterface::isLive() const
{
    return mVisible && hasValidCollector();
}

void ExportInterface::RequestExport() const
{
    if (isLive())
        mCollector->AddContentChange();
}

void ExportInterface::RequestRegionUpdate() const
{
    if (isLive())
        mCollector->AddRegionChange();
}

void ExportInterface::AddInvalidRect(hx::Rect const& absolute) const
{
    if (isLive())
        mCollector->AddInvalidRect(absolute);
}

void ExportInterface::AddRelativeInvalidRect(hx::Rect const& relative)
{
    if (!isLive())
        return;
    mCollector->AddInvalidRect(
        hx::Rect { clamped(int64_t(relative.left) + mPosition.x), clamped(int64_t(relative.top) + mPosition.y),
            clamped(int64_t(relative.right) + mPosition.x), clamped(int64_t(relative.bottom) + mPosition.y) });
    bool pending;
    {
        hx::threading::ScopedLock lock(mCollector);
        pending = mCollector->mRegionChanges != 0;
    }
    if (pending)
        mPendingRelative.AssignUnion(hx::Region(relative));
}

void ExportInterface::AddInvalidRegion(hx::Region const& absolute) const
{
    if (isLive())
        mCollector->AddInvalidRegion(absolute);
}

void ExportInterface::AddScaledAbsoluteInvalidRegion(hx::Region const& region, hx::Point const& scale) const
{
    if (isLive())
        mCollector->AddScaledInvalidRegion(region, scale, mPosition);
}

} // namespace service
