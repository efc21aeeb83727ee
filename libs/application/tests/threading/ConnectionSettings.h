// Settings kept in memory for the desired connection's tests: the desired online state, the server
// address and the proxy settings, set by the test.
#pragma once

#include "../LocalSettings.h"

#include "network/ProxySettings.h"

namespace application::test {

// The desired state notifies on a change, as the settings store does.
class ConnectionSettings : public LocalSettings {
public:
    dm::CurrentOnlineState getDesiredOnlineState() override { return desired; }
    void setDesiredOnlineState(dm::CurrentOnlineState const& state) override
    {
        if (state == desired)
            return;
        desired = state;
        notifyChange();
    }
    dm::Url_w_SSH_Auth getServerAddress() override { return server; }
    ::service::ProxySettings networkSettings() const override { return proxy; }

    dm::CurrentOnlineState desired = dm::OFFLINE;
    dm::Url_w_SSH_Auth server { "https://gateway.test:443" };
    ::service::ProxySettings proxy;
};

} // namespace application::test
