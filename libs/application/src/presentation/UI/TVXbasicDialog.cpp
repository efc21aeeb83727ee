/*
 * Builds message, question, input and progress dialogs from one class, none of which blocks the
 * caller. A static factory creates the dialog on the heap, lays out the frame with
 * createDialogStructure, stores callbacks or a receiver, and adds text and buttons. A click
 * reaches onUserResponse and, where connected, a response method; Escape reaches reject. Apart
 * from the password forms, which stay open after a click, an answer hides the dialog and deletes
 * it through the event loop. What an answer needs is copied to locals before the members are
 * cleared, so callbacks run after the dialog is closed.
 */
#include "presentation/UI/TVXbasicDialog.h"

#include "FrameOnScreen.h"
#include "UiTools.h"
#include "UiToolsLinks.h"
#include "UiToolsStyle.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "threading/MainThreadCheck.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The look shared by the dialogs, with the values that hold until configureBasicSettings replaces
// them.
struct DialogSettings {
    QString windowIcon = QStringLiteral(":/shared/faces.ico");
    QString backgroundColor = QStringLiteral("#f7f7f7");
    QString textFont = QStringLiteral("Interstate-Light");
    int fontSize = 8;
};

// Created on first use, so it does not depend on the order in which static objects are
// initialised. It has no lock: access stays on the main thread.
DialogSettings& dialogSettings()
{
    static DialogSettings settings;
    return settings;
}

constexpr int cDialogTextPixels = 14;
constexpr int cDialogWidth = 400;
constexpr int cDialogMinimumHeight = 120;
// Ended by the progress dialog's own "Abbrechen".
constexpr int cProgressStoppedResult = 99;

constexpr char cPrimaryButtonSheet[] = "QPushButton {\nborder: 1px solid;\nborder-color: rgb(202,202,202);\n"
                                       "background-color: rgb(234,234,234);\ncolor: rgb(57,58,66);\n}\n\n"
                                       "QPushButton:hover {\nborder: none;\nbackground-color: rgb(240,170,0);\n"
                                       "color: rgb(255,255,255);\n}";
constexpr char cSecondaryButtonSheet[] = "QPushButton {\nborder: 1px solid;\nborder-color: rgb(202,202,202);\n"
                                         "background-color: white;\ncolor: rgb(57,58,66);\n}\n\n"
                                         "QPushButton:hover {\nborder-color: rgb(202,202,202);\n"
                                         "background-color: rgb(234,234,234);\ncolor: rgb(57,58,66);\n}";
constexpr char cLineEditSheet[] = "border: 1px solid;\nborder-color: rgb(199, 196, 196);\npadding-left: 5;\n"
                                  "padding-right: 5;";

QFont dialogFont()
{
    QFont font(dialogSettings().textFont);
    font.setPixelSize(cDialogTextPixels);
    return font;
}

} // namespace

// The close button is taken off, so a person answers with the dialog's buttons or Escape. Only a
// dialog with a parent is modal, and even then show returns at once.
TVXbasicDialog::TVXbasicDialog(QWidget* parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowStaysOnTopHint)
{
    setWindowFlags((windowFlags() & ~Qt::WindowCloseButtonHint) | Qt::CustomizeWindowHint);
    DialogSettings const& settings = dialogSettings();
    setWindowIcon(QIcon(settings.windowIcon));
    QPalette shade = palette();
    shade.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(settings.backgroundColor), Qt::SolidPattern));
    setPalette(shade);
    setFont(dialogFont());
    setModal(parent != nullptr);
    tools::keepFrameOnScreen(this);
}

// An unknown kind gives an empty path, for which addLabel adds no picture; the dialog still works.
QString TVXbasicDialog::pixmapLabel(int kind)
{
    switch (kind) {
    case error:
        return QStringLiteral(":/shared_app_elements/res/label_error.png");
    case warning:
        return QStringLiteral(":/shared_app_elements/res/label_warning.png");
    case question:
        return QStringLiteral(":/shared_app_elements/res/label_question.png");
    case security:
        return QStringLiteral(":/shared_app_elements/res/label_security.png");
    case info:
        return QStringLiteral(":/shared_app_elements/res/label_info.png");
    default:
        return QString();
    }
}

