/*
 * Builds the widgets of the main window and gives them names, sizes and style sheets. setupUi
 * stacks four strips in one vertical layout without gaps and calls retranslateUi last, once the
 * widgets it labels exist. Every widget is a child of the window or of a strip, so Qt deletes them
 * and this class keeps plain pointers. MainView later fills the labels and rewrites colours inside
 * the sheets, so the order of entries in the sheets matters.
 */
#include "presentation/UI/MainViewForm.h"

#include "presentation/UI/CurrentEventsView.h"
#include "presentation/UI/Label_w_Gravatar.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The colour entries come first in each sheet: the company's colours replace the first
// "background-color:" or "color:" value.
constexpr char cDarkFrameSheet[] = "background-color: rgb(57,58,66);\nborder: 0;";
// "background-color:" contains "color:" too. Were it first here, the text colour would be written
// into the background and the text would keep its light grey.
constexpr char cLightTextSheet[] = "color: rgb(234,234,234);\nbackground-color: transparent;";
// The header's "border: 0" reaches the line too, whose frame would then draw nothing: the line is a
// pixel-wide background instead, whose value the text colour replaces as the first "color:".
constexpr char cLineSheet[] = "background-color: rgb(234,234,234);\nborder: none;";
// Only the first "color:" is replaced, the one for the normal state; the hover colour stays the
// same for every company.
constexpr char cHelpSheet[] = "QPushButton {\ncolor: rgb(234,234,234);\nborder: none;\nbackground-color: "
                              "transparent;\n}\nQPushButton:hover {\ncolor: rgb(240,170,0);\n}";
// Holds no text colour, as the button shows only its picture; MainView leaves this sheet alone
// when it recolours the header.
constexpr char cSettingsSheet[] = "QPushButton {\nborder: none;\nbackground-color: transparent;\nimage: "
                                  "url(:/shared/Settings_normal.png);\n}\nQPushButton:hover, QPushButton:pressed "
                                  "{\nimage: url(:/shared/Settings_hover.png);\n}";

// Makes the header and the footer alike. Without a selector the sheet also reaches the children of
// the frame, which set their own entries where they must differ.
QFrame* mainViewFrame(QDialog* window, char const* name, int height)
{
    auto* frame = new QFrame(window);
    frame->setObjectName(QLatin1String(name));
    frame->setFixedHeight(height);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setStyleSheet(QLatin1String(cDarkFrameSheet));
    return frame;
}

} // namespace

