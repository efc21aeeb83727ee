#include "presentation/RPC_Server.h"

#include "FullLog.h"
#include "presentation/IExternizableDecl.h"
#include "presentation/LocalMessage.h"
#include "presentation/Message.h"
#include "presentation/RPCServerBios.h"
#include "presentation/RemoteClock.h"
#include "time/LayerTimer.h"

namespace sl {

namespace {

// Channels of behaviour 2 or 4 (the transport channels) carry the keep-alive ping.
constexpr ConnectorBehaviour cPingFilter = ConnectorBehaviour(6);

} // namespace

void RPC_Server::startTimer()
{
    mLastPingMs = remoteTimeMs();
    hx::time::LayerTimer& timer = hx::time::LayerTimer::get();
    mTimerId = timer.SetTimer(hx::time::LayerTimer::QP_NORMAL, 0, &RPC_Server::OnTimerEvent, this,
        int(hx::time::LayerTimer::getTicksFromPeriodMs(cTimerPeriodMs)), nullptr, "RPC_Server::OnTimerEvent");
}

void RPC_Server::stopTimer()
{
    // After KillTimer no call of the callback runs any more, so the server may go. A layer timer
    // that was released meanwhile took its callbacks with it.
    hx::time::LayerTimer* timer = hx::time::LayerTimer::instance();
    if (timer && mTimerId != hx::time::LayerTimer::INVALID_HANDLE)
        timer->KillTimer(mTimerId);
    mTimerId = hx::time::LayerTimer::INVALID_HANDLE;
}

void RPC_Server::subscribeTimer(uint64_t dueMs, IExternizable* object, SmartPtr<LocalMessage> const& message)
{
    if (!object || !message)
        return;
    std::lock_guard<std::mutex> lock(mTimerMutex);
    // upper_bound: after the entries already due at the same time.
    TimerMap::iterator entry = mTimers.insert(mTimers.upper_bound(dueMs), { dueMs, { object, message } });
    mTimersByObject.insert(mTimersByObject.upper_bound(object), { object, entry });
}

void RPC_Server::releaseTimers(IExternizable const* object)
{
    std::lock_guard<std::mutex> lock(mTimerMutex);
    auto [first, last] = mTimersByObject.equal_range(object);
    for (auto it = first; it != last; ++it)
        mTimers.erase(it->second);
    mTimersByObject.erase(first, last);
}

void RPC_Server::releaseTimers(IExternizable const* object, uint32_t messageId)
{
    std::lock_guard<std::mutex> lock(mTimerMutex);
    auto [it, last] = mTimersByObject.equal_range(object);
    while (it != last) {
        if (it->second->second.second->mMessageId == messageId) {
            mTimers.erase(it->second);
            it = mTimersByObject.erase(it);
        } else {
            ++it;
        }
    }
}

void RPC_Server::OnTimerEvent(void* server, unsigned long const&)
{
    static_cast<RPC_Server*>(server)->handleTimerEvent();
}

void RPC_Server::sendPing()
{
    if (SmartPtr<RPCServerBios> bios = getServerBios())
        bios->remoteInvoke(AddressLabel(-1, cPingFilter), &RPCServerBios::Ping);
}

void RPC_Server::handleTimerEvent()
{
    uint64_t const now = remoteTimeMs();
    mLastTimerEventMs.store(now);
    if (mIsPinging && now >= mLastPingMs + cPingPeriodMs) {
        mLastPingMs = now;
        sendPing();
    }
    bool more = true;
    while (more) {
        SmartPtr<IExternizable> object;
        SmartPtr<LocalMessage> message;
        {
            std::lock_guard<std::mutex> lock(mTimerMutex);
            if (mTimers.empty() || mTimers.begin()->first > now)
                return;
            TimerMap::iterator entry = mTimers.begin();
            IExternizable* target = entry->second.first;
            message = entry->second.second;
            auto [first, last] = mTimersByObject.equal_range(target);
            for (auto it = first; it != last; ++it) {
                if (it->second == entry) {
                    mTimersByObject.erase(it);
                    break;
                }
            }
            mTimers.erase(entry);
            // An object leaves the timer maps before its storage goes (its destructor and its
            // removal from the server release its timers under this lock), so the pointer is
            // valid here; one whose count has already reached 0 is being destroyed: dropped.
            object = SmartPtr<IExternizable>::tryFrom(target);
            more = !mTimers.empty();
        }
        if (!object)
            continue;
        if (object->isShutDown())
            HX_LOG(LogError) << "Object is already shutting down ... " << std::endl;
        if (object->getRpcServer())
            object->onPrivateLocalMessageEvent(message);
    }
}

void RPC_Server::clearStatistic()
{
    hx::threading::ScopedLock lock(this);
    mStatistics.mExecutedCommands = 0;
    mStatistics.mFailedCommands = 0;
    mStatistics.mRefusedCommands = 0;
    mStatistics.mBytesReceived = 0;
    mStatistics.mBytesSent = 0;
    mStatistics.mMessagesSent = 0;
    mStatistics.mSentToSubscribers = 0;
    mStatistics.mSentToHome = 0;
    mStatistics.mSentToReply = 0;
    mStatistics.mSentOther = 0;
}

} // namespace sl
