#include "rpc/RpcServiceImpl.h"

#include "FullLog.h"
#include "LogTiming.h"
#include "str_utils.h"
#include "threading/ThreadObj.h"
#include "time/Time.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sstream>

namespace service {

using middleware::Addr;
using middleware::OnFailure;
using middleware::OnResult;

namespace {

constexpr char cServerHome[] = "server";

// The local wall clock minus the process clock: the offset that holds while the server's is unknown.
int64_t localClockOffsetMs()
{
    return hx::time::DateTime::Current().toPosixValueMs() - int64_t(hx::time::time_ms());
}

} // namespace

RpcService::~RpcService() = default;

RpcServiceImpl::RpcServiceImpl()
    : mServerTimeOffsetMs(localClockOffsetMs())
{
}

RpcServiceImpl::~RpcServiceImpl()
{
    disconnect_all();
}

void RpcServiceImpl::configure(Service* service, SmartPtr<middleware::RpcEndpoint> const& endpoint, uint32_t timeOutMs)
{
    auto* self = static_cast<RpcServiceImpl*>(service);
    self->set(endpoint);
    self->mTimeOutMs = timeOutMs;
}

void RpcServiceImpl::set(SmartPtr<middleware::RpcEndpoint> const& endpoint)
{
    checkThread("RpcServiceImpl::set");
    mEndpoint = endpoint;
    if (mEndpoint && !mEndpoint->home().empty()) {
        mPredefinedName = mEndpoint->home();
        mUseEndpointNameAsHome = true;
    }
}

void RpcServiceImpl::onCreationDone()
{
    Service::onCreationDone();
    mServerTimeOffsetMs = localClockOffsetMs();
    mOsApi = instance<OS_AbstractionService>();
    if (!mEndpoint)
        return;
    mEndpoint->setTimeOutMs(mTimeOutMs);
    mEndpoint->sessionChangeEvent().connect(this, &RpcServiceImpl::onSessionChangeEvent);
    onSessionChangeEvent();
}

void RpcServiceImpl::onShutdownBegin()
{
    mBindRetryTimer.stop();
    if (mEndpoint)
        mEndpoint->onShutdownBegin();
    mEndpoint = nullptr;
    disconnect_all();
    Service::onShutdownBegin();
}

void RpcServiceImpl::rpc2server(
    std::string const& method, std::string const& params, OnResult const& onResult, OnFailure const& onFailure)
{
    rpc2client(Addr(cServerHome, method), params, onResult, onFailure);
}

void RpcServiceImpl::res2server(
    std::string const& method, std::string const& params, OnResult const& onResult, OnFailure const& onFailure)
{
    res2client(Addr(cServerHome, method), params, onResult, onFailure);
}

void RpcServiceImpl::rpc2client(
    Addr const& addr, std::string const& params, OnResult const& onResult, OnFailure const& onFailure)
{
    send(false, addr, params, onResult, onFailure);
}

void RpcServiceImpl::res2client(
    Addr const& addr, std::string const& params, OnResult const& onResult, OnFailure const& onFailure)
{
    send(true, addr, params, onResult, onFailure);
}

void RpcServiceImpl::send(
    bool keepOpen, Addr const& addr, std::string const& params, OnResult const& onResult, OnFailure const& onFailure)
{
    checkThread("RpcServiceImpl::send");
    if (mEndpoint) {
        keepOpen ? mEndpoint->res(addr, params, onResult, onFailure)
                 : mEndpoint->rpc(addr, params, onResult, onFailure);
        return;
    }
    // After shutdown the endpoint is gone; the caller still hears once, later.
    if (onFailure)
        getThreadObj()->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
            new hx::delegate::FunctionTask([onFailure] { onFailure(hx::sl_ObjectIsFinishing); })));
}

bool RpcServiceImpl::isConnecting() const
{
    return mConnectionState == cEndpointConnecting || mConnectionState == cBindingName;
}

bool RpcServiceImpl::isConnected() const
{
    return mConnectionState == cConnected;
}

