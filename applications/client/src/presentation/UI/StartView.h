// StartView: the main window's content while either role's start-screen state runs. Page 0 takes
// the session ID a supporter gives and joins the support request behind it, asking for the
// request's password where it has one and refusing an ID of another product generation; page 1
// files a support request to a supporter's company (StartViewRequestSupport.cpp). The view moves
// the interface on by nothing but joining, settings and posted application events: the state that
// made it sees the membership or the event.
//
// An attempt to join before the company account of the request's owner has arrived waits for the
// model's next change and tries again then, at most cEnterRetries times, instead of occupying the
// main thread's queue until the account comes.
//
// It hears the desired connection and the local computer through the start page's model
// (RoleViewModel::ofStartPage), which it makes itself during its set-up, so that their first
// announcements take their place in the queue among its own; each of their changes re-runs the
// automatic join.
//
// Owned by the creating state through the main window; made, used and destroyed on the main
// thread (the repository's connection notification is moved there; checked in debug builds).
#pragma once

#include "presentation/UI/StartViewModel.h"

#include "events/EventBusEndpoint.h"

#include "ErrorID.h"
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/Identity.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <string>

class AGBs;
class RoleViewModel;
class Ui_StartView;
class QCloseEvent;
class QEvent;
class QObject;

namespace hx {
class commandLineInterface;
} // namespace hx

namespace application::service {
class DO_Repository;
} // namespace application::service

namespace application::dm {
class CompanyAccount;
class Configuration;
class DomainObject;
class Inquiry;
class ProductVersion;
} // namespace application::dm

class StartView : public QWidget, public hx::delegate::Observable, public application::EventBusEndpoint {
    Q_OBJECT

public:
    using ViewModel = StartViewModel;
    // Tries of a join that waits for the owner's company account, one per change of the model.
    static constexpr int cEnterRetries = 20;

    StartView(application::service::DO_Repository& repository, application::EventBus& eventBus,
        hx::commandLineInterface* commandLine);
    ~StartView() override;

    void setup();
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    bool isVisible() const { return QWidget::isVisible(); }
    void activate() { activateWindow(); }

    // A session or company ID for its field: the start's connect ID at construction, the ID of a
    // CONNECT_TO_EVENT later (onEventBus) or the one the remote host's start screen entered with.
    void tryPresetConnectionID(std::string const& id);
    void presetSessionID(std::string const& id);
    void presetCompanyID(std::string const& id);

    application::dm::SessionNameIdentity sessionIdentity() const { return mViewModel.getSessionName(); }
    SmartPtr<application::dm::ProductVersion> productVersion() const;
    unsigned getMajorVersionFromSessionId(application::dm::SessionNameIdentity const& name) const;
    bool sessionIdBelongsToOwnProductGeneration(application::dm::SessionNameIdentity const& name) const;
    // No generation is updated into from the start view; the version switch asks nobody this.
    bool isSupportedProductGenerationForUpdate(application::dm::SessionNameIdentity const&) const { return false; }
    bool needSessionPassword() const;
    // Equal in length and bytes, compared in constant time.
    static bool verifyPswd(std::string const& expected, std::string const& entered);

    ViewModel& viewModel() { return mViewModel; }
    Ui_StartView* form() const { return mUi; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void onEventBus(std::shared_ptr<QEvent> const& event) override;

public Q_SLOTS:
    void onShowStartRemoteSupport();
    void onShowRequestSupport();
    void onChangedSessionNumber(QString const& text);
    void onChangedCompanyId(QString const& text);
    void onTryEnterSession();
    void onTryRequestSupport();
    void onAbortSupportRequest();
    void onTryCreateSupportRequest();
    void onAGBLinkClicked(QString const& link);
    void onCompanyAGBLinkClicked(QString const& link);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setupUI();
    void showStartRemoteSupport();
    void presetConnectionID();
    void bindDM_Events();
    void onChangedModel();
    void updateViewModel();
    bool sessionIdIsInvalid() const;
    void updateEnterSessionButton();
    void updateEnterSessionInput();
    void tryAutomaticallyEnterSession();
    // A join attempt within the budget onTryEnterSession set.
    void enterSession();
    void createAndShowSessionPasswordRequest();
    void openInquiryOfSession(bool);
    void updateAGBLinks();
    void createAndShowAGBs(SmartPtr<application::dm::CompanyAccount> const& company);
    // The terms of a company a caller names; both links open theirs straight, so nothing calls it.
    void onOpenAGB_DocRequest(SmartPtr<application::dm::CompanyAccount> const& company);
    void setupFontSizes();
    void setupButtonAttributes();
    void setupOsDependantOptions();

    // Page 1, in StartViewRequestSupport.cpp.
    void showStartRequestSupport();
    void showRequestSupport_CompanyIdInput();
    void showRequestSupport_CaseInput();
    void updateCreateSupportRequestButton();
    void updateCreateSupportRequestInput();
    void resetCaseInput();
    // A required field marked missing loses its mark as soon as it holds text.
    void watchRequiredFields();
    bool isSupportRequestDataValid();
    void createInquiry();
    void onInquiryCreated(SmartPtr<application::dm::DomainObject> const& inquiry);
    void onInquiryCreationFailed(hx::ErrorID error);
    void disableSupportRequestViewButtons();
    void enableSupportRequestViewButtons();

    // For the view model, the server connection's notification, the product version, the session's
    // log events and the creation of a support request.
    application::service::DO_Repository& mRepository;
    hx::commandLineInterface* mCommandLine;
    SmartPtr<application::dm::Configuration> mConfiguration;
    std::shared_ptr<RoleViewModel> mModel;
    ViewModel mViewModel;
    Ui_StartView* mUi = nullptr;
    std::shared_ptr<AGBs> mAGBs;
    // Joins still allowed to wait for the owner's company account; renewed by a join that goes on.
    int mEnterRetriesLeft = 0;
    bool mEnterWaitsForCompany = false;
    // A join that found no user logged on at this computer: told under the field until another ID
    // is typed, since the click did nothing else a person could see.
    bool mJoinWithoutUser = false;
};
