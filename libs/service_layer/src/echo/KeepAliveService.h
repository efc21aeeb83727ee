// service::KeepAliveService: keeps traffic on the server connection. While enabled, every period
// it sends the argument-less "loopback::echo" to the server through the loopback service; the
// outcome is not acted on, and it neither watches nor repairs the connection.
//
// States: created and disabled (onCreationDone) -> enabled (enable) -> disabled (disable) -> ...;
// any -> shut down (onShutdownBegin, final). The timer ticks in every state before shutdown
// (5000 ms while disabled); only an enabled tick sends. A changed period sends at once.
//
// Kept in the service repository as "KeepAliveService". Bound to the thread of its first lookup:
// ticks, enable and disable run there; echo outcomes run where the endpoint delivers them (the
// same thread in the program) and only count. enable and disable do nothing before onCreationDone and after
// onShutdownBegin.
#pragma once

#include "service/Service.h"

#include "ErrorID.h"
#include "time/PeriodicTimer.h"

#include <cstdint>
#include <memory>

namespace service {

class KeepAliveService : public Service {
public:
    static constexpr char const* cServiceName = "KeepAliveService";
    static constexpr uint32_t cPeriodMs = 5000;

    ~KeepAliveService() override;

    // Starts the timer (one tick at once, then every 5000 ms), disabled.
    void onCreationDone() override;
    // Stops the timer; echoes still under way no longer reach the service.
    void onShutdownBegin() override;

    void enable(unsigned int periodMs);
    void disable();
    bool isEnabled() const { return mEnabled; }

    void onTimer();
    // The echo's outcomes: counted, nothing more.
    void onEchoSuccess();
    void onEchoFailed(hx::ErrorID error);
    uint32_t echoesAnswered() const { return mEchoesAnswered; }
    uint32_t echoesFailed() const { return mEchoesFailed; }

private:
    std::shared_ptr<hx::time::PeriodicTimer> mTimer;
    bool mEnabled = false;
    uint32_t mEchoesAnswered = 0;
    uint32_t mEchoesFailed = 0;
};

} // namespace service
