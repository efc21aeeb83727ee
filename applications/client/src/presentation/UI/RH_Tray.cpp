/*
 * Shows the state of the remote host in the system tray and carries out the commands of its menu.
 * A change of the model runs onDomainModelChanged, which moves the access question to the current
 * user and then recomputes icon, tooltip and menu marks; a new unread chat count takes the second
 * half of that path. viewModelFor decides the picture and text from plain facts, and the update
 * methods put them on the icon. Menu commands and dialog callbacks reach the tray through a weak
 * pointer to mAlive, so a late one finds it gone and does not touch it.
 */
#include "presentation/UI/RH_Tray.h"

#include "presentation/UI/About.h"
#include "presentation/UI/AskForAccess.h"
#include "presentation/UI/CloseClientHelper.h"
#include "presentation/UI/GetVerifiedPasswordFromUser.h"
#include "presentation/UI/ScreenInSession.h"
#include "presentation/UI/ServiceRestart.h"
#include "presentation/UI/SettingsRH.h"
#include "presentation/UI/TVXbasicDialog.h"
#include "presentation/UI/TrayCore.h"

#include "FullLog.h"
#include "UiTools.h"
#include "UiToolsStyle.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/DO_Binder.h"
#include "domainmodel/user/Supporter.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "service/DO_Repository.h"
#include "service/DistributedDO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/ThreadCheck.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

using application::dm::CurrentOnlineState;

// Looks the text up in the translation context "QObject"; without a loaded translation the German
// source comes back.
QString text(char const* source)
{
    return QObject::tr(source);
}

} // namespace

RH_Tray::RH_Tray(std::shared_ptr<RoleViewModel> model, application::EventBus& eventBus)
    : application::EventBusEndpoint(eventBus, cHistorySize)
    , mModel(std::move(model))
    , mHomeThread(pthread_self())
{
    // Icon and menu must exist before the model may notify, since the slot writes to both. The
    // notification requested last draws the first state by the same path as later ones.
    setupTrayIcon();
    mModel->onChange(this, &RH_Tray::onDomainModelChanged);
    mModel->notifyChange();
}

RH_Tray::~RH_Tray()
{
    // Notifications and mAlive go first, so nothing calls in during the rest. The settings dialog
    // was given the tray menu and the icon was made with it, so both are released before the menu.
    // The menu owns its actions, whose plain pointers are not to be used afterwards.
    checkTrayThread("RH_Tray::~RH_Tray");
    disconnect_all();
    mAlive.reset();
    // A question hooked into a user object that outlives the tray would reach nobody and leave
    // the supporter without an answer; unhooked, the user object refuses it.
    if (mHookedUser)
        mHookedUser->unhookAskForAllowRemoteHostAccess();
    mAccessQuestion.reset();
    mSettingsDialog.reset();
    mClosing = nullptr;
    mTrayIcon.reset();
    mMenuBar.reset();
    mTrayMenu.reset();
    mHookedUser = nullptr;
    mModel.reset();
}

void RH_Tray::checkTrayThread([[maybe_unused]] char const* entry) const
{
    // Compares with the thread that constructed the tray, which need not be the main thread. The
    // attribute covers builds in which the check does not use the name.
    HX_CHECK_THREAD(pthread_equal(pthread_self(), mHomeThread), mHomeThread, entry);
}

void RH_Tray::setupTrayIcon()
{
    // The icon takes a plain pointer to the menu, so the menu is made first and kept in a member.
    mTrayMenu = createTrayIconMenu();
    mTrayIcon = trays::makeIcon(mTrayMenu.get(), std::weak_ptr<RH_Tray*>(mAlive), &RH_Tray::onTrayActivated);
}

std::shared_ptr<QMenu> RH_Tray::createTrayIconMenu()
{
    auto menu = std::make_shared<QMenu>();
    // Creates the actions; the calls below fix their order in the menu. The last step sets check
    // mark and visibility from the model, so mModel has to be set before the menu is built.
    createTrayActions(menu.get());
    menu->addAction(mShowModuleAction);
    menu->addAction(mRequestSupportAction);
    menu->addSeparator();
    menu->addAction(mSettingsAction);
    menu->addAction(mAllowRemoteAccessAction);
    menu->addAction(mRestartAction);
    menu->addSeparator();
    menu->addAction(mEndRemoteMaintenanceAction);
    menu->addAction(mAboutAction);
    updateTrayMenuEntry(mModel->allowRemoteAccess());
    return menu;
}

