// InRemoteAccessView: the page the main window shows while a supporter works on the person's
// request: the supporter's avatar, name and phone with the running duration, the state strip with
// the emergency stop, and the live chat and the history on two pages with unread badges on the
// chat tabs. It dims and disables itself while the last supporter it saw is gone (main life sign
// 8), and asks the person before the supporter may install the remote host here.
//
// Takes the request and its user from the model of the request (RoleViewModel), which its state
// strip reads too, and reads the request's supporter, session and remote access there, hearing of
// their changes from it; follows the company account, the taxameter and the current resource
// reached from the request through InSessionObjects over that model, and hands the model's
// repository to its chat, history, viewer and setup helpers; every handler redraws from the
// current state and may run any number of times. Only posts to the bus (1001, 1026, 1031, 1036,
// 1037, 1038), never reacts to it. Main thread only (checked in debug builds).
#pragma once

#include "domainmodel/Identity.h"
#include "domainmodel/user/User.h"
#include "events/EventBusEndpoint.h"
#include "presentation/UI/InSessionObjects.h"
#include "presentation/UI/RoleViewModel.h"

#include "ErrorID.h"
#include "delegate/SmartPtr.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ClientRemoteViewer;
class CloseClientHelper;
class DownloadAndInstallRH;
class DropEventHandler;
class Ui_InRemoteAccessView;

namespace application::dm {
class InquiryRdModelProjection;
class InstallRemoteHostService;
class Session;
class Supporter;
} // namespace application::dm

class InRemoteAccessView : public QWidget, public application::EventBusEndpoint {
public:
    using OnInstalled = std::function<void(std::string const&)>;
    using OnFailure = std::function<void(hx::ErrorID)>;

    // Over the model of the request a state was given; the state strip reads it too.
    InRemoteAccessView(std::shared_ptr<RoleViewModel> model, application::EventBus& eventBus);
    ~InRemoteAccessView() override;

    void onEventBus(std::shared_ptr<QEvent> const&) override { }

    void updateStateInformation(SmartPtr<application::dm::Supporter> const& supporter);
    void onUpdateViewsOnSessionChanged(SmartPtr<application::dm::Session> const& session);
    // Shows the remote viewer while the supporter presents his screen to this page, else hides it.
    void onCurrentResource();
    void onCompanyAccountChanged();
    void updateTaxameterView();

    // The supporter's "installRemoteHost": the question, then download and setup.
    void askForAllowInstallRemoteHostEvent(application::dm::LoggedOnUser::Answer const& answer);
    void startDownloadAndInstallRH(application::dm::CompanyAccountNameIdentity const& identity,
        OnInstalled const& onSuccess, OnFailure const& onFailure);
    void cancelDownload(SmartPtr<application::dm::InstallRemoteHostService> const& service);
    QString labelForQuestionBySupporter() const;
    QString supporterName() const;

    // The setup's extra arguments for a company account ID, one word each; none unless the ID is
    // all digits.
    static std::vector<std::string> setupArgumentsFor(std::string const& companyId);

    // The chat view's unread count and the tab buttons.
    void reconnectAmountChanged(int count);
    void onToChat();
    void onToHistory();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setupUi();
    void bindDM();
    void createRemoteViewer(SmartPtr<application::dm::Session> const& session);
    void hookCallbackToLoggedOnUser();
    void updateCurrentSupporterForLifeSignCheck(SmartPtr<application::dm::Supporter> const& supporter);
    void destroy();

    std::unique_ptr<Ui_InRemoteAccessView> mUi;
    std::shared_ptr<RoleViewModel> mModel;
    // The company account, the taxameter and the current resource, which exists exactly while the
    // request has a session.
    std::unique_ptr<InSessionObjects> mFollowed;
    std::shared_ptr<DownloadAndInstallRH> mDownloadAndInstallRH;
    SmartPtr<application::dm::LoggedOnUser> mLoggedOnUser;
    SmartPtr<application::dm::InquiryRdModelProjection> mInquiry;
    SmartPtr<application::dm::Supporter> mLifeSignSupporter;
    SmartPtr<CloseClientHelper> mCloseClientHelper;
    std::shared_ptr<DropEventHandler> mDropEventHandler;
    // Exists exactly while the request has a session.
    std::shared_ptr<ClientRemoteViewer> mRemoteViewer;
    // Tells late answers and posted work whether the page still exists.
    std::shared_ptr<InRemoteAccessView*> mAlive = std::make_shared<InRemoteAccessView*>(this);
};
