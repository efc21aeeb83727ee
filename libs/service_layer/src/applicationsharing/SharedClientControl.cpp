#include "applicationsharing/SharedClientControl.h"

#include "FullLog.h"
#include "time/Time.h"

#include <algorithm>

namespace service {

std::atomic<int> SharedClientControl::gCreated { 0 };
std::atomic<int> SharedClientControl::gDestroyed { 0 };

SharedClientControl::SpeedGroupState::SpeedGroupState()
    : mLastSendTime(hx::time::time_qs())
{
}

void SharedClientControl::SpeedGroupState::recordSend(uint32_t bytes, uint64_t now)
{
    std::lock_guard lock(mSendLock);
    mGroupBytesSent += bytes;
    mGroupCredit.fetch_sub(int32_t(bytes));
    mSmoothedInterval = mSmoothedInterval * mDecayNumerator / mDecayDenominator + int64_t(now - mLastSendTime);
    mSmoothedBytes = mSmoothedBytes * mDecayNumerator / mDecayDenominator + bytes;
    ++mSendCount;
    mLastSendTime = now;
}

uint64_t SharedClientControl::SpeedGroupState::bytesSent() const
{
    std::lock_guard lock(mSendLock);
    return mGroupBytesSent;
}

void SharedClientControl::Effort::add(uint64_t intervalQs)
{
    mCount.fetch_add(1, std::memory_order_relaxed);
    mTotal.fetch_add(intervalQs, std::memory_order_relaxed);
    uint64_t longest = mLongest.load(std::memory_order_relaxed);
    while (intervalQs > longest && !mLongest.compare_exchange_weak(longest, intervalQs, std::memory_order_relaxed)) { }
    uint64_t shortest = mShortest.load(std::memory_order_relaxed);
    while ((shortest == 0 || intervalQs < shortest)
        && !mShortest.compare_exchange_weak(shortest, intervalQs, std::memory_order_relaxed)) { }
}

hx::time::StopWatchCounter SharedClientControl::Effort::read() const
{
    hx::time::StopWatchCounter counter;
    counter.count = mCount.load(std::memory_order_relaxed);
    counter.total = mTotal.load(std::memory_order_relaxed);
    counter.longest = mLongest.load(std::memory_order_relaxed);
    counter.shortest = mShortest.load(std::memory_order_relaxed);
    return counter;
}

SharedClientControl::EffortWatch::EffortWatch(SharedClientControl* control, size_t counter)
    : mEffort(control ? &control->effort(counter) : nullptr)
    , mStart(control ? hx::time::time_qs() : 0)
{
}

SharedClientControl::EffortWatch::~EffortWatch()
{
    if (mEffort)
        mEffort->add(hx::time::time_qs() - mStart);
}

SharedClientControl::SharedClientControl()
    : mView(std::make_shared<View const>())
{
    ++gCreated;
}

SharedClientControl::SharedClientControl(hx::threading::ThreadObj* owner)
    : hx::SingleThreadPolicy(owner)
    , mView(std::make_shared<View const>())
{
    ++gCreated;
}

SharedClientControl::~SharedClientControl()
{
    ++gDestroyed;
    for (ClientDescriptorEx* record : mClients)
        delete record;
}

namespace {

template <class Visit> void forEachClientSet(hx::StatBitArray const& set, Visit visit)
{
    int const width = set.size().x;
    for (int index = 0; index < width; ++index) {
        if (set.get(unsigned(index), 0))
            visit(size_t(index));
    }
}

} // namespace

void SharedClientControl::Resize(uint32_t capacity)
{
    checkThread("SharedClientControl::Resize");
    if (capacity <= mClients.size())
        return;
    hx::Point const size { int32_t(capacity), 1 };
    mCurrentClients.Resize(size);
    mReadyClients.Resize(size);
    for (hx::StatBitArray& group : mGroupClients)
        group.Resize(size);
    mClients.resize(capacity, nullptr);
    publish();
}

void SharedClientControl::AddClients(hx::StatBitArray const& clients)
{
    checkThread("SharedClientControl::AddClients");
    forEachClientSet(clients, [this](size_t index) {
        if (index >= mClients.size())
            return;
        delete mClients[index];
        mClients[index] = new ClientDescriptorEx();
        mClients[index]->mClientIndex = int32_t(index);
    });
    mCurrentClients.AssignUnion(0, clients.grid(), 0, 1);
    mGroupClients[0].AssignUnion(0, clients.grid(), 0, 1);
    mClientsAdded += clients.sum();
    publish();
}

int SharedClientControl::removeClients(hx::StatBitArray const& clients)
{
    checkThread("SharedClientControl::removeClients");
    forEachClientSet(clients, [this](size_t index) {
        if (index >= mClients.size())
            return;
        delete mClients[index];
        mClients[index] = nullptr;
    });
    for (hx::StatBitArray& group : mGroupClients)
        group.AssignSubtract(0, clients.grid(), 0, 1);
    mCurrentClients.AssignSubtract(0, clients.grid(), 0, 1);
    mReadyClients.AssignSubtract(0, clients.grid(), 0, 1);
    mClientsRemoved += clients.sum();
    publish();
    return clients.sum();
}

void SharedClientControl::moveToGroup(int index, int group)
{
    checkThread("SharedClientControl::moveToGroup");
    ClientDescriptorEx* const record = client(index);
    if (!record || group < 0 || group >= cSpeedGroups || record->mSpeedGroup == group)
        return;
    mGroupClients[size_t(record->mSpeedGroup)].Reset(unsigned(index), 0u);
    mGroupClients[size_t(group)].Set(unsigned(index), 0u);
    record->mSpeedGroup = group;
    ++record->mGroupSwitches;
}

void SharedClientControl::publish()
{
    checkThread("SharedClientControl::publish");
    auto fresh = std::make_shared<View>();
    fresh->currentClients = mCurrentClients;
    fresh->groupClients = mGroupClients;
    fresh->capacity = uint32_t(mClients.size());
    std::shared_ptr<View const> replaced = std::move(fresh);
    {
        std::lock_guard lock(mViewLock);
        mView.swap(replaced);
    }
}

std::shared_ptr<SharedClientControl::View const> SharedClientControl::view() const
{
    std::lock_guard lock(mViewLock);
    return mView;
}

bool SharedClientControl::checkConsistency() const
{
    checkThread("SharedClientControl::checkConsistency");
    return mCurrentClients.bitArrayInBitArray(mReadyClients) == 1;
}

ClientDescriptorEx* SharedClientControl::client(int index)
{
    checkThread("SharedClientControl::client");
    return index >= 0 && size_t(index) < mClients.size() ? mClients[size_t(index)] : nullptr;
}

uint32_t SharedClientControl::capacity() const
{
    checkThread("SharedClientControl::capacity");
    return uint32_t(mClients.size());
}

hx::StatBitArray const& SharedClientControl::currentClients() const
{
    checkThread("SharedClientControl::currentClients");
    return mCurrentClients;
}

hx::StatBitArray const& SharedClientControl::groupClients(int group) const
{
    checkThread("SharedClientControl::groupClients");
    return mGroupClients[size_t(group)];
}

hx::StatBitArray& SharedClientControl::readyClients()
{
    checkThread("SharedClientControl::readyClients");
    return mReadyClients;
}

int32_t SharedClientControl::clientsAdded() const
{
    checkThread("SharedClientControl::clientsAdded");
    return mClientsAdded;
}

int32_t SharedClientControl::clientsRemoved() const
{
    checkThread("SharedClientControl::clientsRemoved");
    return mClientsRemoved;
}

void SharedClientControl::countReceived(uint64_t bytes, int rows)
{
    countDataIn(bytes);
    (rows == 1 ? mReceivedSingleRows : mReceivedMultipleRows).fetch_add(1, std::memory_order_relaxed);
}

int SharedClientControl::GetCompressorId(int group, bool synchronous)
{
    if (group == 4)
        return 6;
    if (group >= 0 && group < 4 && synchronous)
        return group + 1;
    return 5;
}

std::ostream& operator<<(std::ostream& out, SharedClientControl const& control)
{
    out << hx::tab << "received Bytes: " << control.dataIn() << std::endl;
    out << hx::tab << "send Bytes: "
        << "??" << std::endl;
    out << hx::tab << "Clients, added: " << control.clientsAdded() << ", removed: " << control.clientsRemoved()
        << ", current: " << unsigned(control.currentClients().sum())
        << ", switched speed-group: " << control.speedGroupChanges() << std::endl;
    out << hx::tab << "received single rows: " << control.receivedSingleRows()
        << ", received multiple rows: " << control.receivedMultipleRows() << std::endl;
    return out;
}

} // namespace service