// Icon, background and font are read while a dialog is built, so a change reaches dialogs created
// afterwards, not those already on the screen.
void TVXbasicDialog::configureBasicSettings(
    QString const& windowIcon, QString const& backgroundColor, QString const& textFont, int fontSize)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::configureBasicSettings");
    dialogSettings() = DialogSettings { windowIcon, backgroundColor, textFont, fontSize };
}

TVXbasicDialog* TVXbasicDialog::createInstance(QWidget* parent)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::createInstance");
    return new TVXbasicDialog(parent);
}

// onOk is stored twice, for the OK button and for Escape, so it runs once whichever way the person
// leaves. The result says only that the dialog was shown, not that it was answered.
bool TVXbasicDialog::showInfoDialog(
    QWidget* parent, int kind, QString const& title, QString const& text, std::function<void()> const& onOk)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::showInfoDialog");
    auto* dialog = new TVXbasicDialog(parent);
    dialog->createDialogStructure(title, pixmapLabel(kind));
    dialog->addDefaultButtonHandler();
    dialog->mOnOk = onOk;
    dialog->mOnClose = onOk;
    dialog->createAccept(text);
    dialog->show();
    return true;
}

// Escape counts as no, since onNo is also the close callback. The dialog deletes itself after the
// answer, so the returned pointer must not be used beyond it.
TVXbasicDialog* TVXbasicDialog::showYesNoDialog(QWidget* parent, QString const& title, QString const& picture,
    QString const& text, std::function<void()> const& onYes, std::function<void()> const& onNo)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::showYesNoDialog");
    auto* dialog = new TVXbasicDialog(parent);
    dialog->createDialogStructure(title, picture);
    dialog->addDefaultButtonHandler();
    dialog->mOnYes = onYes;
    dialog->mOnNo = onNo;
    dialog->mOnClose = onNo;
    dialog->createYesNo(text);
    dialog->show();
    return dialog;
}

// At most one of the three callbacks runs: an answer stops the timer, and the timeout closes the
// dialog before it reports.
TVXbasicDialog* TVXbasicDialog::showYesNoDialog_w_Timeout(QWidget* parent, QString const& title, QString const& picture,
    QString const& text, unsigned int timeoutMs, std::function<void()> const& onYes, std::function<void()> const& onNo,
    std::function<void()> const& onTimeout)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::showYesNoDialog_w_Timeout");
    TVXbasicDialog* dialog = showYesNoDialog(parent, title, picture, text, onYes, onNo);
    dialog->setTimeout(timeoutMs, onTimeout);
    return dialog;
}

// onOk receives the state of the checkbox, while Escape runs onClose without it. The checkbox is
// added after the button but appears above it, as it goes into the form and the button into the
// row below.
TVXbasicDialog* TVXbasicDialog::showOkDialog_w_Checkbox(QWidget* parent, QString const& title, QString const& picture,
    QString const& text, QString const& checkboxText, std::function<void(bool)> const& onOk,
    std::function<void()> const& onClose)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::showOkDialog_w_Checkbox");
    auto* dialog = new TVXbasicDialog(parent);
    dialog->createDialogStructure(title, picture);
    dialog->addDefaultButtonHandler();
    dialog->mOnOkChecked = onOk;
    dialog->mOnClose = onClose;
    dialog->createAccept(text);
    dialog->addCheckbox(checkboxText);
    dialog->show();
    return dialog;
}

