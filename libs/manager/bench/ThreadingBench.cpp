// Cross-thread hand-over: posting tasks to a thread object, and emitting a signal whose slot runs
// on another thread, each beside a plain mutex-and-condition-variable queue of std::function
// served by one consumer thread. Every run hands 1000 calls over and then waits, on both sides in
// the same way, until a last item queued behind them has run and woken the waiting thread once.
#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "delegate/Task.h"
#include "threading/CountableEvent.h"
#include "threading/ThreadObj.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace {

constexpr int cBatch = 1000;

// The reference: one consumer thread draining a locked deque.
class PlainQueue {
public:
    PlainQueue()
        : mConsumer([this] { run(); })
    {
    }
    ~PlainQueue()
    {
        {
            std::lock_guard lock(mMutex);
            mStop = true;
        }
        mWake.notify_one();
        mConsumer.join();
    }
    void push(std::function<void()> work)
    {
        {
            std::lock_guard lock(mMutex);
            mQueue.push_back(std::move(work));
        }
        mWake.notify_one();
    }
    // Queues a last item behind everything pushed so far and waits until it has run.
    void drain()
    {
        push([this] {
            {
                std::lock_guard lock(mMutex);
                mDrained = true;
            }
            mDrainedChanged.notify_one();
        });
        std::unique_lock lock(mMutex);
        mDrainedChanged.wait(lock, [this] { return mDrained; });
        mDrained = false;
    }

private:
    void run()
    {
        std::unique_lock lock(mMutex);
        for (;;) {
            mWake.wait(lock, [this] { return mStop || !mQueue.empty(); });
            if (mQueue.empty()) {
                return;
            }
            std::function<void()> work = std::move(mQueue.front());
            mQueue.pop_front();
            lock.unlock();
            work();
            lock.lock();
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mDrainedChanged;
    std::deque<std::function<void()>> mQueue;
    bool mDrained = false;
    bool mStop = false;
    std::thread mConsumer;
};

class Consumer : public hx::threading::ThreadObj {
public:
    Consumer()
        : ThreadObj("consumer", false, true)
    {
        Start();
    }
    ~Consumer() override { FinishThread(); }
};

// Queues an empty task behind everything posted so far and waits until it has run.
void drain(hx::threading::ThreadObj& consumer)
{
    SmartPtr<hx::threading::CountableEvent> done(new hx::threading::CountableEvent(1));
    consumer.post(new hx::delegate::FunctorBox<std::function<void()>>([] {}, nullptr, done));
    hx::threading::WaitForObject(done, hx::threading::cInfinite);
}

// What the consumer adds up sits on a cache line of its own: next to the producer's locals it
// would measure false sharing instead of the hand-over.
struct alignas(64) Sum {
    long value = 0;
};

class Counter : public hx::delegate::CallBack {
public:
    ~Counter() override { disconnect_all(); }
    void onValue(int value) { sum.value += value; }
    Sum sum;
};

void PostAndRun_ThreadObj(benchmark::State& state)
{
    Consumer consumer;
    Sum sum;
    for (auto _ : state) {
        for (int i = 0; i < cBatch; ++i) {
            consumer.post(new hx::delegate::FunctorBox<std::function<void()>>([&sum, i] { sum.value += i; }));
        }
        drain(consumer);
    }
    benchmark::DoNotOptimize(sum.value);
    state.SetItemsProcessed(state.iterations() * cBatch);
}

void PostAndRun_PlainQueue(benchmark::State& state)
{
    PlainQueue queue;
    Sum sum;
    for (auto _ : state) {
        for (int i = 0; i < cBatch; ++i) {
            queue.push([&sum, i] { sum.value += i; });
        }
        queue.drain();
    }
    benchmark::DoNotOptimize(sum.value);
    state.SetItemsProcessed(state.iterations() * cBatch);
}

void SignalToOtherThread(benchmark::State& state)
{
    Consumer consumer;
    Counter counter;
    hx::delegate::signal<void(int)> changed;
    changed.connect(&counter, &Counter::onValue, consumer.getInfo());
    for (auto _ : state) {
        for (int i = 0; i < cBatch; ++i) {
            changed(i);
        }
        drain(consumer);
    }
    benchmark::DoNotOptimize(counter.sum.value);
    state.SetItemsProcessed(state.iterations() * cBatch);
}

void SignalToOtherThread_PlainQueue(benchmark::State& state)
{
    PlainQueue queue;
    Counter counter;
    for (auto _ : state) {
        for (int i = 0; i < cBatch; ++i) {
            queue.push([&counter, i] { counter.onValue(i); });
        }
        queue.drain();
    }
    benchmark::DoNotOptimize(counter.sum.value);
    state.SetItemsProcessed(state.iterations() * cBatch);
}

} // namespace

BENCHMARK(PostAndRun_ThreadObj)->UseRealTime();
BENCHMARK(PostAndRun_PlainQueue)->UseRealTime();
BENCHMARK(SignalToOtherThread)->UseRealTime();
BENCHMARK(SignalToOtherThread_PlainQueue)->UseRealTime();
