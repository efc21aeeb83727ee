// WaitingView: the main window's content while a support request of the person at this computer
// waits for a supporter. It shows the sender and the request's text, confirms that the request was
// sent, and offers to withdraw it after a question. It reads the request from the model of that
// request and withdraws it there, leaving it to the waiting state to notice; closing goes to a
// CloseClientHelper, which decides what closing means.
//
// Owned by the waiting state through a shared pointer; made, used and destroyed on the main thread
// (checked in debug builds).
#pragma once

#include "events/EventBusEndpoint.h"

#include "delegate/SmartPtr.h"

#include <QWidget>

#include <memory>

class CloseClientHelper;
class QCloseEvent;
class RoleViewModel;
class Ui_WaitingView;

namespace application::dm {
class InquiryRdModelProjection;
} // namespace application::dm

class WaitingView : public QWidget, public application::EventBusEndpoint {
    Q_OBJECT

public:
    // The model is that of the request to show.
    WaitingView(std::shared_ptr<RoleViewModel> model, application::EventBus& eventBus);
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

    std::shared_ptr<RoleViewModel> mModel;
    std::unique_ptr<Ui_WaitingView> mUi;
    SmartPtr<application::dm::InquiryRdModelProjection> mRequest;
    SmartPtr<CloseClientHelper> mCloser;
};
