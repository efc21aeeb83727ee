// A plain model of flow control's bookkeeping: every step written out as the algorithm states it,
// each search a walk over the records from the newest. Tests drive it beside sl::FlowControl and
// compare them; the benchmark times it as the reference. Besides the algorithm it keeps what
// sl::FlowControl adds: a repeated receipt changes nothing, and at most cMaxRecords records stay
// (the oldest go; an unmatched one leaves the pending count).
#pragma once

#include "transport/Channels/FlowControl.h"

#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace flow_model {

class FlowModel {
public:
    using Record = sl::FlowControl::MsgDescription;

    // `keepLog`: keep the flow log's lines (the benchmark leaves them out, as a closed log does).
    FlowModel(sl::FlowControl::Clock clock, bool keepLog)
        : mClock(std::move(clock))
        , mKeepLog(keepLog)
    {
    }

    void recordOutgoingPackage(sl::PriorityLevel level, uint16_t packageId, uint32_t size)
    {
        if (packageId == 65535 || level == sl::PRIORITY_LEVEL_7 || level < sl::PRIORITY_LEVEL_0
            || level > sl::PRIORITY_LEVEL_8) {
            return;
        }
        Record record;
        record.mLevel = level;
        record.mPackageId = packageId;
        record.mSize = size;
        record.mSendTime = mClock();
        mRecords.push_front(record);
        mPending[level] += size;
        while (mRecords.size() > sl::FlowControl::cMaxRecords) {
            if (mRecords.back().mAcknowledgedMs == 0) {
                mPending[mRecords.back().mLevel] -= mRecords.back().mSize;
            }
            mRecords.pop_back();
        }
    }

    void recordIncomingReceipt(uint16_t packageId, hx::time::DateTime const& peerTime)
    {
        size_t const found = findNewest(packageId);
        if (found == mRecords.size() || mRecords[found].mAcknowledgedMs != 0) {
            return;
        }
        Record& record = mRecords[found];
        int64_t const peerMs = peerTime.toPosixValueMs();

        // Stop the measure.
        record.mSentMs = record.mSendTime.toPosixValueMs();
        record.mAcknowledgedMs = mClock().toPosixValueMs();
        if (mSynchronised) {
            record.mPeerReceiptMs = peerMs + static_cast<int64_t>(mOffset);
            record.mTimeToPeer = static_cast<int32_t>(record.mPeerReceiptMs - record.mSentMs);
            int32_t const fromPeer = static_cast<int32_t>(record.mAcknowledgedMs - record.mPeerReceiptMs);
            record.mTimeFromPeer = fromPeer < 0 ? 0 : fromPeer;
            record.mCycleTime = static_cast<uint32_t>(record.mTimeToPeer) + static_cast<uint32_t>(record.mTimeFromPeer);
        } else {
            record.mPeerReceiptMs = 0;
            record.mTimeToPeer = 0;
            record.mTimeFromPeer = 0;
            record.mCycleTime = static_cast<uint32_t>(record.mAcknowledgedMs - record.mSentMs);
        }
        mPending[record.mLevel] -= record.mSize;

        // Cycle time and clock.
        if (record.mCycleTime < mMinCycle) {
            mMinCycle = record.mCycleTime;
            mOffset = static_cast<int32_t>(record.mCycleTime / 2 + static_cast<uint32_t>(record.mSentMs - peerMs));
            mSynchronised = true;
        }

        // Boundary: the newest record the peer had received when this one was sent.
        Record const acknowledged = record;
        size_t boundary = 0;
        while (boundary < mRecords.size()) {
            auto const receipt = static_cast<uint64_t>(mRecords[boundary].mPeerReceiptMs);
            if (receipt >= 1 && receipt <= static_cast<uint64_t>(acknowledged.mSentMs)) {
                break;
            }
            ++boundary;
        }

        // In-flight range.
        uint32_t pendingSize = 0;
        uint32_t pendingPackages = 0;
        Record const* last = nullptr;
        if (mSynchronised) {
            for (size_t inFlight = findNewest(packageId); inFlight < mRecords.size() && inFlight != boundary;
                 ++inFlight) {
                pendingSize += mRecords[inFlight].mSize;
                ++pendingPackages;
                last = &mRecords[inFlight];
            }
            uint32_t const perSecond = pendingSize * 1000u;
            auto const timeToPeer = static_cast<uint32_t>(acknowledged.mTimeToPeer);
            mBandwidth = timeToPeer == 0 ? perSecond : perSecond / timeToPeer;
        }

        // Durations.
        uint32_t sendDuration = 0;
        uint32_t receiveDuration = 0;
        if (last != nullptr) {
            sendDuration = static_cast<uint32_t>(acknowledged.mSentMs - last->mSentMs);
            receiveDuration = static_cast<uint32_t>(acknowledged.mPeerReceiptMs - last->mPeerReceiptMs);
        }

        // Maximum bandwidth.
        if (pendingPackages >= 2 && sendDuration >= static_cast<uint32_t>(acknowledged.mTimeToPeer) / 2) {
            if (sendDuration * 12u / 10u < receiveDuration) {
                mMaxBandwidth = mBandwidth;
            } else if (mBandwidth > mMaxBandwidth) {
                mMaxBandwidth = mBandwidth;
            }
        }

        // Flow log.
        if (mKeepLog) {
            std::string line;
            for (uint32_t value : { acknowledged.mSize, mBandwidth, pendingSize,
                     static_cast<uint32_t>(acknowledged.mTimeToPeer), static_cast<uint32_t>(acknowledged.mTimeFromPeer),
                     pendingPackages, sendDuration, receiveDuration, mMaxBandwidth }) {
                if (!line.empty()) {
                    line += ',';
                }
                line += std::to_string(value);
            }
            mLog.push_back(line);
        }

        // Clean-up: everything older than the boundary goes.
        if (boundary < mRecords.size()) {
            mRecords.erase(mRecords.begin() + static_cast<std::ptrdiff_t>(boundary) + 1, mRecords.end());
        }
    }

    std::deque<Record> const& records() const { return mRecords; }
    uint64_t pendingBytes(sl::PriorityLevel level) const { return mPending[level]; }
    uint32_t minimumCycleTime() const { return mMinCycle; }
    uint32_t currentBandwidth() const { return mBandwidth; }
    uint32_t maximumBandwidth() const { return mMaxBandwidth; }
    int32_t clockOffset() const { return mOffset; }
    bool clockSynchronised() const { return mSynchronised; }
    // One flow log line per matched package, without the line end.
    std::vector<std::string> const& logLines() const { return mLog; }

private:
    size_t findNewest(uint16_t packageId) const
    {
        size_t position = 0;
        while (position < mRecords.size() && mRecords[position].mPackageId != packageId) {
            ++position;
        }
        return position;
    }

    sl::FlowControl::Clock const mClock;
    bool const mKeepLog;
    std::deque<Record> mRecords;
    std::array<uint64_t, 9> mPending {};
    uint32_t mMinCycle = 1000;
    uint32_t mBandwidth = 16384;
    uint32_t mMaxBandwidth = 16384;
    int32_t mOffset = 0;
    bool mSynchronised = false;
    std::vector<std::string> mLog;
};

} // namespace flow_model
