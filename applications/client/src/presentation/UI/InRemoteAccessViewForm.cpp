#include "presentation/UI/InRemoteAccessViewForm.h"

#include "presentation/UI/ButtonWithChatCounter.h"
#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/InRemoteAccessStateView.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/SingleChatView.h"
#include "presentation/UI/SingleHistoryView.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

char const cShownTabSheet[] = "QPushButton { border: none; border-right: 1px solid rgb(220,219,219); "
                              "background: white; color: rgb(255,170,0); }";
char const cHiddenTabSheet[] = "QPushButton { border: none; border-bottom: 1px solid rgb(220,219,219); "
                               "border-right: 1px solid rgb(220,219,219); background: white; color: rgb(57,58,66); }";
char const cPageText[] = "color: rgb(57,58,66);";
char const cBoldPageText[] = "font-family: \"Interstate-Bold\"; color: rgb(57,58,66);";

QLabel* pageLabel(QWidget* parent, char const* name, char const* sheet)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setStyleSheet(QString::fromLatin1(sheet));
    return label;
}

QLabel* tabCell(QWidget* parent, char const* name, char const* sheet)
{
    QLabel* cell = pageLabel(parent, name, sheet);
    cell->setFixedHeight(33);
    return cell;
}

void makeTab(QPushButton* button, char const* name, bool shown)
{
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(150, 33);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCheckable(false);
    button->setCursor(shown ? Qt::ArrowCursor : Qt::PointingHandCursor);
    button->setStyleSheet(QString::fromLatin1(shown ? cShownTabSheet : cHiddenTabSheet));
}

// One page of the stack: its tab row (a 20 pixel cell, the two tabs, a cell taking the rest)
// above the view.
QVBoxLayout* tabPage(QWidget* page, char const* leftCell, QPushButton* chatTab, QPushButton* historyTab,
    char const* rightCell, bool chatShown)
{
    auto* column = new QVBoxLayout(page);
    column->setSpacing(0);
    column->setContentsMargins(0, 10, 0, 0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    QLabel* left = tabCell(page, leftCell,
        "border: none; border-right: 1px solid rgb(220,219,219); border-bottom: 1px solid rgb(220,219,219);");
    left->setFixedWidth(20);
    row->addWidget(left);
    makeTab(chatTab, chatTab->objectName().toLatin1().constData(), chatShown);
    row->addWidget(chatTab);
    makeTab(historyTab, historyTab->objectName().toLatin1().constData(), !chatShown);
    row->addWidget(historyTab);
    row->addWidget(tabCell(page, rightCell, "border: none; border-bottom: 1px solid rgb(220,219,219);"), 1);
    column->addLayout(row);
    return column;
}

} // namespace

