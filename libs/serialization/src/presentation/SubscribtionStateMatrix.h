// sl::SubscribtionStateMatrix (sl::IExternizable::SubscribtionStateMatrix): which channels subscribe
// to one remote object and in which role, four rows (SUBSCRIBER, ROOT_SUBSCRIBER,
// WEAK_ROOT_SUBSCRIBER, CLIENT_ROOT_SUBSCRIBER) by one column per channel id. It also keeps the time
// the client-root row last went from empty to non-empty or back, from which the automatic life
// cycle measures its delay. Owned by its object; every operation takes the matrix's recursive lock,
// so any thread may use it; it never calls out while holding the lock. Columns grow in steps of 64
// and never shrink.
#pragma once

#include "mem/StatBitArray.h"
#include "threading/Lockable.h"

#include <cstdint>

namespace sl {

class SubscribtionStateMatrix : public hx::StatBitArray, public hx::threading::Lockable {
public:
    enum PropertyKey { SUBSCRIBER = 0, ROOT_SUBSCRIBER = 1, WEAK_ROOT_SUBSCRIBER = 2, CLIENT_ROOT_SUBSCRIBER = 3 };
    static constexpr int cRows = 4;

    SubscribtionStateMatrix();
    SubscribtionStateMatrix(SubscribtionStateMatrix const&) = delete;
    SubscribtionStateMatrix& operator=(SubscribtionStateMatrix const&) = delete;
    virtual ~SubscribtionStateMatrix();

    void Set(int32_t channel, PropertyKey key);
    void Reset(int32_t channel, PropertyKey key);
    void AssignUnion(PropertyKey dstRow, hx::BitArray const& bits, int srcRow, int count);
    void AssignSubtract(PropertyKey dstRow, hx::BitArray const& bits, int srcRow, int count);
    void ResetColumn(int32_t channel);
    void ResetRow(PropertyKey key);
    void Reset();
    void adjustMinimumBitMaskSize(int32_t width);

    uint32_t getSetPositions(PropertyKey key) const;
    // The subset test of the given set against the row (1 all, 2 some, 0 none).
    int bitArrayInBitArray(PropertyKey key, hx::StatBitArray const& set) const;
    bool hasClientRootSubscriber() const;
    bool hasClientRootSubscriber(int32_t channel) const;
    void updateStateChangeTime(bool hadClients);

    // Copies the bits, the client time stays the receiver's own.
    void copyBitsFrom(SubscribtionStateMatrix const& other);

    // ms of hx::time::time_ms; all ones until the client row first changes.
    uint64_t mClientStateChangeTime = ~uint64_t(0);

private:
    template <class Change> void change(Change const& body);
};

} // namespace sl
