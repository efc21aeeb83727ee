#include "transport/Channels/FlowControl.h"

#include "FullLog.h"
#include "command_line/commandLineOptions.h"
#include "transport/Channels/PackageFraming.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace sl {

namespace {

char const* const cFlowLogHeader
    = "Own Package Size (Bytes) , Current Bandwidth (Bytes/s), Pending Packages Size (Bytes), TimeToServer (ms), "
      "TimeFromServerMs (ms), Pending Packages, Send Duration of Pendings Packages (ms (incl. own)), Rec Duration of "
      "Pendings Packages (ms (incl. own)), Bandwidth ((byte/second) ";

} // namespace

FlowControl::MsgDescriptions FlowControl::MsgDescriptions::find(PriorityLevel level) const
{
    MsgDescriptions found;
    for (MsgDescription const& record : *this) {
        if (record.mLevel == level) {
            found.push_back(record);
        }
    }
    return found;
}

FlowControl::FlowControl(int connectorId, Clock clock)
    : mClock(std::move(clock))
{
    reset();
    prepareAndOpenFlowLog(connectorId);
}

FlowControl::~FlowControl() = default;

void FlowControl::reset()
{
    mOwner.checkThread("FlowControl::reset");
    mMinCycleTime = cInitialCycleTimeMs;
    mCurrentBandwidth = cInitialBandwidth;
    mMaxBandwidth = cInitialBandwidth;
    for (std::atomic<uint64_t>& pending : mPendingBytes) {
        pending = 0;
    }
    mClockOffset = 0;
    mClockSynchronised = false;
    mNextPackageId = 0;
}

std::string FlowControl::flowLogName(int connectorId, hx::time::DateTime const& now)
{
    std::string name = "flow_log_" + std::to_string(connectorId) + "_" + now.ToISO8601(true) + ".txt";
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || c == ':'; }, '_');
    return name;
}

void FlowControl::prepareAndOpenFlowLog(int connectorId)
{
    mOwner.checkThread("FlowControl::prepareAndOpenFlowLog");
    if (!hx::hasOptionString("enableFlowLog")) {
        return;
    }
    std::string const path = hx::FullLog::gLogDirectory + "/" + flowLogName(connectorId, mClock());
    mFlowLog.open(path, std::ios::out | std::ios::trunc);
    mFlowLog << cFlowLogHeader << std::endl;
}

uint16_t FlowControl::createPackageId()
{
    mOwner.checkThread("FlowControl::createPackageId");
    uint16_t const id = mNextPackageId;
    mNextPackageId = id >= framing::cNoPackageId - 1 ? 0 : static_cast<uint16_t>(id + 1);
    return id;
}

uint64_t FlowControl::pendingBytes(PriorityLevel level) const
{
    return mPendingBytes[static_cast<size_t>(level)].load(std::memory_order_relaxed);
}

void FlowControl::recordOutgoingPackage(PriorityLevel level, uint16_t packageId, uint32_t size)
{
    mOwner.checkThread("FlowControl::recordOutgoingPackage");
    if (packageId == framing::cNoPackageId || level == PRIORITY_LEVEL_7 || level < PRIORITY_LEVEL_0
        || level > PRIORITY_LEVEL_8) {
        return;
    }
    static_assert(cMaxRecords <= FlowRecordIndex::cMostRecords);
    // Room is made first, so the index never holds more than the bound.
    while (mRecords.size() >= cMaxRecords) {
        MsgDescription const& oldest = mRecords.back();
        if (oldest.mAcknowledgedMs == 0) {
            mPendingBytes[oldest.mLevel] -= oldest.mSize;
        }
        removeOldest(1);
    }
    MsgDescription record;
    record.mLevel = level;
    record.mPackageId = packageId;
    record.mSize = size;
    record.mSendTime = mClock();
    mRecords.push_front(record);
    mIndex.addNewest(packageId, size);
    mPendingBytes[level] += size;
}

void FlowControl::removeOldest(size_t count)
{
    mRecords.erase(mRecords.end() - static_cast<std::ptrdiff_t>(count), mRecords.end());
    mIndex.removeOldest(count);
}

void FlowControl::recordIncomingReceipt(uint16_t packageId, hx::time::DateTime const& peerTime)
{
    mOwner.checkThread("FlowControl::recordIncomingReceipt");
    size_t const position = mIndex.find(packageId);
    if (position == FlowRecordIndex::npos) {
        return;
    }
    MsgDescription& found = mRecords[position];
    // A receipt for a package already matched (a repeated one) would count its bytes twice.
    if (found.mAcknowledgedMs != 0) {
        return;
    }
    stopMeasure(found, peerTime);
    mIndex.setPeerReceipt(position, found.mPeerReceiptMs);
    updateCycleTimeAndSyncClock(found, peerTime);
    updateBandwidthAndCleanUp(position);
}

