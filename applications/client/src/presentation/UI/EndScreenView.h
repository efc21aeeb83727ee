// EndScreenView: the summary of a finished support session, read from its abstract: the
// supporter's avatar, name and phone, how long the session lasted, "Fernzugriff beendet", and the
// stored chat and history on two pages switched by their tab buttons. Nothing it shows changes
// after construction. The single end view holds it as its content.
//
// Events: posts 1031 (take the biggest window size) when built and 1001 when closed; a 1012
// (done) or 1001 on its bus closes it. The close callback runs once, whichever of these comes
// first and however many follow; the page then deletes itself later. Main thread only (checked
// in debug builds).
#pragma once

#include "events/EventBusEndpoint.h"

#include "delegate/SmartPtr.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class Ui_EndScreenView;

namespace application::dm {
class InquiryAbstractValue;
class SplashScreenUrlValue;
} // namespace application::dm

namespace application::service {
class DO_Repository;
} // namespace application::service

class EndScreenView : public QWidget, public application::EventBusEndpoint {
public:
    EndScreenView(application::service::DO_Repository& repository, application::EventBus& eventBus,
        SmartPtr<application::dm::InquiryAbstractValue> const& abstract, std::function<void()> const& onClose);
    ~EndScreenView() override;

    bool hide();
    void destroy();

    bool hasSupporter() const;
    bool hasCompany() const;
    std::string supporterName() const;
    std::string supporterEmail() const;
    std::string supporterTelefon() const;
    application::dm::SplashScreenUrlValue const& guestEndSplashScreenUrl() const;
    uint32_t elapsedSeconds() const;
    QColor clientRozavColor() const;
    QColor clientRozavTextColor() const;

    void onEventBus(std::shared_ptr<QEvent> const& event) override;

    // The report for a copy button, which the form has none of: nothing calls it.
    void toClipboardRequest();
    // The form's tab buttons call these.
    void onToChat();
    void onToHistory();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setupOsDependantOptions();
    void setupChatView(application::service::DO_Repository& repository);
    void updateStateInformation();
    // Runs the close callback the first time only, then deletes the page later.
    void closeOnce();

    std::unique_ptr<Ui_EndScreenView> mUi;
    std::function<void()> mOnClose;
    SmartPtr<application::dm::InquiryAbstractValue> mAbstract;
};