std::string RpcServiceImpl::home() const
{
    return mEndpoint ? mEndpoint->home() : std::string();
}

hx::time::DateTime RpcServiceImpl::currentServerTime() const
{
    return hx::time::DateTime::FromPosixValueMs(int64_t(hx::time::time_ms()) + mServerTimeOffsetMs);
}

uint32_t RpcServiceImpl::sentMsgs() const
{
    return mEndpoint ? mEndpoint->sentMsgs() : 0;
}

uint32_t RpcServiceImpl::recMsgs() const
{
    return mEndpoint ? mEndpoint->recMsgs() : 0;
}

void RpcServiceImpl::setTimeOutMs(uint32_t ms)
{
    checkThread("RpcServiceImpl::setTimeOutMs");
    if (mEndpoint)
        mEndpoint->setTimeOutMs(ms);
}

middleware::RpcReceiver& RpcServiceImpl::rcv()
{
    return mEndpoint->rcv();
}

void RpcServiceImpl::setState(int state)
{
    if (state == mConnectionState)
        return;
    if (mConnectionState == cBindingName)
        mBindRetryTimer.stop();
    mConnectionState = state;
    notifyChange();
}

void RpcServiceImpl::onSessionChangeEvent()
{
    checkThread("RpcServiceImpl::onSessionChangeEvent");
    if (!mEndpoint)
        return;
    if (mEndpoint->isConnecting()) {
        setState(cEndpointConnecting);
    } else if (mEndpoint->isConnected()) {
        if (mConnectionState != cBindingName && mConnectionState != cConnected) {
            setState(cBindingName);
            getInitialServerDate();
            findEndpointName();
        }
    } else {
        setState(cNotConnected);
    }
    notifyChange();
}

void RpcServiceImpl::acceptEndpointName(std::string const& name)
{
    checkThread("RpcServiceImpl::acceptEndpointName");
    mEndpoint->home(name);
    setState(cConnected);
    mConnectServerTime = currentServerTime();
}

void RpcServiceImpl::findEndpointName()
{
    if (mUseEndpointNameAsHome) {
        acceptEndpointName(mPredefinedName);
        return;
    }
    if (mLockCode.empty())
        mLockCode = std::createUID("~~~~~~~~");
    // The name bound on an earlier connection comes first; suggestions always grow from the root.
    std::string const earlier = mEndpoint->home();
    if (earlier.empty() || mHomeRootName.empty())
        initHomeRootName();
    aproveEndpointName(earlier.empty() ? mHomeRootName : earlier, mHomeRootName, mLockCode, 0);
}

void RpcServiceImpl::initHomeRootName()
{
    std::ostringstream text;
    if (mOsApi)
        text << mOsApi->hostName() << ".$" << std::hex << mOsApi->currentProcessId();
    mHomeRootName = text.str();
}

void RpcServiceImpl::aproveEndpointName(
    std::string const& name, std::string const& base, std::string const& lockCode, uint32_t attempt)
{
    // The outcomes come back through signals bound to this service, cut when it shuts down.
    auto bound = hx::delegate::bind(this, &RpcServiceImpl::onBindEndpoint);
    auto failed = hx::delegate::bind(this, &RpcServiceImpl::onBindEndpointFailed);
    OnFailure onFailure
        = [failed, base, lockCode, attempt](hx::ErrorID error) { failed(error, base, lockCode, attempt); };
    rpc2server("auth::bindEndpoint", middleware::encodeArgs(name, lockCode),
        middleware::decodeResult<>([bound, name] { bound(name); }, onFailure), onFailure);
}

void RpcServiceImpl::onBindEndpoint(std::string const& name)
{
    checkThread("RpcServiceImpl::onBindEndpoint");
    if (mConnectionState != cBindingName || !mEndpoint)
        return;
    mEndpoint->home(name);
    setState(cConnected);
    mConnectServerTime = currentServerTime();
}