// The third button has the reject role, so onThird is stored as the close callback and also runs
// on Escape. Passing true to createThreeButtons leaves responseThreeButtons unconnected.
bool TVXbasicDialog::threeButton(QWidget* parent, int kind, QString const& title, QString const& text,
    QString const& yes, QString const& no, QString const& third, std::function<void()> const& onYes,
    std::function<void()> const& onNo, std::function<void()> const& onThird)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::threeButton");
    auto* dialog = new TVXbasicDialog(parent);
    dialog->createDialogStructure(title, pixmapLabel(kind));
    dialog->addDefaultButtonHandler();
    dialog->mOnYes = onYes;
    dialog->mOnNo = onNo;
    dialog->mOnClose = onThird;
    dialog->createThreeButtons(text, yes, no, third, true);
    dialog->show();
    return true;
}

// Here a click runs two slots: onUserResponse closes the dialog, then responseThreeButtons reports
// 1, 2 or 3. The receiver is held as a raw pointer and has to outlive the dialog's answer.
bool TVXbasicDialog::threeButton(ifTVXdialogResponse3Button* receiver, QWidget* parent, int kind, QString const& title,
    QString const& text, QString const& yes, QString const& no, QString const& third)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::threeButton");
    auto* dialog = new TVXbasicDialog(parent);
    dialog->createDialogStructure(title, pixmapLabel(kind));
    dialog->addDefaultButtonHandler();
    dialog->mThreeButtonReceiver = receiver;
    dialog->createThreeButtons(text, yes, no, third, false);
    dialog->show();
    return true;
}

// Works with two slots like the receiver form of threeButton: onUserResponse closes, then
// responseInput delivers the text.
bool TVXbasicDialog::input(ifTVXdialogResponseInput* receiver, QWidget* parent, QString const& title,
    QString const& picture, QString const& text, QString const& preset)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::input");
    auto* dialog = new TVXbasicDialog(parent);
    dialog->createDialogStructure(title, picture);
    dialog->addDefaultButtonHandler();
    dialog->mInputReceiver = receiver;
    dialog->createInput(text, preset);
    dialog->show();
    return true;
}

// addDefaultButtonHandler is left out on purpose of the flow: a click only calls the receiver and
// the dialog stays open, so that a wrong password can be asked for again with
// inputPasswordSetNewText. Escape does close it.
TVXbasicDialog* TVXbasicDialog::createAndShowInputPassword(ifTVXdialogResponseInput* receiver, QWidget* parent,
    QString const& title, QString const& picture, QString const& text)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::createAndShowInputPassword");
    auto* dialog = new TVXbasicDialog(parent);
    dialog->createDialogStructure(title, picture);
    dialog->mInputReceiver = receiver;
    dialog->createInputPassword(text);
    dialog->show();
    return dialog;
}

TVXbasicDialog* TVXbasicDialog::createAndShowInputPasswordwSaveCheckBox(ifTVXdialogResponseInput* receiver,
    QWidget* parent, QString const& title, QString const& picture, QString const& text, QString const& checkboxText)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::createAndShowInputPasswordwSaveCheckBox");
    auto* dialog = new TVXbasicDialog(parent);
    dialog->createDialogStructure(title, picture);
    dialog->mInputReceiver = receiver;
    dialog->createInputPasswordwCheckBox(checkboxText, text);
    dialog->show();
    return dialog;
}

// Returns the dialog without showing it; the caller does that. The listener hears onKiller on
// cancel or Escape, not when the progress reaches its end.
TVXbasicDialog* TVXbasicDialog::progressCreate(QWidget* parent, QString const& title, QString const& picture,
    QString const& text, ifProgressBar* listener, int maximum)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::progressCreate");
    auto* dialog = new TVXbasicDialog(parent);
    dialog->createDialogStructure(title, picture);
    dialog->addDefaultButtonHandler();
    dialog->mProgressListener = listener;
    dialog->createProgressbar(text, maximum);
    return dialog;
}

// Reaching the maximum closes the dialog: with a maximum of 100, 99 moves the bar and 100 closes.
// The dialog is then due for deletion, so the caller must drop its pointer after passing such a
// value. With a maximum of 0 the first call with 0 already closes it.
void TVXbasicDialog::progressSet(TVXbasicDialog* dialog, int value)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::progressSet");
    if (dialog->mProgress == nullptr)
        return;
    if (value < dialog->mProgress->maximum()) {
        dialog->mProgress->setValue(value);
        return;
    }
    progressClose(dialog);
}

