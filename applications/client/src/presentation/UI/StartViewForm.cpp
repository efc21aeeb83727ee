/*
 * Builds the start view's widget tree by hand: two tab pages in an outer stack, the second of
 * which holds an inner stack with the company ID step and the request form. setupUi drives it all;
 * the page methods create widgets, keep them in the object's pointers and append their page to a
 * stack, so the order of the calls fixes the page indexes. Tab order, texts and connections come
 * last, because they reach the widgets through those same pointers. The helper functions give
 * widgets of one kind the same size, focus policy and style sheet. Qt's parents and layouts own
 * everything made here, so it goes with the view.
 */
#include "presentation/UI/StartViewForm.h"

#include "threading/MainThreadCheck.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Where two rules of equal weight match, the later one wins, so :disabled has to stay behind
// :hover. The alpha of rgba counts up to 255, so 40 leaves a disabled button at about 16 percent
// opacity (40 / 255).
char const* const cStartFormActionButtonSheet
    = "QPushButton { border: 1px solid rgb(202,202,202); background-color: rgb(234,234,234); color: rgb(57,58,66); }\n"
      "QPushButton:hover { border: none; background-color: rgb(240,170,0); color: rgb(255,255,255); }\n"
      "QPushButton:disabled { border: 1px solid rgba(202,202,202,40); background-color: rgba(234,234,234,40);"
      " color: rgba(57,58,66,40); }";
// The action button's colours without a :disabled rule: the base rule also dresses the button
// while it is disabled.
char const* const cStartFormSendButtonSheet
    = "QPushButton { border: 1px solid rgb(202,202,202); background-color: rgb(234,234,234); color: rgb(57,58,66); }\n"
      "QPushButton:hover { border: none; background-color: rgb(240,170,0); color: rgb(255,255,255); }";
char const* const cStartFormCancelButtonSheet
    = "QPushButton { border: 1px solid rgb(202,202,202); background-color: rgb(255,255,255); color: rgb(57,58,66); }\n"
      "QPushButton:hover { border: 1px solid rgb(202,202,202); background-color: rgb(234,234,234);"
      " color: rgb(57,58,66); }";
// The border's colour is a declaration of its own: the views change it (tools::setBorderColorByPalette).
// The ID fields centre their text and pad it by 1, not 5: a twelve-digit session ID and a formatted
// company ID ("F 403 100 7254") in 16 pixels of the pinned font fit so.
char const* const cStartFormInputSheet = "border-width: 1px; border-style: solid; border-color: rgb(240,170,0);"
                                         " padding-left: 1px; padding-right: 1px; color: rgb(57,58,66);";
// Grey border and a padding of 5: the form's inputs are wider than the ID fields, so the extra 8
// pixels of padding do not crowd out text.
char const* const cStartFormFormInputSheet = "border-width: 1px; border-style: solid; border-color: rgb(199,196,196);"
                                             " padding-left: 5px; padding-right: 5px; color: rgb(57,58,66);";
// Names the font family although the labels also get it through setFont: the pages' style sheets
// set "Interstate-Light" for all their descendants, and a family from a style sheet beats one from
// setFont. Only the label's own sheet overrides the page's.
char const* const cStartFormBoldLabelSheet = "color: rgb(57,58,66); font-family: \"Interstate-Bold\";";
// Sets the panel's grey itself, since a page's background declaration has no selector and
// therefore reaches the labels inside the panel too.
char const* const cStartFormRunTimeLabelSheet
    = "margin-top: 10px; margin-left: 20px; margin-right: 20px; color: rgb(57,58,66); "
      "background-color: rgb(247,247,247);";
char const* const cStartFormHintSheet = "color: rgb(201,47,6);";
char const* const cStartFormFormLabelSheet = "color: rgb(57,58,66);";
// A plain QFrame line is drawn in the foreground colour, so "color" is what tints it, not a border
// or background.
char const* const cStartFormLineSheet = "color: rgb(220,219,219);";

// Scoped to the frame: its labels keep their own borders.
QString startFormInfoPanelSheet(char const* name)
{
    // QLabel derives from QFrame, so a selector by type alone would also match the labels in the
    // panel. The name given must equal the frame's object name; otherwise the rule matches nothing
    // and the panel loses its grey and its bottom line.
    return QStringLiteral("QFrame#%1 { border: none; border-bottom: 1px solid rgb(220,219,219);"
                          " background-color: rgb(247,247,247); }")
        .arg(QLatin1String(name));
}

// Only the family is set; size and weight stay those of the application's default font. A family
// that is not installed raises no error, Qt substitutes another font.
QFont startFormFont(char const* name)
{
    QFont font;
    font.setFamily(QString::fromLatin1(name));
    return font;
}

