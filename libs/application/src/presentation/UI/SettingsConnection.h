// The connection settings alone ("Verbindung" and "Service" without their state rows), with the
// opener's callback: "OK" takes both tabs over and, when either needs a reconnect, posts the
// callback to the main thread's queue, so it runs once after the dialog closed (even when the
// dialog is gone by then). Made anew by createAndShow. Main thread only.
#pragma once

#include "presentation/UI/SettingsBaseDialogForm.h"

#include "delegate/CallBack.h"
#include "service/DM_AccessTools.h"

#include <QDialog>

#include <functional>
#include <memory>

class SettingsTabConnection;
class SettingsTabSupportInRH;

class SettingsConnection : public QDialog, public hx::delegate::CallBack, public application::DM_AccessTools {
public:
    static std::shared_ptr<SettingsConnection> createAndShow(
        application::service::DO_Repository& repository, QWidget* parent, std::function<void()> const& onChanged);

    SettingsConnection(
        application::service::DO_Repository& repository, QWidget* parent, std::function<void()> const& onChanged);
    ~SettingsConnection() override;

    void showTab(int index);
    void onOvertakeClicked();
    void onPushButtonOkayClicked();
    Ui::SettingsBaseDialog& form() const { return *mUi; }
    SettingsTabConnection* connectionTab() const { return mConnectionTab.get(); }
    SettingsTabSupportInRH* supportTab() const { return mSupportTab.get(); }

private:
    void setup(QWidget* dialog);
    void setupUI();
    void connection();

    std::shared_ptr<Ui::SettingsBaseDialog> mUi;
    std::shared_ptr<SettingsTabConnection> mConnectionTab;
    std::shared_ptr<SettingsTabSupportInRH> mSupportTab;
    std::function<void()> mOnChanged;
};
