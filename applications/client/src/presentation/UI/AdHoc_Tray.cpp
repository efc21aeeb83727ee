#include "presentation/UI/AdHoc_Tray.h"

#include "presentation/UI/TrayCore.h"

#include "presentation/UI/About.h"
#include "presentation/UI/CloseClientHelper.h"
#include "presentation/UI/SettingsAdHoc.h"

#include "UiTools.h"
#include "UiToolsStyle.h"
#include "domainmodel/Configuration.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "process/Autostart.h"
#include "service/DO_Repository.h"
#include "threading/MainThreadCheck.h"

#include <QAction>
#include <QMenu>

namespace {

using application::dm::CurrentOnlineState;

QString adHocText(char const* source)
{
    return QObject::tr(source);
}

} // namespace

AdHoc_Tray::AdHoc_Tray(QWidget* parent, std::shared_ptr<RoleViewModel> model, application::EventBus& eventBus)
    : application::EventBusEndpoint(eventBus, cHistorySize)
    , mModel(std::move(model))
{
    setupTrayIcon();
    if (mModel->isOfRequest())
        mClosing = new CloseClientHelper(
            parent, *mModel->objects(), *mModel->services(), eventBus, mModel->loggedOnUser(), mModel->request());
    mModel->onChange(this, &AdHoc_Tray::onDomainModelChanged);
    if (mModel->request())
        onDomainModelChanged();
}

AdHoc_Tray::~AdHoc_Tray()
{
    disconnect_all();
    mAlive.reset();
    mSettingsDialog.reset();
    mTrayIcon.reset();
    mTrayMenu.reset();
    mClosing = nullptr;
    mModel.reset();
}

void AdHoc_Tray::setupTrayIcon()
{
    HX_CHECK_MAIN_THREAD("AdHoc_Tray::setupTrayIcon");
    initTrayIcon();
    initTrayIconMenu();
}

void AdHoc_Tray::initTrayIcon()
{
    mTrayIcon = trays::makeIcon(nullptr, std::weak_ptr<AdHoc_Tray*>(mAlive), &AdHoc_Tray::onTrayActivated);
}

QAction* AdHoc_Tray::trayAction(QMenu* menu, char const* source, void (AdHoc_Tray::*command)())
{
    return trays::command(menu, adHocText(source), std::weak_ptr<AdHoc_Tray*>(mAlive), command);
}

void AdHoc_Tray::initTrayIconMenu()
{
    mTrayMenu = std::make_shared<QMenu>();
    mShowAction = trayAction(mTrayMenu.get(), "tavolux Riduve-Rozav zeigen", &AdHoc_Tray::onRestore);
    mBackgroundAction
        = trayAction(mTrayMenu.get(), "tavolux Riduve-Rozav im Hintergrund ausführen", &AdHoc_Tray::onToggleAutostart);
    mBackgroundAction->setCheckable(true);
    mBackgroundAction->setChecked(service::Autostart::isAlwaysEnabled());
    mQuitAction = trayAction(mTrayMenu.get(), "Beenden", &AdHoc_Tray::onClose);
    mTrayMenu->addAction(mShowAction);
    mTrayMenu->addSeparator();
    mTrayMenu->addAction(mBackgroundAction);
    mTrayMenu->addAction(mQuitAction);
    mTrayIcon->setContextMenu(mTrayMenu.get());
}

void AdHoc_Tray::initMenuBarActions(QMenu* menu)
{
    menu->addSeparator();
    mMenuBarAboutAction = trayAction(menu, "Über Riduve-Rozav ...", &AdHoc_Tray::onAbout);
    mMenuBarAboutAction->setMenuRole(QAction::AboutRole);
    mMenuBarSettingsAction = trayAction(menu, "Einstellungen...", &AdHoc_Tray::onSetting);
    mMenuBarSettingsAction->setMenuRole(QAction::PreferencesRole);
    menu->addAction(mMenuBarAboutAction);
    menu->addAction(mMenuBarSettingsAction);
}

void AdHoc_Tray::show()
{
    HX_CHECK_MAIN_THREAD("AdHoc_Tray::show");
    showTrayIcon();
    createAndShowDefaultMenuBar();
    showMenuBarEntries();
}

