// service::RpcServiceImpl: the RPC service over one JSON-RPC endpoint. Each time the endpoint
// becomes connected it reads the server time ("utils::getServerTime") and binds this program's
// endpoint name ("auth::bindEndpoint" with the name and a lock code that proves the name is ours).
// The first name is the one bound before, else the root name (host name, ".$", process id in
// hexadecimal); while the server answers dl_WrongLockCode (the name is held under another code) it
// asks for suggestions (root name, "_", 1 to 5 random digits) after a growing pause, up to a number
// of attempts. An endpoint that bore a name when it was attached keeps it and binds nothing.
//
// States (connection state):
//   0 not connected --(endpoint connecting)--> 1 --(endpoint connected)--> 2 name being bound
//   2 --(bind succeeded, or the name was given)--> 3 connected
//   any --(endpoint connecting)--> 1; any --(endpoint neither)--> 0
// A bind that fails otherwise, or runs out of attempts, leaves state 2 until the endpoint changes.
// Nothing is reset on a disconnect: the lock code, root name, home and clock offset stay.
//
// Without a server time the server clock is the local wall clock.
//
// Owned by the service repository; bound to the thread that made it, which must be the endpoint's
// owner thread: every operation, the endpoint's session changes and call outcomes run there. It
// takes no lock.
#pragma once

#include "rpc/RpcEndpoint.h"
#include "rpc/RpcService.h"

#include "os_abstraction/OS_AbstractionService.h"
#include "time/OneShotTimer.h"

namespace service {

class RpcServiceImpl : public RpcService {
public:
    enum ConnectionState : int {
        cNotConnected = 0,
        cEndpointConnecting = 1,
        cBindingName = 2,
        cConnected = 3,
    };

    // How often and how fast a name held under another lock code is retried. Retry k (from 1) waits
    // min(firstDelayMs * 2^(k-1), maxDelayMs); attempts counts the first request too.
    struct BindRetry {
        uint32_t attempts = 12;
        uint32_t firstDelayMs = 100;
        uint32_t maxDelayMs = 5000;
    };

    static constexpr uint32_t cDefaultTimeOutMs = 15000;

    RpcServiceImpl();
    ~RpcServiceImpl() override;

    // Configuration hook: attaches the endpoint and keeps the call time-out.
    static void configure(Service* service, SmartPtr<middleware::RpcEndpoint> const& endpoint, uint32_t timeOutMs);
    // Attaches the endpoint; a name it already bears becomes the home without binding.
    void set(SmartPtr<middleware::RpcEndpoint> const& endpoint);

    void onCreationDone() override;
    void onShutdownBegin() override;

    void rpc2server(std::string const& method, std::string const& params, middleware::OnResult const& onResult,
        middleware::OnFailure const& onFailure) override;
    void res2server(std::string const& method, std::string const& params, middleware::OnResult const& onResult,
        middleware::OnFailure const& onFailure) override;
    void rpc2client(middleware::Addr const& addr, std::string const& params, middleware::OnResult const& onResult,
        middleware::OnFailure const& onFailure) override;
    void res2client(middleware::Addr const& addr, std::string const& params, middleware::OnResult const& onResult,
        middleware::OnFailure const& onFailure) override;
    bool isConnecting() const override;
    bool isConnected() const override;
    std::string home() const override;
    hx::time::DateTime currentServerTime() const override;
    hx::time::DateTime connectServerTime() const override { return mConnectServerTime; }
    uint32_t sentMsgs() const override;
    uint32_t recMsgs() const override;
    void setTimeOutMs(uint32_t ms) override;
    // The attached endpoint's table; only while an endpoint is attached (configure, up to shutdown).
    middleware::RpcReceiver& rcv() override;

    int connectionState() const { return mConnectionState; }
    SmartPtr<middleware::RpcEndpoint> const& endpoint() const { return mEndpoint; }
    uint32_t timeOutMs() const { return mTimeOutMs; }
    bool useEndpointnameAsHome() const { return mUseEndpointNameAsHome; }
    bool usePredefinedNameAsHome() const { return !mPredefinedName.empty(); }
    // Server clock minus process clock.
    int64_t sessionServerTimeOffsetMs() const { return mServerTimeOffsetMs; }
    SmartPtr<OS_AbstractionService> osApi() const { return mOsApi; }
    // Takes the name as the home at once: state 3.
    void acceptEndpointName(std::string const& name);
    // Sends the bind request for the attempt's suggestion from the base name.
    void retryAproveEndpointName(std::string const& base, std::string const& lockCode, uint32_t attempt);
    void setBindRetry(BindRetry const& retry) { mBindRetry = retry; }

    // Attempt 0: the base; attempt n: the base, "_" and 1, 1, 2, 2, ... up to 5 random digits 0-8.
    static std::string suggestName(std::string const& base, uint32_t attempt);
    // The pause before retry `attempt` (from 1).
    static uint32_t retryDelayMs(BindRetry const& retry, uint32_t attempt);

private:
    void setState(int state);
    // An rpc call, or a res call (keepOpen) that hears every reply until its failure.
    void send(bool keepOpen, middleware::Addr const& addr, std::string const& params,
        middleware::OnResult const& onResult, middleware::OnFailure const& onFailure);
    void onSessionChangeEvent();
    void findEndpointName();
    void initHomeRootName();
    void aproveEndpointName(
        std::string const& name, std::string const& base, std::string const& lockCode, uint32_t attempt);
    void onBindEndpoint(std::string const& name);
    void onBindEndpointFailed(
        hx::ErrorID error, std::string const& base, std::string const& lockCode, uint32_t attempt);
    void onBindRetryDue(std::string const& base, std::string const& lockCode, uint32_t attempt);
    void getInitialServerDate();
    void onSetInitialServerDate(std::string const& text, uint32_t milliseconds);
    void onGetInitialServerDateFailed(hx::ErrorID error);

    SmartPtr<middleware::RpcEndpoint> mEndpoint;
    SmartPtr<OS_AbstractionService> mOsApi;
    uint32_t mTimeOutMs = cDefaultTimeOutMs;
    int mConnectionState = cNotConnected;
    std::string mHomeRootName;
    std::string mPredefinedName;
    std::string mLockCode;
    bool mUseEndpointNameAsHome = false;
    int64_t mServerTimeOffsetMs = 0;
    hx::time::DateTime mConnectServerTime;
    BindRetry mBindRetry;
    hx::time::OneShotTimer mBindRetryTimer;
};

// The process start time (local) as day, "_", month ("Jan"), "_", hour, "_", minute, "_", second;
// a zero hour, minute or second prints as nothing.
std::string getProcessStartTimeAsString();

} // namespace service
