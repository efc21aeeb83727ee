/*
 * Builds a page's widget tree in code: a header row 72 pixels high, a status row of 42, and below
 * them a stack of two pages that takes the height left over. setupUi creates the widgets with
 * their parents, keeps those in the members that are reached later, and ends with retranslateUi,
 * which sets the fixed texts and so needs the widgets to exist. Small helpers give separators, tab
 * buttons and the fillers beside them one look. No signal is connected here, so switching the
 * stack is left to the owner of the form.
 */
#include "presentation/UI/EndScreenViewForm.h"

#include "presentation/UI/ButtonWithChatCounter.h"
#include "presentation/UI/ElidedLabel.h"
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

// The selected tab has no bottom border, while the other tab and the fillers have one. The grey
// line under the tab row therefore breaks at the selected tab, which looks joined to the content
// below it.
char const cSelectedTabSheet[] = "QPushButton { border: none; border-right: 1px solid rgb(220,219,219); "
                                 "background: white; color: rgb(255,170,0); }";
char const cOtherTabSheet[] = "QPushButton { border: none; border-bottom: 1px solid rgb(220,219,219); "
                              "border-right: 1px solid rgb(220,219,219); background: white; color: rgb(57,58,66); }";
char const cDarkText[] = "color: rgb(57,58,66);";

QFrame* greyLine(QWidget* parent, QFrame::Shape shape, char const* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(shape);
    // A plain frame draws its line in the foreground colour, which the style sheet below sets; a
    // raised or sunken one would take its colours from the palette's light and dark shades.
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgb(220,219,219);"));
    return line;
}

// An empty label that carries the grey line on beside the tabs. Its height must stay equal to the
// 33 in makeTab, or the bottom borders no longer meet.
QLabel* tabFiller(QWidget* parent, char const* name, char const* sheet)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFixedHeight(33);
    label->setStyleSheet(QString::fromLatin1(sheet));
    return label;
}

// The selected look is given once and not switched later. Both stack pages have their own tab row
// with their own tab selected, so changing the page changes the look too.
void makeTab(QPushButton* button, char const* name, bool selected)
{
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedHeight(33);
    // Together with the maximum that setupUi sets afterwards this gives the range of widths: 150
    // to 150 is a fixed width, 150 to 198 lets pushButtonChat_2 grow.
    button->setMinimumWidth(150);
    // Without focus a click on a tab does not take the keyboard from the widget that has it, and
    // the Tab key passes the button by.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCheckable(false);
    button->setCursor(selected ? Qt::ArrowCursor : Qt::PointingHandCursor);
    button->setStyleSheet(QString::fromLatin1(selected ? cSelectedTabSheet : cOtherTabSheet));
}

} // namespace

