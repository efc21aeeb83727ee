// The remote host's "Zugriff" tab: the computer ID, the access password, the remote-access switch
// and the settings password with its switch. Neither password is shown: the access password is
// root's to read and the settings password is kept only as a hash, so both fields start empty and
// an empty field keeps the stored password. Each password is typed twice; the tab refuses while a
// pair differs. Switching the settings password on needs a password typed: with none stored and an
// empty field, nobody could pass it ever after, so the tab refuses that too, and its taking over
// leaves the switch off then. Main thread only.
#pragma once

#include "presentation/UI/SettingsTab.h"
#include "presentation/UI/TabContentAccessOnRHForm.h"

class SettingsTabAccessOnRH : public SettingsTabBase<Ui::TabContentAccessOnRH> {
public:
    SettingsTabAccessOnRH(application::service::DO_Repository& repository, QWidget* parent);
    ~SettingsTabAccessOnRH() override;

    void overtake() override;
    // Shows why and marks the pair when a pair differs, or when the settings password is switched on
    // here with none typed.
    bool passwordConfirmed() override;

private:
    void setAllowRemoteAccessCheckboxStatus();
    void setComputerName();
    void setSettingsPWCheckboxStatus();
    void overtakeAllowRemoteAccess();
    void overtakeRemoteAccessPW();
    void overtakeSettingsPW();
    void overtakeEnableSettingsPW();
    // The switch turned on in this tab while the settings-password field is empty.
    bool switchedOnWithoutPassword() const;

    // Whether the settings password was switched on when the tab was filled.
    bool mSettingsPasswordWasOn = false;
};
