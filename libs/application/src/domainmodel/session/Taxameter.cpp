#include "domainmodel/session/Taxameter.h"

#include "LogTiming.h"
#include "delegate/Task.h"
#include "presentation/Message.h"
#include "rpc/RpcService.h"
#include "threading/ThreadObj.h"

#include <cmath>

namespace application::dm {

namespace {

constexpr uint32_t cTickPeriodMs = 1000;

} // namespace

void Taxameter::onShutdownBegin()
{
    checkThread("Taxameter::onShutdownBegin");
    disconnect_all();
    setState(Stopped);
    mTimer.stopTimer();
    DistributedDO::onShutdownBegin();
    disconnect_all();
}

void Taxameter::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "Taxameter");
    message.WriteDouble(mElapsedSeconds);
    message.WriteSignedInt(state());
}

DistributedDO_Base* Taxameter::deserialize(sl::Message& message)
{
    double seconds = 0.0;
    int state = Stopped;
    {
        sl::Message::ReadComplexType record(message);
        message.ReadDouble(seconds);
        message.ReadSignedInt(state);
    }
    if (message.GetReadError() != hx::NoError || (state != Stopped && state != Running))
        return nullptr;
    setElapsedSeconds(seconds);
    setState(static_cast<TaxameterState>(state));
    return this;
}

void Taxameter::start()
{
    checkThread("Taxameter::start");
    if (isRunning())
        return;
    mLastTick = currentServerTime();
    createAndStartTimer();
}

void Taxameter::stop()
{
    checkThread("Taxameter::stop");
    setState(Stopped);
    mTimer.stopTimer();
}

void Taxameter::reset()
{
    checkThread("Taxameter::reset");
    setState(Stopped);
    mTimer.stopTimer();
    setElapsedSeconds(0.0);
}

uint32_t Taxameter::elapsedSeconds() const
{
    // A peer may send any double: outside the counter's range reads as 0 or its top.
    double const rounded = mElapsedSeconds + 0.5;
    if (!(rounded >= 1.0))
        return 0;
    if (rounded >= 4294967295.0)
        return UINT32_MAX;
    return static_cast<uint32_t>(rounded);
}

void Taxameter::setElapsedSeconds(double seconds)
{
    bool const changed = !(seconds == mElapsedSeconds);
    mElapsedSeconds = seconds;
    if (changed)
        notifyChange();
}

void Taxameter::setState(TaxameterState state)
{
    if (state == mState)
        return;
    mState = state;
    notifyChange();
}

hx::time::DateTime Taxameter::currentServerTime() const
{
    return mRpc ? mRpc->currentServerTime() : hx::time::DateTime::Current();
}

void Taxameter::createAndStartTimer()
{
    mTimer.start(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                     this, &Taxameter::onTimer, getThreadObj()->getInfo(), SmartPtr<hx::threading::CountableEvent>())),
        cTickPeriodMs, MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__), hx::time::LayerTimer::QP_NORMAL);
    setState(Running);
}

void Taxameter::onTimer()
{
    hx::time::DateTime const previous = mLastTick;
    hx::time::DateTime const now = currentServerTime();
    mLastTick = now;
    int64_t const delta = now.toPosixValueMs() - previous.toPosixValueMs();
    addElapsedSeconds(static_cast<double>((delta + 500) / 1000));
}

} // namespace application::dm
