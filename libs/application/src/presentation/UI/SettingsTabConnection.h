// The "Verbindung" tab: a manual proxy with its address (unchecked: proxies are found
// automatically), the offroad mode and the user agent, kept as one proxy record in the settings;
// below them the live connection state with its links ("hier" opens the proxy login, "Mehr
// Informationen" the maintenance page) and "Übernehmen". The form is filled once from the stored
// record; taking over writes it back with the proxy login stored at that moment, so a login that
// the proxy dialog stored meanwhile stays. Every change of this tab needs a reconnect.
// Main thread only.
#pragma once

#include "presentation/UI/ConnectionStateRow.h"
#include "presentation/UI/SettingsTab.h"
#include "presentation/UI/TabContentConnectionForm.h"

#include "delegate/SmartPtr.h"
#include "network/ProxySettings.h"

#include <functional>
#include <memory>
#include <string>

class ProxyNeedsAuth;

namespace application::dm {
class DesiredConnection;
} // namespace application::dm

class SettingsTabConnection : public SettingsTabBase<Ui::TabContentConnection> {
public:
    SettingsTabConnection(application::service::DO_Repository& repository, QWidget* parent,
        std::function<void()> const& onTakeOver, bool hideState);
    ~SettingsTabConnection() override;

    void overtake() override;
    bool hasChangedDataWhichRequiresReconnect() const override;

    // The 16 user agents offered, display name and agent text, in their order.
    static std::vector<std::pair<char const*, char const*>> const& userAgents();

    void onUrlWithinLabelClicked(QString const& target);
    ProxyNeedsAuth* proxyLogin() const { return mProxyLogin.get(); }

private:
    void setup(std::function<void()> const& onTakeOver);
    void onChangedConnectionState();
    void createAndShowProxyLogin();
    void prefillProxyConfigurationSettings();
    void prefillExtentedConnectionSettings();
    void updateConnectionView();
    void addUserAgentItem(QString const& name, QString const& agent);
    std::string getSelectedUserAgent() const;
    bool dataHasChanged() const;
    void overtakeFromConnectionSetting();
    void overtakeFromExtentedConnectionSetting();
    uint16_t portOfForm() const;

    SmartPtr<application::dm::DesiredConnection> mDesiredConnection;
    std::shared_ptr<::service::ProxySettings> mProxySettings;
    ConnectionStateRow mStateRow;
    std::shared_ptr<ProxyNeedsAuth> mProxyLogin;
    bool mShowConnectionState;
    bool mChangedAtOvertake = false;
};
