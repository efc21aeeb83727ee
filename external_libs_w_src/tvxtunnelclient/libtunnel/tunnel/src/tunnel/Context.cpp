#include "tunnel/Context.h"

#include "tunnel/HttpContext.h"
#include "tunnel/ThreadCheck.h"

#include <boost/asio/error.hpp>

#include <vector>

namespace tx {

namespace {

void stopIoService(bool* limitReached, boost::asio::io_context* io, boost::system::error_code const& error)
{
    if (error)
        return;
    *limitReached = true;
    io->stop();
}

void executePost(std::shared_ptr<boost::asio::deadline_timer> const&, std::function<void()> const& fn,
    boost::system::error_code const& error)
{
    if (error)
        return;
    fn();
}

// Marks the calling thread as the loop's for the length of a run.
class LoopThreadScope {
public:
    explicit LoopThreadScope(std::atomic<std::thread::id>& thread)
        : mThread(thread)
    {
        mThread = std::this_thread::get_id();
    }
    ~LoopThreadScope() { mThread = std::thread::id(); }
    LoopThreadScope(LoopThreadScope const&) = delete;
    LoopThreadScope& operator=(LoopThreadScope const&) = delete;

private:
    std::atomic<std::thread::id>& mThread;
};

} // namespace

Context::Context()
    : mUpdateTimer(mIo)
{
}

Context::~Context() = default;

void Context::run()
{
    LoopThreadScope loop(mLoopThread);
    mIo.restart();
    mIo.run();
}

bool Context::run(int ms)
{
    LoopThreadScope loop(mLoopThread);
    mIo.restart();
    bool limitReached = false;
    {
        boost::asio::deadline_timer limit(mIo, boost::posix_time::milliseconds(ms));
        limit.async_wait([&limitReached, this](
                             boost::system::error_code const& error) { stopIoService(&limitReached, &mIo, error); });
        mIo.run();
    }
    // A cancelled limit's handler may still run later; with its error it touches nothing.
    return limitReached;
}

bool Context::onLoopThread() const
{
    std::thread::id loop = mLoopThread;
    return loop == std::thread::id() || loop == std::this_thread::get_id();
}

std::shared_ptr<boost::asio::deadline_timer> Context::postTimed(std::function<void()> fn, int ms)
{
    TX_CHECK_THREAD(*this, "Context::postTimed");
    auto timer = std::make_shared<boost::asio::deadline_timer>(mIo, boost::posix_time::milliseconds(ms));
    timer->async_wait(
        [timer, fn = std::move(fn)](boost::system::error_code const& error) { executePost(timer, fn, error); });
    return timer;
}

void Context::registerHttpContext(HttpContext* http)
{
    TX_CHECK_THREAD(*this, "Context::registerHttpContext");
    mUpdateSet.insert(http);
    prepareNextUpdateCallback();
}

void Context::unregisterHttpContext(HttpContext* http)
{
    TX_CHECK_THREAD(*this, "Context::unregisterHttpContext");
    mUpdateSet.erase(http);
}

void Context::prepareNextUpdateCallback()
{
    mUpdateTimer.expires_from_now(boost::posix_time::milliseconds(updatePeriod));
    mUpdateTimer.async_wait([this](boost::system::error_code const& error) { checkUpdatesCallback(error); });
}

void Context::checkUpdatesCallback(boost::system::error_code const& error)
{
    if (error || mUpdateSet.empty())
        return;
    std::vector<HttpContext*> contexts(mUpdateSet.begin(), mUpdateSet.end());
    for (HttpContext* http : contexts) {
        // A context may leave, or be destroyed, during an earlier one's callbacks.
        if (mUpdateSet.count(http) != 0)
            http->checkForHandledTransfers();
    }
    prepareNextUpdateCallback();
}

int64_t Context::registerCallableBase(CallableBase& callable)
{
    TX_CHECK_THREAD(*this, "Context::registerCallableBase");
    int64_t id = mNextCallableId++;
    mCallables.emplace(id, &callable);
    return id;
}

void Context::unregisterCallableBase(CallableBase& callable)
{
    TX_CHECK_THREAD(*this, "Context::unregisterCallableBase");
    mCallables.erase(callable.callableId());
}

bool Context::lockCallableBase(int64_t id, CallableBase*)
{
    return mCallables.count(id) != 0;
}

void Context::unlockCallableBase(CallableBase*)
{
}

} // namespace tx
