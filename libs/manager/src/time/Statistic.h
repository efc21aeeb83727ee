// Small measuring tools on the microsecond clock: StopWatch with StopWatchCounter (count, total,
// longest, shortest interval), MonitorCallDuration (a profile log line for a call that overran
// its limit) and UniformDistribution (a fixed-width histogram, registered in a process-wide set
// so a dump can find distributions by wildcard key and add them up).
// Watches, counters, monitors and the counts of a distribution belong to one thread at a time and
// take no lock; only the registration set is locked.
#pragma once

#include "threading/Lockable.h"

#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

namespace hx::time {

struct StopWatchCounter {
    uint32_t count = 0;
    uint64_t total = 0;
    uint64_t longest = 0;
    uint64_t shortest = 0; // 0 until the first interval

    void reset() { *this = StopWatchCounter(); }
};

class StopWatch {
public:
    StopWatch(StopWatchCounter& counter, bool start);
    // Reports to `counter`, continuing the other watch's interval.
    StopWatch(StopWatchCounter& counter, StopWatch const& other);
    StopWatch(StopWatch const&) = delete;
    StopWatch& operator=(StopWatch const&) = delete;
    // Records a running interval.
    ~StopWatch();

    uint64_t Start();
    void Stop();
    bool isRunning() const { return mStart != 0; }
    uint32_t intermediateQs() const;
    uint32_t intermediateMs() const;

private:
    uint64_t mStart = 0;
    StopWatchCounter& mCounter;
};

class MonitorCallDuration {
public:
    // The name's text is not copied: it must outlive the guard.
    MonitorCallDuration(std::string const& name, uint32_t limitQs);
    MonitorCallDuration(char const* name, uint32_t limitQs);
    MonitorCallDuration(MonitorCallDuration const&) = delete;
    MonitorCallDuration& operator=(MonitorCallDuration const&) = delete;
    // Logs "call too '<name>' lasts for more than <ms>ms, ..." at LogProfile when overdue.
    ~MonitorCallDuration();

    // Microseconds beyond the limit, 0 within it.
    uint32_t isOverdueQs() const;

private:
    uint32_t elapsedQs() const;

    char const* mName;
    uint32_t mLimitQs;
    uint64_t mStart;
};

class UniformDistribution {
public:
    UniformDistribution() = default;
    UniformDistribution(UniformDistribution const&) = default;
    UniformDistribution& operator=(UniformDistribution const&) = default;
    // Unregisters.
    virtual ~UniformDistribution();

    void addprobe(float x);
    void reset();
    void registerSelf();
    void unregisterSelf();
    std::vector<uint32_t> range() const { return mSegments; }
    uint32_t lower_range() const { return mBelow; }
    uint32_t upper_range() const { return mAbove; }
    std::ostream& write(std::ostream& out) const;

    // Appends copies of the registered distributions whose key matches the wildcard pattern.
    static void find(std::vector<UniformDistribution>* out, char const* pattern);
    static UniformDistribution sum_up(std::vector<UniformDistribution> const& members);
    static void insert(UniformDistribution* distribution);
    static void erase(UniformDistribution* distribution);

    std::vector<uint32_t> mSegments;
    uint32_t mBelow = 0;
    uint32_t mAbove = 0;
    float mLowerBound = 0;
    float mUpperBound = 0;
    float mWidth = 0;
    int mSegmentCount = 0;
    char const* mDescription = nullptr;
    char const* mKey = nullptr;
};

std::ostream& operator<<(std::ostream& out, UniformDistribution const& distribution);

extern threading::CreateLockableType<std::set<UniformDistribution*>> gUniformDistributionSet;

} // namespace hx::time
