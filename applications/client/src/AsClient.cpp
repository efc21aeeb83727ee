#include "AsClient.h"
#include "RootService.h"

#include "applet/SupportGuestUI.h"

#include "CaretBlink.h"
#include "FullLog.h"
#include "QtMessageLog.h"
#include "SharedAppElements.h"
#include "UiTools.h"
#include "delegate/Signal.h"
#include "domainmodel/factories/DM_Builder.h"
#include "process/IPC_ClientService.h"
#include "process/IPC_ServerService.h"
#include "process/InstanceLockFiles.h"
#include "process/ProcessRightToLifeObserver.h"
#include "service/ServiceRepository.h"
#include "startup/Templates/StartupStrategies.h"
#include "threading/MessageLoop.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QString>

#include <iostream>

namespace application::controller {

namespace {

ClientStartupStrategy const cClientRow({ &AsClient::implements, &AsClient::create });

// Set once by main, before the start begins.
bool gStartsWithoutDisplay = false;

} // namespace

void noteStartWithoutDisplay()
{
    gStartsWithoutDisplay = true;
}

bool runsWithoutUi(tavolux::PrivilegeOfProcess privilege)
{
    return privilege == tavolux::STARTED_AS_SERVICE || privilege == tavolux::STARTED_BY_SERVICE_AS_NON_INTERACTIVE
        || privilege == tavolux::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE;
}

tavolux::VornaStartMode AsClient::implements()
{
    return tavolux::AsClient;
}

SmartPtr<IStartupTemplate> AsClient::create()
{
    return SmartPtr<IStartupTemplate>(new AsClient());
}

AsClient::AsClient() = default;

AsClient::~AsClient()
{
    // Signals bound to this template go before its members.
    disconnect_all();
}

void AsClient::onAppPreInit(hx::ErrorID error, SmartPtr<StartupModel> const& model, OnResult const& callback)
{
    checkThread("AsClient::onAppPreInit");
    mModel = model;
    postResult(error, callback);
}

tavolux::PrivilegeOfProcess AsClient::startPrivilege()
{
    mModel->lazyInit();
    return mModel->mStartModeConfig->mPrivilege;
}

void AsClient::onAppInit(hx::ErrorID error, OnResult const& callback)
{
    checkThread("AsClient::onAppInit");
    if (gStartsWithoutDisplay && !runsWithoutUi(startPrivilege())) {
        char const* const line = "no display to show the program's windows on: DISPLAY is not set; start it on the "
                                 "desktop, or with DISPLAY naming the X display";
        HX_LOG(LogError) << line << std::endl;
        std::cerr << "tvx_client: " << line << std::endl;
        mError = hx::dl_DXGI_NoDisplayFound;
        callback(mError);
        return;
    }
    // Its answer is asked again where it matters: by the first decision of the user interface,
    // and by the run without one. A lock that cannot be kept at all is no other instance to hand
    // over to: the start fails there and then.
    tryEnforceMyRightToLife();
    if (mRightToLife->lockUnusable()) {
        std::string const line = "cannot keep this program's instance lock in " + ::service::instanceLockFolder()
            + ": the folder cannot be made or is not safe to use";
        HX_LOG(LogError) << line << std::endl;
        std::cerr << "tvx_client: " << line << std::endl;
        mError = hx::hx_CouldNotCreateFile;
        callback(mError);
        return;
    }
    hx::ErrorID result = error;
    if (error == hx::NoError) {
        mApplication = setUpAndRetrieveQtApplication();
        mEventDispatcher = QAbstractEventDispatcher::instance();
        result = createDomainModelForGuest();
        if (result == hx::NoError) {
            setupIPC();
            // The root service has no server connection for Qt to follow.
            if (startPrivilege() != tavolux::STARTED_AS_SERVICE)
                bindNetworkConnectionServiceWithQtNetwork();
        }
    }
    hx::merge(&mError, result);
    if (mError != hx::NoError)
        HX_LOG(LogError) << "got an error (" << mError << ") , leave application ... " << std::endl;
    callback(mError);
}

hx::ErrorID AsClient::tryEnforceMyRightToLife()
{
    tavolux::PrivilegeOfProcess const privilege = startPrivilege();
    mRightToLife = std::make_shared<::service::ProcessRightToLifeObserver>(
        hx::threading::CurrentSessionId, tavolux::DefaultProductName, privilege);
    // Bound to this template, so a check that comes after it has gone calls nothing.
    auto const quit = hx::delegate::bind(this, &AsClient::onQuitRequestFromRightToLifeObserver);
    return mRightToLife->tryEnforceMyRightToLife([quit] { quit(); });
}

void AsClient::onQuitRequestFromRightToLifeObserver()
{
    HX_LOG(LogInfo) << "an instance of higher rank runs in this login session: quit" << std::endl;
    hx::MessageLoop::getSingleton()->Stop(hx::hx_Quit);
}

QApplication* AsClient::setUpAndRetrieveQtApplication()
{
    qInstallMessageHandler(&hx::logQtMessage);
    QCoreApplication::setOrganizationName(QString::fromStdString(tavolux::DefaultCompanyName));
    QCoreApplication::setOrganizationDomain(QString::fromStdString(tavolux::DefaultCompanyDomain));
    QCoreApplication::setApplicationName(QString::fromLatin1(cApplicationName));
    // Qt 6 reads 8-bit text as UTF-8 without being told.
    tools::installTranslator("client");
    tools::installTranslator("application");
    app_elements::installApplicationFonts();
    QApplication* const application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application)
        application->setStyleSheet(QString::fromLatin1(cToolTipStyle));
    return application;
}

