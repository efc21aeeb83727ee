// application::dm::ComputerIODevicesImpl: this computer's input and output devices, a local
// singleton reached by its type name. While the local user shows the screen in a session, apply
// brings keyboard and mouse, monitor, wallpaper and desktop effects into a ComputerIODevicesPolicy;
// tryRestore brings back the state found before the first apply, once. Only wallpaper and effects
// can be read back, so a restore always turns the monitor and the local input on again.
//
// A dark monitor is switched off again every second while the input desktop is the user's own
// (the system may wake it). Shutdown restores, so a program that ends during a session leaves the
// devices as it found them.
//
// Lives on the domain model's thread; every entry checks it; the monitor timer posts there. No lock.
#pragma once

#include "domainmodel/DomainObject.h"
#include "domainmodel/computer/ComputerIODevicesPolicy.h"

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "time/PeriodicTimer.h"

#include <cstdint>
#include <string>

namespace service {
class OS_AbstractionService;
}

namespace application::dm {

class ComputerIODevicesImpl : public hx::delegate::CallBack,
                              public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static constexpr uint32_t cMonitorPeriodMs = 1000;
    // Keyboard and mouse, as the input control counts its channels.
    static constexpr uint32_t cAllInputChannels = 3;

    static std::string type() { return "ComputerIODevices"; }

    ~ComputerIODevicesImpl() override;
    std::string getType() const override { return type(); }
    void onCreationDone() override;
    void onShutdownBegin() override;

    void apply(ComputerIODevicesPolicy policy);
    void tryRestore();

    bool isMonitorTimerRunning() const { return mMonitorTimer.isRunning(); }

protected:
    // The platform's switches; a test records them.
    virtual void suppressInputChannels(uint32_t channels);
    virtual void switchMonitorPower(bool on);

private:
    void realize(ComputerIODevicesPolicy policy);
    ComputerIODevicesPolicy realized() const;
    void switchMonitorOff();
    void switchMonitorOn();
    void switchKeyboardAndMouseOff();
    void switchKeyboardAndMouseOn();
    void refreshMonitorState();
    void periodicRefreshViewState();
    SmartPtr<::service::OS_AbstractionService> osApi() const;

    bool mMonitorOn = true;
    hx::time::PeriodicTimer mMonitorTimer;
    ComputerIODevicesPolicy mRestorePolicy = IODevicesDefault;
    bool mRestorePending = false;
};

} // namespace application::dm
