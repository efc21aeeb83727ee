/*
 * Runs the page on which a user joins a remote support session by its ID or asks a company for
 * support. What is typed goes into mViewModel; its announcements, and those of mModel for the
 * connection and the local computer, end in onChangedModel, which refreshes buttons, borders and
 * hints and may then start a join. A join goes through enterSession, which checks the product
 * generation, the owner's company account and the password in this order before
 * openInquiryOfSession adds the user. While the account is missing, the join waits and is tried
 * again at later changes, a limited number of times.
 */
#include "presentation/UI/StartView.h"

#include "presentation/UI/StartViewForm.h"

#include "presentation/UI/AGBs.h"
#include "presentation/UI/GetVerifiedPasswordFromUser.h"
#include "presentation/UI/RoleViewModel.h"

#include "FullLog.h"
#include "UiTools.h"
#include "UiToolsStyle.h"
#include "delegate/Signal.h"
#include "delegate/Task.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/LogEventService.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/SessionIdDeEncoderPolicy.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/user/User.h"
#include "events/AppEvent.h"
#include "service/DO_Repository.h"
#include "threading/MainThreadCheck.h"
#include "threading/Post.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>

#include <openssl/crypto.h>

using application::AppEvent;
using application::dm::CompanyAccount;
using application::dm::SessionNameIdentity;

namespace {

uint32_t const cStartViewHistory = 20;
QColor const cSessionBorderValid(0xa1, 0xcf, 0x00);
QColor const cSessionBorderInvalid(0xc9, 0x2f, 0x06);
// Stands for whatever is neither joinable nor judged invalid, such as a well-formed ID while the
// connection is not online.
QColor const cSessionBorderPending(0xf0, 0xaa, 0x00);

// Gives the free functions of this file the translation context of the view, which they cannot get
// from a tr() of their own.
QString startViewTr(char const* text)
{
    return QCoreApplication::translate("StartView", text);
}

// Started outside a login session (from su, in a container) the program knows no user of this
// computer who could join.
QString joinWithoutUserText()
{
    return startViewTr("Der Fernwartung kann nicht beigetreten werden: Das Programm läuft außerhalb einer "
                       "Anmeldesitzung dieses Computers. Bitte starten Sie es auf Ihrem Desktop.");
}

// A label whose links the keyboard reaches takes the Tab focus; an empty one would take it too and
// show nothing focused.
void setLinksText(QLabel* label, QString const& text)
{
    label->setText(text);
    label->setFocusPolicy(text.isEmpty() ? Qt::NoFocus : Qt::StrongFocus);
}

} // namespace

StartView::StartView(application::service::DO_Repository& repository, application::EventBus& eventBus,
    hx::commandLineInterface* commandLine)
    : QWidget(nullptr)
    , application::EventBusEndpoint(eventBus, cStartViewHistory)
    , mRepository(repository)
    , mCommandLine(commandLine)
    , mConfiguration(repository.instance<application::dm::Configuration>())
    , mViewModel(repository)
{
    setup();
}

// Disconnecting comes first: handlers such as onChangedModel read mUi and mModel, which are gone
// after the lines below.
StartView::~StartView()
{
    disconnect_all();
    delete mUi;
    mUi = nullptr;
    mAGBs.reset();
    mModel.reset();
}

// The order matters. The presets write to widgets, so setupUI comes before them, and they are in
// place before bindDM_Events connects the listeners. onChangedModel may run only after that,
// because sessionIdIsInvalid reads mModel, which bindDM_Events creates.
void StartView::setup()
{
    HX_CHECK_MAIN_THREAD("StartView::setup");
    setupUI();
    showStartRemoteSupport();
    presetConnectionID();
    bindDM_Events();
    onChangedModel();
    setupOsDependantOptions();
    QObject::connect(mUi->labelAGBLinks, &QLabel::linkActivated, this, &StartView::onAGBLinkClicked);
    QObject::connect(mUi->labelCompanyAgbLink, &QLabel::linkActivated, this, &StartView::onCompanyAGBLinkClicked);
}

