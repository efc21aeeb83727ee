// The "Service" tab: the connection server (a host name, stored with scheme https and port 443;
// an empty field stores the default server), the switch of the log output into files, the button
// that opens the log folder in the file manager, and the same connection-state row as the
// connection tab, in its own words. A changed server host or log switch needs a reconnect.
// Main thread only.
#pragma once

#include "presentation/UI/ConnectionStateRow.h"
#include "presentation/UI/SettingsTab.h"
#include "presentation/UI/TabContentSupportInRHForm.h"

#include "delegate/SmartPtr.h"

#include <functional>
#include <memory>
#include <string>

class ProxyNeedsAuth;

namespace application::dm {
class DesiredConnection;
} // namespace application::dm

class SettingsTabSupportInRH : public SettingsTabBase<Ui::TabContentSupportInRH> {
public:
    SettingsTabSupportInRH(application::service::DO_Repository& repository, QWidget* parent,
        std::function<void()> const& onTakeOver, bool hideState);
    ~SettingsTabSupportInRH() override;

    void overtake() override;
    bool hasChangedDataWhichRequiresReconnect() const override;

    void onOpenLogDirectory();
    void onUrlWithinLabelClicked(QString const& link);
    ProxyNeedsAuth* proxyLogin() const { return mProxyLogin.get(); }

private:
    void connecting(std::function<void()> const& onTakeOver);
    void updateConnectionView();
    bool dataHasChanged() const;
    void overtakeServerConfiguration();
    void overtakeLogConfiguration();
    std::string getServerUrlFromUi() const;
    void prefillLogingOutputGroupBox();
    void createAndShowProxyLogin();

    SmartPtr<application::dm::DesiredConnection> mDesiredConnection;
    ConnectionStateRow mStateRow;
    std::shared_ptr<ProxyNeedsAuth> mProxyLogin;
    bool mChangedAtOvertake = false;
    bool mHideConnectionState;
};
