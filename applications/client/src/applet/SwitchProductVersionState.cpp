#include "applet/SwitchProductVersionState.h"

#include "presentation/UI/MainView.h"
#include "presentation/UI/ProgressDialogs.h"
#include "presentation/UI/SwitchVersionView.h"

#include "UiToolsLinks.h"
#include "delegate/Signal.h"
#include "delegate/Task.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/SessionIdDeEncoderPolicy.h"
#include "domainmodel/computer/SwitchProductGeneration.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "service/DO_Repository.h"
#include "threading/MainThreadCheck.h"
#include "threading/Post.h"

#include <QPointer>

#include <string>

namespace {

using SwitchGenerationEvent
    = application::AppEvent<application::SWITCH_PRODUCT_GENERATION, application::dm::SessionNameIdentity>;

} // namespace

SwitchProductVersionState* SwitchProductVersionState::createAndAddTo(application::AppStateMachine& machine,
    application::service::DO_Repository& repository, MainViewGetter const& mainViewGetter)
{
    return new SwitchProductVersionState(machine, repository, mainViewGetter);
}

SwitchProductVersionState::SwitchProductVersionState(application::AppStateMachine& machine,
    application::service::DO_Repository& repository, MainViewGetter const& mainViewGetter)
    : application::AppState("SwitchProductVersionState", machine, repository)
    , mConfiguration(repository.instance<application::dm::Configuration>())
    , mMainViewGetter(mainViewGetter)
{
}

SwitchProductVersionState::~SwitchProductVersionState()
{
    disconnect_all();
    tryCloseProgressBar();
    mView.reset();
}

SmartPtr<application::dm::SessionIdDeEncoderPolicy> SwitchProductVersionState::sessionIdDeEncoderPolicy()
{
    return SmartPtr<application::dm::SessionIdDeEncoderPolicy>(new application::dm::SessionIdDeEncoderPolicy());
}

unsigned SwitchProductVersionState::getMajorVersionFromSessionId(application::dm::SessionNameIdentity const& session)
{
    return sessionIdDeEncoderPolicy()->getMajorVersionFromSessionId(session.name());
}

unsigned SwitchProductVersionState::majorVersion() const
{
    HX_CHECK_MAIN_THREAD("SwitchProductVersionState::majorVersion");
    return getMajorVersionFromSessionId(mSessionName);
}

SmartPtr<application::dm::SwitchProductGeneration> SwitchProductVersionState::generation()
{
    return objects()->instance<application::dm::SwitchProductGeneration>();
}

void SwitchProductVersionState::onEntry(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("SwitchProductVersionState::onEntry");
    application::AppState::onEntry(event);
    auto const* entering = dynamic_cast<SwitchGenerationEvent const*>(event);
    mSessionName = entering != nullptr ? entering->mValue1 : application::dm::SessionNameIdentity();
    auto* view = new SwitchVersionView(eventBus());
    // The main window may delete the page with itself; the pointer then deletes nothing.
    mView = std::shared_ptr<SwitchVersionView>(
        view, [guard = QPointer<SwitchVersionView>(view)](SwitchVersionView*) { delete guard.data(); });
    if (std::shared_ptr<MainView> const main = mMainViewGetter ? mMainViewGetter() : nullptr) {
        main->addContentWidget(view);
        main->hideSettingsButton();
    }
    trySwitchToVersion(getMajorVersionFromSessionId(mSessionName));
}

void SwitchProductVersionState::trySwitchToVersion(unsigned major)
{
    HX_CHECK_MAIN_THREAD("SwitchProductVersionState::trySwitchToVersion");
    hx::delegate::signal2<hx::ErrorID, unsigned> done;
    done.connect(this, &SwitchProductVersionState::onSearchDone, hx::threading::currentThreadInfo());
    generation()->searchNow(
        int32_t(major), hx::delegate::ABind1<hx::delegate::signal2<hx::ErrorID, unsigned>, unsigned>(done, major));
}

void SwitchProductVersionState::onSearchDone(hx::ErrorID, unsigned major)
{
    if (generation()->has(int32_t(major)))
        switchTo(major);
    else
        setupDownloadWithProgressBar(major);
}

