// Neighbour timing of the name resolution: one request and its answer per channel.
#include "presentation/NameResolution.h"

#include "presentation/SerializationContext.h"
#include "time/DateTime.h"

namespace sl {

namespace {

std::string now()
{
    return hx::time::DateTime::Current().ToISO8601_w_MS(true);
}

} // namespace

void NameResolution::requestTiming(int channel)
{
    {
        hx::threading::ScopedWriteLock lock(this);
        mNeighbourTimings[channel] = NeighbourTiming();
    }
    remoteInvoke(
        AddressLabel(channel, cNeighbourFilter), &NameResolution::timingRequest, std::vector<std::string> { now() });
}

void NameResolution::timingRequest(std::vector<std::string> const& times)
{
    std::vector<std::string> answer = times;
    answer.push_back(now());
    remoteInvoke(AddressLabel(SerializationContext::PeekCurrentChannel(), cNeighbourFilter),
        &NameResolution::onTimingResponse, answer);
}

void NameResolution::onTimingResponse(std::vector<std::string> const& times)
{
    // Only a list that went there and back holds both stamps; anything shorter is not an answer.
    if (times.size() < 2)
        return;
    int64_t const t0 = msFromISO8601(times.front());
    int64_t const t1 = msFromISO8601(times.back());
    int64_t const current = hx::time::DateTime::Current().toPosixValueMs();
    hx::threading::ScopedWriteLock lock(this);
    auto timing = mNeighbourTimings.find(SerializationContext::PeekCurrentChannel());
    if (timing == mNeighbourTimings.end())
        return;
    uint64_t const midpoint = (uint64_t(current) + uint64_t(t0)) >> 1;
    timing->second.mTimeOffsetMs = int32_t(int64_t(midpoint) - t1);
    timing->second.mPingMs = int32_t(current - t0);
}

int64_t NameResolution::msFromISO8601(std::string const& text)
{
    bool ok = false;
    hx::time::DateTime const time = hx::time::DateTime::FromISO8601(text, ok, false);
    // A peer's stamp before 1970 or tens of thousands of years ahead is no clock; reading it as 0
    // keeps the offset and ping arithmetic within range.
    constexpr int64_t cMaxSeconds = int64_t(1) << 40;
    if (!ok || time.seconds() < 0 || time.seconds() > cMaxSeconds)
        return 0;
    return time.seconds() * 1000 + time.milliseconds();
}

int NameResolution::getNeighborTimeOffsetMs(int channel) const
{
    hx::threading::ScopedReadLock lock(this);
    auto timing = mNeighbourTimings.find(channel);
    return timing == mNeighbourTimings.end() ? 0 : timing->second.mTimeOffsetMs;
}

int NameResolution::getNeighborPingMs(int channel) const
{
    hx::threading::ScopedReadLock lock(this);
    auto timing = mNeighbourTimings.find(channel);
    return timing == mNeighbourTimings.end() ? 0 : timing->second.mPingMs;
}

void NameResolution::onRemovedSinkConnector(int channel)
{
    {
        hx::threading::ScopedWriteLock lock(this);
        mNeighbourTimings.erase(channel);
    }
    IExternizable::onRemovedSinkConnector(channel);
    OnRemovingChannel(channel);
}

} // namespace sl
