// service::SharedClientControl: the subscriber bookkeeping of one relaying window manager, shared as
// a counted object with every node and content of its window tree. It holds a record per active
// subscriber, the set of current subscribers, five speed groups with their sets and byte credits,
// the set of subscribers that may be sent to now, the counters the manager's statistics print, and
// which compressor slot serves a speed group.
//
// Threads: the records and sets have one owner, the manager's thread, to which the control is bound
// when it is made. There alone the manager adds, removes, refills and moves subscribers, and the
// contents' re-serving side reads the sets and spends the records; every accessor of them checks
// the thread in debug builds. A content receives its updates on whatever thread delivers them: that
// side reads only the view, an unchanging copy of the current set, the groups' sets and the
// capacity, which the owner publishes whenever a pass changed them (AddClients, removeClients, the
// group moves), swapped under a lock that is taken last and held for the swap alone. A handler loads
// the view once, so it sees one state throughout. Counters and effort timers are relaxed atomics
// that any thread adds to; a group's credit is atomic and its send totals and rates are kept under
// the group's lock, since receiving and re-serving both send to the groups.
// Byte counters that only grow are unsigned 64-bit: a long session must not wrap them negative.
// The control owns every record in its table.
#pragma once

#include "delegate/SmartPtr.h"
#include "mem/StatBitArray.h"
#include "policies/CallPolicy.h"
#include "time/Statistic.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

namespace hx::threading {
class ThreadObj;
}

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

    // The send side of a speed group, used from any thread.
    struct SpeedGroupState {
        SpeedGroupState();
        // Books one send of `bytes` at time `now`: credit, totals and the smoothed rate.
        void recordSend(uint32_t bytes, uint64_t now);
        // Bytes sent to the group so far.
        uint64_t bytesSent() const;

        mutable std::mutex mSendLock;

        std::atomic<int32_t> mGroupCredit { 0 };
        uint64_t mGroupBytesSent = 0;
        // The owner's: written by the budget pass, read by the credit pass.
        uint64_t mGroupBytesSentAtPass = 0;
        uint64_t mLastSendTime;
        int64_t mSmoothedInterval = 0;
        int64_t mSmoothedBytes = 0;
        int32_t mSendCount = 0;
        int32_t mDecayNumerator = 125;
        int32_t mDecayDenominator = 128;
    };

    // What the receiving side reads: the sets as the owner's last pass left them, each as wide as
    // the capacity.
    struct View {
        hx::StatBitArray currentClients { hx::Point { 0, 1 } };
        std::array<hx::StatBitArray, cSpeedGroups> groupClients { emptySet(), emptySet(), emptySet(), emptySet(),
            emptySet() };
        uint32_t capacity = 0;
    };

    // An effort timer (count, total, longest and shortest interval in microseconds) fed from any thread.
    class Effort {
    public:
        void add(uint64_t intervalQs);
        hx::time::StopWatchCounter read() const;

    private:
        std::atomic<uint32_t> mCount { 0 };
        std::atomic<uint64_t> mTotal { 0 };
        std::atomic<uint64_t> mLongest { 0 };
        std::atomic<uint64_t> mShortest { 0 };
    };

    // Times its own life into one effort timer of a control; does nothing without a control.
    class EffortWatch {
    public:
        EffortWatch(SharedClientControl* control, size_t counter);
        EffortWatch(EffortWatch const&) = delete;
        EffortWatch& operator=(EffortWatch const&) = delete;
        ~EffortWatch();

    private:
        Effort* mEffort;
        uint64_t mStart;
    };

    // Bound to the calling thread, or to `owner`.
    SharedClientControl();
    explicit SharedClientControl(hx::threading::ThreadObj* owner);
    ~SharedClientControl() override;
    SharedClientControl(SharedClientControl const&) = delete;
    SharedClientControl& operator=(SharedClientControl const&) = delete;

    // Owner thread, each of these.
    // Room for `capacity` subscribers in every set and the record table; never shrinks.
    void Resize(uint32_t capacity);
    // The subscribers of `clients` get a record of their own, join the current set and group 0.
    void AddClients(hx::StatBitArray const& clients);
    // Deletes their records and clears the subscribers from every set; answers their count.
    int removeClients(hx::StatBitArray const& clients);
    // One step of a group move: the record and both groups' sets. Published by the next publish.
    void moveToGroup(int index, int group);
    // Hands the receiving side a copy of the sets and the capacity as they are now.
    void publish();
    // Every ready subscriber is a current one.
    bool checkConsistency() const;
    // The active record of a subscriber; null outside the table or where none.
    ClientDescriptorEx* client(int index);
    uint32_t capacity() const;
    hx::StatBitArray const& currentClients() const;
    hx::StatBitArray const& groupClients(int group) const;
    hx::StatBitArray& readyClients();
    int32_t clientsAdded() const;
    int32_t clientsRemoved() const;

    // Any thread.
    std::shared_ptr<View const> view() const;
    SpeedGroupState& speedGroup(int group) { return mSpeedGroups[size_t(group)]; }
    SpeedGroupState const& speedGroup(int group) const { return mSpeedGroups[size_t(group)]; }
    Effort& effort(size_t counter) { return mEffort[counter]; }
    Effort const& effort(size_t counter) const { return mEffort[counter]; }
    // An update of `bytes` received, covering `rows` cell rows.
    void countReceived(uint64_t bytes, int rows);
    void countDataIn(uint64_t bytes) { mDataIn.fetch_add(bytes, std::memory_order_relaxed); }
    void countDirectOut(uint64_t bytes) { mDataDirectOut.fetch_add(bytes, std::memory_order_relaxed); }
    void countTranscodedOut(uint64_t bytes) { mDataTrancodedOut.fetch_add(bytes, std::memory_order_relaxed); }
    void countSpeedGroupChanges(int32_t n) { mSpeedGroupChanges.fetch_add(n, std::memory_order_relaxed); }
    uint64_t dataIn() const { return mDataIn.load(std::memory_order_relaxed); }
    uint64_t dataDirectOut() const { return mDataDirectOut.load(std::memory_order_relaxed); }
    uint64_t dataTrancodedOut() const { return mDataTrancodedOut.load(std::memory_order_relaxed); }
    int32_t speedGroupChanges() const { return mSpeedGroupChanges.load(std::memory_order_relaxed); }
    int32_t receivedSingleRows() const { return mReceivedSingleRows.load(std::memory_order_relaxed); }
    int32_t receivedMultipleRows() const { return mReceivedMultipleRows.load(std::memory_order_relaxed); }

    // The compressor slot that serves a speed group; slot 0 is never given.
    static int GetCompressorId(int group, bool synchronous);

    static std::atomic<int> gCreated;
    static std::atomic<int> gDestroyed;

