// application::dm::DesiredConnectionImpl: the desired connection over the registry's
// network-connection and RPC services and the settings object. Its creation subscribes it to the
// three, which runs each handler once and so starts the first attempt when the settings want
// ONLINE.
//
// Every change of the network-connection service becomes a current state by the first rule that
// fits: connecting; connected (ONLINE, error 0); an error the user has to resolve
// (NEED_USER_INPUT; retried only for unknown network properties while the proxy is detected
// automatically); any other error (OFFLINE with it, retried unless it means "no retry"). A retry
// waits on the reconnect timer, which is dropped once ONLINE, on disconnect, on desired OFFLINE and
// at shutdown. The loss of the RPC channel while desired and current are ONLINE reconnects.
//
// On the main thread with the services; every subscription and callback is owned by this object
// and cut by onShutdownBegin, which leaves the network connection as it is. No lock.
#pragma once

#include "domainmodel/online/DesiredConnection.h"
#include "domainmodel/online/impl/ConnectionReconnectService.h"

#include "transport/Url.h"

#include <memory>

namespace application::dm {

class DesiredConnectionImpl : public DesiredConnection {
public:
    ~DesiredConnectionImpl() override;

    void onCreationDone() override;
    void onShutdownBegin() override;

    bool reconnectIfSettingsChanged() override;
    void connect() override;
    void disconnect() override;

    void reconnect();
    bool connectParamsHasChanged() const;
    void loadCurrentConnectParamsFromConfig();
    bool usingAutoDetect() const;
    bool errorMeansNeedUserInputOrDecision(hx::ErrorID error) const;
    bool errorMeansNeedReconnect(hx::ErrorID error) const;
    bool reconnectDespiteNeedingUserInput(hx::ErrorID error) const;
    void startReconnectService();
    void stopReconnectService();
    ConnectionReconnectService* getReconnectService();
    void reconnectAfterOffline(ConnectionReconnectService::RECONNECT_ADVICE advice);
    void onConnectFinallyFailed(hx::ErrorID error);

    void onConfigurationChanged();
    void onConnectionChanged();
    void onRpcServiceChanged();

    // Whether a retry waits on the reconnect timer.
    bool isRetryPending() const { return mReconnectService && mReconnectService->isPending(); }
    // The clock and time-outs of reconnect timers made from now on (tests put their own).
    void setReconnectClock(ConnectionReconnectService::Clock clock) { mReconnectClock = std::move(clock); }

private:
    std::unique_ptr<ConnectionReconnectService> mReconnectService;
    sl::Url mLastServerUrl;
    ::service::ProxySettings mLastProxy;
    bool mRpcActive = false;
    ConnectionReconnectService::Clock mReconnectClock = ConnectionReconnectService::processClock();
};

} // namespace application::dm
