// What happens when the person closes the customer module's window or tray, or leaves the current
// support request: the request's read model decides which confirmation is asked (none where the
// request is finished or not the person's), "Ja" leaves the request (and closes a request no
// supporter ever took), and the view is told to close (event 1001). Every decision reads the read
// model anew. A confirmation still open when the helper goes answers nothing. Main thread only (checked in debug
// builds).
#pragma once

#include "events/EventBusEndpoint.h"
#include "service/DM_AccessTools.h"

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/Identity.h"

#include <memory>

class QWidget;

namespace service {
class ServiceRepository;
} // namespace service

namespace application::dm {
class Inquiries;
class InquiryRdModelProjection;
class LoggedOnUser;
} // namespace application::dm

class CloseClientHelper : public application::DM_AccessTools,
                          public application::EventBusEndpoint,
                          public hx::smart_ptr::Obj {
public:
    CloseClientHelper(QWidget* parent, application::service::DO_Repository& objects,
        ::service::ServiceRepository& services, application::EventBus& eventBus,
        SmartPtr<application::dm::LoggedOnUser> const& user,
        SmartPtr<application::dm::InquiryRdModelProjection> const& projection);
    ~CloseClientHelper() override;

    void startClosing();

    bool isInRemoteAccess() const;
    bool hasActiveFileTransfers() const;
    bool isOwnSupportCase() const;
    bool startedForRemoteHost() const;

    void createAndShowAskForSessionLeaveToCloseModuleOfOwnSupportCase_wActiveFileTransfers();
    void createAndShowAskForSessionLeaveToSummaryOfOwnSupportCase_wActiveFileTransfers();
    void createAndShowAskForSessionLeaveToCloseModule_wActiveFileTransfers();
    void createAndShowAskForSessionLeaveToSummary_wActiveFileTransfers();
    void createAndShowAskForSessionLeaveToCloseModuleOfOwnSupportCase();
    void createAndShowAskForSessionLeaveToSummayOfOwnSupportCase();
    void createAndShowAskForSessionLeaveToCloseModule();
    void createAndShowAskForSessionLeaveToSummary();
    void createAndShowAskForInquiryCloseByClient();
    // A supporter's question: startClosing never chooses it.
    void createAndShowAskForInquiryCloseBySupporter();

    void onRequestBoxAccepted();
    using application::DM_AccessTools::destroyInquiry;
    void destroyInquiry(application::dm::InquiryIdentity const& identity);
    void finishInquiry(SmartPtr<application::dm::Inquiries> const& inquiries);
    // The error is ignored: it serves as a failure callback as it stands.
    void leaveInquiry(hx::ErrorID ignored, application::dm::InquiryIdentity const& identity);

private:
    // Runs onRequestBoxAccepted while this object lives.
    std::function<void()> accepted();
    void postCloseView();

    SmartPtr<application::dm::LoggedOnUser> mUser;
    SmartPtr<application::dm::InquiryRdModelProjection> mProjection;
    QWidget* mParent;
    std::shared_ptr<CloseClientHelper*> mAlive = std::make_shared<CloseClientHelper*>(this);
};
