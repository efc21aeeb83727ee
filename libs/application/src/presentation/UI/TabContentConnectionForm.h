// The form of the connection tab: the manual proxy and its address, the offroad mode and the user
// agent, and the connection-state row.
#pragma once

#include "presentation/UI/SettingsStateRowForm.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class Ui_TabContentConnection : public Ui_SettingsStateRow {
public:
    void setupUi(QWidget* tab);
    void retranslateUi(QWidget* tab);

    QGroupBox* groupBoxConnectionSetting = nullptr;
    QCheckBox* checkBoxConfigureProxyManuel = nullptr;
    QLabel* label_37 = nullptr;
    QLineEdit* lineEditServerAdresse = nullptr;
    QLabel* label_38 = nullptr;
    QLineEdit* lineEditPort = nullptr;
    QGroupBox* groupBoxExtentedConnectionSettings = nullptr;
    QCheckBox* checkBoxOffroadModus = nullptr;
    QLabel* label = nullptr;
    QComboBox* comboBoxInternetBrowser = nullptr;
};

namespace Ui {
class TabContentConnection : public Ui_TabContentConnection { };
} // namespace Ui
