// How often processes wake up: every time a thread goes to sleep the kernel counts a voluntary
// context switch (/proc/<pid>/task/<tid>/status), and a thread that is preempted counts an
// involuntary one, so the growth of both bounds the wake-ups of a span from above, and that of the
// voluntary ones alone counts them without what a busy machine adds. A thread that ends within the
// span is not counted; one that begins in it is counted from its start.
#pragma once

#include "hx_test/Processes.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace hx::test {

struct ThreadSwitches {
    long pid = 0;
    std::string process;
    std::string thread;
    uint64_t switches = 0;
};

// The voluntary and (unless `voluntaryOnly`) the involuntary switches of one thread's status file;
// 0 when it is gone.
inline uint64_t contextSwitchesIn(std::string const& status, bool voluntaryOnly = false)
{
    uint64_t sum = 0;
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
        for (char const* key : { "voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:" }) {
            if (line.rfind(key, 0) == 0 && (!voluntaryOnly || key[0] == 'v'))
                sum += std::strtoull(line.c_str() + std::char_traits<char>::length(key), nullptr, 10);
        }
    }
    return sum;
}

// Every thread of `pids` by its thread id, with its voluntary switches now: its wake-ups.
inline std::map<long, ThreadSwitches> threadSwitches(std::set<long> const& pids)
{
    std::map<long, ThreadSwitches> threads;
    for (long const pid : pids) {
        std::filesystem::path const process = "/proc/" + std::to_string(pid);
        std::string name = procLine(process / "comm");
        name = name.substr(0, name.find('\n'));
        std::error_code error;
        for (auto const& task : std::filesystem::directory_iterator(process / "task", error)) {
            std::string thread = procLine(task.path() / "comm");
            thread = thread.substr(0, thread.find('\n'));
            threads[std::stol(task.path().filename())]
                = { pid, name, thread, contextSwitchesIn(procFile(task.path() / "status"), true) };
        }
    }
    return threads;
}

struct WakeUpCount {
    double perSecond = 0;
    // The threads that woke, the most wakeful first: "process/thread (pid): switches".
    std::string listing;
};

// The wake-ups a second of each group of processes that `groups` names, counted over one `span`;
// each group is asked at the span's start and at its end, and a thread counts when it was seen at
// the end.
inline std::vector<WakeUpCount> wakeUpsOver(
    std::vector<std::function<std::set<long>()>> const& groups, std::chrono::milliseconds span)
{
    std::vector<std::map<long, ThreadSwitches>> before;
    for (auto const& group : groups)
        before.push_back(threadSwitches(group()));
    auto const start = std::chrono::steady_clock::now();
    // A span to measure, not a wait for anything.
    std::this_thread::sleep_for(span);
    std::vector<WakeUpCount> counts;
    for (size_t at = 0; at < groups.size(); ++at) {
        std::map<long, ThreadSwitches> const after = threadSwitches(groups[at]());
        double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::vector<std::pair<uint64_t, std::string>> woken;
        uint64_t sum = 0;
        for (auto const& [tid, thread] : after) {
            auto const was = before[at].find(tid);
            uint64_t const grown = was == before[at].end() ? thread.switches : thread.switches - was->second.switches;
            sum += grown;
            if (grown > 0)
                woken.emplace_back(grown,
                    thread.process + "/" + thread.thread + " (" + std::to_string(thread.pid)
                        + "): " + std::to_string(grown));
        }
        std::sort(woken.rbegin(), woken.rend());
        WakeUpCount count;
        count.perSecond = seconds > 0 ? double(sum) / seconds : 0;
        for (auto const& [grown, line] : woken)
            count.listing += line + "\n";
        counts.push_back(count);
    }
    return counts;
}

// `root` and the processes below it, without those whose name is in `except`.
inline std::set<long> processTreeWithout(long root, std::set<std::string> const& except)
{
    std::set<long> tree = descendantProcesses(root);
    tree.insert(root);
    std::set<long> kept;
    for (long const pid : tree) {
        std::string name = procLine("/proc/" + std::to_string(pid) + "/comm");
        if (!except.count(name.substr(0, name.find('\n'))))
            kept.insert(pid);
    }
    return kept;
}

} // namespace hx::test