void StartView::setupUI()
{
    mUi = new Ui_StartView();
    mUi->setupUi(this);
    resetCaseInput();
    watchRequiredFields();
    tools::setStylesheetForScrollbarInTextInput(
        mUi->textEditSupportRequest->verticalScrollBar(), QStringLiteral("inputBoxVerticalScrollBar"));
    // Twelve places, each a digit or white space, with an S allowed in the first place only. "S12
    // 345 6789" fills all twelve and is complete; "S12" is accepted as unfinished, so typing can
    // go on; "1S" is refused.
    mUi->lineEditRemoteSupportId->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("(^S|\\s|[0-9]){12}")), this));
    // The same rule with fourteen places and a leading F.
    mUi->lineEditCompanyId->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("(^F|\\s|[0-9]){14}")), this));
    // Enter in either field is handled by eventFilter, which presses the button that belongs to
    // the field.
    mUi->lineEditRemoteSupportId->installEventFilter(this);
    mUi->lineEditCompanyId->installEventFilter(this);
}

void StartView::showStartRemoteSupport()
{
    mUi->stackedWidget->setCurrentIndex(0);
    mUi->lineEditRemoteSupportId->setFocus(Qt::OtherFocusReason);
    // Asks for the focus once more from the event loop, after anything that took it during the
    // current turn. The field is the timer's context object, so the call is dropped if the field
    // is gone by then.
    QTimer::singleShot(0, mUi->lineEditRemoteSupportId, qOverload<>(&QWidget::setFocus));
    post2EventBus(AppEvent<application::ENTER_SHOW_START_REMOTE_SUPPORT>::create());
    post2EventBus(AppEvent<application::CURRENT_COMPANY_ACCOUNT, SmartPtr<CompanyAccount>>::create(nullptr));
}

void StartView::onShowStartRemoteSupport()
{
    HX_CHECK_MAIN_THREAD("StartView::onShowStartRemoteSupport");
    showStartRemoteSupport();
}

void StartView::presetConnectionID()
{
    std::string const preferred = mConfiguration->getPreferedCompanyAccount();
    // The field shows the formatted ID, while the view model gets it as the settings hold it.
    mUi->lineEditCompanyId->setText(tools::formatCompanyIDforUI(preferred));
    mViewModel.setCompanyName(preferred);
    // The start's connect ID fills one start view only; it needs no trip over the bus.
    tryPresetConnectionID(mConfiguration->getDefaultConnectId());
    mConfiguration->setDefaultConnectId("");
}

void StartView::bindDM_Events()
{
    // The connection's change may be announced on another thread; the view model is the main thread's.
    mRepository.changedConnectionEvent().connect(this, &StartView::updateViewModel, hx::threading::currentThreadInfo());
    mViewModel.changeSignal().connect(this, &StartView::onChangedModel, hx::threading::currentThreadInfo());
    // The presets were set before anyone listened, so this announcement is what brings them to
    // onChangedModel.
    mViewModel.notifyChange();
    // Made here, after the view model's first announcement: those of the connection and the local
    // computer follow it in the queue.
    mModel = RoleViewModel::ofStartPage(mRepository);
    mModel->onChange(this, &StartView::onChangedModel);
}

void StartView::updateViewModel()
{
    mViewModel.updateViewModel();
}

// Runs after each change of either model, so it must bear being called with nothing new. The
// refreshes come first and read the state as it was before any join that follows.
void StartView::onChangedModel()
{
    updateEnterSessionButton();
    updateEnterSessionInput();
    updateCreateSupportRequestButton();
    updateCreateSupportRequestInput();
    // A waiting join goes on through enterSession and not through onTryEnterSession, which would
    // refill the retries at each change, so that the waiting would never end. The automatic join
    // is not tried in the same turn.
    if (mEnterWaitsForCompany)
        enterSession();
    else
        tryAutomaticallyEnterSession();
    // Comes after the join, because it reads mJoinWithoutUser, which a join without a logged-on
    // user sets.
    updateAGBLinks();
}

// Tells a wrong ID from one that is not known yet. More than 8 characters are wrong at once, even
// offline. Up to 8, the ID is wrong only if it is well formed, the connection is online and the
// lookup found nothing while connected; offline, a missing result proves nothing. A badly formed
// ID of, say, 5 characters therefore counts as unfinished, not as invalid.
bool StartView::sessionIdIsInvalid() const
{
    SessionNameIdentity const name = mViewModel.getSessionName();
    if (name.name().size() > 8)
        return true;
    return ViewModel::sessionIdHasValidFormat(name) && mModel->connectionState() == application::dm::ONLINE
        && mViewModel.inquiryLookupState() == ViewModel::NotFoundWhileConnected;
}