void RpcServiceImpl::onBindEndpointFailed(
    hx::ErrorID error, std::string const& base, std::string const& lockCode, uint32_t attempt)
{
    checkThread("RpcServiceImpl::onBindEndpointFailed");
    // A server that refuses every name must not keep us asking without pause or end.
    if (error == hx::dl_WrongLockCode && attempt + 1 < mBindRetry.attempts && mConnectionState == cBindingName) {
        auto due = hx::delegate::bind(this, &RpcServiceImpl::onBindRetryDue);
        uint32_t const next = attempt + 1;
        mBindRetryTimer.start(
            retryDelayMs(mBindRetry, next), [due, base, lockCode, next] { due(base, lockCode, next); },
            MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__));
        return;
    }
    HX_LOG(LogError) << "stop retryBindEndpointName due to: " << error << std::endl;
}

void RpcServiceImpl::onBindRetryDue(std::string const& base, std::string const& lockCode, uint32_t attempt)
{
    checkThread("RpcServiceImpl::onBindRetryDue");
    if (mConnectionState == cBindingName && mEndpoint)
        retryAproveEndpointName(base, lockCode, attempt);
}

void RpcServiceImpl::retryAproveEndpointName(std::string const& base, std::string const& lockCode, uint32_t attempt)
{
    aproveEndpointName(suggestName(base, attempt), base, lockCode, attempt);
}

std::string RpcServiceImpl::suggestName(std::string const& base, uint32_t attempt)
{
    if (attempt == 0)
        return base;
    uint32_t const n = attempt + 1;
    size_t const digits = n < 10 ? n / 2 : 5;
    return std::createUniqueNumber(base + "_" + std::string(digits, '~'));
}

uint32_t RpcServiceImpl::retryDelayMs(BindRetry const& retry, uint32_t attempt)
{
    uint64_t delay = retry.firstDelayMs;
    for (uint32_t k = 1; k < attempt && delay < retry.maxDelayMs; ++k)
        delay *= 2;
    return uint32_t(std::min<uint64_t>(delay, retry.maxDelayMs));
}

void RpcServiceImpl::getInitialServerDate()
{
    auto answered = hx::delegate::bind(this, &RpcServiceImpl::onSetInitialServerDate);
    auto failed = hx::delegate::bind(this, &RpcServiceImpl::onGetInitialServerDateFailed);
    rpc2server("utils::getServerTime", middleware::encodeArgs(),
        middleware::decodeResult<std::string, uint32_t>(
            [answered](std::string const& text, uint32_t ms) { answered(text, ms); },
            [failed](hx::ErrorID error) {
                // An answer that did not decode is logged by the decoder and changes nothing.
                if (error != hx::sl_DataContentError)
                    failed(error);
            }),
        [failed](hx::ErrorID error) { failed(error); });
}

void RpcServiceImpl::onSetInitialServerDate(std::string const& text, uint32_t milliseconds)
{
    checkThread("RpcServiceImpl::onSetInitialServerDate");
    bool ok = false;
    hx::time::DateTime const server = hx::time::DateTime::FromISO8601(text, ok, true);
    mServerTimeOffsetMs
        = ok ? server.toPosixValueMs() + int64_t(milliseconds) - int64_t(hx::time::time_ms()) : localClockOffsetMs();
}

void RpcServiceImpl::onGetInitialServerDateFailed(hx::ErrorID error)
{
    checkThread("RpcServiceImpl::onGetInitialServerDateFailed");
    HX_LOG(LogError) << "onGetInitialServerDateFailed failed due to: " << error << std::endl;
    mServerTimeOffsetMs = localClockOffsetMs();
}

std::string getProcessStartTimeAsString()
{
    static char const* const cMonths[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    time_t const start = time_t(hx::time::getProcessStartTime());
    tm local {};
    localtime_r(&start, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%d_%.3s_%.d_%.d_%.d", local.tm_mday, cMonths[local.tm_mon % 12], local.tm_hour,
        local.tm_min, local.tm_sec);
    return text;
}

} // namespace service