// Returns the widget with its own type, so that creation, naming and the assignment to a typed
// pointer fit in one expression. It takes layouts as well, but not spacer items, which are no
// QObjects and have no name. The names matter at run time: the "#name" style rules and
// connectSlotsByName look for them.
template <class W> W* startFormNamed(W* widget, char const* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Turns off the frame that QFrame itself would draw; what border a frame shows then comes from its
// style sheet alone.
void startFormPlainFrame(QFrame* frame)
{
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(0);
}

// The tab that can be clicked. It has the same 150 by 33 pixels as startFormActiveTab's label, so
// the tabs keep their places when the page changes.
void startFormTabButton(QPushButton* button, char const* fontFamily, char const* sheet)
{
    button->setFixedSize(150, 33);
    button->setFont(startFormFont(fontFamily));
    button->setCursor(Qt::PointingHandCursor);
    // Focus by Tab only: a click on the tab does not take the keyboard focus itself.
    button->setFocusPolicy(Qt::TabFocus);
    button->setCheckable(false);
    button->setStyleSheet(QString::fromLatin1(sheet));
}

// The tab of the page being shown is a plain label, since there is nothing to switch to. Each page
// has its own header with the two roles swapped; for that reason the pointers named
// pushButtonRemoteSupport_2 and pushButtonSupportRequest are labels, not buttons.
void startFormActiveTab(QLabel* label, char const* sheet)
{
    label->setFixedSize(150, 33);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QString::fromLatin1(sheet));
}

void startFormButton(QPushButton* button, char const* sheet)
{
    button->setCursor(Qt::PointingHandCursor);
    // As with the tabs, a click leaves the focus in the field being edited, while Tab still
    // reaches the button.
    button->setFocusPolicy(Qt::TabFocus);
    button->setStyleSheet(QString::fromLatin1(sheet));
}

void startFormIdInput(QLineEdit* edit)
{
    // 120 by 30 at least, wider where the grid has room: its 135 pixels hold the longest ID.
    edit->setMinimumSize(120, 30);
    // 135 is what the grid leaves over: 340 wide, less margins of 20 on both sides, less 145 for
    // the caption column and 20 for the check mark (340 - 40 - 145 - 20). Changing one of these
    // widths means changing this one too.
    edit->setMaximumSize(135, 30);
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    edit->setStyleSheet(QString::fromLatin1(cStartFormInputSheet));
}

// The fixed size holds the grid's third column at 20 pixels while the label is empty, so the ID
// field does not move when a mark appears. Scaled contents stretch a picture to 20 by 14 without
// regard to its proportions.
void startFormCheckLabel(QLabel* label)
{
    label->setFixedSize(20, 14);
    label->setScaledContents(true);
}

// The terms-of-service label: a rich text whose links the view handles.
void startFormLinkLabel(QLabel* label)
{
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Text is always read as markup instead of being detected, so a "<" or "&" in plain text put
    // into this label has to be escaped.
    label->setTextFormat(Qt::RichText);
    label->setScaledContents(true);
    label->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(true);
    // A click on a link emits linkActivated and opens no browser. connectToView does not connect
    // that signal, so it is not among the connections setupUi makes.
    label->setOpenExternalLinks(false);
    // Keyboard access to the links makes the label take part in keyboard focus, although
    // setupTabOrder does not list it.
    label->setTextInteractionFlags(
        Qt::LinksAccessibleByKeyboard | Qt::LinksAccessibleByMouse | Qt::TextSelectableByMouse);
}

QFrame* startFormLine(QWidget* parent, char const* name)
{
    auto* line = startFormNamed(new QFrame(parent), name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QString::fromLatin1(cStartFormLineSheet));
    return line;
}

// The height of 25 matches startFormInput, so caption and field of a form row line up. The minimum
// width of 100 gives the caption column of the form its least width.
QLabel* startFormLabel(QWidget* parent, char const* name)
{
    auto* label = startFormNamed(new QLabel(parent), name);
    label->setMinimumWidth(100);
    label->setFixedHeight(25);
    label->setStyleSheet(QString::fromLatin1(cStartFormFormLabelSheet));
    return label;
}

QLineEdit* startFormInput(QWidget* parent, char const* name)
{
    auto* edit = startFormNamed(new QLineEdit(parent), name);
    edit->setFixedHeight(25);
    edit->setStyleSheet(QString::fromLatin1(cStartFormFormInputSheet));
    return edit;
}

// The minimum height keeps the row 18 pixels high even when the text is empty, so the fields below
// do not jump when a hint is emptied or filled.
QLabel* startFormHint(QWidget* parent, char const* name)
{
    auto* label = startFormNamed(new QLabel(parent), name);
    label->setMinimumHeight(18);
    label->setStyleSheet(QString::fromLatin1(cStartFormHintSheet));
    return label;
}

// Looks the text up in the context "StartView", the one that tr() in a class of that name uses.
// The German source text is the key: after a change to it or to the context, a translation no
// longer matches and the German text itself is returned.
QString startViewText(char const* text)
{
    return QCoreApplication::translate("StartView", text);
}

} // namespace