void StartView::updateEnterSessionButton()
{
    if (mViewModel.hasOpenInquiry()) {
        mUi->pushButtonStartRemoteSupport->setEnabled(true);
        // This text is written anew at each refresh, so the message of a failed join has to be
        // restored from the flag or the next change would wipe it.
        mUi->labelWrongSessionId->setText(mJoinWithoutUser ? joinWithoutUserText() : QString());
        return;
    }
    mUi->pushButtonStartRemoteSupport->setEnabled(false);
    mUi->labelWrongSessionId->setText(
        sessionIdIsInvalid() ? startViewTr("Die von Ihnen eingegebene Fernwartungs-ID ist ungültig.") : QString());
}

void StartView::updateEnterSessionInput()
{
    // An open request settles the matter before the ID is judged, as in updateEnterSessionButton,
    // so the border and the button agree.
    if (mViewModel.hasOpenInquiry()) {
        tools::setBorderColorByPalette(mUi->lineEditRemoteSupportId, cSessionBorderValid);
        mUi->labelRAIDCorrect->setPixmap(QPixmap(QStringLiteral(":/client/check_green.png")));
        return;
    }
    tools::setBorderColorByPalette(
        mUi->lineEditRemoteSupportId, sessionIdIsInvalid() ? cSessionBorderInvalid : cSessionBorderPending);
    mUi->labelRAIDCorrect->setPixmap(QPixmap());
}

void StartView::onChangedSessionNumber(QString const& text)
{
    HX_CHECK_MAIN_THREAD("StartView::onChangedSessionNumber");
    // Cleared before the view model gets the new text, so that a refresh caused by it no longer
    // shows the message about the previous ID.
    mJoinWithoutUser = false;
    mViewModel.setSessionName(text.toStdString());
}

// The open request is checked first, so the settings are asked only about an ID that can be
// joined.
void StartView::tryAutomaticallyEnterSession()
{
    if (mViewModel.hasOpenInquiry() && mConfiguration->useAutoConnectFor(mViewModel.getSessionName().name()))
        onTryEnterSession();
}

// Starts a new attempt with the full number of retries. Retries of a waiting attempt enter at
// enterSession and use up what is left.
void StartView::onTryEnterSession()
{
    HX_CHECK_MAIN_THREAD("StartView::onTryEnterSession");
    mEnterRetriesLeft = cEnterRetries;
    enterSession();
}

void StartView::enterSession()
{
    // Cleared at the start and set again only where the account is missing; otherwise the next
    // change would repeat a join that is already done or handed on.
    mEnterWaitsForCompany = false;
    SessionNameIdentity const name = mViewModel.getSessionName();
    // An ID of another product generation is handed to the bus and ends the attempt here, without
    // a retry.
    if (!sessionIdBelongsToOwnProductGeneration(name)) {
        post2EventBus(AppEvent<application::SWITCH_PRODUCT_GENERATION, SessionNameIdentity>::create(name));
        return;
    }
    // With 2 retries, the first call takes one and waits, the next change takes the second and
    // waits, and the change after that finds none left, logs the error and stops waiting.
    if (!mViewModel.getContactedCompany()) {
        // Tried again at the model's next change, not from the queue at once.
        if (mEnterRetriesLeft > 0) {
            --mEnterRetriesLeft;
            mEnterWaitsForCompany = true;
        } else {
            HX_LOG(LogError) << "StartView: the company account of the support request's owner did not come; "
                             << hx::hx_DoesNotExists << std::endl;
        }
        return;
    }
    if (needSessionPassword())
        createAndShowSessionPasswordRequest();
    else
        openInquiryOfSession(false);
}

SmartPtr<application::dm::ProductVersion> StartView::productVersion() const
{
    HX_CHECK_MAIN_THREAD("StartView::productVersion");
    return mRepository.instanceOfProductVersion();
}

unsigned StartView::getMajorVersionFromSessionId(SessionNameIdentity const& name) const
{
    HX_CHECK_MAIN_THREAD("StartView::getMajorVersionFromSessionId");
    return ViewModel::sessionIdDeEncoderPolicy()->getMajorVersionFromSessionId(name.name());
}

