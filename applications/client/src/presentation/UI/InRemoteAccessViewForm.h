// The in-session page's form: the supporter row (avatar, "Ihr Supporter:", duration, name,
// phone), the state strip and the chat and history pages, each with its own row of tab buttons.
// Built in code; every widget belongs to the page through the parent chain.
#pragma once

class ButtonWithChatCounter;
class ElidedLabel;
class InRemoteAccessStateView;
class Label_w_Gravatar;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;
class SingleChatView;
class SingleHistoryView;

class Ui_InRemoteAccessView {
public:
    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);

    QFrame* frameSupporter = nullptr;
    Label_w_Gravatar* labelSupporterGravatar = nullptr;
    QLabel* label_3 = nullptr;
    QFrame* line_2 = nullptr;
    QLabel* labelTaxameter = nullptr;
    ElidedLabel* labelSupporterName = nullptr;
    QLabel* labelPhoneID = nullptr;
    ElidedLabel* labelPhone = nullptr;
    InRemoteAccessStateView* widgetStateView = nullptr;
    QStackedWidget* stackedWidgetChatAndHistory = nullptr;
    ButtonWithChatCounter* pushButtonChat = nullptr;
    QPushButton* pushButtonHistory = nullptr;
    SingleChatView* chatView = nullptr;
    ButtonWithChatCounter* pushButtonChat_2 = nullptr;
    QPushButton* pushButtonHistory_2 = nullptr;
    SingleHistoryView* historyView = nullptr;
};
