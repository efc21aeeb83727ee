#include "presentation/RequestChannels.h"

#include "presentation/AddressLabel.h"

namespace sl {

void RequestChannels::noteCall(AddressLabel const& label, int32_t modifier, bool named)
{
    if (modifier & REPLY_CHANNEL)
        return;
    if (!named && !(modifier & (HOME_CHANNEL | ALL_CHANNELS)))
        return;
    int32_t const destination = label.GetSingleCastAddress();
    if (destination == -1)
        mEveryChannel = true;
    else if (destination >= 0)
        add(destination);
}

void RequestChannels::add(int32_t channel)
{
    if (channel < 0)
        return;
    if (channel < cWordBits) {
        mLow.fetch_or(uint64_t(1) << channel);
        return;
    }
    std::lock_guard lock(mMutex);
    mHigh.insert(channel);
}

void RequestChannels::remove(int32_t channel)
{
    if (channel < 0)
        return;
    if (channel < cWordBits) {
        mLow.fetch_and(~(uint64_t(1) << channel));
        return;
    }
    std::lock_guard lock(mMutex);
    mHigh.erase(channel);
}

bool RequestChannels::contains(int32_t channel) const
{
    if (channel < 0)
        return false;
    if (mEveryChannel.load())
        return true;
    if (channel < cWordBits)
        return (mLow.load() >> channel) & 1;
    std::lock_guard lock(mMutex);
    return mHigh.count(channel) != 0;
}

} // namespace sl