// Compares major versions: an ID that decodes to 14 does not belong to a program of version 15.
// Both sides are widened to int64_t so that no signed value is converted to unsigned. The product
// version must exist when this is called.
bool StartView::sessionIdBelongsToOwnProductGeneration(SessionNameIdentity const& name) const
{
    HX_CHECK_MAIN_THREAD("StartView::sessionIdBelongsToOwnProductGeneration");
    return int64_t(getMajorVersionFromSessionId(name)) == int64_t(productVersion()->majorVersion());
}

// False without a request as well. The join then goes straight to openInquiryOfSession, which
// notices the missing request itself.
bool StartView::needSessionPassword() const
{
    HX_CHECK_MAIN_THREAD("StartView::needSessionPassword");
    SmartPtr<application::dm::Inquiry> const inquiry = mViewModel.getInquiry();
    return inquiry && !inquiry->password().empty();
}

// The sizes are compared first because CRYPTO_memcmp takes one length for both. It reads that many
// bytes whatever they hold, so its duration does not tell how much of the entry matched.
bool StartView::verifyPswd(std::string const& expected, std::string const& entered)
{
    return expected.size() == entered.size() && CRYPTO_memcmp(expected.data(), entered.data(), expected.size()) == 0;
}

void StartView::createAndShowSessionPasswordRequest()
{
    SmartPtr<application::dm::Inquiry> const inquiry = mViewModel.getInquiry();
    // A copy, which the check below captures by value: it holds neither the view nor the request,
    // and it compares with the password as it was when the dialog opened.
    std::string const expected = inquiry ? inquiry->password() : std::string();
    // The answer reaches the view through a slot it owns, so none comes after its end.
    hx::delegate::signal1<bool> verified;
    verified.connect(this, &StartView::openInquiryOfSession, hx::threading::currentThreadInfo());
    GetVerifiedPasswordFromUser::createAndShow(
        this, startViewTr("Passwortabfrage"), startViewTr("Diese Fernwartung ist durch ein Passwort gesichert."),
        QString(),
        tools::color(
            0xff0000, startViewTr("Das Passwort für diese Fernwartung ist falsch, bitte geben Sie das richtige ein.")),
        [expected](std::string const& entered) { return verifyPswd(expected, entered); },
        hx::delegate::ABind0<hx::delegate::signal1<bool>>(verified));
}

// The last step of a join, called directly when there is no password and through the signal after
// the dialog. The argument is not read; it gives the method the form that signal1<bool> needs. The
// request is fetched again, since it may have changed while the dialog was open.
void StartView::openInquiryOfSession(bool)
{
    SmartPtr<application::dm::Inquiry> const inquiry = mViewModel.getInquiry();
    SmartPtr<application::dm::LoggedOnUser> const user = mModel->loggedOnUserNow();
    if (!inquiry || !user) {
        HX_LOG(LogError) << "StartView: no support request or no logged-on user to join with; " << hx::sl_WrongState
                         << std::endl;
        // Without a request there is nothing to explain on the page, and the log entry is the only
        // trace. With one, the flag keeps the message through later refreshes, and the label is
        // shown explicitly because updateAGBLinks may have hidden it.
        if (inquiry) {
            mJoinWithoutUser = true;
            mUi->labelWrongSessionId->setText(joinWithoutUserText());
            mUi->labelWrongSessionId->show();
        }
        return;
    }
    inquiry->attendVeryFirstTime(user, {}, {});
    SmartPtr<application::dm::LogEventService> const log = mRepository.instance<application::dm::LogEventService>();
    // The user has joined by now; without the log service just the entries are lost.
    if (!log)
        return;
    log->mLogEvent(application::dm::LogEvent(application::dm::LOG_SESSION_PARTICIPANT_ADDED, { user->displayName() }));
    SmartPtr<CompanyAccount> const company = mViewModel.getContactedCompany();
    // Corresponds to the hint of updateAGBLinks, which says that starting means accepting the
    // terms: the entry is written under the same condition.
    if (company && company->AGBsAreActive())
        log->mLogEvent(
            application::dm::LogEvent(application::dm::LOG_SESSION_PARTICIPANT_ACCEPTED_AGB, { user->displayName() }));
}

void StartView::onEventBus(std::shared_ptr<QEvent> const& event)
{
    HX_CHECK_MAIN_THREAD("StartView::onEventBus");
    // The type is checked before the cast because it alone tells which AppEvent this is. Whoever
    // posts CONNECT_TO_EVENT must give it a std::string.
    if (!event || int(event->type()) != application::CONNECT_TO_EVENT)
        return;
    auto const* connectTo = static_cast<AppEvent<application::CONNECT_TO_EVENT, std::string> const*>(event.get());
    tryPresetConnectionID(connectTo->mValue1);
}

