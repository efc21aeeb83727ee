// sl::FlowControl: the bookkeeping a framing adapter keeps about the version 1 packages it sends.
// It hands out the channel's package ids (0 to 65534, then 0 again), records every data package
// sent (level 7 and packages without id are not recorded), matches each acknowledgement or greeting
// response to its record, and from the matched pairs derives the round trip, the offset between the
// peer's clock and ours, and a bandwidth estimate; it counts per level the bytes not yet
// acknowledged. With "--enableFlowLog" it writes one CSV line per matched package to
// "flow_log_<connector id>_<UTC time>.txt" in the log folder. It never delays or drops a package.
//
// The records, newest first, are trimmed by the clean-up once the clock is synchronised, and are
// never more than cMaxRecords: beyond that the oldest go (an unmatched one leaves the pending
// count), so a link whose round trips always take a second or more does not grow them for ever.
// An index kept beside them (FlowRecordIndex) finds what an acknowledgement needs without walking
// them, so its cost does not grow with the packages in flight.
//
// Time comes from the clock given at construction, the wall clock unless a test drives its own.
//
// Thread rule: owned by one adapter; every operation runs on its owner thread (the constructing
// thread, checked in debug builds), except pendingBytes, which any thread may read (the counters
// are atomic).
#pragma once

#include "policies/CallPolicy.h"
#include "presentation/Serial.h"
#include "time/DateTime.h"
#include "transport/Channels/FlowRecordIndex.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <string>

namespace sl {

class FlowControl {
public:
    static constexpr size_t cMaxRecords = 4096;
    static constexpr uint32_t cInitialCycleTimeMs = 1000;
    static constexpr uint32_t cInitialBandwidth = 16384;

    struct MsgDescription {
        PriorityLevel mLevel = PRIORITY_LEVEL_0;
        uint16_t mPackageId = 0;
        uint32_t mSize = 0;
        hx::time::DateTime mSendTime;
        int64_t mSentMs = 0;
        int64_t mPeerReceiptMs = -1;
        int64_t mAcknowledgedMs = 0;
        int32_t mTimeToPeer = 0;
        int32_t mTimeFromPeer = 0;
        uint32_t mCycleTime = 0;
    };
    class MsgDescriptions : public std::deque<MsgDescription> {
    public:
        // Copies of the records of one level, newest first.
        MsgDescriptions find(PriorityLevel level) const;
    };

    using Clock = std::function<hx::time::DateTime()>;

    // Opens the flow log when the command line asks for it; `connectorId` keeps the names of two
    // channels opened in the same second apart.
    explicit FlowControl(int connectorId, Clock clock = &hx::time::DateTime::Current);
    ~FlowControl();
    FlowControl(FlowControl const&) = delete;
    FlowControl& operator=(FlowControl const&) = delete;

    uint16_t createPackageId();
    void recordOutgoingPackage(PriorityLevel level, uint16_t packageId, uint32_t size);
    void recordIncomingReceipt(uint16_t packageId, hx::time::DateTime const& peerTime);
    void logProfile(PriorityLevel level) const;
    // Any thread.
    uint64_t pendingBytes(PriorityLevel level) const;

    void reset();
    void prepareAndOpenFlowLog(int connectorId);
    static std::string flowLogName(int connectorId, hx::time::DateTime const& now);

    MsgDescriptions const& records() const { return mRecords; }
    uint32_t minimumCycleTime() const { return mMinCycleTime; }
    uint32_t currentBandwidth() const { return mCurrentBandwidth; }
    uint32_t maximumBandwidth() const { return mMaxBandwidth; }
    int32_t clockOffset() const { return mClockOffset; }
    bool clockSynchronised() const { return mClockSynchronised; }

private:
    void stopMeasure(MsgDescription& record, hx::time::DateTime const& peerTime);
    void updateCycleTimeAndSyncClock(MsgDescription const& record, hx::time::DateTime const& peerTime);
    // `acknowledged` is the record's position, 0 for the newest.
    void updateBandwidthAndCleanUp(size_t acknowledged);
    void removeOldest(size_t count);

    uint32_t mMinCycleTime = cInitialCycleTimeMs;
    uint32_t mCurrentBandwidth = cInitialBandwidth;
    uint32_t mMaxBandwidth = cInitialBandwidth;
    std::array<std::atomic<uint64_t>, 9> mPendingBytes {};
    int32_t mClockOffset = 0;
    bool mClockSynchronised = false;
    std::ofstream mFlowLog;
    MsgDescriptions mRecords;
    FlowRecordIndex mIndex;
    uint16_t mNextPackageId = 0;
    Clock const mClock;
    hx::SingleThreadPolicy mOwner;
};

} // namespace sl