private:
    static hx::StatBitArray emptySet() { return hx::StatBitArray(hx::Point { 0, 1 }); }

    std::vector<ClientDescriptorEx*> mClients;
    hx::StatBitArray mCurrentClients { hx::Point { 0, 1 } };
    std::array<hx::StatBitArray, cSpeedGroups> mGroupClients { emptySet(), emptySet(), emptySet(), emptySet(),
        emptySet() };
    std::array<SpeedGroupState, cSpeedGroups> mSpeedGroups;
    hx::StatBitArray mReadyClients { hx::Point { 0, 1 } };
    int32_t mClientsAdded = 0;
    int32_t mClientsRemoved = 0;
    std::atomic<int32_t> mSpeedGroupChanges { 0 };
    std::atomic<uint64_t> mDataIn { 0 };
    std::atomic<uint64_t> mDataDirectOut { 0 };
    std::atomic<uint64_t> mDataTrancodedOut { 0 };
    std::atomic<int32_t> mReceivedSingleRows { 0 };
    std::atomic<int32_t> mReceivedMultipleRows { 0 };
    // TimeCompressing, TimeDecompressing, TimeSerialization, TimeDeserialization,
    // TimeUpdateServerRegion, TimeSetAnyColorRect, TimeSwitchSyncToAsync, TimeBroadcastDeltaSync.
    std::array<Effort, cEffortCounters> mEffort;

    // Taken last, held only to copy or swap the pointer.
    mutable std::mutex mViewLock;
    std::shared_ptr<View const> mView;
};

// Four lines, each after the thread's log indentation: bytes received, bytes sent (not counted),
// subscribers added, removed, current and group switches, received single and multiple rows.
// The owner's figures: written on the owner thread.
std::ostream& operator<<(std::ostream& out, SharedClientControl const& control);

} // namespace service
