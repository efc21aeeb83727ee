// SwitchVersionView: the page the main window shows while a session is handed over to the program
// of another product generation. It only informs (the right version is being prepared, please be
// patient, do not close the customer module): no buttons, no events handled or posted. The
// switch state makes it on entry, puts it into the main window and deletes it on exit.
// Main thread only (checked in debug builds).
#pragma once

#include "events/EventBusEndpoint.h"

#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

class Ui_SwitchVersionView {
public:
    void setupUi(QWidget* view);
    void retranslateUi(QWidget* view);

    QVBoxLayout* verticalLayout_2 = nullptr;
    QFrame* frame = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label_5 = nullptr;
    QFrame* frame_2 = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* label_2 = nullptr;
    QFrame* frame_3 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* label_6 = nullptr;
};

class SwitchVersionView : public QWidget, public application::EventBusEndpoint {
public:
    static constexpr uint32_t cHistorySize = 20;

    explicit SwitchVersionView(application::EventBus& eventBus);
    ~SwitchVersionView() override;

    void setup();
    void setupUI();
    void setupFontSizes();
    void show();
    // Whether the view was visible before.
    bool hide();
    void destroy();

    Ui_SwitchVersionView* form() const { return mUi; }

private:
    Ui_SwitchVersionView* mUi = nullptr;
};