void RH_Tray::createTrayActions(QMenu* menu)
{
    std::weak_ptr<RH_Tray*> alive = mAlive;
    // The menu's actions run while the tray lives; the menu goes with it.
    auto plain = [&](char const* source, void (RH_Tray::*command)()) {
        return trays::command(menu, text(source), alive, command);
    };
    mAllowRemoteAccessAction = new QAction(text("Fernzugriff erlauben"), menu);
    mAllowRemoteAccessAction->setCheckable(true);
    QObject::connect(mAllowRemoteAccessAction, &QAction::triggered, [alive](bool checked) {
        if (auto tray = alive.lock())
            (*tray)->onToggleAllowRemoteAccess(checked);
    });
    // Visible only within a session; updateTrayMenuEntry switches it.
    mEndRemoteMaintenanceAction = plain("Fernwartung beenden", &RH_Tray::onLeaveSessionRequested);
    mShowModuleAction = plain("tavolux Riduve-Rozav zeigen", &RH_Tray::onRestore);
    mRequestSupportAction = plain("Support anfordern ...", &RH_Tray::onConnectTo);
    mSettingsAction = plain("Einstellungen ...", &RH_Tray::onSetting);
    mRestartAction = plain("Rezevi-Zara neu starten", &RH_Tray::onRestart);
    mAboutAction = plain("Über Rezevi-Zara ...", &RH_Tray::onAbout);
}

std::shared_ptr<QMenuBar> RH_Tray::createMenuBar()
{
    // Made without a parent, which on macOS lets Qt use it as the menu bar for windows that have
    // none of their own.
    auto bar = std::make_shared<QMenuBar>();
    initMenuBarActions(bar.get());
    return bar;
}

void RH_Tray::initMenuBarActions(QMenuBar* bar)
{
    std::weak_ptr<RH_Tray*> const alive = mAlive;
    mMenuBarSettingsAction = trays::command(bar, text("Einstellungen ..."), alive, &RH_Tray::onSetting);
    // On macOS the roles move these two entries into the application menu, whatever menu they were
    // added to. The menu below is there to bring them into the bar.
    mMenuBarSettingsAction->setMenuRole(QAction::PreferencesRole);
    mMenuBarAboutAction = trays::command(bar, text("Über Rezevi-Zara ..."), alive, &RH_Tray::onAbout);
    mMenuBarAboutAction->setMenuRole(QAction::AboutRole);
    QMenu* const menu = bar->addMenu(QStringLiteral("defaultMac"));
    menu->addAction(mMenuBarAboutAction);
    menu->addAction(mMenuBarSettingsAction);
}

void RH_Tray::show()
{
    // The bar is created before its entries are shown, because mMenuBarSettingsAction is set only
    // while the bar is being made.
    checkTrayThread("RH_Tray::show");
    showTrayIcon();
    createAndShowDefaultMenuBar();
    showMenuBarEntries();
}

void RH_Tray::hide()
{
    // Nothing is destroyed: the icon turns invisible and the bar loses its settings entry, while
    // the entry for the about box stays.
    checkTrayThread("RH_Tray::hide");
    hideTrayIcon();
    hideMenuBarEntries();
}

void RH_Tray::showTrayIcon()
{
    mTrayIcon->setVisible(true);
}

void RH_Tray::hideTrayIcon()
{
    mTrayIcon->setVisible(false);
}

void RH_Tray::showMenuBarEntries()
{
    trays::setSettingsEntryVisible(mMenuBarSettingsAction, true);
}

void RH_Tray::hideMenuBarEntries()
{
    trays::setSettingsEntryVisible(mMenuBarSettingsAction, false);
}

bool RH_Tray::isMenuBarInitialized() const
{
    return bool(mMenuBar);
}

// Creates the bar on the first call; later calls keep it, together with the actions the members
// point to.
void RH_Tray::createAndShowDefaultMenuBar()
{
    // Not shown: see the header.
    if (!mMenuBar)
        mMenuBar = createMenuBar();
}

SmartPtr<application::dm::Configuration> RH_Tray::configuration() const
{
    return mModel->configuration();
}