void AdHoc_Tray::hide()
{
    HX_CHECK_MAIN_THREAD("AdHoc_Tray::hide");
    hideTrayIcon();
    hideMenuBarEntries();
}

void AdHoc_Tray::showTrayIcon()
{
    HX_CHECK_MAIN_THREAD("AdHoc_Tray::showTrayIcon");
    mTrayIcon->setVisible(true);
}

void AdHoc_Tray::hideTrayIcon()
{
    HX_CHECK_MAIN_THREAD("AdHoc_Tray::hideTrayIcon");
    mTrayIcon->setVisible(false);
}

void AdHoc_Tray::showMenuBarEntries()
{
    HX_CHECK_MAIN_THREAD("AdHoc_Tray::showMenuBarEntries");
    trays::setSettingsEntryVisible(mMenuBarSettingsAction, true);
}

void AdHoc_Tray::hideMenuBarEntries()
{
    HX_CHECK_MAIN_THREAD("AdHoc_Tray::hideMenuBarEntries");
    trays::setSettingsEntryVisible(mMenuBarSettingsAction, false);
}

void AdHoc_Tray::createAndShowDefaultMenuBar()
{
    HX_CHECK_MAIN_THREAD("AdHoc_Tray::createAndShowDefaultMenuBar");
    if (mMenuBarInitialized)
        return;
    initMenuBarActions(mTrayMenu.get());
    setMenuBarInitialized();
}

SmartPtr<application::dm::Configuration> AdHoc_Tray::configuration() const
{
    HX_CHECK_MAIN_THREAD("AdHoc_Tray::configuration");
    return mModel->objects()->instance<application::dm::Configuration>();
}

void AdHoc_Tray::updateViewModel()
{
    HX_CHECK_MAIN_THREAD("AdHoc_Tray::updateViewModel");
    mScreen = mModel->screen();
    updateTrayStateWithState();
}

void AdHoc_Tray::updateViews()
{
    HX_CHECK_MAIN_THREAD("AdHoc_Tray::updateViews");
    mTrayIcon->setIcon(mIcon);
    mTrayIcon->setToolTip(mToolTip);
    updateTrayMenuEntry();
}

void AdHoc_Tray::updateTrayMenuEntry()
{
    HX_CHECK_MAIN_THREAD("AdHoc_Tray::updateTrayMenuEntry");
    mBackgroundAction->setChecked(service::Autostart::isAlwaysEnabled());
}

void AdHoc_Tray::updateTrayStateWithState()
{
    if (!mModel->knowsConnection())
        return;
    CurrentOnlineState const state = mModel->connectionState();
    StateForTrayIcon const code
        = iconStateFor(state, mModel->allowRemoteAccess(), mScreen.presenting, mScreen.controlled, mScreen.recording);
    if (state == application::dm::ONLINE)
        mToolTip = updateToolTip(application::dm::ONLINE);
    else if (state == application::dm::CONNECTING)
        mToolTip = updateToolTip(application::dm::CONNECTING);
    else
        mToolTip = updateToolTip(application::dm::OFFLINE);
    mIconState = code;
    mIcon = trays::withUnreadChatBadge(updateTrayIcon(code), mUnreadChatCount);
}

AdHoc_Tray::StateForTrayIcon AdHoc_Tray::iconStateFor(
    CurrentOnlineState state, bool allowRemoteAccess, bool presenting, bool controlled, bool recording)
{
    if (state != application::dm::ONLINE)
        return 2;
    StateForTrayIcon code = allowRemoteAccess ? 1 : 3;
    if (presenting)
        code = recording ? 6 : 4;
    // Controlled wins over presenting: somebody else steers this screen.
    if (controlled)
        code = recording ? 7 : 5;
    return code;
}

QString AdHoc_Tray::iconPathFor(StateForTrayIcon state)
{
    switch (state) {
    case 0:
        return QStringLiteral(":/client/tray_icon_standard.png");
    case 2:
        return QStringLiteral(":/client/trayicon_16x16_achtung.png");
    case 3:
        return QStringLiteral(":/client/tray_icon_grau.png");
    case 4:
        return QStringLiteral(":/client/tray_icon_show.png");
    case 5:
        return QStringLiteral(":/client/trayicon_16x16_hand.png");
    case 6:
        return QStringLiteral(":/client/tray_icon_show_recording.png");
    case 7:
        return QStringLiteral(":/client/tray_icon_controling_recording.png");
    default:
        return QStringLiteral(":/client/trayicon_16x16_haken.png");
    }
}