void AsClient::setupIPC()
{
    tavolux::PrivilegeOfProcess const privilege = startPrivilege();
    // The root service serves the users' processes at its own socket; it neither listens as a
    // user's process nor calls itself.
    if (privilege == tavolux::STARTED_AS_SERVICE) {
        hx::merge(&mError,
            RootService::start(
                *mBuilder->mServiceRepository, *mBuilder->mObjectRepository, mRightToLife->hasRightToLife()));
        return;
    }
    ::service::ServiceRepository* const services = mBuilder->mServiceRepository;
    // Without its right to run the process stays unreachable: a later start reaches the one
    // that runs.
    if (mRightToLife->hasRightToLife() == hx::NoError)
        services->instance<::service::IPC_ServerService>()->listen(privilege);
    services->instance<::service::IPC_ClientService>()->connect(tavolux::STARTED_AS_SERVICE);
}

void AsClient::onAppRun(hx::ErrorID error, OnResult const& callback)
{
    checkThread("AsClient::onAppRun");
    postResult(error, callback);
    hx::ErrorID const result = runsWithoutUi(startPrivilege()) ? runWithoutUi() : runWithUi();
    callback(result != hx::NoError ? result : error);
}

hx::ErrorID AsClient::runWithoutUi()
{
    // Nothing more starts: the process lives on with its model and services until the main loop
    // is stopped.
    hx::ErrorID const result = mRightToLife ? mRightToLife->hasRightToLife() : hx::hx_ApplicationAlreadyRunning;
    if (result != hx::NoError)
        HX_LOG(LogError) << "onAppRun start failed due to: " << result << std::endl;
    return result;
}

hx::ErrorID AsClient::runWithUi()
{
    // Without a model the initialisation failed: its error, which the controller passed on, ends
    // the program.
    if (!mBuilder)
        return hx::NoError;
    mCaretBlink = std::make_unique<tools::CaretBlink>();
    mUserInterface
        = std::make_unique<SupportGuestUI>(mBuilder->mObjectRepository, mRightToLife, mModel->mCommandLine.get());
    mUserInterface->start();
    return hx::NoError;
}

void AsClient::onAppExit(hx::ErrorID, OnResult const& callback)
{
    checkThread("AsClient::onAppExit");
    mUserInterface.reset();
    mCaretBlink.reset();
    if (!mBuilder) {
        mApplication = nullptr;
        mRightToLife.reset();
        StartupTemplateBase::onAppExit(hx::NoError, callback);
        return;
    }
    auto const continuation = hx::delegate::bind(this, &AsClient::onReadyForContinueDeletion);
    mBuilder->demolish([continuation, callback](hx::ErrorID result) { continuation(result, callback); });
}

void AsClient::onReadyForContinueDeletion(hx::ErrorID result, OnResult const& callback)
{
    checkThread("AsClient::onReadyForContinueDeletion");
    mBuilder.reset();
    mApplication = nullptr;
    // The last holder's release frees the instance lock.
    mRightToLife.reset();
    StartupTemplateBase::onAppExit(result, callback);
}

} // namespace application::controller