// Fills a view that has no layout yet; it is meant to run once per object, since a second call
// would overwrite the pointers. The stack is created before the page methods because each page is
// appended to it, and setupHeaderOfRequestPage goes before the two step methods because it creates
// the inner stack they append to.
void Ui_StartView::setupUi(QWidget* view)
{
    HX_CHECK_MAIN_THREAD("Ui_StartView::setupUi");
    // A name given by the caller is kept, but the style sheet below matches only "StartView":
    // under another name the view does not get its white background from it.
    if (view->objectName().isEmpty())
        view->setObjectName(QStringLiteral("StartView"));
    view->resize(340, 490);
    view->setMinimumSize(340, 350);
    // Minimum and maximum width are both 340, so only the height can change, from 350 upwards. The
    // pages and headers below count on exactly this width.
    view->setMaximumSize(340, QWIDGETSIZE_MAX);
    view->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Passed on to descendants that set no font of their own, which on the request form includes
    // the captions and inputs, as that page's sheet names no family.
    view->setFont(startFormFont("Interstate"));
    // A widget of a class of its own paints its style sheet's background only when asked to.
    view->setAttribute(Qt::WA_StyledBackground, true);
    view->setStyleSheet(QStringLiteral("QWidget#StartView { background-color: rgb(255,255,255); padding: 0px;"
                                       " margin: 0px; }"));
    verticalLayout_2 = startFormNamed(new QVBoxLayout(view), "verticalLayout_2");
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    verticalSpacerTop = new QSpacerItem(20, 14, QSizePolicy::Minimum, QSizePolicy::Fixed);
    verticalLayout_2->addItem(verticalSpacerTop);
    // Indexes follow the order in which pages are appended: 0 is the session page and 1 the
    // request page here, while in stackedWidget_2 0 is the company ID step and 1 the request form.
    stackedWidget = startFormNamed(new QStackedWidget(view), "stackedWidget");
    stackedWidget->setLineWidth(0);
    setupSessionPage();
    setupHeaderOfRequestPage();
    setupCompanyIdStep();
    setupRequestFormStep();
    verticalLayout_2->addWidget(stackedWidget);

    // Has to wait until the pages are in the stacks: they are created without a parent and so
    // count as windows of their own until then, and setTabOrder works only between widgets of the
    // same window.
    setupTabOrder();
    retranslateUi(view);
    connectToView(view);
    stackedWidget->setCurrentIndex(0);
    stackedWidget_2->setCurrentIndex(0);
    // Connects slots named on_<object name>_<signal>. The slots StartView declares do not follow
    // that pattern, so this adds no second connection to those of connectToView.
    QMetaObject::connectSlotsByName(view);
}

// Needs pageStartRemoteSupport and its verticalLayout, so setupSessionPage calls it right after
// creating them; the header thereby becomes the topmost item of the page.
void Ui_StartView::setupHeaderOfSessionPage()
{
    frame = startFormNamed(new QFrame(pageStartRemoteSupport), "frame");
    // The four parts fill the width exactly: 20 for the left filler, 150 for each tab and 20 for
    // the right filler make 340.
    frame->setFixedSize(340, 33);
    startFormPlainFrame(frame);
    horizontalLayout = startFormNamed(new QHBoxLayout(frame), "horizontalLayout");
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    label_3 = startFormNamed(new QLabel(frame), "label_3");
    label_3->setFixedSize(20, 33);
    label_3->setStyleSheet(QStringLiteral(
        "border: 1px solid rgb(220,219,219); border-top-color: transparent; border-left-color: transparent;"));
    horizontalLayout->addWidget(label_3);
    pushButtonRemoteSupport_2 = startFormNamed(new QLabel(frame), "pushButtonRemoteSupport_2");
    // The grey line under the header is pieced together from the parts' bottom borders. The active
    // tab's is white, which opens the line towards the page. Its left edge is the right border of
    // label_3, as its own left border is transparent; changing one sheet alone leaves a gap or a
    // double line.
    startFormActiveTab(pushButtonRemoteSupport_2,
        "color: rgb(255,170,0); border: 1px solid rgb(220,219,219); background-color: rgb(255,255,255);"
        " border-bottom-color: rgb(255,255,255); border-left-color: transparent;");
    horizontalLayout->addWidget(pushButtonRemoteSupport_2);
    pushButtonSupportRequest_2 = startFormNamed(new QPushButton(frame), "pushButtonSupportRequest_2");
    startFormTabButton(pushButtonSupportRequest_2, "Interstate-Light",
        "border: 1px solid rgb(220,219,219); border-top-color: rgb(255,255,255); background-color: rgb(255,255,255);"
        " color: rgb(57,58,66); border-left-color: transparent; border-right-color: transparent;");
    horizontalLayout->addWidget(pushButtonSupportRequest_2);
    label = startFormNamed(new QLabel(frame), "label");
    label->setMinimumSize(20, 33);
    label->setFixedHeight(33);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    label->setStyleSheet(QStringLiteral("border: none; border-bottom: 1px solid rgb(220,219,219);"));
    horizontalLayout->addWidget(label);
    verticalLayout->addWidget(frame);
}

