// The connection-state row both settings tabs end with: state picture, state text and the take-over
// button.
#pragma once

class QBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

class Ui_SettingsStateRow {
public:
    // Adds the row to the tab's layout; the text takes the tab's own style sheet.
    void setupStateRow(QWidget* tab, QBoxLayout* layout, char const* textSheet);

    QLabel* onlineStatusIcon = nullptr;
    QLabel* onlineStatusText = nullptr;
    QPushButton* pushButtonTakeOver = nullptr;
};
