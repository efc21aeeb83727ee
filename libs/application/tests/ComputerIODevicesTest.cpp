#include "domainmodel/computer/ComputerIODevicesImpl.h"

#include "hx_test/Workers.h"

#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using application::dm::ComputerIODevicesImpl;
using application::dm::ComputerIODevicesPolicy;
using DeviceLines = std::vector<std::string>;

// This platform's OS abstraction with effects that can be switched, each switch written as a line.
class RecordingDesktop : public service::OS_AbstractionServiceImpl {
public:
    void disableEffects() override
    {
        effects = false;
        lines->push_back("effects off");
    }
    void enableEffects() override
    {
        effects = true;
        lines->push_back("effects on");
    }
    bool areEffectsEnabled() const override { return effects; }
    void disableWallpaper() override
    {
        OS_AbstractionServiceImpl::disableWallpaper();
        lines->push_back("wallpaper off");
    }
    void enableWallpaper() override
    {
        OS_AbstractionServiceImpl::enableWallpaper();
        lines->push_back("wallpaper on");
    }
    service::DesktopSet inputDesktopOfCurrentSession() override { return inputDesktop; }

    DeviceLines* lines = nullptr;
    bool effects = true;
    service::DesktopSet inputDesktop = 2;
};

// The devices with the input and monitor switches written as lines.
class RecordingDevices : public ComputerIODevicesImpl {
public:
    DeviceLines* lines = nullptr;
    uint32_t suppressed = 0;
    bool monitorOn = true;

protected:
    void suppressInputChannels(uint32_t channels) override
    {
        suppressed = channels;
        lines->push_back("input " + std::to_string(channels));
    }
    void switchMonitorPower(bool on) override
    {
        monitorOn = on;
        lines->push_back(on ? "monitor on" : "monitor off");
    }
};

struct ComputerIODevicesTest : ::testing::Test {
    ComputerIODevicesTest()
    {
        on([&] {
            services = std::make_unique<service::ServiceRepository>();
            desktop = new RecordingDesktop();
            desktop->lines = &lines;
            services->registerType(service::OS_AbstractionService::cServiceName, desktop);
            devices = new RecordingDevices();
            devices->lines = &lines;
            devices->setServices(services.get());
            devices->onCreationDone();
        });
    }
    ~ComputerIODevicesTest() override
    {
        on([&] {
            if (devices && devices->isActive())
                devices->onShutdownBegin();
            devices = nullptr;
            desktop = nullptr;
            services.reset();
        });
    }

    void on(std::function<void()> body) { hx::test::runOn(worker, std::move(body)); }
    // Runs each call on the worker, then what it posted there, and gives the lines written since.
    DeviceLines run(std::vector<std::function<void(RecordingDevices&)>> const& calls)
    {
        on([&] { lines.clear(); });
        for (auto const& call : calls) {
            on([&] { call(*devices); });
            on([] {});
        }
        // The monitor timer may tick between two calls; a repeated switch-off is the same state.
        DeviceLines written;
        on([&] {
            for (std::string const& line : lines)
                if (written.empty() || line != "monitor off" || written.back() != line)
                    written.push_back(line);
        });
        return written;
    }

    hx::test::Worker worker;
    std::unique_ptr<service::ServiceRepository> services;
    SmartPtr<RecordingDesktop> desktop;
    SmartPtr<RecordingDevices> devices;
    DeviceLines lines;
};

auto applying(int policy)
{
    return [policy](RecordingDevices& devices) { devices.apply(ComputerIODevicesPolicy(policy)); };
}

void restoring(RecordingDevices& devices)
{
    devices.tryRestore();
}

struct DevicesCase {
    char const* name;
    bool wallpaperBefore;
    bool effectsBefore;
    std::vector<std::function<void(RecordingDevices&)>> calls;
    DeviceLines expected;
    uint32_t suppressedAfter;
    bool monitorOnAfter;
    bool timerAfter;
    bool wallpaperAfter;
    bool effectsAfter;
};