void RH_Tray::updateViewModel()
{
    // Computes icon and tooltip without putting them on the icon; updateViews does that later.
    updateTrayViewModel(mModel->allowRemoteAccess());
}

void RH_Tray::updateViews()
{
    updateTrayIcon();
    // Uses the value remembered by the last updateTrayViewModel, so drawing again does not read
    // the setting again.
    updateTrayMenuEntry(mShownAllowRemoteAccess);
}

void RH_Tray::updateTrayIcon()
{
    mTrayIcon->setIcon(mIcon);
    mTrayIcon->setToolTip(mToolTip);
}

void RH_Tray::handleChangedLocalUsers()
{
    SmartPtr<application::dm::LoggedOnUser> const user = mModel->loggedOnUser();
    // Compares the objects, not their contents: the same object needs no second hook. With another
    // one the old is unhooked, the new remembered, and only then hooked. After a log-off the user
    // is null and nothing is hooked.
    if (user == mHookedUser)
        return;
    // A user object that replaces the hooked one gets the question too, or nobody would be asked.
    if (mHookedUser)
        mHookedUser->unhookAskForAllowRemoteHostAccess();
    mHookedUser = user;
    if (!user)
        return;
    // The user object may outlive the tray, so the hook holds only a weak pointer.
    std::weak_ptr<RH_Tray*> alive = mAlive;
    user->hookAskForAllowRemoteHostAccess(
        [alive](application::dm::LoggedOnUser::Answer const& answer, application::dm::UserIdentity const& asking) {
            if (auto tray = alive.lock())
                (*tray)->askForAllowRemoteHostAccess(answer, asking);
        });
}

void RH_Tray::onDomainModelChanged()
{
    // Users first, so the question is in place before the tray shows the new state.
    handleChangedLocalUsers();
    updateTrayWithSettings();
}

void RH_Tray::updateTrayWithSettings()
{
    // Read once: each read syncs the settings files and may ask the root service.
    bool const allowed = mModel->allowRemoteAccess();
    // Must run before updateTrayIcon, which only copies the mIcon and mToolTip computed here.
    updateTrayViewModel(allowed);
    updateTrayIcon();
    updateTrayMenuEntry(allowed);
}

void RH_Tray::updateTrayMenuEntry(bool allowRemoteAccess)
{
    // setChecked does not emit triggered, the signal the entry is connected to, so refreshing the
    // mark cannot start onToggleAllowRemoteAccess.
    mAllowRemoteAccessAction->setChecked(allowRemoteAccess);
    mEndRemoteMaintenanceAction->setVisible(withinSession());
}

RH_Tray::ViewModel RH_Tray::viewModelFor(ViewFacts const& facts, LastOnlineState const& last)
{
    // Works from its arguments alone and touches no widget, so the same facts give the same
    // result.
    ViewModel model;
    model.toolTip = text("tavolux 15.0 Rezevi-Zara");
    // Replaces the icon but appends to the tooltip: the last call decides the picture while the
    // lines add up.
    auto add = [&model](char const* path, char const* line) {
        model.iconPath = QString::fromLatin1(path);
        model.toolTip += QStringLiteral("\n") + text(line);
    };
    switch (facts.state) {
    case application::dm::OFFLINE:
    case application::dm::NEED_USER_INPUT:
    case application::dm::COUNT: // no state: warned as one without a connection
        model.iconPath = QStringLiteral(":/client/trayicon_16x16_achtung.png");
        // Replaces the whole tooltip, product name included, by the error text.
        model.toolTip = formatError(facts.lastError);
        break;
    case application::dm::CONNECTING:
        model.iconPath = QStringLiteral(":/client/trayicon_16x16_achtung.png");
        // A new attempt straight after a failed connection keeps showing the earlier error, so the
        // reason does not vanish while the client tries again. Any other attempt shows the plain
        // "Verbindungsaufbau...".
        model.toolTip += QStringLiteral("\n")
            + (last.was(application::dm::OFFLINE) && last.wasFailure() ? formatError(hx::ErrorID(last.previousError))
                                                                       : text("Verbindungsaufbau..."));
        break;
    case application::dm::ONLINE:
        // The calls run from the least to the most important state. With access allowed, screen
        // shown, computer controlled and recording on, the tooltip has six lines: the title, one
        // for access, two for showing and two for control. The icon is the one for control with
        // recording.
        if (facts.allowRemoteAccess)
            add(":/client/trayicon_16x16_haken.png", "Fernzugriff aktiviert.");
        else
            add(":/client/tray_icon_grau.png", "Fernzugriff deaktiviert.");
        // Recording is mentioned only together with showing or control; by itself it changes
        // neither icon nor text.
        if (facts.showing && facts.recorded)
            add(":/client/tray_icon_show_recording.png",
                "Sie zeigen Ihren Bildschirm.\nDie Aufzeichnung der Fernwartung läuft.");
        else if (facts.showing)
            add(":/client/tray_icon_show.png", "Sie zeigen Ihren Bildschirm.");
        if (facts.remoteControlled && facts.recorded)
            add(":/client/tray_icon_controling_recording.png",
                "Ihr Computer wird ferngesteuert.\nDie Aufzeichnung der Fernwartung läuft");
        else if (facts.remoteControlled)
            add(":/client/trayicon_16x16_hand.png", "Ihr Computer wird ferngesteuert.");
        break;
    }
    return model;
}