QIcon AdHoc_Tray::updateTrayIcon(StateForTrayIcon const& state)
{
    return QIcon(iconPathFor(state));
}

QString AdHoc_Tray::updateToolTip(CurrentOnlineState const& state) const
{
    HX_CHECK_MAIN_THREAD("AdHoc_Tray::updateToolTip");
    QString tip = adHocText("tavolux 15.0 - Riduve-Rozav");
    if (state == application::dm::OFFLINE || state == application::dm::NEED_USER_INPUT)
        tip += QLatin1Char('\n') + getLastErrorAsQString();
    else if (state == application::dm::CONNECTING)
        tip += QLatin1Char('\n') + adHocText("Verbindungsaufbau ...");
    return tip;
}

QString AdHoc_Tray::getLastErrorAsQString() const
{
    HX_CHECK_MAIN_THREAD("AdHoc_Tray::getLastErrorAsQString");
    hx::ErrorID const error = mModel->lastError();
    switch (error) {
    case hx::sl_WrongProxyCredentials:
        return adHocText("Die Login-Daten für den Proxy-Server sind nicht korrekt, bitte ")
            + tools::link(QStringLiteral("open proxy auth"), adHocText("hier"), QStringLiteral("#ffaa00"))
            + adHocText(" eingeben!");
    case hx::sl_UnknownNetworkProperties:
        return adHocText("Die Verbindung konnte nicht hergestellt werden. Die Einstellungen sind nicht korrekt.");
    case hx::sl_NotConnectedToInternet:
        return adHocText("Es wurde keine Verbindung zum Internet gefunden! Bitte prüfen Sie Ihre Netzwerkverbindung.");
    default:
        return adHocText("Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem "
                         "Fehlercode '%0' an den tavolux Support.")
            .replace(QLatin1String("%0"), QString::number(uint32_t(error)));
    }
}

void AdHoc_Tray::onDomainModelChanged()
{
    HX_CHECK_MAIN_THREAD("AdHoc_Tray::onDomainModelChanged");
    updateViewModel();
    updateViews();
}

void AdHoc_Tray::onTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    HX_CHECK_MAIN_THREAD("AdHoc_Tray::onTrayActivated");
    if (reason == QSystemTrayIcon::DoubleClick)
        onRestore();
}

void AdHoc_Tray::onRestore()
{
    HX_CHECK_MAIN_THREAD("AdHoc_Tray::onRestore");
    post2EventBus(application::AppEvent<application::UI_RESTORE>::create());
}

void AdHoc_Tray::onToggleAutostart()
{
    HX_CHECK_MAIN_THREAD("AdHoc_Tray::onToggleAutostart");
    if (mBackgroundAction->isChecked())
        service::Autostart::enableAlways();
    else
        service::Autostart::disableAlways();
    updateTrayMenuEntry();
}

void AdHoc_Tray::onClose()
{
    HX_CHECK_MAIN_THREAD("AdHoc_Tray::onClose");
    if (mModel->request() && mClosing)
        mClosing->startClosing();
    else
        post2EventBus(application::AppEvent<application::QUIT_EVENT>::create());
}

void AdHoc_Tray::onSetting()
{
    HX_CHECK_MAIN_THREAD("AdHoc_Tray::onSetting");
    createAndShowSettings();
}

void AdHoc_Tray::createAndShowSettings()
{
    mSettingsDialog = SettingsAdHoc::createAndShow(*mModel->objects(), mTrayMenu.get());
}

void AdHoc_Tray::onAbout()
{
    HX_CHECK_MAIN_THREAD("AdHoc_Tray::onAbout");
    About::showAdhoc(mTrayMenu.get(), *mModel->objects());
}

void AdHoc_Tray::onEventBus(std::shared_ptr<QEvent> const& event)
{
    HX_CHECK_MAIN_THREAD("AdHoc_Tray::onEventBus");
    std::optional<int32_t> const unread = trays::unreadChatCount(event);
    if (!unread)
        return;
    mUnreadChatCount = *unread;
    onDomainModelChanged();
}
