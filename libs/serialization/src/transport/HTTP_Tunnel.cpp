#include "transport/HTTP_Tunnel.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "threading/ThreadObj.h"
#include "threading/unix/Spawn.h"
#include "threading/unix/unix_tools.h"
#include "transport/private/unix/TunnelClientProcess.h"
#include "tunnel/ReturnValues.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace sl {

using Results = tx::TunnelClientResults;

std::map<int32_t, hx::ErrorID> const gHTTP_Tunnel2ErrorIDMap = {
    { Results::ExitSuccess, hx::NoError },
    { Results::ExitConfigurationError, hx::hx_WrongParameter },
    { Results::ExitListenError, hx::sl_AddrInUse },
    { Results::ExitTunnelConnectError, hx::sl_HTTP_TunnelConnectError },
    { Results::ExitProxyAuthError, hx::sl_WrongProxyCredentials },
    { Results::ExitDestinationError, hx::sl_ServerNotFound },
    { Results::ExitDisconnectByUser, hx::sl_DisconnectByUser },
};

namespace {

char const* authWord(AUTH_TYPE type)
{
    switch (type) {
    case AUTH_BASIC:
        return "Basic";
    case AUTH_NTLM:
        return "Ntlm";
    case AUTH_NTLM_SSPI:
        return "NtlmSSPI";
    case AUTH_DIGEST:
        return "Digest";
    case AUTH_NONE:
        return "None";
    default:
        return "Auto";
    }
}

void postTask(hx::threading::ThreadObj* thread, std::function<void()> call)
{
    thread->post(new hx::delegate::FunctorBox<std::function<void()>>(std::move(call)));
}

} // namespace

HTTP_Tunnel::HTTP_Tunnel()
    : mStopWake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

HTTP_Tunnel::~HTTP_Tunnel()
{
    disconnect_all();
    if (mStopWake >= 0)
        ::close(mStopWake);
}

void HTTP_Tunnel::postToOwner(std::function<void()> call)
{
    // A report of the tunnel thread may outlive the host: it then does nothing.
    postTask(getThreadObj(), [alive = std::weak_ptr<int>(mAlive), call = std::move(call)] {
        if (alive.lock())
            call();
    });
}

void HTTP_Tunnel::init()
{
    checkThread("HTTP_Tunnel::init");
    mState = Idle;
    mTunnelThread = std::make_unique<hx::threading::ThreadObj>("HTTP_Tunnel", false, true);
    mTunnelThread->Start();
    mInitialised = true;
}

void HTTP_Tunnel::setCAFile(std::string const& path)
{
    checkThread("HTTP_Tunnel::setCAFile");
    mCAFile = path;
}

void HTTP_Tunnel::start(
    Url const& gateway, Url const& destination, ProxyProperty const& proxy, Started started, Stopped stopped)
{
    SmartPtr<TunnelProperties> properties(new TunnelProperties);
    properties->gatewayUrl = gateway;
    properties->destinationUrl = destination;
    properties->proxyProperty = proxy;
    properties->caFile = mCAFile;
    start(properties, std::move(started), std::move(stopped));
}

void HTTP_Tunnel::start(SmartPtr<TunnelProperties> const& properties, Started started, Stopped stopped)
{
    checkThread("HTTP_Tunnel::start");
    if (mInitialised && mState == Running)
        waitWhile([this] { return mInitialised && mState != Idle; }, cStartWaitMs);
    if (!mInitialised || mState != Idle) {
        hx::merge(&mLastError, mInitialised ? hx::sl_WrongState : hx::hx_NotInitialized);
        postToOwner([stopped, error = mLastError] {
            if (stopped)
                stopped(error);
        });
        return;
    }
    mLastError = hx::NoError;
    mState = Starting;
    ++mStartCount;

    // The first free port from the one asked for; the client itself refuses a port taken meanwhile.
    int port = hx::threading::unix_tools::findNextIpv4ListeningPort(
        properties->entryUrl.getPortAsInt(), int(cLastEntryPort) + 1);
    if (port < 0) {
        HX_LOG(LogError) << "HTTP_Tunnel: no free entry port from " << properties->entryUrl.toStringAsIP() << " up to "
                         << cLastEntryPort << std::endl;
        postToOwner(
            [this, started, stopped] { onStopped(hx::sl_AddrInUse, SmartPtr<TunnelProperties>(), started, stopped); });
        return;
    }
    properties->entryUrl.setPort(unsigned(port));

    Url entry = properties->entryUrl;
    auto startedReport = [this, entry, started] { postToOwner([this, entry, started] { onStarted(entry, started); }); };
    auto stoppedReport = [this, properties, started, stopped](hx::ErrorID error) {
        postToOwner([this, error, properties, started, stopped] { onStopped(error, properties, started, stopped); });
    };
    postTask(mTunnelThread.get(), [this, properties, startedReport, stoppedReport] {
        operateHTTP_Tunnel(properties, startedReport, stoppedReport);
    });
}