void FlowControl::stopMeasure(MsgDescription& record, hx::time::DateTime const& peerTime)
{
    record.mSentMs = record.mSendTime.toPosixValueMs();
    record.mAcknowledgedMs = mClock().toPosixValueMs();
    if (mClockSynchronised) {
        record.mPeerReceiptMs = peerTime.toPosixValueMs() + static_cast<int64_t>(mClockOffset);
        record.mTimeToPeer = static_cast<int32_t>(record.mPeerReceiptMs - record.mSentMs);
        record.mTimeFromPeer = std::max(0, static_cast<int32_t>(record.mAcknowledgedMs - record.mPeerReceiptMs));
        record.mCycleTime = static_cast<uint32_t>(record.mTimeToPeer) + static_cast<uint32_t>(record.mTimeFromPeer);
    } else {
        record.mPeerReceiptMs = 0;
        record.mTimeToPeer = 0;
        record.mTimeFromPeer = 0;
        record.mCycleTime = static_cast<uint32_t>(record.mAcknowledgedMs - record.mSentMs);
    }
    mPendingBytes[record.mLevel] -= record.mSize;
}

void FlowControl::updateCycleTimeAndSyncClock(MsgDescription const& record, hx::time::DateTime const& peerTime)
{
    if (record.mCycleTime >= mMinCycleTime) {
        return;
    }
    mMinCycleTime = record.mCycleTime;
    mClockOffset = static_cast<int32_t>(
        record.mCycleTime / 2 + static_cast<uint32_t>(record.mSentMs - peerTime.toPosixValueMs()));
    mClockSynchronised = true;
}

void FlowControl::updateBandwidthAndCleanUp(size_t acknowledged)
{
    MsgDescription const record = mRecords[acknowledged];
    size_t boundary = mIndex.newestReceivedBy(record.mSentMs);
    if (boundary == FlowRecordIndex::npos) {
        boundary = mRecords.size();
    }
    uint32_t pendingSize = 0;
    uint32_t pendingPackages = 0;
    MsgDescription const* last = nullptr;
    if (mClockSynchronised) {
        // In flight: from the acknowledged record toward the older ones, up to the boundary; a
        // boundary newer than the record is never met, so the range runs to the oldest.
        size_t const end = boundary >= acknowledged ? boundary : mRecords.size();
        if (end > acknowledged) {
            pendingSize = static_cast<uint32_t>(mIndex.sizeOfRun(acknowledged, end - 1));
            pendingPackages = static_cast<uint32_t>(end - acknowledged);
            last = &mRecords[end - 1];
        }
        uint32_t const perSecond = pendingSize * 1000u;
        auto const timeToPeer = static_cast<uint32_t>(record.mTimeToPeer);
        mCurrentBandwidth = timeToPeer == 0 ? perSecond : perSecond / timeToPeer;
    }
    uint32_t sendDuration = 0;
    uint32_t receiveDuration = 0;
    if (last != nullptr) {
        sendDuration = static_cast<uint32_t>(record.mSentMs - last->mSentMs);
        receiveDuration = static_cast<uint32_t>(record.mPeerReceiptMs - last->mPeerReceiptMs);
    }
    if (pendingPackages >= 2 && sendDuration >= static_cast<uint32_t>(record.mTimeToPeer) / 2) {
        // The peer took the packages in flight more slowly than they were sent: the link was full.
        if (sendDuration * 12u / 10u < receiveDuration) {
            mMaxBandwidth = mCurrentBandwidth;
        } else {
            mMaxBandwidth = std::max(mMaxBandwidth, mCurrentBandwidth);
        }
    }
    if (mFlowLog.is_open()) {
        mFlowLog << record.mSize << "," << mCurrentBandwidth << "," << pendingSize << ","
                 << static_cast<uint32_t>(record.mTimeToPeer) << "," << static_cast<uint32_t>(record.mTimeFromPeer)
                 << "," << pendingPackages << "," << sendDuration << "," << receiveDuration << "," << mMaxBandwidth
                 << std::endl;
    }
    if (boundary < mRecords.size()) {
        removeOldest(mRecords.size() - boundary - 1);
    }
}

void FlowControl::logProfile(PriorityLevel level) const
{
    mOwner.checkThread("FlowControl::logProfile");
    std::ostringstream line;
    for (auto record = mRecords.rbegin(); record != mRecords.rend(); ++record) {
        if (record->mLevel == level) {
            line << "{" << record->mPackageId << "," << record->mSize << "}, ";
        }
    }
    HX_LOG(LogProfile) << "pending packages of prio " << static_cast<int32_t>(level) << ": " << line.str() << std::endl;
}

} // namespace sl
