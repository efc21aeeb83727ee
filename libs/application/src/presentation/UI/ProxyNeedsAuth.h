// "Anmeldedaten erforderlich": asks user, password and (when the proxy wants one) domain for the
// proxy of the last connection attempt, named as "host:port". "Ok" stores the login in this
// user's proxy record (the record as stored at that moment, only its login replaced), with "für
// alle Benutzer verwenden" also as the login all users share, which goes only into the machine's
// secrets (through the root service for a user's process); then the desired connection reconnects
// if its parameters changed, and the dialog hides. "Abbrechen" stores nothing.
// "Verbindungseinstellungen öffnen" opens the connection settings, whose change reconnects and
// hides this dialog. The password is never logged or shown in clear.
// Made by createAndShowQueryForActiveProxy; lives as long as its opener holds the pointer.
// Main thread only.
#pragma once

#include "delegate/CallBack.h"
#include "network/ProxySettings.h"
#include "service/DM_AccessTools.h"

#include <QDialog>

#include <memory>
#include <string>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SettingsConnection;

class Ui_ProxyNeedsAuth {
public:
    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);

    QPushButton* openNetworkSettings = nullptr;
    QFrame* line = nullptr;
    QWidget* verticalLayoutWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* proxyDescriptionText = nullptr;
    QLineEdit* proxyUser = nullptr;
    QLineEdit* proxyPassword = nullptr;
    QLineEdit* proxyDomain = nullptr;
    QCheckBox* useForAllUsers = nullptr;
    QLabel* label = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* acceptButton = nullptr;
};

class ProxyNeedsAuth : public QDialog, public hx::delegate::CallBack, public application::DM_AccessTools {
public:
    static std::shared_ptr<ProxyNeedsAuth> createAndShowQueryForActiveProxy(
        QWidget* parent, application::service::DO_Repository& repository);

    ProxyNeedsAuth(QWidget* parent, application::service::DO_Repository& repository);
    ~ProxyNeedsAuth() override;

    void onAccept();
    void onReject();
    void onConnectionSettings();
    void onConnectionSettingsChanged();

    Ui_ProxyNeedsAuth& form() const { return *mUi; }
    SettingsConnection* connectionSettings() const { return mConnectionSettings.get(); }

private:
    void setup(QWidget* parent);
    void setupUI();
    void setupFontSizes();
    void prefillDialogWithSettings();
    void overtakeSettingsFromDialog();
    void readSettingsFromNetworkTab(::service::ProxySettings* settings, bool* forAllUsers) const;
    void forceUseOfChangedSettings();

    std::unique_ptr<Ui_ProxyNeedsAuth> mUi;
    std::shared_ptr<SettingsConnection> mConnectionSettings;
    bool mForAllUsers = false;
    ::service::ProxySettings mSettings;
    std::shared_ptr<ProxyNeedsAuth*> mAlive = std::make_shared<ProxyNeedsAuth*>(this);
};
