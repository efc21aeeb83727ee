// Helpers of fuzz targets that drive threaded code: one worker thread object for the whole run,
// made on first use and ended at exit together with the process's layer timer (whose thread must
// end before the statics go), and a check that ends the run at once when an oracle fails.
#pragma once

#include "hx_test/Workers.h"

#include "time/LayerTimer.h"

#include <cstdlib>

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

inline void fuzzRequire(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace hx::test
