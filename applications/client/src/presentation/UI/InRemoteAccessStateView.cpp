/*
 * Builds a strip of state icons with a stop button and keeps it in step with a RoleViewModel.
 * setup must come first: it stores the model, and setupForm then builds the form and subscribes to
 * the model and the hot key. From then on a change notice carries no state of its own; the update
 * methods read the model again and redraw. Button and hot key meet in stopRemoteAccess, which
 * tests the state once more before it calls the session. The update methods do nothing once the
 * form is gone, and the destructor ends the subscriptions.
 */
#include "presentation/UI/InRemoteAccessStateView.h"

#include "UiToolsStyle.h"
#include "domainmodel/DO_Binder.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "presentation/UI/TVXbasicDialog.h"
#include "remote_control/local/InputControlLCI.h"
#include "threading/MainThreadCheck.h"

#include "delegate/Task.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr uint32_t cStatePanelHistory = 20;

// Qt reads the source text as UTF-8, which the umlauts in the texts below rely on, and returns it
// unchanged if no translation is found.
QString panelText(char const* text)
{
    return QCoreApplication::translate("InRemoteAccessStateView", text);
}

// The picture given here is only the first one; showState replaces it once the model has been
// read.
QLabel* stateIcon(QWidget* parent, char const* name, char const* picture)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFixedSize(22, 22);
    label->setLineWidth(0);
    label->setPixmap(QPixmap(QString::fromLatin1(picture)));
    return label;
}

QFrame* stateSeparator(QWidget* parent, char const* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // With the row's margins of 10 above and below, 23 makes 43, the panel's maximum height.
    line->setMinimumHeight(23);
    line->setStyleSheet(QStringLiteral("color: rgb(220,219,219);"));
    return line;
}

// The whole icon, picture and tool tip, for the rule's answer.
void showState(
    QLabel* label, bool on, char const* onPicture, char const* onTip, char const* offPicture, char const* offTip)
{
    // Both are set on each call, changed or not, so no earlier state has to be remembered and
    // picture and tool tip cannot disagree.
    label->setPixmap(QPixmap(QString::fromLatin1(on ? onPicture : offPicture)));
    label->setToolTip(panelText(on ? onTip : offTip));
}

} // namespace

// The members only borrow the widgets, which belong to the panel. Like any form of this kind it
// goes on a panel without a layout, as Qt refuses a second one.
void Ui_InRemoteAccessStateView::setupUi(QWidget* panel)
{
    HX_CHECK_MAIN_THREAD("Ui_InRemoteAccessStateView::setupUi");
    if (panel->objectName().isEmpty())
        panel->setObjectName(QStringLiteral("InRemoteAccessStateView"));
    panel->resize(317, 43);
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    panel->setMinimumHeight(42);
    panel->setMaximumHeight(43);
    panel->setStyleSheet(QStringLiteral("font-family: \"Interstate-Light\";"));
    auto* verticalLayout = new QVBoxLayout(panel);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    auto* horizontalLayout_3 = new QHBoxLayout;
    horizontalLayout_3->setSpacing(10);
    horizontalLayout_3->setContentsMargins(20, 10, 20, 10);
    labelRemoteAccessState = stateIcon(panel, "labelRemoteAccessState", ":/client/remote_control_normal.png");
    horizontalLayout_3->addWidget(labelRemoteAccessState);
    horizontalLayout_3->addWidget(stateSeparator(panel, "line_4"));
    labelShowScreenState = stateIcon(panel, "labelShowScreenState", ":/client/remote_view_normal.png");
    horizontalLayout_3->addWidget(labelShowScreenState);
    horizontalLayout_3->addWidget(stateSeparator(panel, "line_2"));
    labelFileTransferState = stateIcon(panel, "labelFileTransferState", ":/shared/file_transfer_normal.png");
    horizontalLayout_3->addWidget(labelFileTransferState);
    horizontalLayout_3->addWidget(stateSeparator(panel, "line_3"));
    labelRecordingState = stateIcon(panel, "labelRecordingState", ":/shared/record_normal.png");
    horizontalLayout_3->addWidget(labelRecordingState);
    // The stretch takes the spare width, so the icons stay at the left and the button at the right
    // edge.
    horizontalLayout_3->addStretch();
    pushButtonEmergencyStop = new QPushButton(panel);
    pushButtonEmergencyStop->setObjectName(QStringLiteral("pushButtonEmergencyStop"));
    // 100 by 22 at least: the text in the pinned font needs a little more than 100.
    pushButtonEmergencyStop->setMinimumSize(100, 22);
    pushButtonEmergencyStop->setMaximumHeight(22);
    // With this policy the size hint is the lower bound, so a longer translation widens the button
    // rather than being cut off.
    pushButtonEmergencyStop->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    pushButtonEmergencyStop->setCursor(Qt::PointingHandCursor);
    // The button can be reached with the Tab key, but a click on it does not take the focus from
    // another widget.
    pushButtonEmergencyStop->setFocusPolicy(Qt::TabFocus);
    pushButtonEmergencyStop->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid rgb(202,202,202); background: white; color: rgb(57,58,66); "
        "font-family: \"Interstate-Light\"; padding: 0px 5px; } "
        "QPushButton:hover { border: 1px solid rgb(201,47,6); background: white; color: rgb(201,47,6); } "
        "QPushButton:disabled { border: 1px solid rgba(202,202,202,40); background: rgba(255,255,255,40); "
        "color: rgba(57,58,66,40); }"));
    horizontalLayout_3->addWidget(pushButtonEmergencyStop);
    verticalLayout->addLayout(horizontalLayout_3);
    auto* line = new QFrame(panel);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgb(220,219,219);"));
    verticalLayout->addWidget(line, 0, Qt::AlignBottom);
    // Comes last because it writes to widgets made above.
    retranslateUi(panel);
}

