// Ui_StartView: the start view's form, written by hand in the shape a designer file would give.
// setupUi builds the widget tree on the view: two pages in `stackedWidget`, one to enter the session
// ID a supporter gives and one to file a support request (itself two steps in `stackedWidget_2`),
// each headed by two tabs. It connects the buttons and fields to the view's slots by signature, so
// the view it is set up on has those slots. The form adds no validators, pixel sizes, pictures or
// run-time texts: the view does. Main thread only (checked in debug builds); the widgets belong to
// the view's parent chain.
#pragma once

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QStackedWidget;
class QTextEdit;
class QVBoxLayout;
class QWidget;

class Ui_StartView {
public:
    void setupUi(QWidget* view);
    void retranslateUi(QWidget* view);

    QVBoxLayout* verticalLayout_2 = nullptr;
    QSpacerItem* verticalSpacerTop = nullptr;
    QStackedWidget* stackedWidget = nullptr;

    QWidget* pageStartRemoteSupport = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QFrame* frame = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* pushButtonRemoteSupport_2 = nullptr;
    QPushButton* pushButtonSupportRequest_2 = nullptr;
    QLabel* label = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* lineEditRemoteSupportId = nullptr;
    QLabel* labelRAIDCorrect = nullptr;
    QPushButton* pushButtonStartRemoteSupport = nullptr;
    QFrame* frameRemoteSupportInfo = nullptr;
    QVBoxLayout* verticalLayout_5 = nullptr;
    QLabel* labelInputHint = nullptr;
    QLabel* labelWrongSessionId = nullptr;
    QLabel* labelAGBLinks = nullptr;
    QSpacerItem* verticalSpacer = nullptr;

    QWidget* pageRequestSupport = nullptr;
    QVBoxLayout* verticalLayout_7 = nullptr;
    QFrame* frame_2 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* label_5 = nullptr;
    QPushButton* pushButtonRemoteSupport = nullptr;
    QLabel* pushButtonSupportRequest = nullptr;
    QLabel* label_4 = nullptr;
    QStackedWidget* stackedWidget_2 = nullptr;

    QWidget* pageStartRequestSupport = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QGridLayout* gridLayout_3 = nullptr;
    QFrame* frame_3 = nullptr;
    QHBoxLayout* horizontalLayout_8 = nullptr;
    QLabel* label_15 = nullptr;
    QLineEdit* lineEditCompanyId = nullptr;
    QLabel* labelCIDCorrect = nullptr;
    QPushButton* pushButtonRequestSupport = nullptr;
    QFrame* frameRequestSupportInfo_2 = nullptr;
    QVBoxLayout* verticalLayout_6 = nullptr;
    QLabel* labelRequestSupportHint = nullptr;
    QLabel* labelCompanyAgbLink = nullptr;
    QSpacerItem* verticalSpacer_2 = nullptr;

    QWidget* pageEnterRequestSupport = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    QLabel* label_23 = nullptr;
    QFormLayout* formLayout_2 = nullptr;
    QLabel* label_17 = nullptr;
    QLineEdit* lineEditClientCompany = nullptr;
    QSpacerItem* horizontalSpacer_company = nullptr;
    QLabel* labelClientCompanyHint = nullptr;
    QLabel* label_19 = nullptr;
    QLineEdit* lineEditClientName = nullptr;
    QSpacerItem* horizontalSpacer_name = nullptr;
    QLabel* labelClientNameHint = nullptr;
    QLabel* label_20 = nullptr;
    QLineEdit* lineEditClientPhone = nullptr;
    QSpacerItem* horizontalSpacer_phone = nullptr;
    QLabel* labelClientPhoneHint = nullptr;
    QFrame* line_7 = nullptr;
    QLabel* label_24 = nullptr;
    QTextEdit* textEditSupportRequest = nullptr;
    QLabel* label_16 = nullptr;
    QFrame* line_8 = nullptr;
    QSpacerItem* verticalSpacer_3 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QPushButton* pushButtonCreateSupportRequest = nullptr;
    QPushButton* pushButtonAbortSupportRequest = nullptr;

private:
    void setupHeaderOfSessionPage();
    void setupSessionPage();
    void setupHeaderOfRequestPage();
    void setupCompanyIdStep();
    void setupRequestFormStep();
    void setupRequestFormFields();
    void setupTabOrder();
    void connectToView(QWidget* view);
};