// Ends the dialog without an answer: resetInstance clears the listener and the callbacks and does
// not go through reject, so none of them is called.
void TVXbasicDialog::progressClose(TVXbasicDialog* dialog)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::progressClose");
    if (dialog->mProgress != nullptr)
        dialog->mProgress->reset();
    dialog->resetInstance();
}

// Hiding does not pass through reject, so the receiver gets no answer from it. Showing again goes
// through setVisible, which fits the height to the new text. mText is null if the dialog was
// created with an empty text.
void TVXbasicDialog::inputPasswordSetNewText(TVXbasicDialog* dialog, QString const& text)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::inputPasswordSetNewText");
    dialog->hide();
    if (dialog->mText != nullptr)
        dialog->mText->setText(text);
    if (dialog->mEdit != nullptr)
        dialog->mEdit->clear();
    dialog->show();
}

// Sizes the dialog each time it is shown. The width is fixed at 400, and since wrapped text needs
// more height the narrower it is, the height is asked for that width. It never falls below 120: a
// layout needing 95 gets 120, one needing 180 gets 180.
void TVXbasicDialog::setVisible(bool visible)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::setVisible");
    if (visible && layout() != nullptr) {
        // Brings the layout up to date first; otherwise a text or row added just before would be
        // missing from the height.
        layout()->activate();
        int const needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(cDialogWidth)
                                                         : layout()->totalSizeHint().height();
        setFixedSize(cDialogWidth, std::max(cDialogMinimumHeight, needed));
    }
    QDialog::setVisible(visible);
}

// Has to run once, before the other create methods and addDefaultButtonHandler, which use mButtons
// and mContent without a check. From top to bottom the dialog holds the picture beside the form, a
// thin line and the buttons.
void TVXbasicDialog::createDialogStructure(QString const& title, QString const& picture)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::createDialogStructure");
    setWindowTitle(title);
    setMinimumSize(cDialogWidth, cDialogMinimumHeight);
    setMaximumWidth(cDialogWidth);
    mButtons = new QDialogButtonBox(Qt::Horizontal, this);
    mButtons->setCenterButtons(false);
    mSeparator = new QWidget(this);
    mSeparator->setFixedHeight(2);
    mSeparator->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    mSeparator->setStyleSheet(QStringLiteral("background-color: #dcdbdb;"));
    mTopRow = new QHBoxLayout;
    addLabel(mTopRow, picture);
    mContent = new QFormLayout;
    mTopRow->addLayout(mContent);
    mMain = new QVBoxLayout;
    mMain->setSpacing(9);
    mMain->addLayout(mTopRow);
    mMain->addWidget(mSeparator);
    mMain->addWidget(mButtons);
    setLayout(mMain);
}

// Returns null for an empty path or a picture that does not load, which the caller must expect.
QLabel* TVXbasicDialog::createPixmapLabel(QString const& path)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::createPixmapLabel");
    QPixmap const picture(path);
    if (path.isEmpty() || picture.isNull())
        return nullptr;
    auto* label = new QLabel(this);
    tools::setPixelSizeTo(label, cDialogTextPixels);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumSize(64, 64);
    label->setMaximumSize(64, 64);
    tools::assignScaled(label, &picture);
    return label;
}

Label_w_Gravatar* TVXbasicDialog::createGravatarLabel(QString const& email)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::createGravatarLabel");
    if (email.isEmpty())
        return nullptr;
    auto* label = new Label_w_Gravatar(email, this);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setAlignment(Qt::AlignLeft);
    label->setMinimumSize(92, 92);
    label->setMaximumSize(92, 92);
    label->setEmailAddress(email.toStdString(), tools::createLinkForDefaultSupporterImage(QStringLiteral("92")));
    return label;
}