// Sets only texts that do not depend on state. The tool tips of the icons come from showState,
// which picks them by what the model says.
void Ui_InRemoteAccessStateView::retranslateUi(QWidget* panel)
{
    HX_CHECK_MAIN_THREAD("Ui_InRemoteAccessStateView::retranslateUi");
    panel->setWindowTitle(QString());
    for (QLabel* label : { labelRemoteAccessState, labelShowScreenState, labelFileTransferState, labelRecordingState })
        label->setText(QString());
    pushButtonEmergencyStop->setText(panelText("NOT-AUS (F12)"));
    pushButtonEmergencyStop->setToolTip(panelText("Deaktiviert den Fernzugriff"));
}

// Only notes the current thread; form and model stay empty until setup. The panel has to be made
// on the thread that is to run its stops, as mHomeThread is const.
InRemoteAccessStateView::InRemoteAccessStateView(QWidget* parent)
    : QWidget(parent)
    , application::EventBusEndpoint(cStatePanelHistory)
    , mHomeThread(hx::threading::ThreadObj::currentThreadObj())
{
}

InRemoteAccessStateView::~InRemoteAccessStateView()
{
    // The model is missing if setup never ran.
    if (mModel)
        mModel->stopListening(this);
    // The singleton is asked for again instead of being kept, since there may be none by now; then
    // there is nothing to disconnect from.
    if (auto* input = service::remote_control::InputControlLCI::getSingleton())
        input->mHotKeyEvent.disconnect(this);
    application::EventBusEndpoint::disconnect_all();
    // The form goes after the subscriptions, so no notice finds it half gone. Of the members,
    // mAlive is declared last and so destroyed first; a stop still queued then finds its weak
    // pointer expired.
    mUi.reset();
}

// Needs a model, which setupForm uses without asking. Call it once: setupForm lays out this widget
// and subscribes, and does not undo an earlier run.
void InRemoteAccessStateView::setup(std::shared_ptr<RoleViewModel> model, application::EventBus& bus)
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessStateView::setup");
    mModel = std::move(model);
    application::EventBusEndpoint::setup(bus);
    setupForm();
}