TEST_F(ComputerIODevicesTest, PoliciesAreRealizedAndTheFirstRecordedStateRestored)
{
    std::vector<DevicesCase> const cases = {
        { "dark monitor without input", true, true, { applying(5) },
            { "input 3", "wallpaper on", "effects on", "monitor off" }, 3, false, true, true, true },
        { "dark monitor, then restored", true, true, { applying(5), restoring },
            { "input 3", "wallpaper on", "effects on", "monitor off", "monitor on", "input 0", "wallpaper on",
                "effects on" },
            0, true, false, true, true },
        { "the first recorded state wins", false, true, { applying(3), applying(5), restoring },
            { "input 3", "wallpaper on", "effects on", "input 3", "wallpaper on", "effects on", "monitor off",
                "monitor on", "input 0", "wallpaper off", "effects on" },
            0, true, false, false, true },
        { "viewable wins over the dark monitor", true, false, { applying(6) },
            { "input 3", "wallpaper on", "effects on" }, 3, true, false, true, true },
        { "hidden wallpaper and effects off stay after the restore", false, false, { applying(49), restoring },
            { "monitor on", "input 0", "wallpaper off", "effects off", "monitor on", "input 0", "wallpaper off",
                "effects off" },
            0, true, false, false, false },
        { "a policy of 0 acts as the default", false, false, { applying(0) },
            { "monitor on", "input 0", "wallpaper on", "effects on" }, 0, true, false, true, true },
        { "restore without apply changes nothing", false, true, { restoring }, {}, 0, true, false, false, true },
        { "a second restore changes nothing", true, true, { applying(2), restoring, restoring },
            { "input 3", "wallpaper on", "effects on", "monitor on", "input 0", "wallpaper on", "effects on" }, 0, true,
            false, true, true },
    };
    for (DevicesCase const& example : cases) {
        SCOPED_TRACE(example.name);
        on([&] {
            desktop->OS_AbstractionServiceImpl::enableWallpaper();
            if (!example.wallpaperBefore)
                desktop->OS_AbstractionServiceImpl::disableWallpaper();
            desktop->effects = example.effectsBefore;
        });
        EXPECT_EQ(run(example.calls), example.expected);
        on([&] {
            EXPECT_EQ(devices->suppressed, example.suppressedAfter);
            EXPECT_EQ(devices->monitorOn, example.monitorOnAfter);
            EXPECT_EQ(devices->isMonitorTimerRunning(), example.timerAfter);
            EXPECT_EQ(desktop->isWallpaperEnabled(), example.wallpaperAfter);
            EXPECT_EQ(desktop->areEffectsEnabled(), example.effectsAfter);
        });
        // Leaves the devices idle and lit for the next case.
        run({ restoring, applying(1), restoring });
    }
}

TEST_F(ComputerIODevicesTest, TheDarkMonitorIsOnlySwitchedOffOnTheUsersOwnDesktop)
{
    on([&] { desktop->inputDesktop = 1; });
    EXPECT_EQ(run({ applying(4) }), (DeviceLines { "input 3", "wallpaper on", "effects on" }));
    on([&] { EXPECT_TRUE(devices->isMonitorTimerRunning()); });
    // The timer's next run switches it off once the user's desktop has the input.
    on([&] { desktop->inputDesktop = 2; });
    for (int wait = 0; wait < 40; ++wait) {
        bool dark = false;
        on([&] { dark = !devices->monitorOn; });
        if (dark)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    on([&] { EXPECT_FALSE(devices->monitorOn); });
}

TEST_F(ComputerIODevicesTest, ShutdownRestoresTheDevicesFoundAtTheFirstApply)
{
    run({ applying(53) });
    DeviceLines written;
    on([&] {
        lines.clear();
        devices->onShutdownBegin();
        written = lines;
        EXPECT_FALSE(devices->isMonitorTimerRunning());
    });
    EXPECT_EQ(written, (DeviceLines { "monitor on", "input 0", "wallpaper on", "effects on" }));
}

} // namespace
