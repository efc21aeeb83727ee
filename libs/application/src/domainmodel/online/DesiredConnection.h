// application::dm::DesiredConnection: the process's one connection to the server (the local
// singleton "DesiredConnection"). It holds the online state the program wants (desired), the state
// it has reached (current) and the error that came with the current state; the implementation
// drives the network-connection service towards the desired state and retries after failures.
//
// Desired ONLINE connects, desired OFFLINE disconnects; CONNECTING and NEED_USER_INPUT as desired
// states only freeze the current state. Setters notify only on a change; a notification carries
// no data, observers read the getters.
//
// Lives on the main thread, like the services it drives; every entry checks it. No lock.
#pragma once

#include "domainmodel/DomainEnums.h"
#include "domainmodel/DomainObject.h"

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "network/ProxySettings.h"

#include <string>

namespace service {
class NetworkConnectionService;
class RpcService;
} // namespace service

namespace application::dm {

class Configuration;

class DesiredConnection : public DomainObjectTraits<DomainObjectBehaviour::LocalObject>, public hx::delegate::CallBack {
public:
    static std::string type() { return "DesiredConnection"; }
    std::string getType() const override { return type(); }

    CurrentOnlineState getCurrentConnectionState() const;
    virtual CurrentOnlineState getDesiredConnectionState() const;
    // The error stored with the current state; 0 when it was reached without one.
    hx::ErrorID lastError() const;
    // The proxy of the network-connection service's last attempt; the defaults before creation.
    ::service::ProxySettings lastUsedProxy() const;

    // Reconnects when the server URL or the proxy settings changed since the last attempt and the
    // desired state is ONLINE; true when it did.
    virtual bool reconnectIfSettingsChanged() = 0;
    virtual void setDesiredConnectionState(CurrentOnlineState state);
    // Notifies when the state or the error differs from the stored ones.
    void setCurrentConnectionState(CurrentOnlineState state, hx::ErrorID error);
    virtual void connect() = 0;
    virtual void disconnect() = 0;

protected:
    CurrentOnlineState mCurrentState = OFFLINE;
    CurrentOnlineState mDesiredState = OFFLINE;
    hx::ErrorID mLastError = hx::NoError;
    // Empty until creation is done.
    SmartPtr<Configuration> mConfiguration;
    SmartPtr<::service::NetworkConnectionService> mNetwork;
    SmartPtr<::service::RpcService> mRpc;
};

} // namespace application::dm
