#include "presentation/UI/WaitingViewForm.h"

#include "threading/MainThreadCheck.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

char const* const cWaitingBoldSheet = "color: rgb(57,58,66); font-family: \"Interstate-Bold\";";
char const* const cWaitingLightSheet = "color: rgb(57,58,66); font-family: \"Interstate-Light\";";

template <class W> W* waitingNamed(W* widget, char const* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* waitingLabel(QWidget* parent, char const* name, char const* sheet)
{
    auto* label = waitingNamed(new QLabel(parent), name);
    label->setStyleSheet(QString::fromLatin1(sheet));
    return label;
}

QLabel* waitingPicture(QWidget* parent, char const* name, int width, int height, char const* picture)
{
    auto* label = waitingNamed(new QLabel(parent), name);
    label->setFixedSize(width, height);
    label->setPixmap(QPixmap(QString::fromLatin1(picture)));
    label->setScaledContents(true);
    return label;
}

QHBoxLayout* waitingRow(char const* name, int left, int top, int right, int bottom)
{
    auto* row = waitingNamed(new QHBoxLayout(), name);
    row->setSpacing(5);
    row->setContentsMargins(left, top, right, bottom);
    return row;
}

QString waitingText(char const* text)
{
    return QCoreApplication::translate("WaitingView", text);
}

} // namespace

void Ui_WaitingView::setupUi(QWidget* view)
{
    HX_CHECK_MAIN_THREAD("Ui_WaitingView::setupUi");
    if (view->objectName().isEmpty())
        view->setObjectName(QStringLiteral("WaitingView"));
    view->resize(340, 465);
    view->setFixedWidth(340);
    QFont font;
    font.setFamily(QStringLiteral("Interstate"));
    view->setFont(font);
    // A widget of a class of its own paints its style sheet's background only when asked to.
    view->setAttribute(Qt::WA_StyledBackground, true);
    view->setStyleSheet(QStringLiteral("QWidget#WaitingView { background-color: rgb(255,255,255); }"));
    verticalLayout_2 = waitingNamed(new QVBoxLayout(view), "verticalLayout_2");
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    setupSenderPanel(view);
    setupConfirmation(view);
    retranslateUi(view);
    QObject::connect(pushButtonAbortSupportRequest, SIGNAL(clicked()), view, SLOT(onAbortSupportRequest()));
}

void Ui_WaitingView::setupSenderPanel(QWidget* view)
{
    frame = waitingNamed(new QFrame(view), "frame");
    frame->setStyleSheet(QStringLiteral("QFrame#frame { background-color: rgb(247,247,247);"
                                        " border: none; border-bottom: 1px solid rgb(220,219,219); }"));
    verticalLayout = waitingNamed(new QVBoxLayout(frame), "verticalLayout");
    verticalLayout->setSpacing(0);
    // The panel's texts start 20 pixels in, as the confirmation's pictures below do, not at the
    // window's edge.
    verticalLayout->setContentsMargins(20, 10, 20, 10);
    label = waitingLabel(frame, "label", cWaitingBoldSheet);
    verticalLayout->addWidget(label);
    labelClientCompanyName = waitingLabel(frame, "labelClientCompanyName", cWaitingLightSheet);
    verticalLayout->addWidget(labelClientCompanyName);
    labelClientName = waitingLabel(frame, "labelClientName", cWaitingLightSheet);
    verticalLayout->addWidget(labelClientName);
    labelClientPhone = waitingLabel(frame, "labelClientPhone", cWaitingLightSheet);
    verticalLayout->addWidget(labelClientPhone);
    label_5 = waitingLabel(frame, "label_5", cWaitingBoldSheet);
    verticalLayout->addWidget(label_5);
    textEditDescription = waitingNamed(new QTextEdit(frame), "textEditDescription");
    textEditDescription->setReadOnly(true);
    textEditDescription->setFrameShape(QFrame::NoFrame);
    textEditDescription->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textEditDescription->setMaximumHeight(80);
    textEditDescription->setTabChangesFocus(true);
    textEditDescription->setStyleSheet(QString::fromLatin1(cWaitingLightSheet));
    // Its text in line with the labels above it.
    textEditDescription->document()->setDocumentMargin(0);
    verticalLayout->addWidget(textEditDescription);
    verticalLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    verticalLayout_2->addWidget(frame);
}