// The string has two meanings: an e-mail address gives the Gravatar picture of that person,
// anything else is taken as the path of a picture. If no label results, the form takes the whole
// row and mPicture is not set.
void TVXbasicDialog::addLabel(QLayout* layout, QString const& picture)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::addLabel");
    QLabel* label = tools::isEmailAddress(picture) ? createGravatarLabel(picture) : createPixmapLabel(picture);
    if (label == nullptr)
        return;
    mPicture = label;
    layout->addWidget(label);
}

// The text is read as rich text, so plain line breaks in it run together as spaces and have to be
// given as markup. Links open outside the program. An empty text adds no row and leaves mText
// null.
void TVXbasicDialog::createFieldText(QString const& text)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::createFieldText");
    if (text.isEmpty())
        return;
    mText = new QLabel(text, this);
    mText->setWordWrap(true);
    mText->setTextFormat(Qt::RichText);
    mText->setAlignment(Qt::AlignLeft);
    mText->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    mText->setOpenExternalLinks(true);
    mText->setFont(dialogFont());
    mContent->addRow(mText);
}

// The role is what the handlers later compare, so the caption can be translated freely. It also
// lets the button box arrange the buttons in the platform's order. The primary button is the
// default one, pressed by Enter.
QPushButton* TVXbasicDialog::addButton(QString const& text, QDialogButtonBox::ButtonRole role, bool primary)
{
    QPushButton* button = mButtons->addButton(text, role);
    button->setFixedSize(94, 26);
    tools::setPixelSizeTo(button, cDialogTextPixels);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QLatin1String(primary ? cPrimaryButtonSheet : cSecondaryButtonSheet));
    if (primary) {
        button->setDefault(true);
        button->setAutoDefault(true);
    }
    return button;
}

void TVXbasicDialog::createAccept(QString const& text)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::createAccept");
    createFieldText(text);
    addButton(QObject::tr("OK"), QDialogButtonBox::AcceptRole, true);
}

void TVXbasicDialog::createYesNo(QString const& text)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::createYesNo");
    createFieldText(text);
    addButton(QObject::tr("Ja"), QDialogButtonBox::YesRole, true);
    addButton(QObject::tr("Nein"), QDialogButtonBox::NoRole, false);
}

void TVXbasicDialog::createThreeButtons(
    QString const& text, QString const& yes, QString const& no, QString const& third, bool callbacksOnly)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::createThreeButtons");
    createFieldText(text);
    // A braced list is evaluated from left to right, so the buttons are created in the order yes,
    // no, third.
    for (QPushButton* button : { addButton(yes, QDialogButtonBox::YesRole, true),
             addButton(no, QDialogButtonBox::NoRole, false), addButton(third, QDialogButtonBox::RejectRole, false) })
        button->setFont(dialogFont());
    // Connected after onUserResponse, which the factory has already attached; Qt calls slots in
    // the order of their connection.
    if (!callbacksOnly)
        QObject::connect(mButtons, &QDialogButtonBox::clicked, this, &TVXbasicDialog::responseThreeButtons);
}

// Depends on the caller having attached onUserResponse before, so that responseInput is the second
// slot to run.
void TVXbasicDialog::createInput(QString const& text, QString const& preset)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::createInput");
    createFieldText(text);
    mEdit = new QLineEdit(preset, this);
    mEdit->setFixedHeight(25);
    mEdit->setStyleSheet(QLatin1String(cLineEditSheet));
    tools::setPixelSizeTo(mEdit, cDialogTextPixels);
    mContent->addRow(mEdit);
    addButton(QObject::tr("OK"), QDialogButtonBox::AcceptRole, true);
    addButton(QObject::tr("Abbrechen"), QDialogButtonBox::RejectRole, false);
    QObject::connect(mButtons, &QDialogButtonBox::clicked, this, &TVXbasicDialog::responseInput);
    // The dialog is not yet visible; Qt remembers the focus and gives it to the field when the
    // window is activated.
    mEdit->setFocus();
}