void RH_Tray::updateTrayViewModel(bool allowRemoteAccess)
{
    LastOnlineState const& last = mModel->lastOnlineState();
    // Taken once, so that the three screen facts below come from the same reading.
    ScreenInSession const screen = mModel->screen();
    ViewFacts facts;
    facts.state = mModel->connectionState();
    facts.lastError = mModel->lastError();
    facts.allowRemoteAccess = allowRemoteAccess;
    // Kept for updateViews, which draws without a fresh value.
    mShownAllowRemoteAccess = allowRemoteAccess;
    facts.showing = screen.presenting;
    facts.recorded = screen.recording;
    facts.remoteControlled = screen.controlled;
    ViewModel const model = viewModelFor(facts, last);
    mIconPath = model.iconPath;
    mToolTip = model.toolTip;
    // The badge is painted into the icon here, so a new chat count shows only after this method
    // and updateTrayIcon have run again.
    mIcon = trays::withUnreadChatBadge(QIcon(mIconPath), mUnreadChatCount);
}

QString RH_Tray::formatError(hx::ErrorID error)
{
    // Known codes get a text of their own; the numbers are compared as plain integers.
    switch (int(error)) {
    case 100204:
        return text("Verbindung zum Server wurde getrennt.");
    case 100210:
        return text("Keine Verbindung zum Internet, prüfen Sie bitte ihre Netzwerkverbindung.");
    case 100211:
        return text("Die Verbindung konnte nicht hergestellt werden. Die Einstellungen sind nicht korrekt.");
    case 100236:
        return text("Die Login-Daten fürden Proxy-Server sind nicht korrekt! Bitte geben Sie die Daten in den "
                    "Einstellungen ein.");
    case 100246:
        return text("Der Verbindungsserver nimmt aufgrund von Wartungsarbeiten momentan keine Verbindungen an.");
    case 100261:
        return text("Fehler beim Anmelden am Server.");
    default:
        // The number is put in after translation, so a translated text may place %0 wherever it
        // fits. A code 100299 would give "... mit dem Fehlercode 100299 an den tavolux Support."
        return text("Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem Fehlercode "
                    "%0 an den tavolux Support.")
            .replace(QStringLiteral("%0"), QString::number(int(error)));
    }
}

bool RH_Tray::withinSession() const
{
    return mModel->withinSession();
}

bool RH_Tray::isRecorded() const
{
    return mModel->screen().recording;
}

// The commands.

void RH_Tray::onRestore()
{
    // MainView::onEventBus handles this event by bringing its window to the front.
    post2EventBus(application::AppEvent<application::UI_RESTORE>::create());
}

