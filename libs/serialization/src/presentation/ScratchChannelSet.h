// sl::ScratchChannelSet: a one-row set of channel ids borrowed from the calling thread's
// serialization context for one scope (no allocation after warm-up), with the few operations the
// subscription bookkeeping needs. Used on one thread; scopes nest and end in reverse order.
#pragma once

#include "mem/StatBitArray.h"
#include "presentation/SerializationContext.h"

#include <algorithm>
#include <cstdint>

namespace sl {

class ScratchChannelSet {
public:
    explicit ScratchChannelSet(int32_t width)
        : mContext(SerializationContext::GetSerializationContext())
        , mSet(mContext->PushStatBitArray(uint32_t(std::max(width, 1))))
    {
    }
    ScratchChannelSet(ScratchChannelSet const&) = delete;
    ScratchChannelSet& operator=(ScratchChannelSet const&) = delete;
    ~ScratchChannelSet() { mContext->PopStatBitArray(); }

    hx::StatBitArray& bits() const { return *mSet; }
    int32_t width() const { return mSet->size().x; }
    bool empty() const { return mSet->sum() == 0; }
    bool has(int32_t channel) const { return channel >= 0 && channel < width() && mSet->get(unsigned(channel), 0); }
    void set(int32_t channel)
    {
        if (channel >= 0 && channel < width())
            mSet->Set(unsigned(channel), 0u);
    }
    void reset(int32_t channel)
    {
        if (channel >= 0 && channel < width())
            mSet->Reset(unsigned(channel), 0u);
    }
    // Adds the channels of one row of `source` (as far as this set reaches).
    void addRow(hx::StatBitArray const& source, int row)
    {
        if (row >= source.size().y)
            return;
        int32_t const end = std::min(width(), source.size().x);
        for (int32_t c = 0; c < end; ++c)
            if (source.get(unsigned(c), unsigned(row)))
                set(c);
    }
    // Keeps only the channels that are also in row `row` of `other`.
    void keepRow(hx::StatBitArray const& other, int row)
    {
        for (int32_t c = 0; c < width(); ++c) {
            bool inOther = row < other.size().y && c < other.size().x && other.get(unsigned(c), unsigned(row));
            if (has(c) && !inOther)
                reset(c);
        }
    }
    template <class F> void forEach(F const& visit) const
    {
        for (int32_t c = 0; c < width(); ++c)
            if (has(c))
                visit(c);
    }

private:
    SerializationContext* mContext;
    hx::StatBitArray* mSet;
};

} // namespace sl