void TVXbasicDialog::addPasswordEdit()
{
    mEdit = new QLineEdit(this);
    mEdit->setFixedHeight(25);
    mEdit->setStyleSheet(QLatin1String(cLineEditSheet));
    tools::setPixelSizeTo(mEdit, cDialogTextPixels);
    mEdit->setEchoMode(QLineEdit::Password);
    mContent->addRow(mEdit);
}

// Connects responseInputPassword instead of responseInput, as this one leaves the dialog open.
void TVXbasicDialog::createInputPassword(QString const& text)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::createInputPassword");
    createFieldText(text);
    addPasswordEdit();
    addButton(QObject::tr("OK"), QDialogButtonBox::AcceptRole, true);
    addButton(QObject::tr("Abbrechen"), QDialogButtonBox::RejectRole, false);
    QObject::connect(mButtons, &QDialogButtonBox::clicked, this, &TVXbasicDialog::responseInputPassword);
}

// The checkbox text comes first here, the other way round than in the factory. Both are QString,
// so the compiler does not notice a swap.
void TVXbasicDialog::createInputPasswordwCheckBox(QString const& checkboxText, QString const& text)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::createInputPasswordwCheckBox");
    createFieldText(text);
    addPasswordEdit();
    addCheckbox(checkboxText);
    addButton(QObject::tr("OK"), QDialogButtonBox::AcceptRole, true);
    addButton(QObject::tr("Abbrechen"), QDialogButtonBox::RejectRole, false);
    QObject::connect(mButtons, &QDialogButtonBox::clicked, this, &TVXbasicDialog::responseInputPassword);
}

void TVXbasicDialog::createProgressbar(QString const& text, int maximum)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::createProgressbar");
    createFieldText(text);
    mProgress = new QProgressBar(this);
    mProgress->setTextVisible(false);
    mProgress->setAlignment(Qt::AlignCenter);
    mProgress->setRange(0, maximum);
    // The only button is also the default one, so Enter cancels as well. Its click first reaches
    // onUserResponse through the button box, which tells the listener, and then stopProgressBar.
    QPushButton* cancel = addButton(QObject::tr("Abbrechen"), QDialogButtonBox::RejectRole, true);
    QObject::connect(cancel, &QPushButton::clicked, this, &TVXbasicDialog::stopProgressBar);
    mContent->addRow(mProgress);
}

// Without this call mCheckBox stays null, and the handlers report the box as not checked.
void TVXbasicDialog::addCheckbox(QString const& text)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::addCheckbox");
    mCheckBox = new QCheckBox(text, this);
    mContent->addRow(mCheckBox);
}

// Has to come after createDialogStructure, which makes mButtons, and before the create method that
// connects a response slot, since that slot counts on running second.
void TVXbasicDialog::addDefaultButtonHandler()
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::addDefaultButtonHandler");
    QObject::connect(mButtons, &QDialogButtonBox::clicked, this, &TVXbasicDialog::onUserResponse);
}

// Meant to be called once per dialog: a second call would put a new timer into mTimer and leave
// the first running where stopTimer cannot reach it.
void TVXbasicDialog::setTimeout(unsigned int ms, std::function<void()> const& onTimeout)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::setTimeout");
    mOnTimeout = onTimeout;
    // A timer of the dialog's own: it fires on this thread and dies with the dialog. Precise: a
    // coarse one may end the person's time to answer early.
    mTimer = new QTimer(this);
    mTimer->setSingleShot(true);
    mTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(mTimer, &QTimer::timeout, this, &TVXbasicDialog::onTimeOut);
    // QTimer takes an int, so larger values are cut: 4000000000 ms becomes 2147483647 ms instead
    // of turning negative.
    mTimer->start(static_cast<int>(std::min<unsigned int>(ms, INT32_MAX)));
}

void TVXbasicDialog::stopTimer()
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::stopTimer");
    if (mTimer != nullptr)
        mTimer->stop();
}

// The callback is copied because resetInstance clears the member. The dialog is closed before the
// call, so the callback can open another one. Without a callback the dialog just closes.
void TVXbasicDialog::onTimeOut()
{
    std::function<void()> const onTimeout = mOnTimeout;
    resetInstance();
    if (onTimeout)
        onTimeout();
}

