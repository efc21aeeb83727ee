// The remote host's settings dialogs. SettingsRH: the tabs "Zugriff", "Verbindung", "Service" and
// "Erweitert"; "OK" first checks the passwords of "Zugriff" (a refusal shows that tab and keeps the
// dialog open), then asks to restart the remote host when a tab changed the connection: "Ja"
// takes every tab over and starts the restarter, "Nein" drops every change. ConnectionSettingsRH:
// "Verbindung" and "Service" only; "OK" takes both over, then asks the same question, so "Nein"
// keeps what was stored. The restarter is this program again, started with administrator rights;
// its outcome is only logged, on the pool thread that waits for it. Made anew by createAndShow;
// the opener keeps the pointer and replaces it at the next opening. Main thread only.
#pragma once

#include "presentation/UI/SettingsBaseDialogForm.h"
#include "presentation/UI/SettingsTab.h"
#include "presentation/UI/TVXbasicDialog.h"

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "service/DM_AccessTools.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <memory>

// What both dialogs share: the frame, the tab list and the restart.
class SettingsRestartDialog : public QDialog, public hx::delegate::CallBack, public application::DM_AccessTools {
public:
    ~SettingsRestartDialog() override;

    void overtake();
    bool needReconnect() const;
    Ui::SettingsBaseDialog& form() const { return *mUi; }
    SettingsTabs const& tabs() const { return mTabs; }
    // The restart question while it is open, else null.
    TVXbasicDialog* restartQuestion() const;

    virtual void onPushButtonOkayClicked() = 0;
    virtual void onRestartAccepted() = 0;
    virtual void onRestartDenied();

protected:
    SettingsRestartDialog(application::service::DO_Repository& repository, QWidget* parent);
    void addTab(SettingsTab* tab, QString const& title);
    void showRestartQuestion(QString const& text);
    // Starts this program as the restarter; returns at once.
    void restartService();

    std::shared_ptr<Ui::SettingsBaseDialog> mUi;
    SettingsTabs mTabs;

private:
    std::shared_ptr<SettingsRestartDialog*> mAlive = std::make_shared<SettingsRestartDialog*>(this);
    QPointer<TVXbasicDialog> mQuestion;
};

class SettingsRH : public SettingsRestartDialog {
public:
    // Shown, activated and raised.
    static std::shared_ptr<SettingsRH> createAndShow(application::service::DO_Repository& repository, QWidget* parent);

    SettingsRH(application::service::DO_Repository& repository, QWidget* parent);
    ~SettingsRH() override;

    bool passwordConfirmed();
    void onPushButtonOkayClicked() override;
    void onRestartAccepted() override;

private:
    void setupUI();
};

class ConnectionSettingsRH : public SettingsRestartDialog {
public:
    // Shown only.
    static std::shared_ptr<ConnectionSettingsRH> createAndShow(
        application::service::DO_Repository& repository, QWidget* parent);

    ConnectionSettingsRH(application::service::DO_Repository& repository, QWidget* parent);
    ~ConnectionSettingsRH() override;

    void onPushButtonOkayClicked() override;
    void onRestartAccepted() override;

private:
    void setupUI();
};
