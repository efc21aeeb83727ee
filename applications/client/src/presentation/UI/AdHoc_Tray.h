// AdHoc_Tray: the customer module's tray icon. Its picture and tool tip tell the server
// connection's state and what a running remote-maintenance session does with this screen; a badge
// counts the unread chat postings; its menu shows the module, switches the start at login
// (service::Autostart) and quits (through the close helper while a support request is held).
//
// It reads the customer module's RoleViewModel. The start screen makes the short form, before any
// support request exists, over RoleViewModel::ofCustomer: it follows only the desired connection
// and keeps ":/shared/faces.ico" with an empty tool tip until that first changes. The waiting and
// remote-access states make the full form over RoleViewModel::ofRequest, which also
// follows the logged-on user and the request's session; it refreshes at once.
//
// There is no application menu bar on X11 (a parentless QMenuBar would be a window of its own):
// "Über Riduve-Rozav ..." and "Einstellungen..." go below a separator at the end of the tray menu
// when the tray is first shown; hide() hides that settings entry again.
//
// Made, used and destroyed on the main thread (checked in debug builds). States: created (icon
// hidden, no menu-bar entries) -> show() (icon visible, entries made once) <-> hide() (icon and
// the settings entry hidden).
#pragma once

#include "events/EventBusEndpoint.h"
#include "presentation/UI/RoleViewModel.h"

#include "delegate/SmartPtr.h"
#include "domainmodel/DomainEnums.h"

#include <QIcon>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>

class CloseClientHelper;
class QAction;
class QMenu;
class QWidget;
class SettingsAdHoc;

namespace application::dm {
class Configuration;
} // namespace application::dm

class AdHoc_Tray : public application::EventBusEndpoint {
public:
    // The picture to show: 0 standard, 1 online with access allowed, 2 not online, 3 online with
    // access refused, 4 presenting, 5 controlled, 6 presenting while recorded, 7 controlled while
    // recorded.
    using StateForTrayIcon = int32_t;
    static constexpr uint32_t cHistorySize = 20;

    // The full form over a model of a running request; `parent` carries the close helper's questions.
    AdHoc_Tray(QWidget* parent, std::shared_ptr<RoleViewModel> model, application::EventBus& eventBus);
    ~AdHoc_Tray() override;

    void show();
    void hide();
    void showTrayIcon();
    void hideTrayIcon();
    void showMenuBarEntries();
    void hideMenuBarEntries();
    bool isMenuBarInitialized() const { return mMenuBarInitialized; }
    void setMenuBarInitialized() { mMenuBarInitialized = true; }
    void createAndShowDefaultMenuBar();
    void setupTrayIcon();
    SmartPtr<application::dm::Configuration> configuration() const;
    void updateViewModel();
    void updateViews();
    void updateTrayMenuEntry();

    // The picture's code for the connection state and the session's flags.
    static StateForTrayIcon iconStateFor(application::dm::CurrentOnlineState state, bool allowRemoteAccess,
        bool presenting, bool controlled, bool recording);
    static QIcon updateTrayIcon(StateForTrayIcon const& state);
    static QString iconPathFor(StateForTrayIcon state);
    QString updateToolTip(application::dm::CurrentOnlineState const& state) const;
    QString getLastErrorAsQString() const;

    void onRestore();
    void onToggleAutostart();
    void onClose();
    void onSetting();
    void onAbout();
    void onTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void onDomainModelChanged();
    void onEventBus(std::shared_ptr<QEvent> const& event) override;

    // What the view model last gave, and the parts a person meets.
    QIcon const& icon() const { return mIcon; }
    StateForTrayIcon iconState() const { return mIconState; }
    QString const& toolTip() const { return mToolTip; }
    int32_t unreadChatCount() const { return mUnreadChatCount; }
    bool isRecording() const { return mScreen.recording; }
    QMenu* trayMenu() const { return mTrayMenu.get(); }
    QSystemTrayIcon* trayIcon() const { return mTrayIcon.get(); }
    QAction* backgroundAction() const { return mBackgroundAction; }
    SettingsAdHoc* settingsDialog() const { return mSettingsDialog.get(); }

private:
    void initTrayIcon();
    void initTrayIconMenu();
    void initMenuBarActions(QMenu* menu);
    void createAndShowSettings();
    void updateTrayStateWithState();
    QAction* trayAction(QMenu* menu, char const* source, void (AdHoc_Tray::*command)());

    std::shared_ptr<RoleViewModel> mModel;
    ScreenInSession mScreen;
    bool mMenuBarInitialized = false;
    QIcon mIcon;
    StateForTrayIcon mIconState = 0;
    QString mToolTip;
    int32_t mUnreadChatCount = 0;
    SmartPtr<CloseClientHelper> mClosing;
    std::shared_ptr<QMenu> mTrayMenu;
    std::shared_ptr<QSystemTrayIcon> mTrayIcon;
    std::shared_ptr<SettingsAdHoc> mSettingsDialog;
    QAction* mShowAction = nullptr;
    QAction* mBackgroundAction = nullptr;
    QAction* mQuitAction = nullptr;
    QAction* mMenuBarAboutAction = nullptr;
    QAction* mMenuBarSettingsAction = nullptr;
    // What the Qt connections check, so that none reaches a tray already gone.
    std::shared_ptr<AdHoc_Tray*> mAlive = std::make_shared<AdHoc_Tray*>(this);
};