void RH_Tray::onConnectTo()
{
    SmartPtr<application::dm::Configuration> const settings = configuration();
    // A missing configuration is treated like an empty company ID: both lead to the notice below
    // instead of a request.
    std::string const account = settings ? settings->getPreferedCompanyAccount() : std::string();
    if (!account.empty()) {
        // The request is posted before the window is called up. The ID travels in the form made
        // for display.
        post2EventBus(application::AppEvent<application::CONNECT_TO_EVENT, std::string>::create(
            tools::formatCompanyIDforUI(account).toStdString()));
        onRestore();
        return;
    }
    std::weak_ptr<RH_Tray*> alive = mAlive;
    TVXbasicDialog::showInfoDialog(nullptr, TVXbasicDialog::info, text("tavolux Support-Anfrage"),
        text("Eine Support-Anfrage ist ohne Firmen-ID nicht möglich. Bitte hinterlegen Sie die Firmen-ID Ihres "
             "Supporters in den Einstellungen Ihres Dazedo-Dazar."),
        [alive] {
            // The window comes up only when the callback of the notice runs, which may be long
            // after this method has returned.
            if (auto tray = alive.lock())
                (*tray)->onRestore();
        });
}

void RH_Tray::onTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Other kinds of activation, such as a single click, start nothing here.
    if (reason == QSystemTrayIcon::DoubleClick)
        onConnectTo();
}

void RH_Tray::onSetting()
{
    SmartPtr<application::dm::Configuration> const settings = configuration();
    // The setting decides whether the password is asked first. The dialog answers later, so its
    // callback checks that the tray still exists; without the demand the settings open at once.
    if (settings && settings->passwordForSettingsDialogRequested()) {
        std::weak_ptr<RH_Tray*> alive = mAlive;
        createAndShowSettingPasswordDlg([alive](bool checked) {
            if (auto tray = alive.lock())
                (*tray)->createSettingsDlg(checked);
        });
        return;
    }
    createSettingsDlg(false);
}

void RH_Tray::createAndShowSettingPasswordDlg(std::function<void(bool)> const& onVerified)
{
    // Fetched once and captured, so each try is checked against this same object, even if the
    // model has another one by then.
    SmartPtr<application::dm::Configuration> const settings = configuration();
    // The root service compares the hash, and makes each wrong try wait longer.
    GetVerifiedPasswordFromUser::createAndShowChecked(
        mTrayMenu.get(), text("Passwortabfrage"), text("Bitte geben Sie das Einstellungspasswort ein."), QString(),
        tools::color(0xff0000, text("Das angebene Einstellungspasswort ist falsch, bitte geben Sie das richtige ein.")),
        [settings](std::string const& entered, std::function<void(bool)> const& answer) {
            // Without a configuration there is nothing to compare with, and every entry is
            // answered as wrong.
            if (!settings) {
                answer(false);
                return;
            }
            settings->checkSettingsPassword(entered, answer);
        },
        onVerified);
}

void RH_Tray::createSettingsDlg(bool)
{
    // The member keeps the dialog alive after this call; opening it again replaces the one held.
    // The tray menu passed here is why the destructor releases the dialog first.
    mSettingsDialog = SettingsRH::createAndShow(*mModel->objects(), mTrayMenu.get());
}

void RH_Tray::createAndShowSettings()
{
    createSettingsDlg(false);
}

void RH_Tray::onToggleAllowRemoteAccess(bool)
{
    // Without a configuration there is nothing to switch, and the method ends.
    SmartPtr<application::dm::Configuration> const settings = configuration();
    if (!settings)
        return;
    if (settings->passwordForSettingsDialogRequested()) {
        bool const allowed = settings->getAllowRemoteAccess();
        // Qt has already flipped the check mark when the signal arrives. It is set back to the
        // stored value, so the menu does not show a change that still waits for the password.
        updateTrayMenuEntry(allowed);
        // The wanted value is fixed at the click: with access allowed, the mark is restored to set
        // and false goes along to setAllowRemoteAccess. A change of the setting while the dialog
        // is open does not turn the request round.
        bool const value = !allowed;
        std::weak_ptr<RH_Tray*> alive = mAlive;
        createAndShowSettingPasswordDlg([alive, value](bool checked) {
            if (auto tray = alive.lock())
                (*tray)->setAllowRemoteAccess(checked, value);
        });
        return;
    }
    // Turns the stored value over instead of taking the state of the menu entry, so the
    // configuration stays the reference.
    settings->setAllowRemoteAccess(!settings->getAllowRemoteAccess());
}

void RH_Tray::setAllowRemoteAccess(bool, bool value)
{
    if (SmartPtr<application::dm::Configuration> const settings = configuration())
        settings->setAllowRemoteAccess(value);
    // Reads the value back from the model instead of using the argument, so the mark shows what is
    // in force after the write.
    updateTrayMenuEntry(mModel->allowRemoteAccess());
}

