// service::SharedClientControl: the subscriber bookkeeping of one relaying window manager, shared as
// a counted object with every node and content of its window tree. It holds a record per subscriber
// (pending until the manager's next full period, then active), the set of current subscribers, five
// speed groups with their sets and byte credits, the set of subscribers that may be sent to now, the
// counters the manager's statistics print, and which compressor slot serves a speed group.
//
// The relaying manager alone adds, removes and refills; the content relaying layers read the sets
// and spend the credits. All of it happens on the manager's owner thread, so the control has no lock,
// but for what sends book in the speed groups: a content relays its received updates on the thread
// that delivers them while the manager's timer refills and reads, so a group's credit is atomic and
// its send totals and rates are kept under the group's lock.
// Byte counters that only grow are unsigned 64-bit: a long session must not wrap them negative.
// The control owns every record in its two tables.
#pragma once

#include "delegate/SmartPtr.h"
#include "mem/StatBitArray.h"
#include "policies/CallPolicy.h"
#include "time/Statistic.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <vector>

namespace service {

// One subscriber; every field 0 at creation but the index.
struct ClientDescriptorEx {
    int32_t mDrainedUnits = 0;
    int32_t mBacklogUnits = 0;
    int32_t mUnitsTotal = 0;
    int32_t mSpeedGroup = 0;
    // Refilled to at most the group's budget, spent by what is sent to the subscriber.
    int32_t mCredit = 0;
    uint64_t mBytesSentAtPass = 0;
    uint64_t mPendingAtPass = 0;
    int32_t mClientIndex = 0;
    int32_t mGroupSwitches = 0;
    uint64_t mBytesSent = 0;
    uint64_t mMaxPending = 0;
};

class SharedClientControl : public hx::smart_ptr::Obj, public hx::SingleThreadPolicy {
public:
    static constexpr int cSpeedGroups = 5;
    static constexpr int cEffortCounters = 8;

    struct SpeedGroupState {
        SpeedGroupState();
        // Books one send of `bytes` at time `now`: credit, totals and the smoothed rate.
        void recordSend(uint32_t bytes, uint64_t now);
        // Bytes sent to the group so far.
        uint64_t bytesSent() const;

        mutable std::mutex mSendLock;

        hx::StatBitArray mGroupClients { hx::Point { 0, 1 } };
        std::atomic<int32_t> mGroupCredit { 0 };
        uint64_t mGroupBytesSent = 0;
        uint64_t mGroupBytesSentAtPass = 0;
        uint64_t mLastSendTime;
        int64_t mSmoothedInterval = 0;
        int64_t mSmoothedBytes = 0;
        int32_t mSendCount = 0;
        int32_t mDecayNumerator = 125;
        int32_t mDecayDenominator = 128;
    };

    SharedClientControl();
    ~SharedClientControl() override;
    SharedClientControl(SharedClientControl const&) = delete;
    SharedClientControl& operator=(SharedClientControl const&) = delete;

    // Room for `capacity` subscribers in every set and both record tables; never shrinks what holds more.
    void Resize(uint32_t capacity);
    // Pending records of `clients` become active; the subscribers join the current set and group 0.
    void AddClients(hx::StatBitArray const& clients);
    // Deletes the active records and clears the subscribers from every set; answers their count.
    int removeClients(hx::StatBitArray const& clients);
    // Every ready subscriber is a current one.
    bool checkConsistency() const;
    // The compressor slot that serves a speed group; slot 0 is never given.
    static int GetCompressorId(int group, bool synchronous);

    std::vector<ClientDescriptorEx*> mClients;
    std::vector<ClientDescriptorEx*> mPendingClients;
    hx::StatBitArray mCurrentClients { hx::Point { 0, 1 } };
    std::array<SpeedGroupState, cSpeedGroups> mSpeedGroups;
    hx::StatBitArray mReadyClients { hx::Point { 0, 1 } };
    int32_t mClientsAdded = 0;
    int32_t mClientsRemoved = 0;
    int32_t mSpeedGroupChanges = 0;
    uint64_t mDataIn = 0;
    uint64_t mDataDirectOut = 0;
    uint64_t mDataTrancodedOut = 0;
    int32_t mReceivedSingleRows = 0;
    int32_t mReceivedMultipleRows = 0;
    // TimeCompressing, TimeDecompressing, TimeSerialization, TimeDeserialization,
    // TimeUpdateServerRegion, TimeSetAnyColorRect, TimeSwitchSyncToAsync, TimeBroadcastDeltaSync.
    std::array<hx::time::StopWatchCounter, cEffortCounters> mEffort {};

    static std::atomic<int> gCreated;
    static std::atomic<int> gDestroyed;
};

// Four lines, each after the thread's log indentation: bytes received, bytes sent (not counted),
// subscribers added, removed, current and group switches, received single and multiple rows.
std::ostream& operator<<(std::ostream& out, SharedClientControl const& control);

} // namespace service
