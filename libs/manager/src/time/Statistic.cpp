#include "time/Statistic.h"

#include "FullLog.h"
#include "basic_service.h"
#include "time/Time.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace hx::time {

threading::CreateLockableType<std::set<UniformDistribution*>> gUniformDistributionSet;

StopWatch::StopWatch(StopWatchCounter& counter, bool start)
    : mCounter(counter)
{
    if (start)
        Start();
}

StopWatch::StopWatch(StopWatchCounter& counter, StopWatch const& other)
    : mStart(other.mStart)
    , mCounter(counter)
{
}

StopWatch::~StopWatch()
{
    Stop();
}

uint64_t StopWatch::Start()
{
    mStart = time_qs();
    return mStart;
}

void StopWatch::Stop()
{
    if (!mStart)
        return;
    uint64_t const elapsed = time_qs() - mStart;
    if (mCounter.shortest == 0 || elapsed < mCounter.shortest)
        mCounter.shortest = elapsed;
    mCounter.longest = std::max(mCounter.longest, elapsed);
    mCounter.total += elapsed;
    ++mCounter.count;
    mStart = 0;
}

uint32_t StopWatch::intermediateQs() const
{
    return static_cast<uint32_t>(time_qs() - mStart);
}
uint32_t StopWatch::intermediateMs() const
{
    return intermediateQs() / 1000;
}

MonitorCallDuration::MonitorCallDuration(std::string const& name, uint32_t limitQs)
    : MonitorCallDuration(name.c_str(), limitQs)
{
}

MonitorCallDuration::MonitorCallDuration(char const* name, uint32_t limitQs)
    : mName(name)
    , mLimitQs(limitQs)
    , mStart(time_qs())
{
}

uint32_t MonitorCallDuration::elapsedQs() const
{
    return static_cast<uint32_t>(time_qs() - mStart);
}

uint32_t MonitorCallDuration::isOverdueQs() const
{
    uint32_t const elapsed = elapsedQs();
    return elapsed > mLimitQs ? elapsed - mLimitQs : 0;
}

MonitorCallDuration::~MonitorCallDuration()
{
    uint32_t const elapsed = elapsedQs();
    if (elapsed <= mLimitQs)
        return;
    char text[256];
    std::snprintf(text, size_t(basic_service::set_final_char(text, sizeof text)),
        "call too '%s' lasts for more than %ums, (cpu usage %u%%, (kernel: %u%%, user: %u%%))", mName ? mName : "",
        elapsed / 1000, 0u, 0u, 0u);
    FullLog(LogProfile).stream() << LogPrefix { "libs/manager/src/time/Statistic(118): P-T: $" } << text << std::endl;
}

UniformDistribution::~UniformDistribution()
{
    unregisterSelf();
}

void UniformDistribution::addprobe(float x)
{
    float const position = (x - mLowerBound) / mWidth;
    // Compared as floats first: a huge probe must not overflow the integer.
    if (!(position > -1.0f)) {
        ++mBelow;
        return;
    }
    if (position >= float(mSegmentCount)) {
        ++mAbove;
        return;
    }
    int const i = static_cast<int>(position);
    if (i < 0)
        ++mBelow;
    else if (size_t(i) < mSegments.size())
        ++mSegments[size_t(i)];
    else
        ++mAbove;
}

void UniformDistribution::reset()
{
    mSegments.assign(size_t(std::max(mSegmentCount, 0)), 0);
    mBelow = 0;
    mAbove = 0;
}

void UniformDistribution::registerSelf()
{
    insert(this);
}
void UniformDistribution::unregisterSelf()
{
    erase(this);
}

void UniformDistribution::insert(UniformDistribution* distribution)
{
    threading::ScopedLock guard(gUniformDistributionSet);
    gUniformDistributionSet.insert(distribution);
}

void UniformDistribution::erase(UniformDistribution* distribution)
{
    threading::ScopedLock guard(gUniformDistributionSet);
    gUniformDistributionSet.erase(distribution);
}

std::ostream& UniformDistribution::write(std::ostream& out) const
{
    out << (mDescription ? mDescription : "") << ", exeeds lower bound (<" << mLowerBound << ")," << mSegmentCount
        << " probe segments, exeeds upper bound (>= " << mUpperBound << ")" << std::endl;
    out << mBelow;
    for (uint32_t count : mSegments)
        out << ", " << count;
    return out << ", " << mAbove;
}

std::ostream& operator<<(std::ostream& out, UniformDistribution const& distribution)
{
    return distribution.write(out);
}

void UniformDistribution::find(std::vector<UniformDistribution>* out, char const* pattern)
{
    if (!out)
        return;
    threading::ScopedLock guard(gUniformDistributionSet);
    for (UniformDistribution const* d : gUniformDistributionSet) {
        if (basic_service::EqualsWildcard(d->mKey ? d->mKey : "", pattern ? pattern : "")) {
            out->push_back(*d);
        }
    }
}

UniformDistribution UniformDistribution::sum_up(std::vector<UniformDistribution> const& members)
{
    UniformDistribution sum;
    if (members.empty())
        return sum;
    UniformDistribution const& first = members.front();
    sum.mLowerBound = first.mLowerBound;
    sum.mUpperBound = first.mUpperBound;
    sum.mWidth = first.mWidth;
    sum.mSegmentCount = first.mSegmentCount;
    sum.mDescription = first.mDescription;
    sum.mKey = first.mKey;
    for (auto const& member : members) {
        if (member.mSegments.size() > sum.mSegments.size())
            sum.mSegments.resize(member.mSegments.size(), 0);
        for (size_t i = 0; i < member.mSegments.size(); ++i)
            sum.mSegments[i] += member.mSegments[i];
        sum.mBelow += member.mBelow;
        sum.mAbove += member.mAbove;
    }
    return sum;
}

} // namespace hx::time
