#include "domainmodel/computer/ComputerIODevicesImpl.h"

#include "FullLog.h"
#include "PlatformInfo.h"
#include "delegate/Task.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "remote_control/local/InputControlLCI.h"
#include "service/ServiceRepository.h"
#include "threading/ThreadObj.h"

namespace application::dm {

namespace {

// The input desktop is the logged-on user's own desktop.
constexpr ::service::DesktopSet cUserDesktop = 2;

bool hasPolicyBit(ComputerIODevicesPolicy policy, ComputerIODevicesPolicy bit)
{
    return (int32_t(policy) & int32_t(bit)) != 0;
}

} // namespace

ComputerIODevicesImpl::~ComputerIODevicesImpl()
{
    disconnect_all();
    mMonitorTimer.stopTimer();
}

void ComputerIODevicesImpl::onCreationDone()
{
    hx::SingleThreadPolicy::checkThread("ComputerIODevicesImpl::onCreationDone");
    DomainObjectTraits::onCreationDone();
}

void ComputerIODevicesImpl::onShutdownBegin()
{
    hx::SingleThreadPolicy::checkThread("ComputerIODevicesImpl::onShutdownBegin");
    tryRestore();
    disconnect_all();
    mMonitorTimer.stopTimer();
    DomainObjectTraits::onShutdownBegin();
}

void ComputerIODevicesImpl::apply(ComputerIODevicesPolicy policy)
{
    hx::SingleThreadPolicy::checkThread("ComputerIODevicesImpl::apply");
    HX_LOG(LogProfile) << "apply" << std::endl;
    if (!mRestorePending) {
        mRestorePolicy = realized();
        HX_LOG(LogProfile) << "Original behaviour: " << mRestorePolicy << std::endl;
        mRestorePending = true;
    }
    realize(policy);
}

void ComputerIODevicesImpl::tryRestore()
{
    hx::SingleThreadPolicy::checkThread("ComputerIODevicesImpl::tryRestore");
    HX_LOG(LogProfile) << "tryRestore" << std::endl;
    if (!mRestorePending)
        return;
    mRestorePending = false;
    realize(mRestorePolicy);
}

void ComputerIODevicesImpl::realize(ComputerIODevicesPolicy policy)
{
    HX_LOG(LogProfile) << "ComputerIOPolicy to set: " << policy << std::endl;
    if (hasPolicyBit(policy, Viewable_noInput)) {
        switchKeyboardAndMouseOff();
    } else if (hasPolicyBit(policy, Blackscreen_noInput)) {
        switchKeyboardAndMouseOff();
        switchMonitorOff();
    } else {
        switchMonitorOn();
        switchKeyboardAndMouseOn();
    }
    SmartPtr<::service::OS_AbstractionService> const os = osApi();
    if (!os)
        return;
    if (hasPolicyBit(policy, DisableWallpaper))
        os->disableWallpaper();
    else
        os->enableWallpaper();
    if (hasPolicyBit(policy, DisableEffects))
        os->disableEffects();
    else
        os->enableEffects();
}

ComputerIODevicesPolicy ComputerIODevicesImpl::realized() const
{
    int32_t state = IODevicesDefault;
    if (SmartPtr<::service::OS_AbstractionService> const os = osApi()) {
        if (!os->isWallpaperEnabled())
            state += DisableWallpaper;
        if (!os->areEffectsEnabled())
            state += DisableEffects;
    }
    return ComputerIODevicesPolicy(state);
}

void ComputerIODevicesImpl::switchMonitorOff()
{
    mMonitorOn = false;
    if (mMonitorTimer.isRunning())
        return;
    SmartPtr<hx::threading::ThreadInfo> const home = hx::SingleThreadPolicy::getThreadObj()->getInfo();
    mMonitorTimer.start(
        SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
            this, &ComputerIODevicesImpl::periodicRefreshViewState, home, SmartPtr<hx::threading::CountableEvent>())),
        cMonitorPeriodMs, "ComputerIODevicesImpl::periodicRefreshViewState", hx::time::LayerTimer::QP_NORMAL);
}

void ComputerIODevicesImpl::switchMonitorOn()
{
    mMonitorOn = true;
    mMonitorTimer.stopTimer();
    refreshMonitorState();
}

void ComputerIODevicesImpl::switchKeyboardAndMouseOff()
{
    suppressInputChannels(cAllInputChannels);
}

void ComputerIODevicesImpl::switchKeyboardAndMouseOn()
{
    suppressInputChannels(0);
}

void ComputerIODevicesImpl::refreshMonitorState()
{
    if (mMonitorOn) {
        switchMonitorPower(true);
        return;
    }
    SmartPtr<::service::OS_AbstractionService> const os = osApi();
    if (os && os->inputDesktopOfCurrentSession() == cUserDesktop)
        switchMonitorPower(false);
}

void ComputerIODevicesImpl::periodicRefreshViewState()
{
    hx::SingleThreadPolicy::checkThread("ComputerIODevicesImpl::periodicRefreshViewState");
    refreshMonitorState();
}

void ComputerIODevicesImpl::suppressInputChannels(uint32_t channels)
{
    if (::service::remote_control::InputControlLCI* const input
        = ::service::remote_control::InputControlLCI::getSingleton())
        input->setSupressedInputChannels(channels);
}

void ComputerIODevicesImpl::switchMonitorPower(bool on)
{
    if (on)
        hx::basic_service::SwitchMonitorOn();
    else
        hx::basic_service::SwitchMonitorOff();
}

SmartPtr<::service::OS_AbstractionService> ComputerIODevicesImpl::osApi() const
{
    return mServices ? mServices->instance<::service::OS_AbstractionService>() : nullptr;
}

} // namespace application::dm
