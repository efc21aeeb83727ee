// The session end page's form: the supporter row (avatar, "Ihr Supporter:", duration, name,
// phone), the "Fernzugriff beendet" row and the chat and history pages, each with its own row of
// tab buttons. Built in code; every widget belongs to the page through the parent chain.
#pragma once

class ButtonWithChatCounter;
class ElidedLabel;
class Label_w_Gravatar;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;
class SingleChatView;
class SingleHistoryView;

class Ui_EndScreenView {
public:
    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);

    QFrame* frameSupporter = nullptr;
    Label_w_Gravatar* labelSupporterGravatar = nullptr;
    QLabel* label_3 = nullptr;
    QFrame* line = nullptr;
    QLabel* labelTaxameter = nullptr;
    ElidedLabel* labelSupporterName = nullptr;
    QLabel* labelPhoneID = nullptr;
    ElidedLabel* labelPhone = nullptr;
    QLabel* labelRemoteAccessState = nullptr;
    QLabel* label_6 = nullptr;
    QStackedWidget* stackedWidgetChatAndHistory = nullptr;
    ButtonWithChatCounter* pushButtonChat = nullptr;
    QPushButton* pushButtonHistory = nullptr;
    SingleChatView* chatView = nullptr;
    QPushButton* pushButtonChat_2 = nullptr;
    ButtonWithChatCounter* pushButtonHistory_2 = nullptr;
    SingleHistoryView* historyView = nullptr;
};
