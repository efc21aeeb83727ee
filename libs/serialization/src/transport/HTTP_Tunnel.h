// sl::HTTP_Tunnel: the HTTP tunnel host. The gateway connection starts it, with the HTTPS or HTTP
// address of the gateway's tunnel service, when the gateway's ssh server cannot be reached
// directly. It runs the tunnel client program "tunnelclient" as a managed child (through the
// watcher) with a local entry on 127.0.0.1 (from port 16000 up) whose connections the client
// carries in polled HTTP POST requests to the tunnel service, which connects them on to the
// destination; the ssh tunnel then connects to the entry. It finds a free entry port (moving up
// while a port is in use, never past 65535: then sl_AddrInUse), reports the entry once the client
// listens, maps the client's exit code to an hx::ErrorID, and stops the client on request.
// Which route to try and how often is the gateway connection's business.
// The tunnel service passes no half-close on: after a local client's end of file its answer still
// comes back, and the destination sees the connection closed once it has ended or stayed quiet
// for a while (the client's own bound).
//
// States: Idle -> start -> Starting -> (client listens) -> Running; Starting or Running -> (client
// ended) -> Idle, or Starting again on the next port when the entry port was taken. A start while
// Starting, or while a run does not end within cStartWaitMs, is refused with sl_WrongState.
//
// Threads: made, used and reported to on its owner thread (the one that constructs it; checked
// in debug builds). Each client run happens on the thread "HTTP_Tunnel", which the host owns: it
// starts the child, looks at it every 10 ms until it listens, and then sleeps on the child's pidfd
// until it ends or a stop request wakes it; it is busy for the life of the run. The two meet only
// through posted tasks and one atomic stop request, which an eventfd signals to the tunnel thread. Owner: the gateway
// connection, which calls exit and waits for its done callback before destroying the host. Never runs a shell; the
// client's options (a proxy password among them) travel on its standard input.
#pragma once

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "policies/CallPolicy.h"
#include "time/OneShotTimer.h"
#include "transport/Url.h"
#include "transport/detection/ProxyProperty.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hx::threading {
class ThreadObj;
}

namespace sl {

class HTTP_Tunnel : public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
    enum State : int32_t { Idle = 0, Starting = 1, Running = 2 };

    static constexpr unsigned cFirstEntryPort = 16000;
    static constexpr unsigned cLastEntryPort = 65535;
    // How long a start waits for a run that is ending.
    static constexpr int cStartWaitMs = 5000;
    // How long after a stop request the client is told to end.
    static constexpr int cStopDelayMs = 500;
    // How often the tunnel thread looks at the client until it listens.
    static constexpr int cPollMs = 10;

    // One start and all its automatic restarts; only the entry port changes.
    struct TunnelProperties : public hx::smart_ptr::Obj {
        Url entryUrl = Url::createFromServerAndPort("127.0.0.1", cFirstEntryPort);
        Url gatewayUrl;
        Url destinationUrl;
        ProxyProperty proxyProperty;
        // CA certificates an HTTPS gateway is checked against; empty: the system's.
        std::string caFile;
    };

    using Started = std::function<void(Url const& entry)>;
    using Stopped = std::function<void(hx::ErrorID)>;

    HTTP_Tunnel();
    // Releases neither a client nor the thread: exit must have completed first.
    ~HTTP_Tunnel() override;
    HTTP_Tunnel(HTTP_Tunnel const&) = delete;
    HTTP_Tunnel& operator=(HTTP_Tunnel const&) = delete;

    // Starts the thread "HTTP_Tunnel".
    void init();
    // The CA bundle the next starts from addresses hand to the client (empty: the system's CAs).
    void setCAFile(std::string const& path);
    std::string const& caFile() const { return mCAFile; }
    // `started` comes at most once, when the client listens, with the entry to connect to (it says
    // nothing about the gateway, which is contacted with the first connection); `stopped` comes
    // exactly once per start, after `started` if that came, with lastError(). Both on the owner thread.
    void start(
        Url const& gateway, Url const& destination, ProxyProperty const& proxy, Started started, Stopped stopped);
    void start(SmartPtr<TunnelProperties> const& properties, Started started, Stopped stopped);
    // Running: after cStopDelayMs the client is ended; sl_DisconnectByUser ends the run with that
    // error, any other reason with sl_HTTP_TunnelConnectError. Starting: waits for Running or Idle
    // first. Idle: nothing. While a stop is pending further stops are ignored.
    void stop(hx::ErrorID reason);
    // Stops a run with sl_DisconnectByUser, then finishes the thread once the run has ended and
    // calls `done` (may be empty) on the owner thread.
    void exit(std::function<void()> done);

    hx::ErrorID lastError() const;
    // state while initialised, else Idle.
    int32_t state() const;

    // The client's options for these properties, word by word.
    static std::vector<std::string> getTunnelStartParams(TunnelProperties const& properties);
    static hx::ErrorID getVornaErrorId(int32_t clientResult);
    static bool shallTryRestartTunnel(hx::ErrorID error) { return error == hx::sl_AddrInUse; }

private:
    void postToOwner(std::function<void()> call);
    void operateHTTP_Tunnel(SmartPtr<TunnelProperties> const& properties, std::function<void()> const& started,
        std::function<void(hx::ErrorID)> const& stopped);
    void onStarted(Url const& entry, Started const& started);
    void onStopped(hx::ErrorID error, SmartPtr<TunnelProperties> const& properties, Started const& started,
        Stopped const& stopped);
    void stopTunnelContext(hx::ErrorID reason);
    void onStopTunnelContext(hx::ErrorID reason, uint32_t startCount);
    // On the tunnel thread: sleeps until the client has ended (its pidfd) or a stop was requested.
    void awaitEndOrStop(int exitFd);
    void exitTunnelThread(std::function<void()> const& done);
    // Runs the owner's queue, where the reports that change the state arrive, while `waiting`
    // holds, at most limitMs (negative: no limit).
    void waitWhile(std::function<bool()> const& waiting, int limitMs);
    void refuse(Stopped const& stopped);

    hx::ErrorID mLastError = hx::NoError;
    int32_t mState = Idle;
    uint32_t mStartCount = 0;
    std::string mCAFile;
    std::unique_ptr<hx::threading::ThreadObj> mTunnelThread;
    // Pending from a stop until the client is told to end; further stops are ignored meanwhile.
    hx::time::OneShotTimer mStopTimer;
    bool mInitialised = false;
    // The client result a stop asks for, -1 for none; written on the owner thread, read by the run.
    std::atomic<int32_t> mStopRequest { -1 };
    // Written with each stop request; the running tunnel thread sleeps on it.
    int mStopWake = -1;
    // Reports posted to the owner thread run only while this lives.
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};

// The tunnel client's exit code (tx::TunnelClientResults) to error; filled at program start.
extern std::map<int32_t, hx::ErrorID> const gHTTP_Tunnel2ErrorIDMap;

} // namespace sl
