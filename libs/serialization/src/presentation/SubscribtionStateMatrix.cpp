#include "presentation/SubscribtionStateMatrix.h"

#include "presentation/RemoteClock.h"
#include "presentation/SerializationContext.h"

namespace sl {

namespace {

bool clientRowSet(hx::StatBitArray const& bits)
{
    return bits.size().y >= SubscribtionStateMatrix::cRows
        && bits.rowCounts()[SubscribtionStateMatrix::CLIENT_ROOT_SUBSCRIBER] > 0;
}

} // namespace

SubscribtionStateMatrix::SubscribtionStateMatrix()
    : hx::StatBitArray(hx::Point { 0, 0 })
{
}

SubscribtionStateMatrix::~SubscribtionStateMatrix() = default;

template <class Change> void SubscribtionStateMatrix::change(Change const& body)
{
    hx::threading::ScopedLock lock(*this);
    bool before = clientRowSet(*this);
    body();
    if (clientRowSet(*this) != before)
        mClientStateChangeTime = remoteTimeMs();
}

void SubscribtionStateMatrix::adjustMinimumBitMaskSize(int32_t width)
{
    hx::threading::ScopedLock lock(*this);
    if (size().x < width || size().y < cRows)
        Resize(hx::Point { std::max(size().x, (width + 63) / 64 * 64), cRows });
}

void SubscribtionStateMatrix::Set(int32_t channel, PropertyKey key)
{
    if (channel < 0)
        return;
    change([&] {
        adjustMinimumBitMaskSize(channel + 1);
        hx::StatBitArray::Set(unsigned(channel), unsigned(key));
    });
}

void SubscribtionStateMatrix::Reset(int32_t channel, PropertyKey key)
{
    if (channel < 0)
        return;
    change([&] { hx::StatBitArray::Reset(unsigned(channel), unsigned(key)); });
}

void SubscribtionStateMatrix::AssignUnion(PropertyKey dstRow, hx::BitArray const& bits, int srcRow, int count)
{
    change([&] {
        adjustMinimumBitMaskSize(bits.size().x);
        hx::StatBitArray::AssignUnion(dstRow, bits, srcRow, count);
    });
}

void SubscribtionStateMatrix::AssignSubtract(PropertyKey dstRow, hx::BitArray const& bits, int srcRow, int count)
{
    change([&] {
        adjustMinimumBitMaskSize(bits.size().x);
        hx::StatBitArray::AssignSubtract(dstRow, bits, srcRow, count);
    });
}

void SubscribtionStateMatrix::ResetColumn(int32_t channel)
{
    if (channel < 0 || channel >= size().x)
        return;
    change([&] {
        for (int row = 0; row < size().y; ++row)
            hx::StatBitArray::Reset(unsigned(channel), unsigned(row));
    });
}

void SubscribtionStateMatrix::ResetRow(PropertyKey key)
{
    change([&] {
        hx::BitArray copy = grid();
        hx::StatBitArray::AssignSubtract(key, copy, key, 1);
    });
}

void SubscribtionStateMatrix::Reset()
{
    change([&] { hx::StatBitArray::Reset(); });
}

uint32_t SubscribtionStateMatrix::getSetPositions(PropertyKey key) const
{
    hx::threading::ScopedLock lock(*this);
    return key < size().y ? uint32_t(rowCounts()[key]) : 0u;
}

int SubscribtionStateMatrix::bitArrayInBitArray(PropertyKey key, hx::StatBitArray const& set) const
{
    hx::threading::ScopedLock lock(*this);
    SerializationContext* context = SerializationContext::GetSerializationContext();
    hx::StatBitArray* row = context->PushStatBitArray(uint32_t(std::max(size().x, set.size().x)));
    if (key < size().y)
        row->Assign(0, *this, key, 1);
    int answer = row->sum() == 0 && set.sum() > 0 ? 0 : row->bitArrayInBitArray(set);
    context->PopStatBitArray();
    return answer;
}

bool SubscribtionStateMatrix::hasClientRootSubscriber() const
{
    hx::threading::ScopedLock lock(*this);
    return clientRowSet(*this);
}

bool SubscribtionStateMatrix::hasClientRootSubscriber(int32_t channel) const
{
    hx::threading::ScopedLock lock(*this);
    return channel >= 0 && size().y >= cRows && get(unsigned(channel), CLIENT_ROOT_SUBSCRIBER);
}

void SubscribtionStateMatrix::updateStateChangeTime(bool hadClients)
{
    hx::threading::ScopedLock lock(*this);
    if (hadClients != clientRowSet(*this))
        mClientStateChangeTime = remoteTimeMs();
}

void SubscribtionStateMatrix::copyBitsFrom(SubscribtionStateMatrix const& other)
{
    hx::threading::ScopedLock theirs(other);
    hx::threading::ScopedLock mine(*this);
    static_cast<hx::StatBitArray&>(*this) = static_cast<hx::StatBitArray const&>(other);
    mClientStateChangeTime = other.mClientStateChangeTime;
}

} // namespace sl
