// A tunnel client event loop on a thread of its own, for tests that drive it from outside with
// plain sockets. Objects built on the loop are touched only through call(), which runs a function
// on the loop thread and waits (bounded) for its result.
#pragma once

#include "tunnel/Context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace tx::test {

class LoopThread {
public:
    LoopThread()
    {
        mKeepAlive = context.postTimed([] {}, 600000);
    }
    ~LoopThread() { join(); }

    void start()
    {
        mThread = std::thread([this] { context.run(); });
    }
    void join()
    {
        if (!mThread.joinable())
            return;
        context.stop();
        mThread.join();
    }

    template <typename F> auto call(F fn) -> decltype(fn())
    {
        using R = decltype(fn());
        auto promise = std::make_shared<std::promise<R>>();
        auto future = promise->get_future();
        context.post([promise, fn]() mutable {
            if constexpr (std::is_void_v<R>) {
                fn();
                promise->set_value();
            } else {
                promise->set_value(fn());
            }
        });
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the loop did not answer";
            std::_Exit(1);
        }
        return future.get();
    }

    Context context;

private:
    std::shared_ptr<boost::asio::deadline_timer> mKeepAlive;
    std::thread mThread;
};

} // namespace tx::test
