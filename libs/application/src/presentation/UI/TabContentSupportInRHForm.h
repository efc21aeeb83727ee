// The form of the service tab: the connection server, the log switch with its folder button, and
// the connection-state row.
#pragma once

#include "presentation/UI/SettingsStateRowForm.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class Ui_TabContentSupportInRH : public Ui_SettingsStateRow {
public:
    void setupUi(QWidget* tab);
    void retranslateUi(QWidget* tab);

    QGroupBox* groupBox = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* lineEditTavoluxServerAddress = nullptr;
    QGroupBox* groupBoxLogingOutput = nullptr;
    QCheckBox* checkBoxLoggingActivated = nullptr;
    QPushButton* openLogDirectory = nullptr;
};

namespace Ui {
class TabContentSupportInRH : public Ui_TabContentSupportInRH { };
} // namespace Ui
