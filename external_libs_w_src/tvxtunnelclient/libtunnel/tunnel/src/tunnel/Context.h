// The event context of one tunnel client: the Boost.Asio loop every socket, timer and resolver of
// the client lives on, one-shot timers, the 10 ms poll of the HTTP transfer contexts, and the table
// of live callable objects that lets a late completion find out that its object is gone.
// Owned by the application; created before and destroyed after every object built on it.
// Thread: everything but stop() and post() runs on the thread that calls run(), checked in debug
// builds while the loop runs (TX_CHECK_THREAD); nothing here is locked.
#pragma once

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <unordered_map>

namespace tx {

class CallableBase;
class HttpContext;

class Context {
public:
    Context();
    ~Context();
    Context(Context const&) = delete;
    Context& operator=(Context const&) = delete;

    boost::asio::io_context& ioService() { return mIo; }

    // Runs the loop on the calling thread until it is stopped or has no work left.
    void run();
    // Like run(), but stops the loop after ms; true when that limit stopped it.
    bool run(int ms);
    // Stops the loop; safe from any thread.
    void stop() { mIo.stop(); }
    // True while no loop runs, or when called on the thread that runs it.
    bool onLoopThread() const;

    // Runs fn on the loop after ms unless the returned timer is cancelled first.
    std::shared_ptr<boost::asio::deadline_timer> postTimed(std::function<void()> fn, int ms);
    // Queues handler to run on the loop after the current handler; never inline.
    template <typename Handler> void post(Handler&& handler) { boost::asio::post(mIo, std::forward<Handler>(handler)); }

    void registerHttpContext(HttpContext* http);
    void unregisterHttpContext(HttpContext* http);
    void prepareNextUpdateCallback();
    void checkUpdatesCallback(boost::system::error_code const& error);

    int64_t registerCallableBase(CallableBase& callable);
    void unregisterCallableBase(CallableBase& callable);
    bool lockCallableBase(int64_t id, CallableBase* callable);
    void unlockCallableBase(CallableBase* callable);

    int updatePeriod = 10;

private:
    // Declared before the loop so that objects destroyed with queued handlers can still unregister.
    std::unordered_map<int64_t, CallableBase*> mCallables;
    std::set<HttpContext*> mUpdateSet;
    int64_t mNextCallableId = 1;
    // The thread inside run(); empty between runs.
    std::atomic<std::thread::id> mLoopThread {};
    boost::asio::io_context mIo;
    boost::asio::deadline_timer mUpdateTimer;
};

// Base of every object that hands its member functions out as completion handlers. Registered
// with its context for its whole life; ids are never reused.
class CallableBase {
public:
    explicit CallableBase(Context& context)
        : mContext(context)
        , mCallableId(context.registerCallableBase(*this))
    {
    }
    ~CallableBase() { mContext.unregisterCallableBase(*this); }
    CallableBase(CallableBase const&) = delete;
    CallableBase& operator=(CallableBase const&) = delete;

    Context& context() const { return mContext; }
    int64_t callableId() const { return mCallableId; }

private:
    Context& mContext;
    int64_t mCallableId;
};

// A completion handler that runs its call only while the object it was made for still exists.
template <typename F> class CheckCall {
public:
    CheckCall(CallableBase& object, F call)
        : mCall(std::move(call))
        , mId(object.callableId())
        , mObject(&object)
        , mContext(&object.context())
    {
    }

    template <typename... Args> void operator()(Args&&... args) const
    {
        if (!mContext->lockCallableBase(mId, mObject))
            return;
        mCall(std::forward<Args>(args)...);
        mContext->unlockCallableBase(mObject);
    }

private:
    mutable F mCall;
    int64_t mId;
    CallableBase* mObject;
    Context* mContext;
};

template <typename F> CheckCall<std::decay_t<F>> checkCall(CallableBase& object, F&& call)
{
    return CheckCall<std::decay_t<F>>(object, std::forward<F>(call));
}

} // namespace tx
