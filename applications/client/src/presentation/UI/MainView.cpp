/*
 * Turns model notifications, bus events and the logged-on user's question hook into changes of the
 * form. The constructor builds the form first, then the model, then draws, because drawing reads
 * both. onChangedModel is where header changes meet: it redraws logo, name and colours from
 * mCompanyAccount, which a look-up or a CURRENT_COMPANY_ACCOUNT event fills. The support question
 * runs from tryHookCallbacks through askForAllowRemoteSupportEvent to foundRequestingUser, with
 * the answer callback copied along the way. mAlive tells callbacks that fire late whether the
 * window still exists.
 */
#include "presentation/UI/MainView.h"

#include "presentation/UI/AskForAccess.h"
#include "presentation/UI/CurrentEventsView.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/MainViewForm.h"
#include "presentation/UI/RoleViewModel.h"
#include "presentation/UI/SettingsAdHoc.h"
#include "presentation/UI/SettingsRH.h"

#include "FrameOnScreen.h"
#include "FullLog.h"
#include "UiToolsLinks.h"
#include "UiToolsStyle.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/DO_Binder.h"
#include "domainmodel/ProductRole.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/user/Supporter.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "service/DO_Repository.h"
#include "threading/MainThreadCheck.h"
#include "threading/Post.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// Header (52), banner (42) and footer (20) make 114 pixels. The numbers repeat the heights set in
// Ui_MainView::setupUi and must change together with them.
constexpr int cChromeHeight = 52 + 42 + 20;
constexpr int cBiggestHeight = 580;
// The form's own dark tone in hex: 39, 3a and 42 are 57, 58 and 66, the value in cDarkFrameSheet.
// Falling back to the defaults therefore gives the look the form starts with.
constexpr char cDefaultBackground[] = "#393a42";
constexpr char cDefaultText[] = "#eaeaea";

} // namespace

MainView::MainView(application::service::DO_Repository& repository, application::EventBus& eventBus,
    hx::commandLineInterface* commandLine)
    : QDialog(nullptr)
    , application::EventBusEndpoint(eventBus, cHistorySize)
    , mRepository(repository)
    , mCommandLine(commandLine)
{
    setupUI();
    bindDM_Events();
    updateCompanyAccountView();
    update2CompanyColors();
    // Restored before the check against the screen, since a stored position may lie on a monitor
    // that is no longer attached.
    restoreGeometryFromConfiguration();
    tools::keepFrameOnScreen(this);
}

MainView::~MainView()
{
    // Notifications stop first, then mAlive expires, so that nothing can call into a
    // half-destroyed window. Unhooking still needs mLoggedOnUser and so comes before that pointer
    // is cleared.
    disconnect_all();
    mAlive.reset();
    unhookCallbackToLoggedOnUser();
    // Frees only the struct of pointers; the widgets are children of the window and go with the
    // QDialog base.
    delete mUi;
    // Both dialogs were given this window when they were made, so they are released while it is
    // still whole.
    mAskForAccess.reset();
    mSettingsDialog.reset();
    mLoggedOnUser = nullptr;
    mCompanyAccount = nullptr;
    mModel.reset();
}

void MainView::setupUI()
{
    mUi = new Ui_MainView();
    mUi->setupUi(this);
    // May be null, in which case the version label stays empty.
    SmartPtr<application::dm::ProductVersion> const version = mRepository.instanceOfProductVersion();
    mUi->labelVersion->setText(version ? QString::fromStdString(version->fullVersion().asString()) : QString());
    mUi->labelProductName->setText(QCoreApplication::translate("MainView", "tavolux Support 15.0"));
    // CustomizeWindowHint switches off the default title bar buttons, so only close and minimise
    // are offered and a maximise button is left out of the fixed-size window.
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    // The banner gets a model of its own, separate from mModel, which does not exist yet at this
    // point.
    mUi->widgetCurrentEvents->setup(RoleViewModel::ofConnection(mRepository), eventBus());
    QObject::connect(mUi->pushButtonHelp, &QPushButton::clicked, this, [] { tools::openJumplink(tools::manual); });
    QObject::connect(mUi->pushButtonSettings, &QPushButton::released, this, [this] { onOpenSettingsRequest(); });
    tools::setPixelSizeTo(mUi->labelCompanyName, 16);
    tools::setPixelSizeTo(mUi->pushButtonHelp, 14);
    tools::setPixelSizeTo(mUi->labelVersion, 12);
    tools::setPixelSizeTo(mUi->labelProductName, 12);
    // Makes the layout use the buttons' real rectangles instead of the style's layout rectangles,
    // which on macOS differ from them and would shift the buttons.
    mUi->pushButtonHelp->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    mUi->pushButtonSettings->setAttribute(Qt::WA_LayoutUsesWidgetRect);
}

