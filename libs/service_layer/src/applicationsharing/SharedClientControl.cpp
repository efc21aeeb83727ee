#include "applicationsharing/SharedClientControl.h"

#include "FullLog.h"
#include "time/Time.h"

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

SharedClientControl::SharedClientControl()
{
    ++gCreated;
}

SharedClientControl::~SharedClientControl()
{
    ++gDestroyed;
    for (ClientDescriptorEx* record : mClients)
        delete record;
    for (ClientDescriptorEx* record : mPendingClients)
        delete record;
}

namespace {

template <class Visit> void forEachSet(hx::StatBitArray const& set, Visit visit)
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
    hx::Point const size { int32_t(capacity), 1 };
    mCurrentClients.Resize(size);
    mReadyClients.Resize(size);
    for (SpeedGroupState& group : mSpeedGroups)
        group.mGroupClients.Resize(size);
    if (mClients.size() < capacity)
        mClients.resize(capacity, nullptr);
    if (mPendingClients.size() < capacity)
        mPendingClients.resize(capacity, nullptr);
}

void SharedClientControl::AddClients(hx::StatBitArray const& clients)
{
    forEachSet(clients, [this](size_t index) {
        if (index >= mClients.size() || index >= mPendingClients.size())
            return;
        delete mClients[index];
        mClients[index] = mPendingClients[index];
        mPendingClients[index] = nullptr;
    });
    mCurrentClients.AssignUnion(0, clients.grid(), 0, 1);
    mSpeedGroups[0].mGroupClients.AssignUnion(0, clients.grid(), 0, 1);
    mClientsAdded += clients.sum();
}

int SharedClientControl::removeClients(hx::StatBitArray const& clients)
{
    forEachSet(clients, [this](size_t index) {
        if (index >= mClients.size())
            return;
        delete mClients[index];
        mClients[index] = nullptr;
    });
    for (SpeedGroupState& group : mSpeedGroups)
        group.mGroupClients.AssignSubtract(0, clients.grid(), 0, 1);
    mCurrentClients.AssignSubtract(0, clients.grid(), 0, 1);
    mReadyClients.AssignSubtract(0, clients.grid(), 0, 1);
    mClientsRemoved += clients.sum();
    return clients.sum();
}

bool SharedClientControl::checkConsistency() const
{
    return mCurrentClients.bitArrayInBitArray(mReadyClients) == 1;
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
    out << hx::tab << "received Bytes: " << control.mDataIn << std::endl;
    out << hx::tab << "send Bytes: "
        << "??" << std::endl;
    out << hx::tab << "Clients, added: " << control.mClientsAdded << ", removed: " << control.mClientsRemoved
        << ", current: " << unsigned(control.mCurrentClients.sum())
        << ", switched speed-group: " << control.mSpeedGroupChanges << std::endl;
    out << hx::tab << "received single rows: " << control.mReceivedSingleRows
        << ", received multiple rows: " << control.mReceivedMultipleRows << std::endl;
    return out;
}

} // namespace service
