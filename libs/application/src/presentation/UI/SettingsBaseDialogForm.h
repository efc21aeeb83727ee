// The frame of every settings dialog: a fixed 542 x 456 window "Einstellungen" with a tab widget
// and one "OK" button.
#pragma once

class QDialog;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

class Ui_SettingsBaseDialog {
public:
    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);

    QVBoxLayout* verticalLayout_2 = nullptr;
    QTabWidget* tabWidget = nullptr;
    QPushButton* pushButtonOkay = nullptr;
};

namespace Ui {
class SettingsBaseDialog : public Ui_SettingsBaseDialog { };
} // namespace Ui
