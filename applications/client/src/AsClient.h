// application::controller::AsClient: the start template of the interactive client, in both roles,
// and of every start mode that no other template serves (a start without a "StartMode" option
// among them). It lives with the program, which builds the user interface; its registry row is
// put in front of the library's rows while the program loads (StartupStrategies.h).
//
// Its steps: onAppInit takes this process's instance lock of the login session (right to life),
// sets the Qt application up, builds the domain model with the client's root objects
// (AsClientRootObjects.cpp), opens the local IPC and makes Qt's networking follow the server
// connection (AsClientNetworkProxy.cpp); onAppRun starts SupportGuestUI, or, for the start
// privileges without a user interface (0, 3 and 4), only checks the right to run; onAppExit deletes
// the user interface, then demolishes the domain model and releases the lock.
//
// Start privilege 0 is the root service: it never makes the per-user IPC server listen and never
// connects to itself; its own server is set up where setupIPC says. Its model holds only the role
// and the configuration, and it never reaches the server, so Qt's networking follows nothing.
//
// Owns the builder and the user interface; shares the right-to-life observer with the user
// interface. Main thread, as every template; every step checks it.
#pragma once

#include "startup/Templates/StartupTemplateBase.h"

#include "StartVocabulary.h"
#include "delegate/SmartPtr.h"

#include <memory>
#include <string>

class QAbstractEventDispatcher;
class QApplication;
class SupportGuestUI;

namespace tools {
class CaretBlink;
} // namespace tools

namespace application::dm {
class Configuration;
class DM_Builder;
} // namespace application::dm
namespace service {
class ProcessRightToLifeObserver;
class ServiceRepository;
} // namespace service
namespace application::service {
class DO_Repository;
} // namespace application::service

namespace application::controller {

class AsClient : public StartupTemplateBase {
public:
    // The application's identity: settings made with Qt's defaults are kept under these names.
    static constexpr char const* cApplicationName = "tavolux client";
    static constexpr char const* cToolTipStyle = "QToolTip\n{\n\tbackground-color: white;\n\tcolor: rgb(57,58,66);\n}";
    // The keep-alive echo's period while the server connection stands.
    static constexpr unsigned int cKeepAlivePeriodMs = 5000;

    static tavolux::VornaStartMode implements();
    static SmartPtr<IStartupTemplate> create();

    AsClient();
    ~AsClient() override;

    // Keeps the model, then reports `error` later.
    void onAppPreInit(hx::ErrorID error, SmartPtr<StartupModel> const& model, OnResult const& callback) override;
    // Takes the lock; with `error` 0 also sets Qt up and builds the model, and after a good build
    // opens the IPC and, but in the root service, binds the proxy. Reports the gathered error at
    // once. A start with a user interface but without a display reports dl_DXGI_NoDisplayFound
    // (said on standard error and logged) before it takes anything.
    void onAppInit(hx::ErrorID error, OnResult const& callback) override;
    // Reports `error` later, then runs with or without user interface and reports the merged
    // result at once.
    void onAppRun(hx::ErrorID error, OnResult const& callback) override;
    // Deletes the user interface; with a builder, demolishes the model and reports 0 once that is
    // done, on a later turn of the main thread's queue; without, reports 0 later.
    void onAppExit(hx::ErrorID error, OnResult const& callback) override;

    // Makes the observer and takes the lock: 0, hx_ApplicationAlreadyRunning or
    // hx_AccountRestriction (ProcessRightToLifeObserver.h).
    hx::ErrorID tryEnforceMyRightToLife();
    // Message handler, identity, translations, fonts and the tool tips' style; the application of
    // main, or null when there is none.
    QApplication* setUpAndRetrieveQtApplication();
    // With its right to run the process listens for its own user's other processes; every process
    // but the root service connects to the root service.
    void setupIPC();
    // A process of higher rank started: the program ends with hx_Quit.
    void onQuitRequestFromRightToLifeObserver();
    // The second half of onAppExit, once the repositories are gone.
    void onReadyForContinueDeletion(hx::ErrorID result, OnResult const& callback);

    // AsClientRootObjects.cpp: makes the builder, builds the model for the start privilege and
    // creates the root objects whatever the build's result, which it returns.
    hx::ErrorID createDomainModelForGuest();
    // The root objects in the builder's repositories; virtual so that a test can register its
    // own service types before they are made.
    virtual void createAndConfigureRootObjectsForGuest();
    // Sets the configuration's user alias to the first "displayName" option, when there is one.
    void trySetDisplayNameFromCmdLine(SmartPtr<dm::Configuration> const& configuration);

    // AsClientNetworkProxy.cpp: Qt's application proxy follows the network-connection service from
    // now on, and is set at once from its present state.
    void bindNetworkConnectionServiceWithQtNetwork();
    void onNetworkConnectivityChanged();
    // SOCKS5 on the tunnel's local port while the service is connected, else the configuration's
    // proxy for each request target (ConfiguredQtProxy.h), else the default proxy.
    static void updateQNetworkProxy(::service::ServiceRepository* services, service::DO_Repository* objects);

    dm::DM_Builder* builder() const { return mBuilder.get(); }
    SupportGuestUI* userInterface() const { return mUserInterface.get(); }
    std::shared_ptr<::service::ProcessRightToLifeObserver> const& rightToLife() const { return mRightToLife; }
    QApplication* application() const { return mApplication; }

private:
    // The start privilege of the start configuration.
    tavolux::PrivilegeOfProcess startPrivilege();
    // The observer's answer, logged when it is not 0.
    hx::ErrorID runWithoutUi();
    hx::ErrorID runWithUi();

    std::shared_ptr<::service::ProcessRightToLifeObserver> mRightToLife;
    std::unique_ptr<dm::DM_Builder> mBuilder;
    hx::ErrorID mError = hx::NoError;
    std::unique_ptr<SupportGuestUI> mUserInterface;
    // The focused field's caret blinks after input and then rests, as a desktop's fields do.
    std::unique_ptr<tools::CaretBlink> mCaretBlink;
    QApplication* mApplication = nullptr;
    QAbstractEventDispatcher* mEventDispatcher = nullptr;
};

// Whether a process of that start privilege runs without a user interface: the root service (0)
// and the two non-interactive starts (3 and 4).
bool runsWithoutUi(tavolux::PrivilegeOfProcess privilege);

// main's note that the process starts without a display (neither DISPLAY nor a Qt platform set),
// so that a start with a user interface ends at once with a line on standard error instead of
// running where nobody sees it.
void noteStartWithoutDisplay();

} // namespace application::controller
