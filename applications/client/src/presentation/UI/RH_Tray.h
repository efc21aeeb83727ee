// RH_Tray: the remote host's tray icon. Its picture and tool tip tell the server connection's state
// and what a running remote-maintenance session does with this screen; its context menu holds the
// remote host's commands. It reads the remote host's RoleViewModel: the connection, the settings,
// the logged-on user (who gets the tray's access question, every new user object anew) and the
// current request with its session; each change renews the view model (icon path, tool tip) and
// the menu.
//
// The application menu bar with its two entries, "Über Rezevi-Zara ..." and "Einstellungen ...",
// is made when the tray is first shown, but never shown itself: X11 has no application menu bar,
// and a QMenuBar without parent would be a window of its own. The tray menu holds both commands
// already, so they stay out of it; hide() hides the bar's settings entry again.
//
// Made, used and destroyed on the main thread (checked at the entries that the outside calls);
// the domain objects' change notifications reach it there. States: created (icon hidden, no
// menu bar) -> show() (icon visible, menu bar made once) <-> hide() (icon and the bar's settings
// entry hidden).
#pragma once

#include "events/EventBusEndpoint.h"
#include "presentation/UI/RoleViewModel.h"

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainEnums.h"
#include "domainmodel/user/User.h"

#include <QIcon>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <pthread.h>
#include <string>

class AskForAccess;
class CloseClientHelper;
class QAction;
class QMenu;
class QMenuBar;
class SettingsRH;

namespace application::dm {
class Configuration;
class LoggedOnUser;
class Supporter;
} // namespace application::dm

class RH_Tray : public application::EventBusEndpoint {
public:
    using LastOnlineState = RoleViewModel::LastOnlineState;

    // What the view model is computed from.
    struct ViewFacts {
        application::dm::CurrentOnlineState state = application::dm::OFFLINE;
        hx::ErrorID lastError = hx::NoError;
        bool allowRemoteAccess = false;
        bool showing = false;
        bool recorded = false;
        bool remoteControlled = false;
    };
    struct ViewModel {
        QString iconPath;
        QString toolTip;
    };

    static constexpr uint32_t cHistorySize = 20;

    RH_Tray(std::shared_ptr<RoleViewModel> model, application::EventBus& eventBus);
    ~RH_Tray() override;

    void show();
    void hide();
    void showTrayIcon();
    void hideTrayIcon();
    void showMenuBarEntries();
    void hideMenuBarEntries();
    bool isMenuBarInitialized() const;
    void createAndShowDefaultMenuBar();
    SmartPtr<application::dm::Configuration> configuration() const;
    void updateViewModel();
    void updateViews();
    void updateTrayIcon();
    bool withinSession() const;
    bool isRecorded() const;
    static QString formatError(hx::ErrorID error);
    // The icon path and tool tip for the facts, after `last` took the current state over.
    static ViewModel viewModelFor(ViewFacts const& facts, LastOnlineState const& last);

    // What the view model last gave, and the menu the icon opens.
    QString const& iconPath() const { return mIconPath; }
    QIcon const& icon() const { return mIcon; }
    QString const& toolTip() const { return mToolTip; }
    QMenu* trayMenu() const { return mTrayMenu.get(); }
    QMenuBar* menuBar() const { return mMenuBar.get(); }
    QSystemTrayIcon* trayIcon() const { return mTrayIcon.get(); }
    SmartPtr<application::dm::LoggedOnUser> const& hookedUser() const { return mHookedUser; }
    int32_t unreadChatCount() const { return mUnreadChatCount; }

    // The commands.
    void onRestore();
    void onConnectTo();
    void onTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void onSetting();
    void createAndShowSettingPasswordDlg(std::function<void(bool)> const& onVerified);
    void createSettingsDlg(bool);
    void createAndShowSettings();
    void onToggleAllowRemoteAccess(bool);
    void setAllowRemoteAccess(bool, bool value);
    void onRestart();
    void requestForServiceRestart();
    void restartService();
    void onLeaveSessionRequested();
    void onAbout();
    void askForAllowRemoteHostAccess(std::function<void(application::dm::User::UserAnswer)> const& answer,
        application::dm::UserIdentity const& asking);
    void onSupporterFound(SmartPtr<application::dm::DomainObject> const& found,
        std::function<void(application::dm::User::UserAnswer)> const& answer);
    void onEventBus(std::shared_ptr<QEvent> const& event) override;

private:
    void setupTrayIcon();
    std::shared_ptr<QMenu> createTrayIconMenu();
    void createTrayActions(QMenu* menu);
    std::shared_ptr<QMenuBar> createMenuBar();
    void initMenuBarActions(QMenuBar* bar);
    void handleChangedLocalUsers();
    void onDomainModelChanged();
    // The view model, the icon and the menu entry from one read of the remote-access switch.
    void updateTrayWithSettings();
    void updateTrayViewModel(bool allowRemoteAccess);
    void updateTrayMenuEntry(bool allowRemoteAccess);
    void checkTrayThread(char const* entry) const;

    std::shared_ptr<RoleViewModel> mModel;
    SmartPtr<application::dm::LoggedOnUser> mHookedUser;
    SmartPtr<CloseClientHelper> mClosing;
    std::shared_ptr<QMenu> mTrayMenu;
    std::shared_ptr<QMenuBar> mMenuBar;
    std::shared_ptr<QSystemTrayIcon> mTrayIcon;
    std::shared_ptr<SettingsRH> mSettingsDialog;
    std::shared_ptr<AskForAccess> mAccessQuestion;
    QAction* mAllowRemoteAccessAction = nullptr;
    QAction* mEndRemoteMaintenanceAction = nullptr;
    QAction* mShowModuleAction = nullptr;
    QAction* mRequestSupportAction = nullptr;
    QAction* mSettingsAction = nullptr;
    QAction* mRestartAction = nullptr;
    QAction* mAboutAction = nullptr;
    QAction* mMenuBarAboutAction = nullptr;
    QAction* mMenuBarSettingsAction = nullptr;
    QIcon mIcon;
    QString mIconPath;
    QString mToolTip;
    int32_t mUnreadChatCount = 0;
    // The remote-access switch as the icon and the tooltip show it.
    bool mShownAllowRemoteAccess = false;
    // What the access question's hook, which outlives the tray in the user object, checks.
    std::shared_ptr<RH_Tray*> mAlive = std::make_shared<RH_Tray*>(this);
    pthread_t mHomeThread;
};
