// service::NetworkConnectionService_w_ServerOverloadProtection: the network-connection service the
// program registers. On top of the base it queues connect requests (one attempt answers all of
// them, oldest first), asks the server's alive check through the new tunnel whether it takes
// clients of this version before a connect counts, and refuses connects to a server that said it is
// overloaded until the waiting time it demanded (10 s plus a random share of its seconds) is over.
//
// States of this layer (each change raises the change notification):
//   IDLE (0) -> connect starts an attempt -> CONNECTING (1) -> tunnel stands -> CHECKING_SERVER (2)
//   -> check passed -> CONNECTED (3). Base failure or failed check -> IDLE with the error (the
//   tunnel is closed after a failed check). When a connection ends later this layer stays CONNECTED
//   but isConnected() is false, and the next connect starts a new attempt.
// An alive answer that does not read (not a JSON array, a member of another type, too short, a
// negative or oversized waiting time) is 100502 like an unknown status: an error, never a crash.
//
// Bound to the thread that made it (checked in debug builds): everything runs there except the
// alive check's download, which runs on the thread pool and posts its result back. Every answer
// is posted to the owner thread, never given inside connect. No lock. Unanswered requests are
// dropped with the service.
#pragma once

#include "network/NetworkConnectionServiceImpl.h"
#include "vorna/VersionInfo.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace hx {
class plumo_rand;
}

namespace sl::transport {
class DownloadManager;
}

namespace service {

class NetworkConnectionService_w_ServerOverloadProtection : public NetworkConnectionServiceImpl {
public:
    enum STATE : uint32_t {
        IDLE = 0,
        CONNECTING = 1,
        CHECKING_SERVER = 2,
        CONNECTED = 3,
    };
    static constexpr char const* cServerCheckUrl = "http://127.0.0.1:8080/alive/check.json";
    static constexpr char const* cStatusOk = "ok";
    static constexpr char const* cStatusTryAgain = "try again within seconds";
    // Longest wait for the alive check's download.
    static constexpr uint64_t cServerCheckTimeoutMs = 15000;
    // The alive answer is a short JSON array; a longer one is an error of the download.
    static constexpr uint64_t cServerCheckMaxBytes = 64u << 10;
    // The least a server's "try again" blocks reconnects.
    static constexpr uint64_t cMinimumBlockMs = 10000;

    using Clock = std::function<uint64_t()>;
    using Downloaded = std::function<void(hx::ErrorID, std::string const&)>;

    struct PendingConnect {
        PendingConnect(sl::Url_w_SSH_Auth const& server, OnSuccess const& onSuccess, OnFailure const& onFailure);
        sl::Url_w_SSH_Auth mServer;
        OnSuccess mOnSuccess;
        OnFailure mOnFailure;
    };

    // What an alive answer says: the verdict (0, or the error of the failure table) and, with
    // sl_ServerOverload, the seconds the server demands.
    struct ServerInfo {
        hx::ErrorID mVerdict = hx::hx_CouldNotReadFile;
        uint32_t mSeconds = 0;
    };

    NetworkConnectionService_w_ServerOverloadProtection();
    ~NetworkConnectionService_w_ServerOverloadProtection() override;

    void onCreationDone() override;
    void onShutdownBegin() override;
    void connect(sl::Url_w_SSH_Auth const& server, ProxySettings const& proxy, OnSuccess const& onSuccess,
        OnFailure const& onFailure) override;
    void disconnect() override;
    bool isConnected() const override;
    bool isConnecting() const override;
    bool isClosed() const override;
    hx::ErrorID lastError() const override;

    // Reads an alive answer against the running program's version `own`. Any bytes; never throws.
    static ServerInfo readServerInfo(std::string const& text, vorna::VersionInfo const& own);
    // 10000 ms for 0 seconds, else 10000 ms plus (random modulo seconds) whole seconds.
    static uint64_t waitingTimeMs(uint32_t seconds, hx::plumo_rand& random);
    // The version the server's range is checked against.
    static vorna::VersionInfo ownVersion();

    STATE protectionState() const { return mProtectionState; }
    // Connects to the last target are refused before this time (of the clock); 0 when none.
    uint64_t blockedUntil() const { return mBlockedUntil; }
    // For tests: where the alive check is fetched, and the clock the block is measured with.
    void setServerCheckUrl(std::string const& url) { mServerCheckUrl = url; }
    void setClock(Clock clock) { mClock = std::move(clock); }

private:
    void setProtectionState(STATE state);
    // A running attempt answers every request queued meanwhile, also while the base still
    // initialises (the base reports closed then, but the attempt is waiting there).
    bool attemptRunning() const { return mProtectionState == CONNECTING || mProtectionState == CHECKING_SERVER; }
    void onConnected();
    void onDisconnected(hx::ErrorID error);
    void getFileFromUrl(std::string const& url, Downloaded const& done);
    static void retrieve(std::shared_ptr<sl::transport::DownloadManager> const& downloads, std::string const& url,
        sl::Url const& socks5, Downloaded const& done);
    void onDownloadServerInfo(hx::ErrorID error, std::string const& text);
    void blockReconnectAsServerDemands(uint32_t seconds);
    void handleSucessfullConnect();
    void handleFailedConnect(hx::ErrorID error);

    STATE mProtectionState = IDLE;
    hx::ErrorID mOwnError = hx::NoError;
    sl::Url_w_SSH_Auth mLastTarget;
    std::shared_ptr<sl::transport::DownloadManager> mDownloads;
    uint64_t mBlockedUntil = 0;
    std::deque<PendingConnect> mQueue;
    std::string mServerCheckUrl = cServerCheckUrl;
    Clock mClock;
};

} // namespace service