void MainView::bindDM_Events()
{
    // Needs the finished form, because the slots connected below write to its widgets. A
    // membership change runs two slots: one redraws the header, the other checks the logged-on
    // user.
    mModel = RoleViewModel::ofMainWindow(mRepository);
    mModel->onConnectionChange(this, &MainView::onChangedModel);
    mModel->onMembershipChange(this, &MainView::onChangedModel);
    mModel->onMembershipChange(this, &MainView::tryHookCallbacks);
    // The logged-on user comes once connected, mostly after the window: hooked only at the next
    // change of the membership, the joining itself, a supporter's question on joining would find
    // nobody to ask.
    mModel->onLocalComputerChange(this, &MainView::tryHookCallbacks);
}

void MainView::show()
{
    HX_CHECK_MAIN_THREAD("MainView::show");
    // QWidget::show is not virtual, so this method hides it instead of overriding it; the work is
    // done by the virtual setVisible.
    setVisible(true);
}

bool MainView::hide()
{
    HX_CHECK_MAIN_THREAD("MainView::hide");
    // Read before hiding, as the answer would otherwise be false every time.
    bool const wasVisible = QDialog::isVisible();
    setVisible(false);
    return wasVisible;
}

bool MainView::isVisible() const
{
    HX_CHECK_MAIN_THREAD("MainView::isVisible");
    return QDialog::isVisible();
}

void MainView::addContentWidget(QWidget* view)
{
    // The old page leaves before the new one enters, so the stack holds one page at most. sizeHint
    // depends on that: a QStackedWidget reports the largest hint of all its pages, and a page left
    // behind would keep stretching the result.
    HX_CHECK_MAIN_THREAD("MainView::addContentWidget");
    if (QWidget* shown = mUi->MainStackedWidget->currentWidget())
        mUi->MainStackedWidget->removeWidget(shown);
    mUi->MainStackedWidget->addWidget(view);
    mUi->MainStackedWidget->setCurrentWidget(view);
}

void MainView::hideSettingsButton()
{
    HX_CHECK_MAIN_THREAD("MainView::hideSettingsButton");
    // The line goes with the button it sets apart. The layout then hands their 33 pixels and two
    // gaps of 5, 43 in all, to the company name.
    mUi->lineBeforeSettings->hide();
    mUi->pushButtonSettings->hide();
}

void MainView::saveGeometryToConfiguration()
{
    HX_CHECK_MAIN_THREAD("MainView::saveGeometryToConfiguration");
    if (SmartPtr<application::dm::Configuration> const& settings = mModel->configuration())
        settings->setGeometry(cGeometryKey, saveGeometry());
}

void MainView::restoreGeometryFromConfiguration()
{
    // Without a configuration the window keeps the form's size and default position;
    // restoreGeometry likewise changes nothing when the stored bytes are empty or not valid
    // geometry.
    HX_CHECK_MAIN_THREAD("MainView::restoreGeometryFromConfiguration");
    if (SmartPtr<application::dm::Configuration> const& settings = mModel->configuration())
        restoreGeometry(settings->getGeometry(cGeometryKey));
}

void MainView::onOpenSettingsRequest()
{
    HX_CHECK_MAIN_THREAD("MainView::onOpenSettingsRequest");
    createAndShowSettings();
}

void MainView::createAndShowSettings()
{
    // A role not yet known counts as ad hoc: only a role object that says remoteHost opens the
    // other dialog. Assigning the result drops the window's hold on an earlier dialog.
    SmartPtr<application::dm::ProductRole> const role = mRepository.findLocal<application::dm::ProductRole>();
    if (role && role->role() == vorna::remoteHost)
        mSettingsDialog = ConnectionSettingsRH::createAndShow(mRepository, this);
    else
        mSettingsDialog = SettingsAdHoc::createAndShow(mRepository, this);
}

QSize MainView::sizeHint() const
{
    HX_CHECK_MAIN_THREAD("MainView::sizeHint");
    // Only the height is computed from the page: one that asks for 466 gives 466 + 114 = 580, the
    // height the form fixes.
    return { QDialog::sizeHint().width(), mUi->MainStackedWidget->sizeHint().height() + cChromeHeight };
}

QSize MainView::minimumSizeHint() const
{
    HX_CHECK_MAIN_THREAD("MainView::minimumSizeHint");
    return sizeHint();
}

bool MainView::eventFilter(QObject*, QEvent*)
{
    HX_CHECK_MAIN_THREAD("MainView::eventFilter");
    // False lets each watched event go on to its receiver.
    return false;
}

