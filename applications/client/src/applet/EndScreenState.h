// EndScreenState: the customer module's way out. Each visit makes a new end screen, which opens
// the end page of the session that ended last within the state's kept events (the summary carried
// by a LEAVE_SESSION_EVENT among the 20 the state keeps) and then posts CLOSE_VIEW_EVENT (1001),
// once per visit. Without such an event, or with an empty summary in it, the end page is empty and
// the end screen opens nothing; the close event follows all the same.
//
// The state stays on the bus for the whole run (its history is what it searches); only the end
// screen goes with the visit. Main thread only (checked in debug builds); the machine
// owns it.
#pragma once

#include "events/AppEvent.h"
#include "events/AppState.h"

#include "delegate/SmartPtr.h"
#include "domainmodel/UrlValues.h"

#include <memory>

class EndScreen;

namespace application::dm {
class InquiryAbstractValue;
}

class EndScreenState : public application::AppState {
public:
    static EndScreenState* createAndAddTo(
        application::AppStateMachine& machine, application::service::DO_Repository& repository);
    ~EndScreenState() override;

    application::dm::SplashScreenUrlValue clientEndSplashScreen() const;
    SmartPtr<application::dm::InquiryAbstractValue> findLastInquiryAbstract() const;
    application::AbstractAppEvent* findProperEvent() const;

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    EndScreenState(application::AppStateMachine& machine, application::service::DO_Repository& repository);

    void setupView();

    std::shared_ptr<EndScreen> mEndScreen;
};
