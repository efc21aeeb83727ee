// Ui_WaitingView: the waiting view's form, written by hand: the sender and the request's text on
// a grey panel, the confirmation that the request was sent, the hint to keep the program open and
// the button that withdraws the request. setupUi connects that button to the view's slot
// onAbortSupportRequest() by signature. Main thread only (checked in debug builds); the widgets
// belong to the view.
#pragma once

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTextEdit;
class QVBoxLayout;
class QWidget;

class Ui_WaitingView {
public:
    void setupUi(QWidget* view);
    void retranslateUi(QWidget* view);

    QVBoxLayout* verticalLayout_2 = nullptr;
    QFrame* frame = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label = nullptr;
    QLabel* labelClientCompanyName = nullptr;
    QLabel* labelClientName = nullptr;
    QLabel* labelClientPhone = nullptr;
    QLabel* label_5 = nullptr;
    QTextEdit* textEditDescription = nullptr;
    QFrame* frame_2 = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* label_2 = nullptr;
    QFrame* frame_3 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* label_6 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QLabel* label_7 = nullptr;
    QLabel* label_8 = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QPushButton* pushButtonAbortSupportRequest = nullptr;

private:
    void setupSenderPanel(QWidget* view);
    void setupConfirmation(QWidget* view);
};