void Ui_MainView::setupUi(QDialog* window)
{
    // A name given by the caller is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainView"));
    // The strips share 580 pixels: 52 + 42 + 20 leave 466 for the page. As the page needs at least
    // 450, the banner can grow by 16, to 58, before the minimum heights no longer fit.
    window->setFixedSize(340, 580);
    window->setWindowIcon(QIcon(QStringLiteral(":/shared/faces.ico")));
    QFont font;
    font.setFamily(QStringLiteral("Interstate-Light"));
    window->setFont(font);
    verticalLayout = new QVBoxLayout(window);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // No spacing and no margins, so the coloured strips meet and reach the window's edges.
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    HeaderFrame = mainViewFrame(window, "HeaderFrame", 52);
    horizontalLayout = new QHBoxLayout(HeaderFrame);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(5);
    // Of 340 pixels, margins take 35, four gaps 20, and logo, line and settings button 65. That
    // leaves 220 for the company name and the help button.
    horizontalLayout->setContentsMargins(20, 0, 15, 0);
    labelCompanyLogo = new Label_w_Gravatar(HeaderFrame);
    labelCompanyLogo->setObjectName(QStringLiteral("labelCompanyLogo"));
    labelCompanyLogo->setFixedSize(32, 32);
    horizontalLayout->addWidget(labelCompanyLogo, 0, Qt::AlignLeft | Qt::AlignVCenter);
    labelCompanyName = new QLabel(HeaderFrame);
    labelCompanyName->setObjectName(QStringLiteral("labelCompanyName"));
    // Expanding takes all spare width, which pushes help, line and settings to the right edge.
    labelCompanyName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QFont bold;
    bold.setFamily(QStringLiteral("Interstate-Bold"));
    labelCompanyName->setFont(bold);
    labelCompanyName->setStyleSheet(QLatin1String(cLightTextSheet));
    horizontalLayout->addWidget(labelCompanyName);
    pushButtonHelp = new QPushButton(HeaderFrame);
    pushButtonHelp->setObjectName(QStringLiteral("pushButtonHelp"));
    pushButtonHelp->setCursor(Qt::PointingHandCursor);
    // Help never takes the keyboard focus, while the settings button below can be reached with Tab
    // but is not focused by a click.
    pushButtonHelp->setFocusPolicy(Qt::NoFocus);
    pushButtonHelp->setFlat(true);
    pushButtonHelp->setStyleSheet(QLatin1String(cHelpSheet));
    horizontalLayout->addWidget(pushButtonHelp);
    lineBeforeSettings = new QFrame(HeaderFrame);
    lineBeforeSettings->setObjectName(QStringLiteral("lineBeforeSettings"));
    lineBeforeSettings->setFrameShape(QFrame::VLine);
    lineBeforeSettings->setFrameShadow(QFrame::Plain);
    lineBeforeSettings->setFixedSize(1, 30);
    lineBeforeSettings->setStyleSheet(QLatin1String(cLineSheet));
    horizontalLayout->addWidget(lineBeforeSettings);
    pushButtonSettings = new QPushButton(HeaderFrame);
    pushButtonSettings->setObjectName(QStringLiteral("pushButtonSettings"));
    pushButtonSettings->setFixedSize(32, 32);
    pushButtonSettings->setCursor(Qt::PointingHandCursor);
    pushButtonSettings->setFocusPolicy(Qt::TabFocus);
    pushButtonSettings->setStyleSheet(QLatin1String(cSettingsSheet));
    horizontalLayout->addWidget(pushButtonSettings);
    verticalLayout->addWidget(HeaderFrame);

    widgetCurrentEvents = new CurrentEventsView(window);
    widgetCurrentEvents->setObjectName(QStringLiteral("widgetCurrentEvents"));
    // 42 high at least: a connection error's text takes more (CurrentEventsView); the page below
    // gives up what it needs.
    widgetCurrentEvents->setMinimumHeight(42);
    verticalLayout->addWidget(widgetCurrentEvents);

    MainStackedWidget = new QStackedWidget(window);
    MainStackedWidget->setObjectName(QStringLiteral("MainStackedWidget"));
    MainStackedWidget->setMinimumHeight(450);
    MainStackedWidget->setFrameShape(QFrame::NoFrame);
    // The selector limits the white background to the stack itself; without it the sheet would
    // pass down to every view shown in it.
    MainStackedWidget->setStyleSheet(QStringLiteral("#MainStackedWidget {\nbackground-color: rgb(255,255,255);\n}"));
    // The page takes the room the banner does not need.
    verticalLayout->addWidget(MainStackedWidget, 1);

    FooterFrame = mainViewFrame(window, "FooterFrame", 20);
    horizontalLayout_2 = new QHBoxLayout(FooterFrame);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(20, 0, 20, 0);
    labelProductName = new QLabel(FooterFrame);
    labelProductName->setObjectName(QStringLiteral("labelProductName"));
    labelProductName->setStyleSheet(QLatin1String(cLightTextSheet));
    horizontalLayout_2->addWidget(labelProductName);
    labelVersion = new QLabel(FooterFrame);
    labelVersion->setObjectName(QStringLiteral("labelVersion"));
    labelVersion->setStyleSheet(QLatin1String(cLightTextSheet));
    // The version sits at the right end of the footer, opposite the product name.
    labelVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    horizontalLayout_2->addWidget(labelVersion);
    verticalLayout->addWidget(FooterFrame);

    // MainView::setupUI sets the texts of the two footer labels after this returns.
    retranslateUi(window);
}

// Only sets texts, so it can be run again on the same form. Where no translation is loaded,
// translate returns the German source text.
void Ui_MainView::retranslateUi(QDialog* window)
{
    window->setWindowTitle(QCoreApplication::translate("MainView", "tavolux 15.0 Riduve-Rozav"));
    pushButtonHelp->setText(QCoreApplication::translate("MainView", "Hilfe"));
    pushButtonHelp->setToolTip(QCoreApplication::translate("MainView", "Öffnet die Hilfe im Browser"));
    pushButtonSettings->setToolTip(QCoreApplication::translate("MainView", "Öffnet das Einstellungsmenü"));
}
