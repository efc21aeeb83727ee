// service::VncServerServiceImpl: starts the VNC server child on the first free loopback port from
// 6000 with a fresh password, waits (at most 20 s, without blocking its thread) until it accepts
// connections on its own listener (a port another program took first: the next free one), and asks the port-redirection
// service for a remote forwarding whenever the redirection becomes working while the server listens. A forwarding that
// fails is not retried until the redirection has stopped working and works again.
//
// States: created -> waiting for the server -> listening -> forwarded <-> listening without a
// forwarding (the redirection stopped working, or the forwarding failed); any failed start ->
// failed (no process, both URLs empty, no way back); a server that ends while it listens is reaped
// as soon as its watch tells (ManagedProcessBase::watchEnd; a look every 500 ms where it cannot be
// watched) and counts as a failed start (hx_ProcessDoesNotExists), so no dead server's URLs stay
// published; onShutdownBegin -> shut down. The published state is the server
// URL, the last error and the two flags; each step that changes any of it notifies once.
//
// Bound to the thread that made it; the listening checks, the watch, the redirection's
// notifications and the forwarding results all run there. Debug builds end the process, naming the
// entry, when one of them is called from another thread. Its shutdown waits for the server at
// most cStopWaitMs after "stop", then ends it.
#pragma once

#include "remoteAccess/vnc/unix/VncServerService.h"

#include "delegate/SmartPtr.h"

#include <memory>

namespace hx::threading {
class ThreadInfo;
}

namespace service {

class PortRedirectionService;

namespace app_sharing {
class VncProcess;
}

class VncServerServiceImpl : public VncServerService {
public:
    static constexpr int cFirstPort = 6000;
    static constexpr int cEndPort = 6500;
    // Starts on a port that another program took before the server could bind it.
    static constexpr int cPortAttempts = 5;
    static constexpr unsigned long cListenTimeOutMs = 20000;
    static constexpr int cWatchIntervalMs = 500;
    static constexpr long cStopWaitMs = 5000;

    VncServerServiceImpl();
    ~VncServerServiceImpl() override;

    void onCreationDone() override;
    void onShutdownBegin() override;

    sl::Url serverUrl() const override;
    sl::Url localUrl() const override;
    hx::ErrorID lastError() const override;
    bool isAlive() const override;
    bool isRunning() const override;
    void allowViewerInput(bool allowed) override;

private:
    void startVncServer(int firstPort = cFirstPort, int attempts = cPortAttempts);
    void serverIsListening(hx::ErrorID* state);
    void onVncServerListening(hx::ErrorID error);
    void onPortRedirectionChanged();
    void onRemoteForwardingSucceeded(sl::Url const& url);
    void onRemoteForwardingFailed(hx::ErrorID error);
    void onInitFail(hx::ErrorID error);
    // Reaps a server that ended while it listened; otherwise looks again later.
    void watchServer();
    void post(std::function<void()> task) const;
    void stopWatch();

    sl::Url mServerUrl;
    hx::ErrorID mLastError = hx::NoError;
    bool mListening = false;
    bool mRunning = false;
    bool mRedirectionWorking = false;
    bool mAlive = false;
    bool mViewerInput = false;
    std::unique_ptr<app_sharing::VncProcess> mProcess;
    SmartPtr<PortRedirectionService> mPortRedirection;
    SmartPtr<hx::threading::ThreadInfo> mOwner;
    // False once the service is gone: posted tasks and time-outs then do nothing.
    std::shared_ptr<bool> mExists = std::make_shared<bool>(true);
    long mWatchTimer = 0;
};

} // namespace service