void MainView::closeEvent(QCloseEvent* event)
{
    HX_CHECK_MAIN_THREAD("MainView::closeEvent");
    // Saved before the branch, so the position is kept whether the window closes or the view takes
    // over.
    saveGeometryToConfiguration();
    // The shown view decides what closing means.
    if (QWidget* shown = mUi->MainStackedWidget->currentWidget()) {
        // With a view on the stack the window itself stays open: the view gets the close request
        // and the window's own event is ignored. The window accepts the event only when the stack
        // is empty.
        shown->close();
        event->ignore();
        return;
    }
    event->accept();
}

void MainView::onEventBus(std::shared_ptr<QEvent> const& event)
{
    HX_CHECK_MAIN_THREAD("MainView::onEventBus");
    // Cast to int because the application's event numbers are not enumerators of QEvent::Type.
    switch (int(event->type())) {
    case application::UI_RESTORE:
        tools::bringToFront(this);
        break;
    case application::UI_MINIMZE:
        // Hides the window altogether instead of minimising it; UI_RESTORE brings it back.
        hide();
        break;
    case application::CONNECTION_ERROR: {
        mUi->MainStackedWidget->setEnabled(false);
        // The stack takes ownership of the effect and deletes the one set before, so repeated
        // errors do not add up. Setting nullptr on success deletes it and removes the dimming.
        // Header, banner and footer stay usable meanwhile.
        auto* dimmed = new QGraphicsOpacityEffect();
        dimmed->setOpacity(0.6);
        mUi->MainStackedWidget->setGraphicsEffect(dimmed);
        break;
    }
    case application::CONNECTION_SUCCESS:
        mUi->MainStackedWidget->setEnabled(true);
        mUi->MainStackedWidget->setGraphicsEffect(nullptr);
        break;
    case application::CHANGE_WINDOW_SIZE_TO_BIGGEST:
        setFixedHeight(cBiggestHeight);
        break;
    case application::CURRENT_COMPANY_ACCOUNT: {
        using AccountEvent
            = application::AppEvent<application::CURRENT_COMPANY_ACCOUNT, SmartPtr<application::dm::CompanyAccount>>;
        // The event number alone does not prove the payload's type; an event of another class is
        // ignored and the account stays as it was.
        auto const* carried = dynamic_cast<AccountEvent const*>(event.get());
        if (carried)
            exchangeAndSubscribeDO(carried->mValue1, &mCompanyAccount, this, &MainView::onChangedModel);
        break;
    }
    default:
        break;
    }
}

void MainView::onChangedModel()
{
    HX_CHECK_MAIN_THREAD("MainView::onChangedModel");
    updateCompanyAccountView();
    update2CompanyColors();
}

void MainView::updateCompanyAccountView()
{
    HX_CHECK_MAIN_THREAD("MainView::updateCompanyAccountView");
    // A running request starts a look-up by the company name it carries, and the account arrives
    // through the bound callbacks. Without a request nothing is looked up and the account already
    // held is kept.
    if (SmartPtr<application::dm::InquiryRdModelProjection> const request = mModel->activeRequestNow()) {
        auto const found = bindExchangeAndSubscribeDO(&mCompanyAccount, this, &MainView::onChangedModel);
        mRepository.findCompanyAccountFromCompanyAccountNameIdentity(
            request->companyNameIdentity(),
            [found](SmartPtr<application::dm::DomainObject> const& object) {
                // An object that is no CompanyAccount reaches the binder as null.
                found(hx::smart_ptr::dynamic_pointer_cast<application::dm::CompanyAccount>(object));
            },
            bindClearAndUnsubscribeDO(&mCompanyAccount, this, &MainView::onChangedModel));
    }
    // Draws what is held at this moment without waiting for the look-up.
    QUrl const defaultPicture = tools::createLinkForDefaultCompanyImage();
    if (mCompanyAccount) {
        mUi->labelCompanyLogo->setEmailAddress(mCompanyAccount->email(), defaultPicture);
        setCompanyNameToView(QString::fromStdString(mCompanyAccount->name()));
    } else {
        mUi->labelCompanyLogo->setEmailAddress(std::string(), defaultPicture);
        setCompanyNameToView(QString());
    }
}

void MainView::setCompanyNameToView(QString const& name)
{
    HX_CHECK_MAIN_THREAD("MainView::setCompanyNameToView");
    // A label shows either text or a picture. An empty name, from a missing account or from one
    // without a name, brings up the product's picture.
    if (!name.isEmpty()) {
        mUi->labelCompanyName->setPixmap(QPixmap());
        mUi->labelCompanyName->setText(name);
        return;
    }
    mUi->labelCompanyName->clear();
    mUi->labelCompanyName->setPixmap(QPixmap(QStringLiteral(":/shared/tavoluxSupportLine.png")));
}