// The page gets its parent and its index only in the last statement, when the stack takes it over.
void Ui_StartView::setupSessionPage()
{
    pageStartRemoteSupport = startFormNamed(new QWidget(), "pageStartRemoteSupport");
    pageStartRemoteSupport->setFixedWidth(340);
    // Without a selector these declarations reach every descendant, so a widget that needs another
    // background or family has to say so in its own sheet, as the labels of the info panel do.
    pageStartRemoteSupport->setStyleSheet(
        QStringLiteral("background-color: rgb(255,255,255); font-family: \"Interstate-Light\";"));
    verticalLayout = startFormNamed(new QVBoxLayout(pageStartRemoteSupport), "verticalLayout");
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    setupHeaderOfSessionPage();

    gridLayout = startFormNamed(new QGridLayout(), "gridLayout");
    gridLayout->setContentsMargins(20, 20, 20, 20);
    gridLayout->setHorizontalSpacing(0);
    gridLayout->setVerticalSpacing(10);
    label_2 = startFormNamed(new QLabel(pageStartRemoteSupport), "label_2");
    label_2->setFixedWidth(145);
    label_2->setFont(startFormFont("Interstate-Bold"));
    label_2->setStyleSheet(QString::fromLatin1(cStartFormBoldLabelSheet));
    gridLayout->addWidget(label_2, 0, 0);
    lineEditRemoteSupportId = startFormNamed(new QLineEdit(pageStartRemoteSupport), "lineEditRemoteSupportId");
    startFormIdInput(lineEditRemoteSupportId);
    lineEditRemoteSupportId->setFont(startFormFont("Interstate-Light"));
    // The limit counts characters, blanks included, and also cuts text set by code. A pasted "123
    // 456 789 012" has 15 characters and would end after the 9 and its blank.
    lineEditRemoteSupportId->setMaxLength(12);
    gridLayout->addWidget(lineEditRemoteSupportId, 0, 1);
    labelRAIDCorrect = startFormNamed(new QLabel(pageStartRemoteSupport), "labelRAIDCorrect");
    startFormCheckLabel(labelRAIDCorrect);
    gridLayout->addWidget(labelRAIDCorrect, 0, 2);
    pushButtonStartRemoteSupport
        = startFormNamed(new QPushButton(pageStartRemoteSupport), "pushButtonStartRemoteSupport");
    pushButtonStartRemoteSupport->setFixedSize(120, 26);
    // Starts disabled because the field starts empty; enabling it is left to the view. While it is
    // disabled, Enter in the ID field does nothing either (see connectToView).
    pushButtonStartRemoteSupport->setEnabled(false);
    pushButtonStartRemoteSupport->setDefault(true);
    startFormButton(pushButtonStartRemoteSupport, cStartFormActionButtonSheet);
    gridLayout->addWidget(pushButtonStartRemoteSupport, 1, 1);
    verticalLayout->addLayout(gridLayout);

    frameRemoteSupportInfo = startFormNamed(new QFrame(pageStartRemoteSupport), "frameRemoteSupportInfo");
    frameRemoteSupportInfo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    startFormPlainFrame(frameRemoteSupportInfo);
    // The name passed here has to stay the same as the object name given to the frame above.
    frameRemoteSupportInfo->setStyleSheet(startFormInfoPanelSheet("frameRemoteSupportInfo"));
    verticalLayout_5 = startFormNamed(new QVBoxLayout(frameRemoteSupportInfo), "verticalLayout_5");
    verticalLayout_5->setSpacing(0);
    verticalLayout_5->setContentsMargins(0, 0, 0, 0);
    labelInputHint = startFormNamed(new QLabel(frameRemoteSupportInfo), "labelInputHint");
    labelInputHint->setFont(startFormFont("Interstate-Light"));
    labelInputHint->setWordWrap(true);
    labelInputHint->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    labelInputHint->setStyleSheet(
        QStringLiteral("margin: 20px; margin-bottom: 0px; color: rgb(57,58,66); background-color: rgb(247,247,247);"));
    verticalLayout_5->addWidget(labelInputHint);
    labelWrongSessionId = startFormNamed(new QLabel(frameRemoteSupportInfo), "labelWrongSessionId");
    labelWrongSessionId->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    labelWrongSessionId->setScaledContents(true);
    labelWrongSessionId->setWordWrap(true);
    // #c92f06 is the red of the form's hints, rgb(201,47,6), written in hexadecimal.
    labelWrongSessionId->setStyleSheet(QStringLiteral("margin-top: 10px; margin-left: 20px; margin-right: 20px;"
                                                      " color: #c92f06; background-color: rgb(247,247,247);"));
    verticalLayout_5->addWidget(labelWrongSessionId);
    labelAGBLinks = startFormNamed(new QLabel(frameRemoteSupportInfo), "labelAGBLinks");
    labelAGBLinks->setFont(startFormFont("Interstate-Light"));
    startFormLinkLabel(labelAGBLinks);
    labelAGBLinks->setStyleSheet(QString::fromLatin1(cStartFormRunTimeLabelSheet));
    verticalLayout_5->addWidget(labelAGBLinks);
    // Takes up the spare height, so the labels above it stay at the top of the panel whatever the
    // height of the window.
    verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_5->addItem(verticalSpacer);
    verticalLayout->addWidget(frameRemoteSupportInfo);
    stackedWidget->addWidget(pageStartRemoteSupport);
}

