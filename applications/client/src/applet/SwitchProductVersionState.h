// SwitchProductVersionState: hands a session whose ID belongs to another product generation to that
// generation's program. It shows the version-switch page in the main window and asks the
// generation switch (application::dm::SwitchProductGeneration) for an installed program of the
// ID's major version; without one it downloads that version's setup under a progress dialog the
// person may abort, runs it and searches again.
//
// Course of a visit (only whether a program or a setup is known decides, never an error value):
//   searching -> program found -> switching -> CLOSE_VIEW_EVENT (1001), also when the start failed
//   searching -> none -> downloading -> setup found -> installing -> searching again -> switching
//                                    -> no setup, or still no program -> failed
//   failed: the ID kept as the next start's connect ID, the download page opened, CANCEL_EVENT (1015)
//   downloading, aborted by the person: the ID kept, CANCEL_EVENT, no download page
// The switch itself passes only an eight-digit ID to the other program and runs only setups whose
// archives passed their checks; a refused switch still ends with CLOSE_VIEW_EVENT.
//
// Every answer reaches the state through a slot it owns on the main thread; the exit cuts them
// (its bus connection too), drops the page and stops the progress dialog, so results that arrive
// later change nothing. Main thread only (checked in debug builds); the machine owns it.
#pragma once

#include "applet/MainViewAccess.h"

#include "events/AppState.h"

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/Identity.h"

#include <cstdint>
#include <functional>
#include <memory>

class DownloadAndUnpackSetupForProductSwitch;
class MainView;
class SwitchVersionView;

namespace application::dm {
class Configuration;
class SessionIdDeEncoderPolicy;
class SwitchProductGeneration;
} // namespace application::dm

class SwitchProductVersionState : public application::AppState {
public:
    static SwitchProductVersionState* createAndAddTo(application::AppStateMachine& machine,
        application::service::DO_Repository& repository, MainViewGetter const& mainViewGetter);
    ~SwitchProductVersionState() override;

    static SmartPtr<application::dm::SessionIdDeEncoderPolicy> sessionIdDeEncoderPolicy();
    static unsigned getMajorVersionFromSessionId(application::dm::SessionNameIdentity const& session);

    unsigned majorVersion() const;
    application::dm::SessionNameIdentity const& sessionName() const { return mSessionName; }

    void trySwitchToVersion(unsigned major);
    void setupDownloadWithProgressBar(unsigned major);
    void cancelDownload();
    void updateFinallyFailed();
    void openDownloadPageOfCorrectClient();
    void keepConnectionID_untilNextStart();
    void tryCloseProgressBar();

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    SwitchProductVersionState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
        MainViewGetter const& mainViewGetter);

    SmartPtr<application::dm::SwitchProductGeneration> generation();
    void switchTo(unsigned major);

    void onSearchDone(hx::ErrorID error, unsigned major);
    void onUpdateDone(hx::ErrorID error, unsigned major);
    void onSetupStarted(hx::ErrorID error, int64_t value);
    void onSetupDone(hx::ErrorID error);
    void onSwitchToDone(hx::ErrorID error, int64_t value);

    std::shared_ptr<DownloadAndUnpackSetupForProductSwitch> mProgress;
    application::dm::SessionNameIdentity mSessionName;
    SmartPtr<application::dm::Configuration> mConfiguration;
    std::shared_ptr<SwitchVersionView> mView;
    MainViewGetter mMainViewGetter;
};