// A button that is not in the box has Qt's invalid role and so matches none of the roles asked for
// here.
bool TVXbasicDialog::buttonRoleIs(QAbstractButton* button, QDialogButtonBox::ButtonRole role) const
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::buttonRoleIs");
    return mButtons != nullptr && mButtons->buttonRole(button) == role;
}

// Closes the dialog without giving an answer. Callbacks and receivers are cleared, so a late
// click, key or timeout finds nothing to call; whoever still wants to report must copy them
// before. Needs mButtons and therefore createDialogStructure.
void TVXbasicDialog::resetInstance()
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::resetInstance");
    stopTimer();
    hide();
    disconnect_all();
    mOnYes = nullptr;
    mOnNo = nullptr;
    mOnOk = nullptr;
    mOnOkChecked = nullptr;
    mOnClose = nullptr;
    mOnTimeout = nullptr;
    mProgressListener = nullptr;
    mInputReceiver = nullptr;
    mThreeButtonReceiver = nullptr;
    mButtons->disconnect(this);
    // The object lives on until control returns to the event loop, which is why callers may still
    // use members and call accept or reject after this method. Asking for the deletion twice does
    // no harm.
    deleteLater();
}

// Runs after onUserResponse, which has already told the listener and ended the dialog as rejected.
// This step sets the bar back and replaces the result with 99, which differs from Qt's 1 for
// accepted and 0 for rejected.
void TVXbasicDialog::stopProgressBar(bool)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::stopProgressBar");
    mProgressListener = nullptr;
    if (mProgress != nullptr)
        mProgress->reset();
    done(cProgressStoppedResult);
    resetInstance();
}

// Second slot of the text input, after onUserResponse has hidden the dialog and put the receiver
// back. Receiver, text and checkbox are read before resetInstance, and the answer goes out last.
// The text is also passed on cancel, so the receiver has to look at the first argument.
void TVXbasicDialog::responseInput(QAbstractButton* button)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::responseInput");
    ifTVXdialogResponseInput* receiver = mInputReceiver;
    bool const accepted = buttonRoleIs(button, QDialogButtonBox::AcceptRole);
    QString const text = mEdit->text();
    bool const checked = mCheckBox != nullptr && mCheckBox->isChecked();
    mAnswering = true;
    resetInstance();
    if (accepted)
        accept();
    else
        reject();
    mAnswering = false;
    if (receiver != nullptr)
        receiver->response(accepted, text, checked);
}

// Does not close the dialog; that is up to the receiver, so OK can be pressed several times, each
// time with a new answer. After resetInstance the receiver is null and a click does nothing.
void TVXbasicDialog::responseInputPassword(QAbstractButton* button)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::responseInputPassword");
    if (mInputReceiver == nullptr)
        return;
    // While this is set, a receiver that calls reject on the dialog just closes it and does not
    // get a second, negative answer. The receiver must not delete the dialog directly, because the
    // flag is written again after the call; resetInstance is fine, as it deletes later.
    mAnswering = true;
    mInputReceiver->response(buttonRoleIs(button, QDialogButtonBox::AcceptRole), mEdit->text(),
        mCheckBox != nullptr && mCheckBox->isChecked());
    mAnswering = false;
}

void TVXbasicDialog::responseThreeButtons(QAbstractButton* button)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::responseThreeButtons");
    ifTVXdialogResponse3Button* receiver = mThreeButtonReceiver;
    bool const yes = buttonRoleIs(button, QDialogButtonBox::YesRole);
    // Yes gives 1, no gives 2 and the third button 3, the number reject also reports for Escape. A
    // click on no, for example, fails the first test, passes the second and yields 2.
    int const answer = yes ? 1 : buttonRoleIs(button, QDialogButtonBox::NoRole) ? 2 : 3;
    mAnswering = true;
    resetInstance();
    if (yes)
        accept();
    else
        reject();
    mAnswering = false;
    if (receiver != nullptr)
        receiver->response(answer);
}

