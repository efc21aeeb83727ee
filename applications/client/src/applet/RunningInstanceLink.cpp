#include "applet/RunningInstanceLink.h"

#include "process/IPC_ClientService.h"
#include "rpc/RpcReceiver.h"

#include "threading/ThreadObj.h"
#include "time/Time.h"

#include <atomic>
#include <functional>
#include <memory>

namespace {

// Runs the calling thread's tasks until `done` or the limit; the answers come on other threads
// without waking this one, so the wait looks again every millisecond.
bool waitRunningTasks(std::function<bool()> const& done, unsigned limitMs)
{
    uint64_t const start = hx::time::time_ms();
    while (!done()) {
        if (hx::time::time_ms() - start >= limitMs)
            return false;
        hx::threading::runTasksUntil(done, 1);
    }
    return true;
}

} // namespace

std::string emptyRemoteAnswer()
{
    return ::service::middleware::encodeArgs();
}

void registerRemoteInterface(::service::middleware::RpcReceiver& receiver, EnterConnectIdSignal const& enterConnectId,
    RestoreUiSignal const& restoreUi)
{
    receiver.registerReceiver<std::string>(cEnterConnectIdMethod,
        [enterConnectId](std::string const&, std::string const& connectId, RemoteAnswer const& onResult,
            RemoteFailure const& onFailure) { enterConnectId(connectId, onResult, onFailure); });
    // The sender passes its connect ID here too; it is not read.
    receiver.registerReceiver<>(cRestoreUiMethod,
        [restoreUi](std::string const&, RemoteAnswer const& onResult, RemoteFailure const& onFailure) {
            restoreUi(onResult, onFailure);
        });
}

tavolux::PrivilegeOfProcess handOverTarget(::service::ProcessRightToLifeObserver::PrivilegeSet const& running)
{
    for (auto const privilege : { tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE, tavolux::STARTED_BY_USER_AS_INTERACTIVE })
        if (running.count(privilege) != 0)
            return privilege;
    return tavolux::UNDEFINED_PRIVILEGE_MODE;
}

HandOverOutcome handOverToRunningInstance(::service::IPC_ClientService& client, tavolux::PrivilegeOfProcess target,
    std::string const& connectId, HandOverLimits const& limits)
{
    HandOverOutcome outcome;
    client.connect(target);
    outcome.connected = waitRunningTasks([&] { return client.isConnected(target); }, limits.connectMs);
    if (!outcome.connected)
        return outcome;
    // Shared with the callbacks, which may come after we gave up.
    auto const answers = std::make_shared<std::atomic<int>>(0);
    RemoteAnswer const onResult = [answers](std::string const&) { ++*answers; };
    RemoteFailure const onFailure = [answers](hx::ErrorID) { ++*answers; };
    client.rpc(target, ::service::middleware::Addr(cEnterConnectIdMethod), ::service::middleware::encodeArgs(connectId),
        onResult, onFailure);
    client.rpc(target, ::service::middleware::Addr(cRestoreUiMethod), ::service::middleware::encodeArgs(connectId),
        onResult, onFailure);
    waitRunningTasks([&] { return answers->load() >= 2; }, limits.answerMs);
    outcome.answers = answers->load();
    return outcome;
}