// Besides the header, this creates the inner stack. The header lies outside that stack, so the
// tabs stay in place while the company ID step and the request form take turns below them.
void Ui_StartView::setupHeaderOfRequestPage()
{
    pageRequestSupport = startFormNamed(new QWidget(), "pageRequestSupport");
    pageRequestSupport->setFixedWidth(340);
    pageRequestSupport->setStyleSheet(QStringLiteral("background-color: rgb(255,255,255); padding: 0px; margin: 0px;"));
    verticalLayout_7 = startFormNamed(new QVBoxLayout(pageRequestSupport), "verticalLayout_7");
    verticalLayout_7->setSpacing(0);
    verticalLayout_7->setContentsMargins(0, 0, 0, 0);
    frame_2 = startFormNamed(new QFrame(pageRequestSupport), "frame_2");
    frame_2->setFixedSize(340, 33);
    startFormPlainFrame(frame_2);
    horizontalLayout_2 = startFormNamed(new QHBoxLayout(frame_2), "horizontalLayout_2");
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    label_5 = startFormNamed(new QLabel(frame_2), "label_5");
    label_5->setFixedSize(20, 33);
    label_5->setStyleSheet(QStringLiteral("border: none; border-bottom: 1px solid rgb(220,219,219);"));
    horizontalLayout_2->addWidget(label_5);
    pushButtonRemoteSupport = startFormNamed(new QPushButton(frame_2), "pushButtonRemoteSupport");
    // The borders mirror the session page's header: here the inactive tab's right border draws the
    // left edge of the active one, and label_4's left border draws its right edge, because the
    // active tab has no side borders of its own.
    startFormTabButton(pushButtonRemoteSupport, "Interstate Italic",
        "border: 1px solid rgb(220,219,219); border-top-color: rgb(255,255,255); background-color: rgb(255,255,255);"
        " color: rgb(57,58,66); border-left-color: transparent;");
    pushButtonRemoteSupport->setAutoFillBackground(false);
    pushButtonRemoteSupport->setAutoDefault(false);
    pushButtonRemoteSupport->setDefault(false);
    pushButtonRemoteSupport->setFlat(false);
    horizontalLayout_2->addWidget(pushButtonRemoteSupport);
    pushButtonSupportRequest = startFormNamed(new QLabel(frame_2), "pushButtonSupportRequest");
    startFormActiveTab(pushButtonSupportRequest,
        "color: rgb(255,170,0); border: 1px solid rgb(220,219,219); background-color: rgb(255,255,255);"
        " border-left: 0px solid transparent; border-right: 0px solid transparent;"
        " border-bottom-color: rgb(255,255,255);");
    horizontalLayout_2->addWidget(pushButtonSupportRequest);
    label_4 = startFormNamed(new QLabel(frame_2), "label_4");
    label_4->setMinimumSize(20, 33);
    label_4->setFixedHeight(33);
    label_4->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    label_4->setStyleSheet(QStringLiteral(
        "border: 1px solid rgb(220,219,219); border-top-color: transparent; border-right-color: transparent;"));
    horizontalLayout_2->addWidget(label_4);
    verticalLayout_7->addWidget(frame_2);
    stackedWidget_2 = startFormNamed(new QStackedWidget(pageRequestSupport), "stackedWidget_2");
    stackedWidget_2->setLineWidth(0);
    verticalLayout_7->addWidget(stackedWidget_2);
    stackedWidget->addWidget(pageRequestSupport);
}

// Repeats the grid of the session page with the same margins and column widths, so that field,
// check mark and button sit at the same places on both tabs.
void Ui_StartView::setupCompanyIdStep()
{
    pageStartRequestSupport = startFormNamed(new QWidget(), "pageStartRequestSupport");
    pageStartRequestSupport->setStyleSheet(
        QStringLiteral("background-color: rgb(255,255,255); font-family: \"Interstate-Light\";"));
    verticalLayout_3 = startFormNamed(new QVBoxLayout(pageStartRequestSupport), "verticalLayout_3");
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    gridLayout_3 = startFormNamed(new QGridLayout(), "gridLayout_3");
    gridLayout_3->setContentsMargins(20, 20, 20, 20);
    gridLayout_3->setHorizontalSpacing(0);
    gridLayout_3->setVerticalSpacing(10);
    frame_3 = startFormNamed(new QFrame(pageStartRequestSupport), "frame_3");
    frame_3->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // The frame, not the caption in it, holds the first column at 145, so the field begins at 165
    // (20 + 145) as on the session page. The caption is at most 119 wide, which leaves at least 26
    // pixels free before the field.
    frame_3->setMinimumWidth(145);
    frame_3->setMaximumHeight(145);
    startFormPlainFrame(frame_3);
    horizontalLayout_8 = startFormNamed(new QHBoxLayout(frame_3), "horizontalLayout_8");
    horizontalLayout_8->setSpacing(0);
    horizontalLayout_8->setContentsMargins(0, 0, 0, 0);
    label_15 = startFormNamed(new QLabel(frame_3), "label_15");
    label_15->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    label_15->setMaximumWidth(119);
    label_15->setFont(startFormFont("Interstate-Bold"));
    label_15->setStyleSheet(QString::fromLatin1(cStartFormBoldLabelSheet));
    horizontalLayout_8->addWidget(label_15, 0, Qt::AlignLeft);
    gridLayout_3->addWidget(frame_3, 0, 0);
    // No maximum length is set, unlike for the session ID: a formatted company ID such as "F 403
    // 100 7254" has 14 characters, and a limit of 12 would cut it.
    lineEditCompanyId = startFormNamed(new QLineEdit(pageStartRequestSupport), "lineEditCompanyId");
    startFormIdInput(lineEditCompanyId);
    gridLayout_3->addWidget(lineEditCompanyId, 0, 1);
    labelCIDCorrect = startFormNamed(new QLabel(pageStartRequestSupport), "labelCIDCorrect");
    startFormCheckLabel(labelCIDCorrect);
    gridLayout_3->addWidget(labelCIDCorrect, 0, 2);
    pushButtonRequestSupport = startFormNamed(new QPushButton(pageStartRequestSupport), "pushButtonRequestSupport");
    pushButtonRequestSupport->setFixedSize(120, 26);
    pushButtonRequestSupport->setEnabled(false);
    pushButtonRequestSupport->setDefault(true);
    startFormButton(pushButtonRequestSupport, cStartFormActionButtonSheet);
    gridLayout_3->addWidget(pushButtonRequestSupport, 1, 1);
    verticalLayout_3->addLayout(gridLayout_3);

    frameRequestSupportInfo_2 = startFormNamed(new QFrame(pageStartRequestSupport), "frameRequestSupportInfo_2");
    startFormPlainFrame(frameRequestSupportInfo_2);
    frameRequestSupportInfo_2->setStyleSheet(startFormInfoPanelSheet("frameRequestSupportInfo_2"));
    verticalLayout_6 = startFormNamed(new QVBoxLayout(frameRequestSupportInfo_2), "verticalLayout_6");
    verticalLayout_6->setSpacing(0);
    verticalLayout_6->setContentsMargins(0, 0, 0, 0);
    labelRequestSupportHint = startFormNamed(new QLabel(frameRequestSupportInfo_2), "labelRequestSupportHint");
    labelRequestSupportHint->setWordWrap(true);
    // The panel's grey, as on the session page: the page's white would reach the labels.
    labelRequestSupportHint->setStyleSheet(
        QStringLiteral("margin: 20px; margin-bottom: 0px; color: rgb(57,58,66); background-color: rgb(247,247,247);"));
    verticalLayout_6->addWidget(labelRequestSupportHint);
    labelCompanyAgbLink = startFormNamed(new QLabel(frameRequestSupportInfo_2), "labelCompanyAgbLink");
    startFormLinkLabel(labelCompanyAgbLink);
    labelCompanyAgbLink->setStyleSheet(QString::fromLatin1(cStartFormRunTimeLabelSheet));
    verticalLayout_6->addWidget(labelCompanyAgbLink);
    verticalSpacer_2 = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_6->addItem(verticalSpacer_2);
    verticalLayout_3->addWidget(frameRequestSupportInfo_2);
    stackedWidget_2->addWidget(pageStartRequestSupport);
}

