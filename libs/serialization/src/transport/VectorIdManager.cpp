#include "transport/VectorIdManager.h"

#include "time/Time.h"

namespace sl {

VectorIdManager::VectorIdManager(int count, unsigned delayMs)
    : mNext(count)
    , mDelayMs(delayMs)
{
    for (int id = count - 1; id >= 0; --id) {
        mFree.push_back(id);
    }
}

int VectorIdManager::AllocateId()
{
    hx::threading::ScopedLock lock(this);
    if (!mReleased.empty() && mReleased.front().first < hx::time::time_ms()) {
        int id = mReleased.front().second;
        mReleased.pop_front();
        return id;
    }
    if (mFree.empty()) {
        for (int id = mNext + 49; id >= mNext; --id) {
            mFree.push_back(id);
        }
        mNext += 50;
    }
    int id = mFree.back();
    mFree.pop_back();
    return id;
}

void VectorIdManager::ReleaseId(int id)
{
    hx::threading::ScopedLock lock(this);
    mReleased.emplace_back(hx::time::time_ms() + mDelayMs, id);
}

} // namespace sl