void Ui_WaitingView::setupConfirmation(QWidget* view)
{
    frame_2 = waitingNamed(new QFrame(view), "frame_2");
    verticalLayout_3 = waitingNamed(new QVBoxLayout(frame_2), "verticalLayout_3");
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    horizontalLayout = waitingRow("horizontalLayout", 20, 20, 20, 5);
    label_3 = waitingPicture(frame_2, "label_3", 20, 14, ":/client/check_green.png");
    horizontalLayout->addWidget(label_3);
    label_2 = waitingLabel(frame_2, "label_2", cWaitingBoldSheet);
    label_2->setWordWrap(true);
    horizontalLayout->addWidget(label_2);
    verticalLayout_3->addLayout(horizontalLayout);

    frame_3 = waitingNamed(new QFrame(frame_2), "frame_3");
    frame_3->setStyleSheet(
        QStringLiteral("QFrame#frame_3 { border: none; border-bottom: 1px solid rgb(220,219,219); }"));
    horizontalLayout_2 = waitingRow("horizontalLayout_2", 44, 0, 20, 10);
    frame_3->setLayout(horizontalLayout_2);
    label_4 = waitingPicture(frame_3, "label_4", 17, 17, ":/client/info_hover.png");
    horizontalLayout_2->addWidget(label_4);
    label_6 = waitingLabel(frame_3, "label_6", cWaitingLightSheet);
    label_6->setWordWrap(true);
    horizontalLayout_2->addWidget(label_6);
    verticalLayout_3->addWidget(frame_3);

    horizontalLayout_3 = waitingRow("horizontalLayout_3", 20, 20, 20, 5);
    label_7 = waitingPicture(frame_2, "label_7", 20, 20, ":/shared/cancel_support_request_normal.png");
    horizontalLayout_3->addWidget(label_7);
    label_8 = waitingLabel(frame_2, "label_8", cWaitingBoldSheet);
    label_8->setWordWrap(true);
    horizontalLayout_3->addWidget(label_8);
    verticalLayout_3->addLayout(horizontalLayout_3);

    horizontalLayout_4 = waitingNamed(new QHBoxLayout(), "horizontalLayout_4");
    horizontalLayout_4->setContentsMargins(45, 0, 0, 10);
    pushButtonAbortSupportRequest = waitingNamed(new QPushButton(frame_2), "pushButtonAbortSupportRequest");
    pushButtonAbortSupportRequest->setFixedSize(220, 26);
    pushButtonAbortSupportRequest->setCursor(Qt::PointingHandCursor);
    pushButtonAbortSupportRequest->setFocusPolicy(Qt::TabFocus);
    pushButtonAbortSupportRequest->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid rgb(202,202,202); background-color: rgb(234,234,234); color: rgb(57,58,66); "
        "}\n"
        "QPushButton:hover { border: none; background-color: rgb(240,170,0); color: rgb(255,255,255); }"));
    horizontalLayout_4->addWidget(pushButtonAbortSupportRequest);
    horizontalLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_3->addLayout(horizontalLayout_4);
    verticalLayout_3->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    verticalLayout_2->addWidget(frame_2);
}

void Ui_WaitingView::retranslateUi(QWidget* view)
{
    HX_CHECK_MAIN_THREAD("Ui_WaitingView::retranslateUi");
    view->setWindowTitle(QString());
    label->setText(waitingText("Absender"));
    label_5->setText(waitingText("Support-Anfrage"));
    label_2->setText(waitingText("Ihre Support-Anfrage wurde erfolgreich versendet."));
    label_6->setText(
        waitingText("Damit Ihr Supporter Sie direkt kontaktieren kann halten Sie das Riduve-Rozav geöffnet!"));
    label_8->setText(waitingText("Anfrage nicht mehr aktuell?"));
    pushButtonAbortSupportRequest->setText(waitingText("Support-Anfrage zurückziehen"));
    pushButtonAbortSupportRequest->setToolTip(waitingText("Zieht die Support-Anfrage zurück"));
}
