// A clock and time-out list in place of the process's for the reconnect delay: the test moves the
// time and fires the time-outs, from its own thread or another, the way the timer's thread does.
#pragma once

#include "domainmodel/online/impl/ConnectionReconnectService.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace application::test {

// The time-out list's contract: ids count up, stop answers whether the time-out was pending, and
// a fired time-out is no longer pending.
class FakeTimeOuts {
public:
    dm::ConnectionReconnectService::Clock clock()
    {
        return { [this] {
                    std::lock_guard lock(mMutex);
                    return mNow;
                },
            [this](int delayMs, std::function<void()> const& expiry, std::string const& name) {
                std::lock_guard lock(mMutex);
                long const id = mNextId++;
                mPending[id] = expiry;
                started.push_back(std::to_string(delayMs) + " " + name);
                return id;
            },
            [this](long id) {
                std::lock_guard lock(mMutex);
                ++stops;
                return mPending.erase(id) == 1;
            } };
    }
    void advance(uint64_t ms)
    {
        std::lock_guard lock(mMutex);
        mNow += ms;
    }
    size_t pending()
    {
        std::lock_guard lock(mMutex);
        return mPending.size();
    }
    // Takes the oldest pending time-out out of the list and calls it on the calling thread.
    void fire()
    {
        std::function<void()> expiry;
        {
            std::lock_guard lock(mMutex);
            ASSERT_FALSE(mPending.empty());
            expiry = mPending.begin()->second;
            mPending.erase(mPending.begin());
        }
        expiry();
    }
    // Fires from a thread of its own and returns when it has fired.
    void fireElsewhere()
    {
        std::thread timer([this] { fire(); });
        timer.join();
    }

    std::vector<std::string> started;
    int stops = 0;

private:
    std::mutex mMutex;
    uint64_t mNow = 5000;
    long mNextId = 1;
    std::map<long, std::function<void()>> mPending;
};

} // namespace application::test
