// ShowNotConfirmedInquiryAbstractsState: early in every run, opens one summary window for each
// session summary the person has not confirmed yet, in the keeper's order, and lets the machine go
// on at once with DONE_EVENT (1012), windows or not. Only an interactive run opens windows.
//
// The windows outlive the visit: nobody keeps them, each talks on a bus of its own (nothing it
// posts reaches the machine), and closing one confirms its summary and deletes it. The exit cuts
// every connection the state owns, its bus connection included. Main thread only (checked in
// debug builds); the machine owns it.
#pragma once

#include "events/AppState.h"

#include "delegate/SmartPtr.h"

#include <functional>

namespace application::dm {
class InquiryAbstractValue;
}

class ShowNotConfirmedInquiryAbstractsState : public application::AppState {
public:
    static constexpr char const* cWindowGeometryKey = "ClientSingleEndView";

    static ShowNotConfirmedInquiryAbstractsState* createAndAddTo(
        application::AppStateMachine& machine, application::service::DO_Repository& repository);
    ~ShowNotConfirmedInquiryAbstractsState() override;

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    ShowNotConfirmedInquiryAbstractsState(
        application::AppStateMachine& machine, application::service::DO_Repository& repository);

    void createAndShowViewForEachAbstract();
    void createAndShowViews(
        SmartPtr<application::dm::InquiryAbstractValue> const& abstract, std::function<void()> const& onConfirm);
};