// Lays out three pairs of rows: the caption and input on an even row, the hint for that input on
// the odd row below it (0 and 1 company, 2 and 3 name, 4 and 5 phone). It needs the page and
// verticalLayout_4, so setupRequestFormStep has to create both first.
void Ui_StartView::setupRequestFormFields()
{
    formLayout_2 = startFormNamed(new QFormLayout(), "formLayout_2");
    // The inputs take all the width the captions leave: at most 340 - 19 - 20 - 100 = 201 pixels.
    formLayout_2->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    formLayout_2->setHorizontalSpacing(0);
    formLayout_2->setVerticalSpacing(0);
    // setContentsMargins takes all four sides at once, so the bottom margin is read first and
    // handed back unchanged.
    int const bottom = formLayout_2->contentsMargins().bottom();
    formLayout_2->setContentsMargins(19, 4, 20, bottom);
    QWidget* page = pageEnterRequestSupport;
    label_17 = startFormLabel(page, "label_17");
    formLayout_2->setWidget(0, QFormLayout::LabelRole, label_17);
    lineEditClientCompany = startFormInput(page, "lineEditClientCompany");
    lineEditClientCompany->setFocusPolicy(Qt::StrongFocus);
    formLayout_2->setWidget(0, QFormLayout::FieldRole, lineEditClientCompany);
    // Fills the caption side of the hint row and is 18 high, like the hint's minimum height.
    horizontalSpacer_company = new QSpacerItem(20, 18, QSizePolicy::Minimum, QSizePolicy::Fixed);
    formLayout_2->setItem(1, QFormLayout::LabelRole, horizontalSpacer_company);
    labelClientCompanyHint = startFormHint(page, "labelClientCompanyHint");
    formLayout_2->setWidget(1, QFormLayout::FieldRole, labelClientCompanyHint);
    label_19 = startFormLabel(page, "label_19");
    formLayout_2->setWidget(2, QFormLayout::LabelRole, label_19);
    lineEditClientName = startFormInput(page, "lineEditClientName");
    formLayout_2->setWidget(2, QFormLayout::FieldRole, lineEditClientName);
    horizontalSpacer_name = new QSpacerItem(20, 18, QSizePolicy::Minimum, QSizePolicy::Fixed);
    formLayout_2->setItem(3, QFormLayout::LabelRole, horizontalSpacer_name);
    labelClientNameHint = startFormHint(page, "labelClientNameHint");
    formLayout_2->setWidget(3, QFormLayout::FieldRole, labelClientNameHint);
    label_20 = startFormLabel(page, "label_20");
    formLayout_2->setWidget(4, QFormLayout::LabelRole, label_20);
    lineEditClientPhone = startFormInput(page, "lineEditClientPhone");
    formLayout_2->setWidget(4, QFormLayout::FieldRole, lineEditClientPhone);
    horizontalSpacer_phone = new QSpacerItem(20, 18, QSizePolicy::Minimum, QSizePolicy::Fixed);
    formLayout_2->setItem(5, QFormLayout::LabelRole, horizontalSpacer_phone);
    labelClientPhoneHint = startFormHint(page, "labelClientPhoneHint");
    formLayout_2->setWidget(5, QFormLayout::FieldRole, labelClientPhoneHint);
    verticalLayout_4->addLayout(formLayout_2);
}

