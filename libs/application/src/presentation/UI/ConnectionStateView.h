// ConnectionStateView: the dark 42-pixel strip that tells the state of the connection to the
// service's servers: a status picture and one line of rich text, with an orange link where the
// person can act ("open config" opens the settings of the running role, "open proxy auth" the
// proxy login, "OPEN_MAINTENANCE_URL" the maintenance page). It follows the desired connection's
// coalesced change notification and the server connection's change signal, and tells the state
// machine about connection errors (CONNECTION_ERROR, on every update while an error stands) and
// successes (CONNECTION_SUCCESS, once per success).
//
// The first error seen while offline or waiting for input is kept while a new connection is made,
// and cleared only once the server connection is live. The form is built by setup, not by the
// constructor. Main thread only (checked in debug builds); the dialogs it opens live as long as it holds them.
#pragma once

#include "events/EventBusEndpoint.h"
#include "service/DM_AccessTools.h"

#include "ErrorID.h"
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"

#include <QString>
#include <QWidget>

#include <memory>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPixmap;

namespace application::dm {
class DesiredConnection;
} // namespace application::dm

class Ui_ConnectionStateView {
public:
    void setupUi(QWidget* strip);
    void retranslateUi(QWidget* strip);

    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* labelOnlineStatusPixmap = nullptr;
    QLabel* labelOnlineStatusText = nullptr;
};

class ConnectionStateView : public QWidget,
                            public hx::delegate::Observable,
                            public application::DM_AccessTools,
                            public application::EventBusEndpoint {
    Q_OBJECT
public:
    static constexpr uint32_t cHistorySize = 20;
    // Link targets in the state text.
    static constexpr char const* cOpenConfig = "open config";
    static constexpr char const* cOpenProxyAuth = "open proxy auth";
    static constexpr char const* cOpenMaintenanceUrl = "OPEN_MAINTENANCE_URL";

    explicit ConnectionStateView(QWidget* parent);
    ~ConnectionStateView() override;

    void setup(application::service::DO_Repository& repository, application::EventBus& eventBus);
    void setup();
    void setupUI();
    void bindDM_Events();

    void show();
    // Whether the strip was visible before.
    bool hide();

    void updateConnectionStateView();
    void updateStateText(hx::ErrorID error);
    void setStatusText(QString const& text);
    void setStatusIcon(std::shared_ptr<QPixmap> const& icon);
    void resetLabelText();
    // Nothing clears the last error: a new failure replaces it.
    void resetLastConnectionError();

    void onUrlWithinLabelClicked(QString const& href);
    void openMaintenanceJumplLink();
    void createAndShowSettings();
    void onOpenSettingsRequest() { createAndShowSettings(); }
    void createAndShowProxyLogin();
    // The proxy login's slot; the status text's link calls createAndShowProxyLogin() straight.
    void onOpenProxyAuthRequest() { createAndShowProxyLogin(); }
    void onConnectionSettingsChanged() { }

    // The text for an error, as the strip shows it (rich text with its links).
    static QString stateTextFor(hx::ErrorID error);

    Ui_ConnectionStateView* form() const { return mUi; }
    hx::ErrorID lastConnectionError() const { return mLastConnectionError; }
    QString const& statusText() const { return mStatusText; }
    QDialog* settingsDialog() const { return mSettingsDialog.get(); }
    QDialog* proxyDialog() const { return mProxyDialog.get(); }

private:
    SmartPtr<application::dm::DesiredConnection> mDesiredConnection;
    hx::ErrorID mLastConnectionError = hx::NoError;
    Ui_ConnectionStateView* mUi = nullptr;
    std::shared_ptr<QDialog> mSettingsDialog;
    std::shared_ptr<QDialog> mProxyDialog;
    std::shared_ptr<QPixmap> mIconOnline;
    std::shared_ptr<QPixmap> mIconBusy;
    std::shared_ptr<QPixmap> mIconOffline;
    QString mStatusText;
};
