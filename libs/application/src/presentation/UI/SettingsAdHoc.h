// The customer module's settings: the tabs "Verbindung" and "Service" with their connection-state
// rows, whose "Übernehmen" takes over both tabs and leaves the dialog open; "OK" takes over,
// asks the desired connection to reconnect when a tab needs it, and closes. Made anew by
// createAndShow; the opener keeps the pointer and replaces it at the next opening. Main thread only.
#pragma once

#include "presentation/UI/SettingsBaseDialogForm.h"
#include "presentation/UI/SettingsTab.h"

#include "delegate/CallBack.h"
#include "service/DM_AccessTools.h"

#include <QDialog>

#include <memory>

class SettingsAdHoc : public QDialog, public hx::delegate::CallBack, public application::DM_AccessTools {
public:
    static std::shared_ptr<SettingsAdHoc> createAndShow(
        application::service::DO_Repository& repository, QWidget* parent);

    SettingsAdHoc(application::service::DO_Repository& repository, QWidget* parent);
    ~SettingsAdHoc() override;

    void overtake();
    bool needReconnect() const;
    void onPushButtonOkayClicked();
    Ui::SettingsBaseDialog& form() const { return *mUi; }
    SettingsTabs const& tabs() const { return mTabs; }

private:
    void setup(QWidget* dialog);
    void setupUI();
    void connection();
    void addTab(SettingsTab* tab, QString const& title);

    std::shared_ptr<Ui::SettingsBaseDialog> mUi;
    SettingsTabs mTabs;
};