// The items are appended from top to bottom, so the order of the statements is the order on the
// screen; the fields have to be added between the sender heading and the first line.
void Ui_StartView::setupRequestFormStep()
{
    pageEnterRequestSupport = startFormNamed(new QWidget(), "pageEnterRequestSupport");
    pageEnterRequestSupport->setStyleSheet(QStringLiteral("background-color: rgb(255,255,255);"));
    QWidget* page = pageEnterRequestSupport;
    verticalLayout_4 = startFormNamed(new QVBoxLayout(page), "verticalLayout_4");
    verticalLayout_4->setSpacing(0);
    verticalLayout_4->setContentsMargins(0, 0, 0, 0);
    label_23 = startFormNamed(new QLabel(page), "label_23");
    label_23->setFixedHeight(42);
    label_23->setFont(startFormFont("Interstate-Bold"));
    label_23->setLineWidth(0);
    label_23->setStyleSheet(QStringLiteral("margin-left: 16px; margin-top: 10px; margin-bottom: 6px;"
                                           " font-family: \"Interstate-Bold\"; color: rgb(57,58,66);"));
    verticalLayout_4->addWidget(label_23);
    setupRequestFormFields();
    line_7 = startFormLine(page, "line_7");
    verticalLayout_4->addWidget(line_7);
    label_24 = startFormNamed(new QLabel(page), "label_24");
    label_24->setFixedHeight(42);
    QFont bold = startFormFont("Interstate-Bold");
    bold.setWeight(QFont::Normal);
    label_24->setFont(bold);
    label_24->setStyleSheet(QStringLiteral("margin-left: 17px; margin-top: 10px; margin-bottom: 10px;"
                                           " font-family: \"Interstate-Bold\"; color: rgb(57,58,66);"));
    verticalLayout_4->addWidget(label_24);
    textEditSupportRequest = startFormNamed(new QTextEdit(page), "textEditSupportRequest");
    textEditSupportRequest->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The height stays at 100, so a longer description scrolls inside the box instead of pushing
    // the buttons down.
    textEditSupportRequest->setFixedHeight(100);
    QFont italic = startFormFont("Interstate Italic");
    italic.setItalic(true);
    textEditSupportRequest->setFont(italic);
    textEditSupportRequest->setFrameShape(QFrame::NoFrame);
    // Without this, Tab would insert a tab character, and the keyboard could not move on from the
    // text to the send button as setupTabOrder intends.
    textEditSupportRequest->setTabChangesFocus(true);
    textEditSupportRequest->setStyleSheet(QStringLiteral("margin-left: 20px; margin-right: 20px;"
                                                         " background-color: rgb(255,255,255);"
                                                         " border: 1px solid rgb(199,196,196); color: rgb(57,58,66);"));
    verticalLayout_4->addWidget(textEditSupportRequest);
    label_16 = startFormNamed(new QLabel(page), "label_16");
    label_16->setStyleSheet(
        QStringLiteral("margin-left: 18px; margin-top: 10px; margin-bottom: 10px; color: rgb(57,58,66);"));
    verticalLayout_4->addWidget(label_16);
    line_8 = startFormLine(page, "line_8");
    verticalLayout_4->addWidget(line_8);
    verticalSpacer_3 = new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed);
    verticalLayout_4->addItem(verticalSpacer_3);
    horizontalLayout_3 = startFormNamed(new QHBoxLayout(), "horizontalLayout_3");
    horizontalLayout_3->setSpacing(10);
    QMargins const margins = horizontalLayout_3->contentsMargins();
    // Only the right margin is replaced; 20 matches the margin of the inputs and the text box, so
    // the cancel button ends at the same right edge.
    horizontalLayout_3->setContentsMargins(margins.left(), margins.top(), 20, margins.bottom());
    // The expanding spacer takes the free width and so pushes both buttons to the right.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer);
    pushButtonCreateSupportRequest = startFormNamed(new QPushButton(page), "pushButtonCreateSupportRequest");
    pushButtonCreateSupportRequest->setFixedSize(94, 26);
    startFormButton(pushButtonCreateSupportRequest, cStartFormSendButtonSheet);
    horizontalLayout_3->addWidget(pushButtonCreateSupportRequest, 0, Qt::AlignRight | Qt::AlignTop);
    pushButtonAbortSupportRequest = startFormNamed(new QPushButton(page), "pushButtonAbortSupportRequest");
    pushButtonAbortSupportRequest->setFixedSize(94, 26);
    startFormButton(pushButtonAbortSupportRequest, cStartFormCancelButtonSheet);
    horizontalLayout_3->addWidget(pushButtonAbortSupportRequest, 0, Qt::AlignRight | Qt::AlignTop);
    verticalLayout_4->addLayout(horizontalLayout_3);
    stackedWidget_2->addWidget(pageEnterRequestSupport);
}

