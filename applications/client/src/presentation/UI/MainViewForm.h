// The main window's form: a dark header with the company's logo and name, "Hilfe" and the
// settings button; the banner of current events; the content stack that shows one view at a
// time; a dark footer with the product name and version. 340 by 580 pixels.
#pragma once

class CurrentEventsView;
class Label_w_Gravatar;
class QDialog;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

class Ui_MainView {
public:
    void setupUi(QDialog* window);
    void retranslateUi(QDialog* window);

    QVBoxLayout* verticalLayout = nullptr;
    QFrame* HeaderFrame = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    Label_w_Gravatar* labelCompanyLogo = nullptr;
    QLabel* labelCompanyName = nullptr;
    QPushButton* pushButtonHelp = nullptr;
    QFrame* lineBeforeSettings = nullptr;
    QPushButton* pushButtonSettings = nullptr;
    CurrentEventsView* widgetCurrentEvents = nullptr;
    QStackedWidget* MainStackedWidget = nullptr;
    QFrame* FooterFrame = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* labelProductName = nullptr;
    QLabel* labelVersion = nullptr;
};