void MainView::update2CompanyColors()
{
    HX_CHECK_MAIN_THREAD("MainView::update2CompanyColors");
    QString background;
    QString text;
    if (mCompanyAccount) {
        background = QString::fromStdString(mCompanyAccount->guestRozavColor());
        text = QString::fromStdString(mCompanyAccount->guestRozavTextColor());
    }
    // Equal colours would hide the texts; no account gives two empty ones.
    if (background == text) {
        background = QLatin1String(cDefaultBackground);
        text = QLatin1String(cDefaultText);
    }
    // Only the two frames need the background; the widgets on them are transparent, apart from the
    // line, which takes the text colour below.
    tools::replaceBGColorInStyleSheet(mUi->HeaderFrame, background);
    tools::replaceBGColorInStyleSheet(mUi->FooterFrame, background);
    for (QWidget* widget : std::initializer_list<QWidget*> { mUi->labelCompanyName, mUi->pushButtonHelp,
             mUi->lineBeforeSettings, mUi->labelVersion, mUi->labelProductName })
        tools::replaceColorInStyleSheet(widget, text);
}

void MainView::tryHookCallbacks()
{
    HX_CHECK_MAIN_THREAD("MainView::tryHookCallbacks");
    SmartPtr<application::dm::LoggedOnUser> const user = mModel->loggedOnUserNow();
    // Several notifications lead here and often bring the same user object; hooking again is
    // needed only when the object itself changes.
    if (user == mLoggedOnUser)
        return;
    // Runs while mLoggedOnUser still names the old object. A null user ends with the old one
    // unhooked and none hooked.
    unhookCallbackToLoggedOnUser();
    mLoggedOnUser = user;
    if (mLoggedOnUser) {
        mLoggedOnUser->unhookAskForAllowRemoteSupport();
        hookCallbackToLoggedOnUser();
    }
}

void MainView::hookCallbackToLoggedOnUser()
{
    // The hook holds a weak pointer, so it does not keep mAlive going past the window. Once the
    // window is gone the requester still gets an answer: no.
    std::weak_ptr<MainView*> alive = mAlive;
    mLoggedOnUser->hookAskForAllowRemoteSupport(
        [alive](application::dm::LoggedOnUser::Answer const& answer, application::dm::UserIdentity const& requester) {
            if (auto window = alive.lock())
                (*window)->askForAllowRemoteSupportEvent(answer, requester);
            else
                answer(application::dm::User::cAnswerNo);
        });
}

void MainView::unhookCallbackToLoggedOnUser()
{
    if (mLoggedOnUser)
        mLoggedOnUser->unhookAskForAllowRemoteSupport();
}

void MainView::askForAllowRemoteSupportEvent(
    application::dm::LoggedOnUser::Answer const& answer, application::dm::UserIdentity const& requester)
{
    HX_CHECK_MAIN_THREAD("MainView::askForAllowRemoteSupportEvent");
    // The look-up may end after the window has closed, so its result checks again. The failure
    // path needs no window, which is why notFoundRequestingUser is static.
    std::weak_ptr<MainView*> alive = mAlive;
    mRepository.findUser(
        requester,
        [alive, answer](SmartPtr<application::dm::User> const& user) {
            if (auto window = alive.lock())
                (*window)->foundRequestingUser(user, answer);
            else
                answer(application::dm::User::cAnswerNo);
        },
        application::dm::DO_Binder::bindLogError(
            requester, "findUser", [answer](hx::ErrorID error) { notFoundRequestingUser(error, answer); }));
}

void MainView::foundRequestingUser(
    SmartPtr<application::dm::User> const& user, application::dm::LoggedOnUser::Answer const& answer)
{
    HX_CHECK_MAIN_THREAD("MainView::foundRequestingUser");
    // The cast also yields null for a null user, so "nothing found" and "wrong type" share the
    // refusal below.
    SmartPtr<application::dm::Supporter> const supporter
        = hx::smart_ptr::dynamic_pointer_cast<application::dm::Supporter>(user);
    if (!supporter) {
        HX_LOG(LogError) << "the requester of remote support " << (user ? user->getType() : std::string("(none)"))
                         << " is no supporter: " << hx::sl_WrongType << std::endl;
        answer(application::dm::User::cAnswerNo);
        return;
    }
    // Held in a member so that the question outlives this call. Its callbacks capture only the
    // answer, and a timeout is reported as such, not as a no.
    mAskForAccess = std::make_shared<AskForAccess>();
    mAskForAccess->createAndShowWithTimeout(
        this, supporter, [answer] { answer(application::dm::User::cAnswerYes); },
        [answer] { answer(application::dm::User::cAnswerNo); },
        [answer] { answer(application::dm::User::cAnswerTimeOut); });
}

void MainView::notFoundRequestingUser(hx::ErrorID, application::dm::LoggedOnUser::Answer const& answer)
{
    // Posted instead of called, so the answer runs from the queue after the failing look-up has
    // returned to its caller. The SmartPtr takes the new task at once.
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
        new hx::delegate::FunctionTask([answer] { answer(application::dm::User::cAnswerNo); })));
}