void RH_Tray::onRestart()
{
    requestForServiceRestart();
}

void RH_Tray::requestForServiceRestart()
{
    // The restart waits for a yes; the empty last callback means that a no does nothing.
    std::weak_ptr<RH_Tray*> alive = mAlive;
    TVXbasicDialog::showYesNoDialog(nullptr, text("Rezevi-Zara-Neustart"),
        TVXbasicDialog::pixmapLabel(TVXbasicDialog::question),
        text("Wollen Sie den tavolux Rezevi-Zara wirklich neu starten?"),
        [alive] {
            if (auto tray = alive.lock())
                (*tray)->restartService();
        },
        {});
}

void RH_Tray::restartService()
{
    application::presentation::restartRemoteHostService(mModel->services());
}

void RH_Tray::onLeaveSessionRequested()
{
    // Kept in a member because closing goes on after this call returns. The user passed along is
    // the one hooked at the moment, which may be null.
    mClosing = SmartPtr<CloseClientHelper>(new CloseClientHelper(
        nullptr, *mModel->objects(), *mModel->services(), eventBus(), mHookedUser, mModel->request()));
    mClosing->startClosing();
}

void RH_Tray::onAbout()
{
    About::show(mTrayMenu.get(), *mModel->objects());
}

void RH_Tray::askForAllowRemoteHostAccess(
    std::function<void(application::dm::User::UserAnswer)> const& answer, application::dm::UserIdentity const& asking)
{
    // The look-up runs on its own and may outlast the tray, so the result checks again; with the
    // tray gone the supporter is refused instead of left waiting.
    std::weak_ptr<RH_Tray*> alive = mAlive;
    auto const onFound = [alive, answer](SmartPtr<application::dm::DomainObject> const& found) {
        if (auto tray = alive.lock())
            (*tray)->onSupporterFound(found, answer);
        else
            answer(application::dm::User::cAnswerNo);
    };
    // Serves two cases, the missing repository below and a look-up that fails. Both end in a no,
    // so neither leaves the asking side without an answer.
    auto const onFailure = application::dm::DO_Binder::bindLogError_w_Event(
        asking, "askForAllowRemoteHostAccess", [answer] { answer(application::dm::User::cAnswerNo); });
    application::service::DistributedDO_Repository* const distributed = mModel->objects()->distributedDO_Repo();
    if (!distributed) {
        onFailure(hx::sl_NotConnectedToServer);
        return;
    }
    distributed->find(std::string(asking), onFound, onFailure);
}

void RH_Tray::onSupporterFound(SmartPtr<application::dm::DomainObject> const& found,
    std::function<void(application::dm::User::UserAnswer)> const& answer)
{
    // The name comes from the peer asking; whatever it names, only a supporter is put to the person.
    SmartPtr<application::dm::Supporter> const supporter
        = hx::smart_ptr::dynamic_pointer_cast<application::dm::Supporter>(found);
    if (!supporter) {
        HX_LOG(LogError) << "the one asking for remote access " << (found ? found->getType() : std::string("(none)"))
                         << " is no supporter: " << hx::sl_WrongType << std::endl;
        answer(application::dm::User::cAnswerNo);
        return;
    }
    // Held in a member so that the question stays after this call. It gets no parent window, as
    // the tray has none to offer. Each of its three outcomes is passed on as an answer of its own.
    mAccessQuestion = std::make_shared<AskForAccess>();
    mAccessQuestion->createAndShowWithTimeout(
        nullptr, supporter, [answer] { answer(application::dm::User::cAnswerYes); },
        [answer] { answer(application::dm::User::cAnswerNo); },
        [answer] { answer(application::dm::User::cAnswerTimeOut); });
}

void RH_Tray::onEventBus(std::shared_ptr<QEvent> const& event)
{
    // An empty result means the event concerns something else, and nothing is redrawn. A count of
    // 0 is still a value and passes the test, so a count that has dropped to nothing reaches the
    // icon too.
    std::optional<int32_t> const unread = trays::unreadChatCount(event);
    if (!unread)
        return;
    mUnreadChatCount = *unread;
    updateTrayWithSettings();
}
