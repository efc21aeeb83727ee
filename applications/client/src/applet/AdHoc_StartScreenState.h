// AdHoc_StartScreenState: the customer module's start screen. Every entry replaces the main
// window by a new one (the old one's geometry kept under "ClientMainView" first), puts a new start
// view into it and shows the start-screen tray; the window comes to the front (UI_RESTORE) or stays
// behind the tray (UI_MINIMZE) by runInBackground. While active it follows this computer's
// membership in a support request: once the logged-on user is the member of an open request it
// posts ENTER_WAIT_FOR_SUPPORTER_EVENT (unclaimed or reserved) or ENTER_INQUIRY_EVENT (a supporter
// or session assigned), with the user and the request.
//
// States: outside (no view, tray or membership held) -> entry (all three made and held) -> exit
// (view and tray hidden and dropped; the main window hidden only when CLOSE_VIEW_EVENT leaves).
// From its first exit on the state's endpoint only posts. The machine owns the state. Main thread
// (checked in debug builds).
#pragma once

#include "applet/MainViewAccess.h"

#include "events/AppEventName.h"
#include "events/AppState.h"

#include "delegate/SmartPtr.h"

#include <memory>

class AdHoc_Tray;
class StartView;

namespace hx {
class commandLineInterface;
} // namespace hx

namespace application::dm {
class LocalComputerInquiryImpl;
} // namespace application::dm

class AdHoc_StartScreenState : public application::AppState {
public:
    static AdHoc_StartScreenState* createAndAddTo(application::AppStateMachine& machine,
        application::service::DO_Repository& repository, hx::commandLineInterface* commandLine,
        MainViewGetter const& mainView, MainViewCreator const& createMainView);

    AdHoc_StartScreenState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
        hx::commandLineInterface* commandLine, MainViewGetter const& mainView, MainViewCreator const& createMainView);
    ~AdHoc_StartScreenState() override;

    // Whether an entry by `entering` keeps the window behind the tray: never after cancelling or
    // an explicit restore; on the first entry while an autostart entry exists; on any later entry.
    bool runInBackground(application::AppEventName entering) const;
    // The logged-on user is this computer's member of an open support request.
    bool withinActiveInquiry() const;

    std::shared_ptr<StartView> const& startView() const { return mStartView; }
    std::shared_ptr<AdHoc_Tray> const& tray() const { return mTray; }

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    void setupView();
    void evualateShowState(application::AppEventName entering);
    void tryOpenInquiry();

    std::shared_ptr<StartView> mStartView;
    std::shared_ptr<AdHoc_Tray> mTray;
    SmartPtr<application::dm::LocalComputerInquiryImpl> mLocalComputerInquiry;
    hx::commandLineInterface* mCommandLine;
    MainViewGetter mMainView;
    MainViewCreator mCreateMainView;
};