void InRemoteAccessStateView::setupForm()
{
    mUi = std::make_unique<Ui_InRemoteAccessStateView>();
    mUi->setupUi(this);
    QObject::connect(
        mUi->pushButtonEmergencyStop, &QPushButton::clicked, this, &InRemoteAccessStateView::onEmergencyStop);
    tools::setPixelSizeTo(mUi->pushButtonEmergencyStop, 14);
    // Makes the layout place the button by its real rectangle instead of the one the platform
    // style reports, which can differ, on macOS for example.
    mUi->pushButtonEmergencyStop->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    // Subscribing comes before the first reading, so a change cannot fall between the two.
    mModel->onChange(this, &InRemoteAccessStateView::onModelChanged);
    // Without a request the icons keep the normal pictures from setupUi until onModelChanged runs.
    if (mModel->request()) {
        updateRemoteAccessState();
        updateRecordingState();
        updateEmergenyStopButton();
    }
    mModel->onFileTransferChange(this, &InRemoteAccessStateView::onLocalComputerChanged);
    // Without an input control the hot key is not heard, but the button works all the same.
    if (auto* input = service::remote_control::InputControlLCI::getSingleton())
        input->mHotKeyEvent.connect(this, &InRemoteAccessStateView::onHotKeyPressed);
}

// Tells whether the panel was on screen, so a caller can restore it. QWidget::hide is not virtual:
// a call through a QWidget pointer gets Qt's version, without the answer. isVisible is also false
// while a parent is hidden.
bool InRemoteAccessStateView::hide()
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessStateView::hide");
    bool const wasVisible = isVisible();
    QWidget::hide();
    return wasVisible;
}

void InRemoteAccessStateView::destroyView()
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessStateView::destroyView");
    // Frees only the struct of pointers; the widgets are children of this panel and go with it.
    // The subscriptions stay until the destructor, which is why the update methods test mUi.
    mUi.reset();
}

void InRemoteAccessStateView::onEmergencyStop()
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessStateView::onEmergencyStop");
    stopRemoteAccess();
}

void InRemoteAccessStateView::onModelChanged()
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessStateView::onModelChanged");
    updateRemoteAccessState();
    updateRecordingState();
    updateEmergenyStopButton();
    // Asked here as well, because an active session is one of its conditions: an error that was
    // there before the session is told once the session starts.
    tellFileTransferWriteError();
}

void InRemoteAccessStateView::onLocalComputerChanged()
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessStateView::onLocalComputerChanged");
    updateFileTransferState();
    tellFileTransferWriteError();
}

void InRemoteAccessStateView::onHotKeyPressed(bool pressed)
{
    // Acts when the key is let go. Pressing and releasing gives true, then false, and one stop is
    // posted, at the false; holding the key down posts none.
    if (pressed)
        return;
    // The task holds this weak pointer instead of the panel itself, as the panel may be destroyed
    // before the task runs. What it points to is the panel's address, hence the double
    // dereference.
    std::weak_ptr<InRemoteAccessStateView*> const alive = mAlive;
    hx::delegate::Foo_w_ArgsBase* task = new hx::delegate::FunctionTask([alive] {
        if (auto panel = alive.lock())
            (*panel)->stopRemoteAccess();
    });
    // If no thread object was found at construction, the task goes to the thread that heard the
    // key.
    task->setThreadContext(mHomeThread ? mHomeThread->getInfo() : hx::threading::currentThreadInfo());
    hx::threading::post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(task));
}

void InRemoteAccessStateView::onEmergencyStopSuccess()
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessStateView::onEmergencyStopSuccess");
    TVXbasicDialog::showInfoDialog(this, TVXbasicDialog::warning, panelText("Fernzugriff deaktiviert"),
        panelText("Sie haben den Fernzugriff deaktiviert. Ihr Supporter muss den Zugriff erneut anfordern."), {});
}

bool InRemoteAccessStateView::isWithActiveRemoteAccess() const
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessStateView::isWithActiveRemoteAccess");
    return bool(mModel->activeSession());
}

bool InRemoteAccessStateView::meShowsScreen() const
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessStateView::meShowsScreen");
    return mModel->screen().presenting;
}

// Decides whether stopRemoteAccess goes on. The button's visibility follows meShowsScreen instead,
// so it is also there while the screen is only viewed.
bool InRemoteAccessStateView::meIsRemoteControlled() const
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessStateView::meIsRemoteControlled");
    return mModel->screen().controlled;
}

bool InRemoteAccessStateView::recordingIsActive() const
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessStateView::recordingIsActive");
    return mModel->screen().recording;
}