// Takes the ID for a company's if one can be extracted from it, and for a session's otherwise. The
// extraction works on a copy, so both branches pass on the ID as it came. An empty one changes
// nothing, neither the fields nor the page.
void StartView::tryPresetConnectionID(std::string const& id)
{
    HX_CHECK_MAIN_THREAD("StartView::tryPresetConnectionID");
    if (id.empty())
        return;
    std::string raw = id;
    if (tools::extractRawCompanyID(&raw))
        presetCompanyID(id);
    else
        presetSessionID(id);
}

void StartView::presetSessionID(std::string const& id)
{
    HX_CHECK_MAIN_THREAD("StartView::presetSessionID");
    mUi->lineEditRemoteSupportId->setText(QString::fromStdString(id));
    mViewModel.setSessionName(id);
    // Brings the join page to the front, since the ID would otherwise sit in a field that may be
    // hidden.
    showStartRemoteSupport();
}

// Turns Return, or Enter on the keypad, into a click on the button of the field's page. Returning
// true keeps the key from the field. click() does nothing on a disabled button, so Return with an
// ID that cannot be joined is swallowed without effect.
bool StartView::eventFilter(QObject* watched, QEvent* event)
{
    HX_CHECK_MAIN_THREAD("StartView::eventFilter");
    if (event->type() != QEvent::KeyPress)
        return false;
    int const key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    if (watched->objectName() == QLatin1String("lineEditRemoteSupportId") && mUi->stackedWidget->currentIndex() == 0) {
        mUi->pushButtonStartRemoteSupport->click();
        return true;
    }
    // The company's button is used only on the first step of the request page, hence the second
    // stack is checked as well.
    if (watched->objectName() == QLatin1String("lineEditCompanyId") && mUi->stackedWidget->currentIndex() == 1
        && mUi->stackedWidget_2->currentIndex() == 0) {
        mUi->pushButtonRequestSupport->click();
        return true;
    }
    return false;
}

// The view does not close itself. It refuses the event and asks over the bus, so it stays open
// until a listener acts on CLOSE_VIEW_EVENT.
void StartView::closeEvent(QCloseEvent* event)
{
    HX_CHECK_MAIN_THREAD("StartView::closeEvent");
    event->ignore();
    post2EventBus(AppEvent<application::CLOSE_VIEW_EVENT>::create());
}

// Swaps hint and terms on both pages: the requested company decides for the request page, the
// contacted one for the join page. Where a company has active terms, the line with the link takes
// the place of the plain hint.
void StartView::updateAGBLinks()
{
    QString const link
        = tools::link(QStringLiteral("Open_AGBs"), startViewTr("Support-Bedingungen"), QStringLiteral("#ffaa00"));
    SmartPtr<CompanyAccount> const requested = mViewModel.getRequestedCompany();
    if (requested && requested->AGBsAreActive()) {
        mUi->labelRequestSupportHint->hide();
        // Both values go into one arg call, which replaces them in a single pass, so a "%1" inside
        // a company's name stays as it is.
        setLinksText(mUi->labelCompanyAgbLink,
            startViewTr("Klicken Sie auf 'Erstellen' und akzeptieren Sie somit die %1 von %2.")
                .arg(link, QString::fromStdString(requested->name())));
    } else {
        setLinksText(mUi->labelCompanyAgbLink, QString());
        mUi->labelRequestSupportHint->show();
    }
    SmartPtr<CompanyAccount> const contacted = mViewModel.getContactedCompany();
    if (contacted && contacted->AGBsAreActive()) {
        mUi->labelInputHint->hide();
        // A join that could not happen is told whatever the terms.
        mUi->labelWrongSessionId->setVisible(mJoinWithoutUser);
        setLinksText(mUi->labelAGBLinks,
            startViewTr("Klicken Sie auf 'Starten' und akzeptieren Sie somit die %1 von %2.")
                .arg(link, QString::fromStdString(contacted->name())));
    } else {
        setLinksText(mUi->labelAGBLinks, QString());
        mUi->labelInputHint->show();
        // Undoes the hiding in the other branch. The label can stay visible because its text is
        // empty when there is nothing to report.
        mUi->labelWrongSessionId->show();
    }
}

