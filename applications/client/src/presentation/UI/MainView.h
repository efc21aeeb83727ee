// MainView: the client's main window in both roles, a narrow frame of fixed width. It holds no
// workflow of its own: the states of the application hand it one view at a time
// (addContentWidget). It shows the company account of the running support request in its header
// (logo, name, colours), dims its content on CONNECTION_ERROR and restores it on
// CONNECTION_SUCCESS, keeps its geometry under "ClientMainView", opens the settings of the running
// role, and asks the person whether a supporter who requests it may start support.
//
// A requester found for that question that is no supporter is refused (answer 1) without a
// dialog and logged with sl_WrongType; one that cannot be found is refused from the window's queue.
//
// It hears the connection, this computer's membership and the local computer through the main
// window's model (RoleViewModel::ofMainWindow), which it makes itself during its set-up, so that
// their first announcements take their place in the queue among its own: a change of the
// connection or the membership looks the company account up again, one of the membership or the
// local computer hooks the supporter's question to the user then logged on.
//
// Made, used and destroyed on the main thread (checked in debug builds); the domain objects'
// notifications reach it there.
#pragma once

#include "events/EventBusEndpoint.h"

#include "ErrorID.h"
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Binder.h"
#include "domainmodel/user/User.h"

#include <QDialog>

#include <memory>

class AskForAccess;
class RoleViewModel;
class Ui_MainView;

namespace hx {
class commandLineInterface;
} // namespace hx

namespace application::service {
class DO_Repository;
} // namespace application::service

namespace application::dm {
class CompanyAccount;
class LoggedOnUser;
} // namespace application::dm

class MainView : public QDialog,
                 public hx::delegate::Observable,
                 public application::dm::DO_Binder,
                 public application::EventBusEndpoint {
public:
    static constexpr uint32_t cHistorySize = 20;
    static constexpr char const* cGeometryKey = "ClientMainView";

    MainView(application::service::DO_Repository& repository, application::EventBus& eventBus,
        hx::commandLineInterface* commandLine);
    ~MainView() override;

    void show();
    // Whether the window was visible before.
    bool hide();
    bool isVisible() const;
    // Takes the shown view off the stack without deleting it (its maker owns it) and shows `view`.
    void addContentWidget(QWidget* view);
    void hideSettingsButton();
    void saveGeometryToConfiguration();
    void restoreGeometryFromConfiguration();
    void onOpenSettingsRequest();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void onEventBus(std::shared_ptr<QEvent> const& event) override;

    void onChangedModel();
    void updateCompanyAccountView();
    void update2CompanyColors();
    void setCompanyNameToView(QString const& name);
    void tryHookCallbacks();
    void askForAllowRemoteSupportEvent(
        application::dm::LoggedOnUser::Answer const& answer, application::dm::UserIdentity const& requester);
    void foundRequestingUser(
        SmartPtr<application::dm::User> const& user, application::dm::LoggedOnUser::Answer const& answer);
    static void notFoundRequestingUser(hx::ErrorID error, application::dm::LoggedOnUser::Answer const& answer);

    Ui_MainView* form() const { return mUi; }
    SmartPtr<application::dm::CompanyAccount> const& companyAccount() const { return mCompanyAccount; }
    QDialog* settingsDialog() const { return mSettingsDialog.get(); }
    AskForAccess* accessQuestion() const { return mAskForAccess.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setupUI();
    void bindDM_Events();
    void createAndShowSettings();
    void hookCallbackToLoggedOnUser();
    void unhookCallbackToLoggedOnUser();

    // For the settings dialogs, the banner's model and the look-ups of the account and the requester.
    application::service::DO_Repository& mRepository;
    hx::commandLineInterface* mCommandLine = nullptr;
    std::shared_ptr<RoleViewModel> mModel;
    SmartPtr<application::dm::CompanyAccount> mCompanyAccount;
    SmartPtr<application::dm::LoggedOnUser> mLoggedOnUser;
    Ui_MainView* mUi = nullptr;
    std::shared_ptr<QDialog> mSettingsDialog;
    std::shared_ptr<AskForAccess> mAskForAccess;
    // What the user object's question hook, which may outlive the window, checks.
    std::shared_ptr<MainView*> mAlive = std::make_shared<MainView*>(this);
};