void Ui_InRemoteAccessView::setupUi(QWidget* page)
{
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("InRemoteAccessView"));
    page->setFixedSize(340, 474);
    page->setAutoFillBackground(true);
    page->setStyleSheet(QStringLiteral("font-family: \"Interstate-Light\";"));
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, Qt::white);
    page->setPalette(palette);

    auto* verticalLayout = new QVBoxLayout(page);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    frameSupporter = new QFrame(page);
    frameSupporter->setObjectName(QStringLiteral("frameSupporter"));
    frameSupporter->setFrameShape(QFrame::NoFrame);
    frameSupporter->setFixedHeight(72);
    frameSupporter->setStyleSheet(
        QStringLiteral("QFrame#frameSupporter { background: white; border-bottom: 1px solid rgb(220,219,219); }"));
    auto* frameRow = new QHBoxLayout(frameSupporter);
    frameRow->setSpacing(0);
    frameRow->setContentsMargins(20, 5, 0, 5);
    labelSupporterGravatar = new Label_w_Gravatar(frameSupporter);
    labelSupporterGravatar->setObjectName(QStringLiteral("labelSupporterGravatar"));
    labelSupporterGravatar->setMinimumSize(60, 60);
    labelSupporterGravatar->setMaximumSize(60, 60);
    labelSupporterGravatar->setStyleSheet(QStringLiteral("border-radius: 30px; border: 1px solid rgb(220,219,219);"));
    frameRow->addWidget(labelSupporterGravatar);
    auto* textColumn = new QVBoxLayout;
    textColumn->setSpacing(5);
    // No right margin and 5 between the heading's parts, not 20 and 10: "Ihr Supporter: | Dauer:
    // 00:00:01" in the pinned font fits the 340 pixel page only so.
    textColumn->setContentsMargins(20, 0, 0, 0);
    auto* headingRow = new QHBoxLayout;
    headingRow->setSpacing(5);
    label_3 = pageLabel(frameSupporter, "label_3", cBoldPageText);
    label_3->setMaximumHeight(25);
    headingRow->addWidget(label_3);
    line_2 = new QFrame(frameSupporter);
    line_2->setObjectName(QStringLiteral("line_2"));
    line_2->setFrameShape(QFrame::VLine);
    line_2->setFrameShadow(QFrame::Plain);
    line_2->setFixedHeight(17);
    line_2->setStyleSheet(QStringLiteral("color: rgb(220,219,219);"));
    headingRow->addWidget(line_2);
    labelTaxameter = pageLabel(frameSupporter, "labelTaxameter", cPageText);
    labelTaxameter->setMaximumHeight(25);
    headingRow->addWidget(labelTaxameter);
    headingRow->addStretch();
    textColumn->addLayout(headingRow);
    labelSupporterName = new ElidedLabel(frameSupporter);
    labelSupporterName->setObjectName(QStringLiteral("labelSupporterName"));
    labelSupporterName->setMaximumHeight(25);
    labelSupporterName->setStyleSheet(QString::fromLatin1(cBoldPageText));
    textColumn->addWidget(labelSupporterName);
    auto* phoneRow = new QHBoxLayout;
    phoneRow->setSpacing(5);
    labelPhoneID = pageLabel(frameSupporter, "labelPhoneID", cBoldPageText);
    phoneRow->addWidget(labelPhoneID);
    labelPhone = new ElidedLabel(frameSupporter);
    labelPhone->setObjectName(QStringLiteral("labelPhone"));
    labelPhone->setMaximumHeight(25);
    labelPhone->setStyleSheet(QString::fromLatin1(cBoldPageText));
    phoneRow->addWidget(labelPhone, 1);
    textColumn->addLayout(phoneRow);
    frameRow->addLayout(textColumn, 1);
    verticalLayout->addWidget(frameSupporter);

    widgetStateView = new InRemoteAccessStateView(page);
    widgetStateView->setObjectName(QStringLiteral("widgetStateView"));
    widgetStateView->setFixedHeight(42);
    verticalLayout->addWidget(widgetStateView);

    stackedWidgetChatAndHistory = new QStackedWidget(page);
    stackedWidgetChatAndHistory->setObjectName(QStringLiteral("stackedWidgetChatAndHistory"));
    stackedWidgetChatAndHistory->setStyleSheet(QStringLiteral("background: white;"));

    auto* pageChat = new QWidget;
    pageChat->setObjectName(QStringLiteral("pageChat"));
    pushButtonChat = new ButtonWithChatCounter(pageChat);
    pushButtonChat->setObjectName(QStringLiteral("pushButtonChat"));
    pushButtonHistory = new QPushButton(pageChat);
    pushButtonHistory->setObjectName(QStringLiteral("pushButtonHistory"));
    QVBoxLayout* chatColumn = tabPage(pageChat, "label", pushButtonChat, pushButtonHistory, "label_2", true);
    chatView = new SingleChatView(pageChat);
    chatView->setObjectName(QStringLiteral("chatView"));
    chatColumn->addWidget(chatView, 1);
    stackedWidgetChatAndHistory->addWidget(pageChat);

    auto* pageHistory = new QWidget;
    pageHistory->setObjectName(QStringLiteral("pageHistory"));
    pushButtonChat_2 = new ButtonWithChatCounter(pageHistory);
    pushButtonChat_2->setObjectName(QStringLiteral("pushButtonChat_2"));
    pushButtonHistory_2 = new QPushButton(pageHistory);
    pushButtonHistory_2->setObjectName(QStringLiteral("pushButtonHistory_2"));
    QVBoxLayout* historyColumn
        = tabPage(pageHistory, "label_4", pushButtonChat_2, pushButtonHistory_2, "label_5", false);
    historyView = new SingleHistoryView(pageHistory);
    historyView->setObjectName(QStringLiteral("historyView"));
    historyColumn->addWidget(historyView, 1);
    stackedWidgetChatAndHistory->addWidget(pageHistory);

    verticalLayout->addWidget(stackedWidgetChatAndHistory, 1);
    stackedWidgetChatAndHistory->setCurrentIndex(0);
    retranslateUi(page);
}

void Ui_InRemoteAccessView::retranslateUi(QWidget* page)
{
    page->setWindowTitle(QString());
    label_3->setText(QCoreApplication::translate("InRemoteAccessView", "Ihr Supporter:"));
    labelPhoneID->setText(QCoreApplication::translate("InRemoteAccessView", "Tel.:"));
    pushButtonChat->setText(QCoreApplication::translate("InRemoteAccessView", "Chat"));
    pushButtonHistory->setText(QCoreApplication::translate("InRemoteAccessView", "Verlauf"));
    pushButtonChat_2->setText(QCoreApplication::translate("InRemoteAccessView", "Chat"));
    pushButtonHistory_2->setText(QCoreApplication::translate("InRemoteAccessView", "Verlauf"));
}