void HTTP_Tunnel::operateHTTP_Tunnel(SmartPtr<TunnelProperties> const& properties, std::function<void()> const& started,
    std::function<void(hx::ErrorID)> const& stopped)
{
    mStopRequest = -1;
    int port = properties->entryUrl.getPortAsInt();
    TunnelClientProcess client(getTunnelStartParams(*properties));
    hx::ErrorID error = client.start();
    if (error == hx::NoError) {
        bool listening = false;
        int32_t result = -1;
        hx::threading::ThreadObj* self = hx::threading::ThreadObj::currentThreadObj();
        // Readable once the client has ended: when it listens the thread sleeps on it and on a stop
        // request instead of looking every cPollMs. Tasks posted meanwhile wait for the run's end.
        int const exitFd = hx::threading::unix_tools::openExitDescriptor(pid_t(client.processId()));
        for (;;) {
            hx::ErrorID waited = client.wait(true);
            if (waited == hx::NoError) {
                result = client.exitCode();
                break;
            }
            if (waited != hx::hx_ServiceAlreadyRunning) {
                error = waited;
                break;
            }
            if (!listening && client.listensOn(port)) {
                listening = true;
                started();
            }
            int32_t request = mStopRequest;
            if (request >= 0 || self->receivedFinish()) {
                client.kill();
                result = request >= 0 ? request : Results::ExitDisconnectByUser;
                break;
            }
            if (listening && exitFd >= 0 && mStopWake >= 0)
                awaitEndOrStop(exitFd);
            else
                hx::threading::Sleep(cPollMs);
        }
        if (exitFd >= 0)
            ::close(exitFd);
        if (error == hx::NoError)
            error = getVornaErrorId(result);
    }
    stopped(error);
}

void HTTP_Tunnel::onStarted(Url const& entry, Started const& started)
{
    mState = Running;
    if (started)
        started(entry);
}

void HTTP_Tunnel::onStopped(
    hx::ErrorID error, SmartPtr<TunnelProperties> const& properties, Started const& started, Stopped const& stopped)
{
    mState = Idle;
    // Taken meanwhile by another program: the next port, up to the last one there is.
    if (properties && shallTryRestartTunnel(error) && properties->entryUrl.getPortAsInt() < int(cLastEntryPort)) {
        properties->entryUrl.setPort(unsigned(properties->entryUrl.getPortAsInt() + 1));
        start(properties, started, stopped);
        return;
    }
    hx::merge(&mLastError, error);
    if (stopped)
        stopped(mLastError);
}

void HTTP_Tunnel::stop(hx::ErrorID reason)
{
    checkThread("HTTP_Tunnel::stop");
    if (!mInitialised)
        return;
    waitWhile([this] { return mInitialised && mState == Starting; }, -1);
    if (mState == Running)
        stopTunnelContext(reason);
}

void HTTP_Tunnel::stopTunnelContext(hx::ErrorID reason)
{
    if (mStopTimer.isPending())
        return;
    uint32_t startCount = mStartCount;
    mStopTimer.start(
        cStopDelayMs, [this, reason, startCount] { onStopTunnelContext(reason, startCount); },
        "HTTP_Tunnel::stopTunnelContext");
}