void StartView::onAGBLinkClicked(QString const&)
{
    HX_CHECK_MAIN_THREAD("StartView::onAGBLinkClicked");
    createAndShowAGBs(mViewModel.getContactedCompany());
}

void StartView::onCompanyAGBLinkClicked(QString const&)
{
    HX_CHECK_MAIN_THREAD("StartView::onCompanyAGBLinkClicked");
    createAndShowAGBs(mViewModel.getRequestedCompany());
}

void StartView::onOpenAGB_DocRequest(SmartPtr<CompanyAccount> const& company)
{
    createAndShowAGBs(company);
}

void StartView::createAndShowAGBs(SmartPtr<CompanyAccount> const& company)
{
    // Replaces the view of the terms held so far. Without a result nothing is shown.
    mAGBs = AGBs::createViewWidgetForCompanyAGBs(this, company);
    if (mAGBs)
        mAGBs->show();
}

// Keeps the layout's width and fixes the height by page: 336 for the join page and the first step
// of a request, 440 for its second step. Other combinations keep the layout's own height.
QSize StartView::sizeHint() const
{
    HX_CHECK_MAIN_THREAD("StartView::sizeHint");
    QSize hint = QWidget::sizeHint();
    int const page = mUi->stackedWidget->currentIndex();
    int const step = mUi->stackedWidget_2->currentIndex();
    if (page == 0 || (page == 1 && step == 0))
        hint.setHeight(336);
    else if (page == 1 && step == 1)
        hint.setHeight(440);
    return hint;
}

// The same as the preferred size, so a surrounding layout does not shrink the page below the
// heights set there.
QSize StartView::minimumSizeHint() const
{
    HX_CHECK_MAIN_THREAD("StartView::minimumSizeHint");
    return sizeHint();
}

void StartView::setupFontSizes()
{
    Ui_StartView& ui = *mUi;
    // The casts give the braced list one element type, which the loop needs; the typed array
    // further down converts its entries by itself.
    for (QWidget* widget :
        { static_cast<QWidget*>(ui.lineEditRemoteSupportId), static_cast<QWidget*>(ui.lineEditCompanyId) })
        tools::setPixelSizeTo(widget, 16);
    for (QWidget* widget : { static_cast<QWidget*>(ui.label_16), static_cast<QWidget*>(ui.labelClientCompanyHint),
             static_cast<QWidget*>(ui.labelClientNameHint), static_cast<QWidget*>(ui.labelClientPhoneHint) })
        tools::setPixelSizeTo(widget, 12);
    QWidget* const fourteen[] = { ui.label_2, ui.pushButtonStartRemoteSupport, ui.pushButtonRemoteSupport_2,
        ui.pushButtonSupportRequest_2, ui.pushButtonRemoteSupport, ui.pushButtonSupportRequest, ui.label_15,
        ui.pushButtonRequestSupport, ui.label_23, ui.label_17, ui.lineEditClientCompany, ui.label_19,
        ui.lineEditClientName, ui.label_20, ui.lineEditClientPhone, ui.label_24, ui.textEditSupportRequest,
        ui.pushButtonAbortSupportRequest, ui.pushButtonCreateSupportRequest, ui.labelInputHint, ui.labelAGBLinks,
        ui.labelRequestSupportHint, ui.labelCompanyAgbLink, ui.labelWrongSessionId };
    for (QWidget* widget : fourteen)
        tools::setPixelSizeTo(widget, 14);
}

// Has layouts place the buttons by their real rectangle. A style may otherwise report a different
// one for layouts, as the macOS style does, and the buttons would not line up.
void StartView::setupButtonAttributes()
{
    Ui_StartView& ui = *mUi;
    QWidget* const buttons[] = { ui.pushButtonRemoteSupport_2, ui.pushButtonRemoteSupport,
        ui.pushButtonSupportRequest_2, ui.pushButtonSupportRequest, ui.pushButtonRequestSupport,
        ui.pushButtonStartRemoteSupport, ui.pushButtonCreateSupportRequest, ui.pushButtonAbortSupportRequest };
    for (QWidget* button : buttons)
        button->setAttribute(Qt::WA_LayoutUsesWidgetRect);
}

void StartView::setupOsDependantOptions()
{
    setupFontSizes();
    setupButtonAttributes();
}
