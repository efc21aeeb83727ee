// Helpers of fuzz targets that drive threaded code: one worker thread object for the whole run,
// made on first use and ended at exit together with the process's layer timer (whose thread must
// end before the statics go), running one input on it, and a check that ends the run at once when
// an oracle fails.
#pragma once

#include "hx_test/Workers.h"

#include "time/LayerTimer.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace hx::test {

inline Worker& fuzzWorker(char const* name)
{
    static Worker* worker = nullptr;
    if (!worker) {
        worker = new Worker(name);
        std::atexit([] {
            delete worker;
            hx::time::LayerTimer::releaseSingleton();
        });
    }
    return *worker;
}

// Runs `body` on `worker`, then what it posted there, and returns once the worker has let go of
// those tasks as well. libFuzzer counts the blocks an input takes and gives back while it runs; a
// task the worker frees after the input returned counts as kept, and every input that keeps a
// block is run once more under the leak checker, which scans the whole heap: with the tasks'
// release inside the input, only inputs that really keep memory pay for that.
inline void runInput(threading::ThreadObj& worker, std::function<void()> body)
{
    Latch ran;
    SmartPtr<delegate::Foo_w_ArgsBase> const job = task([&ran, &body, &worker] {
        body();
        worker.runTasksUntil([&worker] { return worker.hasEmptyQueue(); }, 1000);
        ran.open();
    });
    if (!worker.post(job).second)
        return;
    ran.wait();
    // The worker drops its reference right after the task ran; the bound only keeps a stuck worker
    // from hanging the run (the leak checker then merely runs more often).
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (job->getRefCount() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

inline void fuzzRequire(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace hx::test
