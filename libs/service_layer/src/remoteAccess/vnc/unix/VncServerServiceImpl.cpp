#include "remoteAccess/vnc/unix/VncServerServiceImpl.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "redirection/PortRedirectionService.h"
#include "remoteAccess/vnc/unix/VncProcess.h"
#include "threading/Post.h"
#include "threading/unix/unix_tools.h"
#include "time/Time.h"
#include "time/TimeOutTimer.h"

#include <chrono>
#include <thread>

namespace service {

VncServerServiceImpl::VncServerServiceImpl()
    : mOwner(hx::threading::currentThreadInfo())
{
}

VncServerServiceImpl::~VncServerServiceImpl()
{
    *mExists = false;
    stopWatch();
    disconnect_all();
    mPortRedirection = nullptr;
}

void VncServerServiceImpl::post(std::function<void()> task) const
{
    hx::threading::post2thread(mOwner, new hx::delegate::FunctorBox<std::function<void()>>(std::move(task)));
}

void VncServerServiceImpl::onCreationDone()
{
    checkThread("VncServerServiceImpl::onCreationDone");
    Service::onCreationDone();
    mAlive = true;
    mPortRedirection = instance<PortRedirectionService>();
    if (mPortRedirection) {
        mPortRedirection->changeSignal().connect(this, &VncServerServiceImpl::onPortRedirectionChanged, mOwner);
        mPortRedirection->notifyChange();
    }
    startVncServer();
}

sl::Url VncServerServiceImpl::serverUrl() const
{
    checkThread("VncServerServiceImpl::serverUrl");
    return mServerUrl;
}

hx::ErrorID VncServerServiceImpl::lastError() const
{
    checkThread("VncServerServiceImpl::lastError");
    return mLastError;
}

bool VncServerServiceImpl::isAlive() const
{
    checkThread("VncServerServiceImpl::isAlive");
    return mAlive;
}

bool VncServerServiceImpl::isRunning() const
{
    checkThread("VncServerServiceImpl::isRunning");
    return mRunning;
}

sl::Url VncServerServiceImpl::localUrl() const
{
    checkThread("VncServerServiceImpl::localUrl");
    if (!mListening || !mProcess)
        return sl::Url();
    sl::Url url("vnc://127.0.0.1:" + std::to_string(mProcess->port()));
    url.setPassphrase(mProcess->serverPassword());
    return url;
}

void VncServerServiceImpl::allowViewerInput(bool allowed)
{
    checkThread("VncServerServiceImpl::allowViewerInput");
    if (allowed == mViewerInput)
        return;
    mViewerInput = allowed;
    HX_LOG(LogInfo) << "the VNC server " << (allowed ? "plays" : "ignores") << " the viewers' input" << std::endl;
    if (mProcess)
        mProcess->allowViewerInput(allowed);
}

void VncServerServiceImpl::startVncServer(int firstPort, int attempts)
{
    stopWatch();
    mProcess = std::make_unique<app_sharing::VncProcess>();
    if (!mProcess->executableExists()) {
        HX_LOG(LogError) << "Process " << mProcess->executablePath() << " does not exist" << std::endl;
        onInitFail(hx::hx_ProcessDoesNotExists);
        return;
    }
    int const port = hx::threading::unix_tools::findNextIpv4ListeningPort(firstPort, cEndPort);
    if (port < 0) {
        HX_LOG(LogError) << "No free port to listen to" << std::endl;
        onInitFail(hx::sl_AddrInUse);
        return;
    }
    mProcess->setListeningAddress("127.0.0.1", port);
    mProcess->generateServerPassword();
    if (mProcess->run() != hx::NoError) {
        HX_LOG(LogError) << "Could not execute process" << std::endl;
        onInitFail(hx::ErrorID(100507));
        return;
    }
    if (mViewerInput)
        mProcess->allowViewerInput(true);
    std::shared_ptr<bool> const exists = mExists;
    hx::threading::unix_tools::waitUntilNotAsync(
        mOwner,
        [this, exists](hx::ErrorID* state) {
            if (*exists)
                serverIsListening(state);
            else
                *state = hx::sl_WrongState;
        },
        hx::hx_ServiceAlreadyRunning, hx::time::time_ms() + cListenTimeOutMs,
        [this, exists, port, attempts](hx::ErrorID error) {
            if (!*exists)
                return;
            // Another program took the port between our look and the server's bind: the next one.
            if (error == hx::hx_ProcessDoesNotExists && mAlive && mProcess && attempts > 1
                && hx::threading::unix_tools::ipv4ListenerExists(port)) {
                HX_LOG(LogWarning) << "port " << port << " was taken by another program; the next one" << std::endl;
                startVncServer(port + 1, attempts - 1);
                return;
            }
            onVncServerListening(error);
        });
}

void VncServerServiceImpl::serverIsListening(hx::ErrorID* state)
{
    if (!mProcess)
        *state = hx::sl_WrongState;
    else if (hx::threading::unix_tools::ipv4ListenerOf(mProcess->port(), mProcess->processId()))
        *state = hx::NoError;
    else if (mProcess->wait(true) != hx::NoError)
        *state = hx::hx_ServiceAlreadyRunning;
    else
        *state = hx::hx_ProcessDoesNotExists;
}

void VncServerServiceImpl::onVncServerListening(hx::ErrorID error)
{
    checkThread("VncServerServiceImpl::onVncServerListening");
    // A shutdown or a failure since the wait began owns the state now.
    if (!mAlive || !mProcess)
        return;
    if (error != hx::NoError) {
        onInitFail(error);
        return;
    }
    mListening = true;
    watchServer();
    onPortRedirectionChanged();
}

void VncServerServiceImpl::onPortRedirectionChanged()
{
    checkThread("VncServerServiceImpl::onPortRedirectionChanged");
    if (!mListening || !mPortRedirection)
        return;
    bool const wasWorking = mRedirectionWorking;
    mRedirectionWorking = mPortRedirection->isWorking();
    if (!mRedirectionWorking) {
        bool const changed = !mServerUrl.equals(sl::Url()) || mRunning;
        mServerUrl = sl::Url();
        mRunning = false;
        if (changed)
            notifyChange();
        return;
    }
    if (mRunning || wasWorking)
        return;
    std::shared_ptr<bool> const exists = mExists;
    mPortRedirection->addRemotePortForwarding(
        localUrl(),
        [this, exists](sl::Url const& url) {
            if (*exists)
                onRemoteForwardingSucceeded(url);
        },
        [this, exists](hx::ErrorID failure) {
            if (*exists)
                onRemoteForwardingFailed(failure);
        });
}

void VncServerServiceImpl::onRemoteForwardingSucceeded(sl::Url const& url)
{
    checkThread("VncServerServiceImpl::onRemoteForwardingSucceeded");
    bool const changed = !mRunning || !mServerUrl.equals(url) || mLastError != hx::NoError;
    mRunning = true;
    mServerUrl = url;
    mLastError = hx::NoError;
    if (changed)
        notifyChange();
}

void VncServerServiceImpl::onRemoteForwardingFailed(hx::ErrorID error)
{
    checkThread("VncServerServiceImpl::onRemoteForwardingFailed");
    bool const changed = mRunning || !mServerUrl.equals(sl::Url()) || mLastError != error;
    mRunning = false;
    mServerUrl = sl::Url();
    mLastError = error;
    if (changed)
        notifyChange();
}

void VncServerServiceImpl::onInitFail(hx::ErrorID error)
{
    stopWatch();
    mProcess.reset();
    bool const changed = !mServerUrl.equals(sl::Url()) || mLastError != error || mListening || mRunning;
    mServerUrl = sl::Url();
    mLastError = error;
    mListening = false;
    mRunning = false;
    if (changed)
        notifyChange();
}

void VncServerServiceImpl::watchServer()
{
    checkThread("VncServerServiceImpl::watchServer");
    mWatchTimer = 0;
    if (!mProcess || !mListening)
        return;
    if (mProcess->wait(true) != hx::hx_ServiceAlreadyRunning) {
        HX_LOG(LogError) << "the VNC server ended by itself: its addresses are withdrawn" << std::endl;
        onInitFail(hx::hx_ProcessDoesNotExists);
        return;
    }
    std::shared_ptr<bool> const exists = mExists;
    // Told on this thread when the server ends; the watch goes with the process.
    if (mProcess->watchEnd([this, exists] {
            if (*exists)
                watchServer();
        }))
        return;
    mWatchTimer = hx::time::TimeOutTimer::start(
        cWatchIntervalMs,
        [this, exists] {
            post([this, exists] {
                if (*exists)
                    watchServer();
            });
        },
        "VncServerService watch");
}

void VncServerServiceImpl::stopWatch()
{
    if (mWatchTimer != 0)
        hx::time::TimeOutTimer::stop(mWatchTimer);
    mWatchTimer = 0;
}

void VncServerServiceImpl::onShutdownBegin()
{
    checkThread("VncServerServiceImpl::onShutdownBegin");
    disconnect_all();
    stopWatch();
    if (mProcess) {
        mProcess->stop();
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(cStopWaitMs);
        while (mProcess->wait(true) == hx::hx_ServiceAlreadyRunning && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A server that did not take "stop" in time is ended; kill does nothing to one that has.
        mProcess->kill();
        mProcess.reset();
        mListening = false;
        mRunning = false;
    }
    mAlive = false;
    Service::onShutdownBegin();
}

} // namespace service
