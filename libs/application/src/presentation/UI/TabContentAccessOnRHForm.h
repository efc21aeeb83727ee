// The form of the remote host's access tab: the computer ID with the access password and its
// confirmation, the remote-access switch, and the settings password with its confirmation and switch.
#pragma once

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

class Ui_TabContentAccessOnRH {
public:
    void setupUi(QWidget* tab);
    void retranslateUi(QWidget* tab);

    QGroupBox* groupBoxID = nullptr;
    QLabel* label = nullptr;
    QLabel* label_6 = nullptr;
    QLabel* labelID = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* lineEditPasswordAccess = nullptr;
    QLabel* label_3 = nullptr;
    QLineEdit* lineEditPasswordAccessConfirm = nullptr;
    QCheckBox* checkBoxRemoteAccess = nullptr;
    QGroupBox* groupBoxSettingPW = nullptr;
    QLabel* label_8 = nullptr;
    QLabel* label_4 = nullptr;
    QLineEdit* lineEditPasswordSettings = nullptr;
    QLabel* label_5 = nullptr;
    QLineEdit* lineEditPasswortSettingsConfirm = nullptr;
    QCheckBox* checkBoxUseSettingsPW = nullptr;
};

namespace Ui {
class TabContentAccessOnRH : public Ui_TabContentAccessOnRH { };
} // namespace Ui