// Expects a page that has no layout yet, since Qt refuses a second one. The members only point at
// the widgets: the page owns them, so the pointers are good no longer than the page lives.
void Ui_EndScreenView::setupUi(QWidget* page)
{
    // A name the caller has already given is kept.
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("EndScreenView"));
    page->setMinimumWidth(340);
    page->setMaximumWidth(398);
    page->resize(340, 474);
    // Qt paints no background for a plain child widget unless this is on; it then fills the page
    // with the palette's Window colour, made white below.
    page->setAutoFillBackground(true);
    // Style sheets cascade to child widgets, so the labels below that set only a colour keep this
    // font, while label_6 names another one.
    page->setStyleSheet(QStringLiteral("font-family: \"Interstate-Light\";"));
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, Qt::white);
    page->setPalette(palette);

    auto* verticalLayout_3 = new QVBoxLayout(page);
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);

    frameSupporter = new QFrame(page);
    frameSupporter->setObjectName(QStringLiteral("frameSupporter"));
    frameSupporter->setFixedHeight(72);
    // The object name in the selector keeps the border to this frame. QLabel derives from QFrame,
    // so a rule for QFrame alone would also underline the labels inside.
    frameSupporter->setStyleSheet(
        QStringLiteral("QFrame#frameSupporter { background: white; border-bottom: 1px solid rgb(220,219,219); }"));
    auto* horizontalLayout_3 = new QHBoxLayout(frameSupporter);
    horizontalLayout_3->setSpacing(0);
    // Of the 72 pixels, 5 above and 5 below leave 62: enough for the avatar of 60 and the one
    // pixel border.
    horizontalLayout_3->setContentsMargins(20, 5, 0, 5);
    labelSupporterGravatar = new Label_w_Gravatar(frameSupporter);
    labelSupporterGravatar->setObjectName(QStringLiteral("labelSupporterGravatar"));
    labelSupporterGravatar->setMinimumSize(60, 60);
    labelSupporterGravatar->setMaximumSize(60, 60);
    // The radius is half of the fixed 60 pixels, which makes the border a circle. A change of the
    // size needs a change here.
    labelSupporterGravatar->setStyleSheet(QStringLiteral("border-radius: 30px; border: 1px solid rgb(220,219,219);"));
    horizontalLayout_3->addWidget(labelSupporterGravatar);
    // Made without a parent; addLayout further down hands it to horizontalLayout_3. The widgets
    // put in it already have frameSupporter as their parent.
    auto* verticalLayout_4 = new QVBoxLayout;
    verticalLayout_4->setSpacing(5);
    // No right margin and 5 between the heading's parts, not 20 and 10: "Ihr Supporter: | Dauer:
    // 01:02:05" in the pinned font fits a 340 pixel window only so.
    verticalLayout_4->setContentsMargins(20, 0, 0, 0);
    auto* horizontalLayout_4 = new QHBoxLayout;
    horizontalLayout_4->setSpacing(5);
    label_3 = new QLabel(frameSupporter);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setStyleSheet(QString::fromLatin1(cDarkText));
    horizontalLayout_4->addWidget(label_3);
    line = greyLine(frameSupporter, QFrame::VLine, "line");
    // Keeps the separator at about the height of the text instead of the whole row.
    line->setFixedHeight(17);
    horizontalLayout_4->addWidget(line);
    labelTaxameter = new QLabel(frameSupporter);
    labelTaxameter->setObjectName(QStringLiteral("labelTaxameter"));
    // Reserves the width for the duration even while the label is empty; no text is set for it in
    // this form.
    labelTaxameter->setMinimumWidth(105);
    labelTaxameter->setMaximumHeight(25);
    labelTaxameter->setStyleSheet(QString::fromLatin1(cDarkText));
    horizontalLayout_4->addWidget(labelTaxameter);
    horizontalLayout_4->addStretch();
    verticalLayout_4->addLayout(horizontalLayout_4);
    labelSupporterName = new ElidedLabel(frameSupporter);
    labelSupporterName->setObjectName(QStringLiteral("labelSupporterName"));
    labelSupporterName->setMaximumHeight(25);
    labelSupporterName->setStyleSheet(QString::fromLatin1(cDarkText));
    verticalLayout_4->addWidget(labelSupporterName);
    auto* horizontalLayout_6 = new QHBoxLayout;
    horizontalLayout_6->setSpacing(0);
    labelPhoneID = new QLabel(frameSupporter);
    labelPhoneID->setObjectName(QStringLiteral("labelPhoneID"));
    horizontalLayout_6->addWidget(labelPhoneID);
    labelPhone = new ElidedLabel(frameSupporter);
    labelPhone->setObjectName(QStringLiteral("labelPhone"));
    labelPhone->setStyleSheet(QString::fromLatin1(cDarkText));
    // The stretch gives the number the width that the caption leaves, so the caption keeps its own
    // size.
    horizontalLayout_6->addWidget(labelPhone, 1);
    verticalLayout_4->addLayout(horizontalLayout_6);
    horizontalLayout_3->addLayout(verticalLayout_4, 1);
    verticalLayout_3->addWidget(frameSupporter);

    auto* frame_2 = new QFrame(page);
    frame_2->setObjectName(QStringLiteral("frame_2"));
    // 42 less the margins of 10 above and below leaves 22, the height of the icon.
    frame_2->setFixedHeight(42);
    frame_2->setFrameShape(QFrame::NoFrame);
    auto* horizontalLayout_5 = new QHBoxLayout(frame_2);
    horizontalLayout_5->setSpacing(10);
    horizontalLayout_5->setContentsMargins(20, 10, 20, 10);
    labelRemoteAccessState = new QLabel(frame_2);
    labelRemoteAccessState->setObjectName(QStringLiteral("labelRemoteAccessState"));
    labelRemoteAccessState->setFixedSize(22, 22);
    labelRemoteAccessState->setPixmap(QPixmap(QStringLiteral(":/client/remote_control_normal.png")));
    horizontalLayout_5->addWidget(labelRemoteAccessState);
    QFrame* line_4 = greyLine(frame_2, QFrame::VLine, "line_4");
    line_4->setMinimumHeight(23);
    horizontalLayout_5->addWidget(line_4);
    label_6 = new QLabel(frame_2);
    label_6->setObjectName(QStringLiteral("label_6"));
    label_6->setStyleSheet(QStringLiteral("font-family: \"Interstate-Bold\"; color: rgb(57,58,66);"));
    horizontalLayout_5->addWidget(label_6, 1);
    verticalLayout_3->addWidget(frame_2);
    verticalLayout_3->addWidget(greyLine(page, QFrame::HLine, "line_2"));

    // The pages are numbered in the order they are added: chat is 0, history is 1. Code that
    // switches by index depends on that order.
    stackedWidgetChatAndHistory = new QStackedWidget(page);
    stackedWidgetChatAndHistory->setObjectName(QStringLiteral("stackedWidgetChatAndHistory"));
    stackedWidgetChatAndHistory->setStyleSheet(QStringLiteral("background: white;"));

    auto* pageChat = new QWidget;
    pageChat->setObjectName(QStringLiteral("pageChat"));
    auto* verticalLayout = new QVBoxLayout(pageChat);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 10, 0, 0);
    auto* horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setSpacing(0);
    // The selected chat tab draws only its right border, so this filler's right border serves as
    // its left edge. The history page's first filler needs none, because there the chat tab's
    // right border does that for the selected tab.
    QLabel* label_5 = tabFiller(pageChat, "label_5",
        "border: none; border-right: 1px solid rgb(220,219,219); border-bottom: 1px solid rgb(220,219,219);");
    label_5->setFixedWidth(20);
    horizontalLayout_2->addWidget(label_5);
    pushButtonChat = new ButtonWithChatCounter(pageChat);
    makeTab(pushButtonChat, "pushButtonChat", true);
    pushButtonChat->setMaximumWidth(150);
    horizontalLayout_2->addWidget(pushButtonChat);
    pushButtonHistory = new QPushButton(pageChat);
    makeTab(pushButtonHistory, "pushButtonHistory", false);
    pushButtonHistory->setMaximumWidth(150);
    horizontalLayout_2->addWidget(pushButtonHistory);
    // The stretch carries the line to the page's edge. At a width of 340, the 20 of the first
    // filler and two tabs of 150 leave 20 for it, at 398 they leave 78.
    horizontalLayout_2->addWidget(
        tabFiller(pageChat, "label_4", "border: none; border-bottom: 1px solid rgb(220,219,219);"), 1);
    verticalLayout->addLayout(horizontalLayout_2);
    chatView = new SingleChatView(pageChat);
    chatView->setObjectName(QStringLiteral("chatView"));
    verticalLayout->addWidget(chatView, 1);
    stackedWidgetChatAndHistory->addWidget(pageChat);

    // Has no parent until the stack takes it over in addWidget, which makes the stack its owner.
    auto* pageHistory = new QWidget;
    pageHistory->setObjectName(QStringLiteral("pageHistory"));
    auto* verticalLayout_2 = new QVBoxLayout(pageHistory);
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 10, 0, 0);
    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setSpacing(0);
    QLabel* label = tabFiller(pageHistory, "label", "border: none; border-bottom: 1px solid rgb(220,219,219);");
    label->setFixedWidth(20);
    horizontalLayout->addWidget(label);
    pushButtonChat_2 = new QPushButton(pageHistory);
    makeTab(pushButtonChat_2, "pushButtonChat_2", false);
    pushButtonChat_2->setMaximumWidth(198);
    horizontalLayout->addWidget(pushButtonChat_2);
    pushButtonHistory_2 = new ButtonWithChatCounter(pageHistory);
    makeTab(pushButtonHistory_2, "pushButtonHistory_2", true);
    pushButtonHistory_2->setMaximumWidth(150);
    horizontalLayout->addWidget(pushButtonHistory_2);
    horizontalLayout->addWidget(
        tabFiller(pageHistory, "label_2", "border: none; border-bottom: 1px solid rgb(220,219,219);"), 1);
    verticalLayout_2->addLayout(horizontalLayout);
    historyView = new SingleHistoryView(pageHistory);
    historyView->setObjectName(QStringLiteral("historyView"));
    verticalLayout_2->addWidget(historyView, 1);
    stackedWidgetChatAndHistory->addWidget(pageHistory);

    // Only the stack has a stretch, so extra height goes to it and the rows above keep theirs.
    verticalLayout_3->addWidget(stackedWidgetChatAndHistory, 1);
    stackedWidgetChatAndHistory->setCurrentIndex(0);
    retranslateUi(page);
}

// May run again after a change of language, but not before setupUi. It leaves name, phone and
// duration alone, so data already shown is not lost. Without a matching translation Qt returns the
// German source text.
void Ui_EndScreenView::retranslateUi(QWidget*)
{
    label_3->setText(QCoreApplication::translate("EndScreenView", "Ihr Supporter:"));
    // The space at the end is the gap before the number, since the layout of this row has a
    // spacing of 0.
    labelPhoneID->setText(QCoreApplication::translate("EndScreenView", "Tel.: "));
    label_6->setText(QCoreApplication::translate("EndScreenView", "Fernzugriff beendet"));
    pushButtonChat->setText(QCoreApplication::translate("EndScreenView", "Chat"));
    pushButtonHistory->setText(QCoreApplication::translate("EndScreenView", "Verlauf"));
    pushButtonChat_2->setText(QCoreApplication::translate("EndScreenView", "Chat"));
    pushButtonHistory_2->setText(QCoreApplication::translate("EndScreenView", "Verlauf"));
}