void HTTP_Tunnel::onStopTunnelContext(hx::ErrorID reason, uint32_t startCount)
{
    // An expiry armed for an earlier run that has ended meanwhile leaves the present one alone.
    if (mState != Running || startCount != mStartCount)
        return;
    int32_t none = -1;
    mStopRequest.compare_exchange_strong(
        none, reason == hx::sl_DisconnectByUser ? Results::ExitDisconnectByUser : Results::ExitTunnelConnectError);
    // The tunnel thread sleeps until the client ends or it is woken for the request.
    uint64_t const one = 1;
    [[maybe_unused]] ssize_t const written = ::write(mStopWake, &one, sizeof one);
}

void HTTP_Tunnel::awaitEndOrStop(int exitFd)
{
    pollfd entries[2] = { { exitFd, POLLIN, 0 }, { mStopWake, POLLIN, 0 } };
    if (::poll(entries, 2, -1) > 0 && entries[1].revents != 0) {
        uint64_t count = 0;
        [[maybe_unused]] ssize_t const got = ::read(mStopWake, &count, sizeof count);
    }
}

void HTTP_Tunnel::exit(std::function<void()> done)
{
    checkThread("HTTP_Tunnel::exit");
    if (!mInitialised) {
        postToOwner([done] {
            if (done)
                done();
        });
        return;
    }
    // The tunnel thread takes this only after a running client has ended.
    postTask(mTunnelThread.get(), [this, done] { postToOwner([this, done] { exitTunnelThread(done); }); });
    stop(hx::sl_DisconnectByUser);
    mInitialised = false;
}

void HTTP_Tunnel::exitTunnelThread(std::function<void()> const& done)
{
    mStopTimer.stop();
    mTunnelThread->FinishThread();
    mTunnelThread.reset();
    if (done)
        done();
}

void HTTP_Tunnel::waitWhile(std::function<bool()> const& waiting, int limitMs)
{
    hx::threading::runTasksUntil(
        [&waiting] { return !waiting(); }, limitMs < 0 ? hx::threading::cInfinite : unsigned(limitMs));
}

hx::ErrorID HTTP_Tunnel::lastError() const
{
    checkThread("HTTP_Tunnel::lastError");
    return mLastError;
}

int32_t HTTP_Tunnel::state() const
{
    checkThread("HTTP_Tunnel::state");
    return mInitialised ? mState : int32_t(Idle);
}

hx::ErrorID HTTP_Tunnel::getVornaErrorId(int32_t clientResult)
{
    auto found = gHTTP_Tunnel2ErrorIDMap.find(clientResult);
    return found == gHTTP_Tunnel2ErrorIDMap.end() ? hx::hx_UnknownLibError : found->second;
}

std::vector<std::string> HTTP_Tunnel::getTunnelStartParams(TunnelProperties const& properties)
{
    std::vector<std::string> words = { "--listen", properties.entryUrl.toStringAsIP(), "--dest",
        properties.destinationUrl.toStringAsIP(), "--backend", "TvxPost", "--dtuncon", "--dtundestcon", "--portReuse",
        "0", "--gateway", properties.gatewayUrl.toString(), "--userAgent", properties.proxyProperty.mUserAgent };
    if (!properties.caFile.empty())
        words.insert(words.end(), { "--caFile", properties.caFile });
    if (hx::FullLog::IsToFile()) {
        words.insert(words.end(),
            { "--logLevel", "0", "--logFile", hx::FullLog::gLogDirectory + "/tunnel_" + hx::FullLog::gLogFile,
                "--curlDebug" });
    }
    ProxyProperty const& proxy = properties.proxyProperty;
    if ((proxy.mBehaviour & HAS_PROXY) != 0 && (proxy.mBehaviour & UNKNOWN_PROPERTIES) == 0) {
        ProxyLogin const& login = proxy.mLogin.mData;
        Url proxyUrl(proxy.mAddress.mData.asString(), login.mLogin, login.mPassword, login.mDomain);
        words.insert(words.end(), { "--pauth", authWord(proxy.mAuthType), "--proxy", proxyUrl.toEscapedString() });
    }
    return words;
}

} // namespace sl
