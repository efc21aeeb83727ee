// sl::VectorIdManager: hands out small integer ids and takes them back. A released id is handed
// out again only after a delay, so a late message for a connector that just went does not reach a
// new one that took its id. Fresh ids are made fifty at a time, so id sets stay narrow.
// Any thread: every operation runs under the manager's own lock.
#pragma once

#include "threading/Lockable.h"

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace sl {

class VectorIdManager : public hx::threading::Lockable {
public:
    // Ids 0 to count - 1 are free at first, 0 taken first.
    VectorIdManager(int count, unsigned delayMs);

    int AllocateId();
    void ReleaseId(int id);

private:
    int mNext;
    uint32_t mDelayMs;
    std::vector<int> mFree;
    // (time from which the id may be reused, id), in release order.
    std::deque<std::pair<uint64_t, int>> mReleased;
};

} // namespace sl