// One chain serves all the pages, because Tab skips hidden and disabled widgets. On the session
// page, of the widgets listed, it goes from the ID field to the start button, if that is enabled,
// and then to the tab button of the other page; those in between belong to hidden pages.
void Ui_StartView::setupTabOrder()
{
    QWidget* const order[] = { lineEditRemoteSupportId, pushButtonStartRemoteSupport, lineEditCompanyId,
        pushButtonRequestSupport, lineEditClientCompany, lineEditClientName, lineEditClientPhone,
        textEditSupportRequest, pushButtonCreateSupportRequest, pushButtonAbortSupportRequest,
        pushButtonSupportRequest_2, pushButtonRemoteSupport };
    // Links neighbours pair by pair, from front to back: 12 widgets take 11 calls. Each call
    // places the second widget behind the first, so the pairs have to be set in this order.
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// The view is known here only as a QWidget, so the slots are named as strings and looked up at run
// time. A slot renamed or given other parameters in StartView still compiles; the connection then
// fails with no more than a warning on the console.
void Ui_StartView::connectToView(QWidget* view)
{
    QObject::connect(pushButtonSupportRequest_2, SIGNAL(released()), view, SLOT(onShowRequestSupport()));
    // textEdited is emitted for the user's input only, not for setText. Code that presets an ID
    // therefore has to run the follow-up itself, and it cannot set off this slot by accident.
    QObject::connect(lineEditRemoteSupportId, SIGNAL(textEdited(QString)), view, SLOT(onChangedSessionNumber(QString)));
    QObject::connect(pushButtonStartRemoteSupport, SIGNAL(clicked()), view, SLOT(onTryEnterSession()));
    QObject::connect(pushButtonRemoteSupport, SIGNAL(released()), view, SLOT(onShowStartRemoteSupport()));
    QObject::connect(lineEditCompanyId, SIGNAL(textEdited(QString)), view, SLOT(onChangedCompanyId(QString)));
    QObject::connect(pushButtonRequestSupport, SIGNAL(clicked()), view, SLOT(onTryRequestSupport()));
    // Default buttons answer Enter only inside a QDialog, and the view is a plain QWidget, so this
    // connection is what makes Enter work. click() does nothing on a disabled button, so Enter
    // obeys the same condition as the mouse and ends in the same slot.
    QObject::connect(lineEditCompanyId, SIGNAL(returnPressed()), pushButtonRequestSupport, SLOT(click()));
    QObject::connect(pushButtonAbortSupportRequest, SIGNAL(clicked()), view, SLOT(onAbortSupportRequest()));
    QObject::connect(pushButtonCreateSupportRequest, SIGNAL(clicked()), view, SLOT(onTryCreateSupportRequest()));
    QObject::connect(lineEditRemoteSupportId, SIGNAL(returnPressed()), pushButtonStartRemoteSupport, SLOT(click()));
}

// Sets all the texts anew and needs every widget to exist. It can be called again after a change
// of language, but it puts the labels back to their initial texts, so what the view has written
// into them since has to be written again.
void Ui_StartView::retranslateUi(QWidget* view)
{
    HX_CHECK_MAIN_THREAD("Ui_StartView::retranslateUi");
    view->setWindowTitle(QString());
    pushButtonRemoteSupport_2->setText(startViewText("Fernwartung"));
    pushButtonSupportRequest_2->setText(startViewText("Support-Anfrage"));
    label_2->setText(startViewText("Fernwartungs-ID"));
    pushButtonStartRemoteSupport->setText(startViewText("Starten"));
    pushButtonStartRemoteSupport->setToolTip(startViewText("Tritt der Fernwartung bei"));
    // The <br> tags make QLabel recognise the text as rich text by itself. A translation has to
    // keep them, since line breaks in the source would count as mere blanks there.
    labelInputHint->setText(
        startViewText("Bitte geben Sie die von Ihrem Supporter genannte Fernwartungs-ID ein und klicken Sie "
                      "anschließend auf 'Starten'.<br><br>Ihr Supporter verbindet sich anschließend und "
                      "führt mit Ihnen die Fernwartung durch."));
    // Some of these labels only draw parts of the header line and stay without text; the others,
    // such as labelWrongSessionId and the two link labels, start empty and get their content while
    // the view runs.
    for (QLabel* empty : { label_3, label, labelRAIDCorrect, labelWrongSessionId, labelAGBLinks, label_5, label_4,
             labelCIDCorrect, labelCompanyAgbLink })
        empty->setText(QString());
    pushButtonRemoteSupport->setText(startViewText("Fernwartung"));
    pushButtonSupportRequest->setText(startViewText("Support-Anfrage"));
    label_15->setText(startViewText("Firmen-ID"));
    pushButtonRequestSupport->setText(startViewText("Erstellen"));
    pushButtonRequestSupport->setToolTip(startViewText("Erstellt eine Support-Anfrage"));
    labelRequestSupportHint->setText(
        startViewText("Bitte geben Sie die Firmen-ID Ihres Supporters ein.<br><br>Die Firmen-ID "
                      "teilt Ihnen Ihr Supporter mit."));
    label_23->setText(startViewText("Absender"));
    label_17->setText(startViewText("Firma*"));
    // All three hints start out with their text, and a repeated call restores it even where it had
    // been emptied.
    labelClientCompanyHint->setText(startViewText("Pflichtfeld"));
    label_19->setText(startViewText("Name*"));
    labelClientNameHint->setText(startViewText("Pflichtfeld"));
    label_20->setText(startViewText("Telefon*"));
    labelClientPhoneHint->setText(startViewText("Pflichtfeld"));
    label_24->setText(startViewText("Support-Anfrage"));
    label_16->setText(startViewText("* Pflichtfelder"));
    pushButtonCreateSupportRequest->setText(startViewText("Senden"));
    pushButtonCreateSupportRequest->setToolTip(startViewText("Erstellt die Support-Anfrage"));
    pushButtonAbortSupportRequest->setText(startViewText("Abbrechen"));
    pushButtonAbortSupportRequest->setToolTip(startViewText("Abbruch und zurück"));
}
