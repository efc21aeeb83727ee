// testpeer::Awaited: one answer, given on another thread (the model's, a transport's) and awaited on
// the main thread within cHandlerBound; the first answer given counts.
#pragma once

#include "Commands.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace testpeer {

template <class T> class Awaited {
public:
    void give(T value)
    {
        std::lock_guard lock(mMutex);
        if (!mValue)
            mValue = std::move(value);
        mGiven.notify_all();
    }
    // Nothing when no answer came in time.
    std::optional<T> wait()
    {
        std::unique_lock lock(mMutex);
        mGiven.wait_for(lock, cHandlerBound, [this] { return mValue.has_value(); });
        return mValue;
    }

private:
    std::mutex mMutex;
    std::condition_variable mGiven;
    std::optional<T> mValue;
};

} // namespace testpeer