// First slot for a click on dialogs with the default handler. It closes the dialog and runs the
// callback that belongs to the button's role. Unlike resetInstance it leaves mButtons connected,
// as a response slot may still be waiting for the same click.
void TVXbasicDialog::onUserResponse(QAbstractButton* button)
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::onUserResponse");
    QDialogButtonBox::ButtonRole const role = mButtons->buttonRole(button);
    // Taken before the dialog forgets them on closing.
    std::function<void()> const onYes = mOnYes;
    std::function<void()> const onNo = mOnNo;
    std::function<void()> const onOk = mOnOk;
    std::function<void(bool)> const onOkChecked = mOnOkChecked;
    std::function<void()> const onClose = mOnClose;
    ifProgressBar* listener = mProgressListener;
    bool const checked = mCheckBox != nullptr && mCheckBox->isChecked();
    mAnswering = true;
    // The receivers' own slots answer after this one; they must still find their receivers.
    ifTVXdialogResponseInput* inputReceiver = mInputReceiver;
    ifTVXdialogResponse3Button* threeButtonReceiver = mThreeButtonReceiver;
    stopTimer();
    hide();
    disconnect_all();
    if (role == QDialogButtonBox::YesRole)
        accept();
    else
        QDialog::reject();
    mAnswering = false;
    mInputReceiver = inputReceiver;
    mThreeButtonReceiver = threeButtonReceiver;
    mOnYes = mOnNo = mOnOk = mOnClose = mOnTimeout = nullptr;
    mOnOkChecked = nullptr;
    mProgressListener = nullptr;
    // Deletion is requested before the callbacks, which work on the local copies; the dialog is
    // already hidden, so a callback can show the next one.
    deleteLater();
    if (role == QDialogButtonBox::YesRole && onYes)
        onYes();
    if (role == QDialogButtonBox::NoRole && onNo)
        onNo();
    // The factories fill only one of the two: a plain OK dialog has onOk, the one with a checkbox
    // has onOkChecked.
    if (role == QDialogButtonBox::AcceptRole) {
        if (onOk)
            onOk();
        if (onOkChecked && mCheckBox != nullptr)
            onOkChecked(checked);
    }
    // Reached by the third button of a callback dialog and by cancel in input and progress
    // dialogs. For input dialogs both are empty here; their receiver is answered by responseInput.
    if (role == QDialogButtonBox::RejectRole) {
        if (onClose)
            onClose();
        if (listener != nullptr)
            listener->onKiller();
    }
}

// Qt calls this on Escape and when the window is closed. The factories set only one kind of
// target, so one answer goes out: yes/no dialogs run onNo, info dialogs onOk, progress dialogs
// onKiller, inputs report false and three-button receivers get 3.
void TVXbasicDialog::reject()
{
    HX_CHECK_MAIN_THREAD("TVXbasicDialog::reject");
    // The answer is already being delivered by a button handler, so only Qt's own closing is
    // wanted.
    if (mAnswering) {
        QDialog::reject();
        return;
    }
    // Escape, or a close from the window system: the answer of the reject button.
    std::function<void()> const onClose = mOnClose;
    ifProgressBar* listener = mProgressListener;
    ifTVXdialogResponseInput* receiver = mInputReceiver;
    ifTVXdialogResponse3Button* threeButtonReceiver = mThreeButtonReceiver;
    QString const text = mEdit != nullptr ? mEdit->text() : QString();
    bool const checked = mCheckBox != nullptr && mCheckBox->isChecked();
    // Clears the members before anything is called, so a second reject before the deletion finds
    // no target and the answer is given once.
    resetInstance();
    QDialog::reject();
    if (onClose)
        onClose();
    if (listener != nullptr)
        listener->onKiller();
    if (receiver != nullptr)
        receiver->response(false, text, checked);
    if (threeButtonReceiver != nullptr)
        threeButtonReceiver->response(3);
}
