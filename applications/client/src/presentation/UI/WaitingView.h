// WaitingView: the main window's content while a support request of the person at this computer
// waits for a supporter. It shows the sender and the request's text, confirms that the request was
// sent, and offers to withdraw it after a question. It changes the request and leaves it to the
// waiting state to notice; closing goes to a CloseClientHelper, which decides what closing means.
//
// Owned by the waiting state through a shared pointer; made, used and destroyed on the main thread.
#pragma once

#include "events/EventBusEndpoint.h"
#include "service/DM_AccessTools.h"

#include "delegate/SmartPtr.h"

#include <QWidget>

#include <memory>

class CloseClientHelper;
class QCloseEvent;
class Ui_WaitingView;

namespace application::dm {
class InquiryRdModelProjection;
} // namespace application::dm

class WaitingView : public QWidget, public application::DM_AccessTools, public application::EventBusEndpoint {
    Q_OBJECT

public:
    WaitingView(application::service::DO_Repository& repository, application::EventBus& eventBus,
        SmartPtr<application::dm::InquiryRdModelProjection> const& request);
    ~WaitingView() override;

    Ui_WaitingView* form() const { return mUi.get(); }

public Q_SLOTS:
    // Asks before withdrawing the request.
    void onAbortSupportRequest();
    // The person leaves the request as its client, and the request is closed whatever that gives.
    void abortSupportRequest();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setup();
    void setupUI();
    void setupFontSizes();
    void fillData();
    void onInquiryModelChanged(SmartPtr<application::dm::InquiryRdModelProjection> const& request);

    std::unique_ptr<Ui_WaitingView> mUi;
    SmartPtr<application::dm::InquiryRdModelProjection> mRequest;
    SmartPtr<CloseClientHelper> mCloser;
};