void SwitchProductVersionState::switchTo(unsigned major)
{
    // The answer may come from the thread pool; the slot brings it to this thread.
    hx::delegate::signal2<hx::ErrorID, int64_t> done;
    done.connect(this, &SwitchProductVersionState::onSwitchToDone, hx::threading::currentThreadInfo());
    generation()->switchTo(
        int32_t(major), mSessionName.name(), hx::delegate::ABind0<hx::delegate::signal2<hx::ErrorID, int64_t>>(done));
}

void SwitchProductVersionState::setupDownloadWithProgressBar(unsigned major)
{
    HX_CHECK_MAIN_THREAD("SwitchProductVersionState::setupDownloadWithProgressBar");
    tryCloseProgressBar();
    mProgress = DownloadAndUnpackSetupForProductSwitch::create();
    std::weak_ptr<DownloadAndUnpackSetupForProductSwitch> const progress = mProgress;
    hx::delegate::signal2<hx::ErrorID, unsigned> done;
    done.connect(this, &SwitchProductVersionState::onUpdateDone, hx::threading::currentThreadInfo());
    generation()->updateNow(
        int32_t(major),
        [progress](float value) {
            if (auto const dialog = progress.lock())
                dialog->newValue(value);
        },
        hx::delegate::ABind1<hx::delegate::signal2<hx::ErrorID, unsigned>, unsigned>(done, major));
    hx::delegate::signal0<> aborted;
    aborted.connect(this, &SwitchProductVersionState::cancelDownload, hx::threading::currentThreadInfo());
    mProgress->show(hx::delegate::ABind0<hx::delegate::signal0<>>(aborted));
}

void SwitchProductVersionState::onUpdateDone(hx::ErrorID, unsigned major)
{
    if (!generation()->hasSetup(int32_t(major))) {
        updateFinallyFailed();
        return;
    }
    hx::delegate::signal2<hx::ErrorID, int64_t> started;
    started.connect(this, &SwitchProductVersionState::onSetupStarted, hx::threading::currentThreadInfo());
    generation()->performSetup(
        int32_t(major), hx::delegate::ABind0<hx::delegate::signal2<hx::ErrorID, int64_t>>(started));
}

void SwitchProductVersionState::onSetupStarted(hx::ErrorID, int64_t)
{
    hx::delegate::signal1<hx::ErrorID> done;
    done.connect(this, &SwitchProductVersionState::onSetupDone, hx::threading::currentThreadInfo());
    generation()->searchNow(int32_t(majorVersion()), hx::delegate::ABind0<hx::delegate::signal1<hx::ErrorID>>(done));
}

void SwitchProductVersionState::onSetupDone(hx::ErrorID)
{
    if (generation()->has(int32_t(majorVersion())))
        switchTo(majorVersion());
    else
        updateFinallyFailed();
}

void SwitchProductVersionState::onSwitchToDone(hx::ErrorID, int64_t)
{
    post2EventBus(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
}

void SwitchProductVersionState::updateFinallyFailed()
{
    HX_CHECK_MAIN_THREAD("SwitchProductVersionState::updateFinallyFailed");
    keepConnectionID_untilNextStart();
    openDownloadPageOfCorrectClient();
    post2EventBus(application::AppEvent<application::CANCEL_EVENT>::create());
}

void SwitchProductVersionState::openDownloadPageOfCorrectClient()
{
    HX_CHECK_MAIN_THREAD("SwitchProductVersionState::openDownloadPageOfCorrectClient");
    tools::openJumplink(tools::startguest, { { "version", std::to_string(majorVersion()) } });
}

void SwitchProductVersionState::keepConnectionID_untilNextStart()
{
    HX_CHECK_MAIN_THREAD("SwitchProductVersionState::keepConnectionID_untilNextStart");
    mConfiguration->setDefaultConnectId(mSessionName.name());
}

void SwitchProductVersionState::cancelDownload()
{
    HX_CHECK_MAIN_THREAD("SwitchProductVersionState::cancelDownload");
    // The dialog closed itself with the abort.
    mProgress.reset();
    keepConnectionID_untilNextStart();
    post2EventBus(application::AppEvent<application::CANCEL_EVENT>::create());
}

void SwitchProductVersionState::tryCloseProgressBar()
{
    HX_CHECK_MAIN_THREAD("SwitchProductVersionState::tryCloseProgressBar");
    if (!mProgress)
        return;
    mProgress->stop();
    mProgress.reset();
}

void SwitchProductVersionState::onExit(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("SwitchProductVersionState::onExit");
    application::AppState::onExit(event);
    disconnect_all();
    mView.reset();
    tryCloseProgressBar();
}
