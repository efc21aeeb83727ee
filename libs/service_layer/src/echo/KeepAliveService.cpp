#include "echo/KeepAliveService.h"

#include "echo/LoopbackService.h"

#include "LogTiming.h"
#include "threading/ThreadCheck.h"
#include "threading/ThreadObj.h"

namespace service {

KeepAliveService::~KeepAliveService()
{
    disconnect_all();
    if (mTimer)
        mTimer->stopTimer();
}

void KeepAliveService::onCreationDone()
{
    Service::onCreationDone();
    mEnabled = false;
    mTimer = std::make_shared<hx::time::PeriodicTimer>();
    // The tick reaches this service through a signal that onShutdownBegin cuts.
    auto tick = hx::delegate::bind(this, &KeepAliveService::onTimer);
    SmartPtr<hx::delegate::Foo_w_ArgsBase> task(
        new hx::delegate::FunctorBox<std::function<void()>>([tick] { tick(); }, getThreadObj()->getInfo()));
    mTimer->start(
        task, cPeriodMs, MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__), hx::time::LayerTimer::QP_NORMAL);
}

void KeepAliveService::onShutdownBegin()
{
    Service::onShutdownBegin();
    disconnect_all();
    if (mTimer)
        mTimer->stopTimer();
    mTimer.reset();
}

void KeepAliveService::enable(unsigned int periodMs)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "KeepAliveService::enable");
    if (!mTimer)
        return;
    mEnabled = true;
    mTimer->changePeriod(periodMs);
}

void KeepAliveService::disable()
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "KeepAliveService::disable");
    if (!mTimer)
        return;
    mEnabled = false;
    mTimer->changePeriod(cPeriodMs);
}

void KeepAliveService::onTimer()
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "KeepAliveService::onTimer");
    if (!mEnabled)
        return;
    SmartPtr<LoopbackService> const loopback = instance<LoopbackService>();
    if (!loopback)
        return;
    auto succeeded = hx::delegate::bind(this, &KeepAliveService::onEchoSuccess);
    auto failed = hx::delegate::bind(this, &KeepAliveService::onEchoFailed);
    loopback->echo([succeeded] { succeeded(); }, [failed](hx::ErrorID error) { failed(error); });
}

void KeepAliveService::onEchoSuccess()
{
    ++mEchoesAnswered;
}

void KeepAliveService::onEchoFailed(hx::ErrorID)
{
    // The next tick tries again; a lost connection is the network service's to handle.
    ++mEchoesFailed;
}

} // namespace service
