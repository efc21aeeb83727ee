// Punctuality of a periodic timer of 1000 ms: it should post every 63 ticks of 16 ms, that is
// every 1008 ms. Over 20 periods the mean and the largest deviation from 1008 ms are reported
// (goal: within one tick, 16 ms), beside a plain sleep_until loop on the same grid as reference.
#include "delegate/Task.h"
#include "threading/ThreadObj.h"
#include "time/LayerTimer.h"
#include "time/PeriodicTimer.h"
#include "time/Time.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int cPeriods = 20;
constexpr double cExpectedMs = 1008.0;

class Worker : public hx::threading::ThreadObj {
public:
    Worker()
        : ThreadObj("timer-bench", false, true)
    {
        Start();
    }
    ~Worker() override { FinishThread(); }
};

void report(benchmark::State& state, std::vector<uint64_t> const& timesQs, char const* what)
{
    double sum = 0;
    double largest = 0;
    for (size_t i = 1; i < timesQs.size(); ++i) {
        double const deviation = std::fabs(double(timesQs[i] - timesQs[i - 1]) / 1000.0 - cExpectedMs);
        sum += deviation;
        largest = std::max(largest, deviation);
    }
    double const mean = sum / double(timesQs.size() - 1);
    state.counters["mean_dev_ms"] = mean;
    state.counters["max_dev_ms"] = largest;
    std::printf("%s: %d periods, mean deviation %.2f ms, max deviation %.2f ms from %.0f ms\n", what, cPeriods, mean,
        largest, cExpectedMs);
}

void BM_PeriodicTimer1000ms(benchmark::State& state)
{
    for (auto _ : state) {
        std::mutex lock;
        std::condition_variable done;
        std::vector<uint64_t> times;
        Worker worker;
        hx::time::PeriodicTimer timer;
        SmartPtr<hx::delegate::Foo_w_ArgsBase> task = new hx::delegate::FunctorBox<std::function<void()>>([&] {
            std::lock_guard guard(lock);
            times.push_back(hx::time::time_qs());
            done.notify_all();
        });
        task->setThreadContext(worker.getInfo());
        // Without the first, immediate posting: only the timer's own ones are measured.
        timer.start_wo_initialCall(task, 1000, "bench", hx::time::LayerTimer::QP_NORMAL);
        {
            std::unique_lock guard(lock);
            done.wait(guard, [&] { return times.size() > cPeriods; });
        }
        timer.awaitLastCallAndStop();
        report(state, times, "periodic timer");
    }
    hx::time::LayerTimer::releaseSingleton();
}
BENCHMARK(BM_PeriodicTimer1000ms)->Iterations(1)->Unit(benchmark::kSecond);

void BM_SleepUntilReference(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<uint64_t> times;
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i <= cPeriods; ++i) {
            next += std::chrono::milliseconds(1008);
            std::this_thread::sleep_until(next);
            times.push_back(hx::time::time_qs());
        }
        report(state, times, "sleep_until");
    }
}
BENCHMARK(BM_SleepUntilReference)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