// Falls back to a general wording if there is no supporter or his display name is empty, so a text
// can be built with it either way.
std::string InRemoteAccessStateView::supporterName() const
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessStateView::supporterName");
    SmartPtr<application::dm::Supporter> const supporter = mModel->supporter();
    if (supporter && !supporter->displayName().empty())
        return supporter->displayName();
    return panelText("Ihr Supporter").toStdString();
}

void InRemoteAccessStateView::updateRemoteAccessState()
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessStateView::updateRemoteAccessState");
    if (!mUi)
        return;
    // The two icons are independent: with presenting true and controlled false, this one shows the
    // normal picture and the next one the highlighted one.
    showState(mUi->labelRemoteAccessState, meIsRemoteControlled(), ":/client/remote_control_hover.png",
        "Ihr Supporter hat Fernzugriff", ":/client/remote_control_normal.png", "Ihr Supporter hat keinen Fernzugriff");
    showState(mUi->labelShowScreenState, meShowsScreen(), ":/client/remote_view_hover.png",
        "Ihr Bildschirm wird übertragen", ":/client/remote_view_normal.png", "Ihr Bildschirm wird nicht übertragen");
}

void InRemoteAccessStateView::updateRecordingState()
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessStateView::updateRecordingState");
    if (!mUi)
        return;
    showState(mUi->labelRecordingState, recordingIsActive(), ":/shared/record_hover.png",
        "Die Fernwartung wird aufgezeichnet", ":/shared/record_normal.png", "Die Fernwartung wird nicht aufgezeichnet");
}

void InRemoteAccessStateView::updateFileTransferState()
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessStateView::updateFileTransferState");
    if (!mUi)
        return;
    showState(mUi->labelFileTransferState, mModel->hasActiveFileTransfers(), ":/shared/file_transfer_hover.png",
        "Dateien werden übertragen", ":/shared/file_transfer_normal.png", "Keine Dateien werden übertragen");
}

// Remembers just the last error told. For the errors 5, 5, 7, 5 the person is told at the first,
// third and fourth. NoError returns early and does not clear the memory, so 5, NoError, 5 is told
// once.
void InRemoteAccessStateView::tellFileTransferWriteError()
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessStateView::tellFileTransferWriteError");
    hx::ErrorID const error = mModel->fileTransferWriteError();
    if (!mUi || !mModel->activeSession() || error == hx::NoError || error == mToldFileTransferError)
        return;
    // Noted before the dialog opens, so a change notice that arrives while it is open does not
    // open another one for the same error.
    mToldFileTransferError = error;
    TVXbasicDialog::showInfoDialog(this, TVXbasicDialog::warning, panelText("Dateiübertragung"),
        panelText("Die Dateiübertragung kann nicht gestartet werden: Eine Datei, die sie braucht, kann nicht "
                  "geschrieben werden. Bitte wenden Sie sich mit dem Fehlercode '%0' an den tavolux Support.")
            .replace(QStringLiteral("%0"), QString::number(int(error))),
        {});
}

void InRemoteAccessStateView::updateEmergenyStopButton()
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessStateView::updateEmergenyStopButton");
    if (mUi)
        mUi->pushButtonEmergencyStop->setVisible(meShowsScreen());
}

// Tests the state when it runs, not when the stop was asked for: a queued hot key or a second
// click may come after the control has ended, and then nothing is sent.
void InRemoteAccessStateView::stopRemoteAccess()
{
    if (!meIsRemoteControlled())
        return;
    SmartPtr<application::dm::Session> const current = mModel->activeSession();
    hx::delegate::signal<void()> success;
    success.connect(this, &InRemoteAccessStateView::onEmergencyStopSuccess);
    // A failure is only logged, with the session's identity and the name of the call; no dialog is
    // shown for it.
    auto const onFailure = application::dm::DO_Binder::bindLogError(
        mModel->request()->assignedSessionIdentity(), "Session::emergencyRemoteAccessStop", nullptr);
    // The icons are not touched here. They change when the model reports the new state through
    // onModelChanged.
    current->invoke("emergencyRemoteAccessStop", &application::dm::SessionImpl::emergencyRemoteAccessStop,
        mModel->loggedOnUser()->userIdentity(), success, onFailure);
}
