// application::dm::SwitchProductGeneration: hands a session over to a customer module of another
// major version, a local singleton reached by its type name. It asks the update service for the
// installed applications of a major version (searchNow) or has it fetch that version's setups
// (updateNow), runs a found setup and waits for its end (performSetup), and starts a found
// application with the session ID (switchTo).
//
// Everything found is appended to two lists, applications and setups, which only grow; a major
// version is matched against an entry's first version part, the first match answers, and 12 falls
// back to an application of major version 1. Applications are searched as customer modules and
// setups as their setups, whatever role this program runs in. Only an ID of eight digits goes into
// a command line; programs start from an argument vector, never through a shell.
//
// Lives on the main thread: the operations, the search results and the progress ticks run there
// and are checked. The wait for a setup runs on the thread pool and touches no member; its callback
// is called there. At shutdown every slot is cut: later results and ticks reach nothing.
#pragma once

#include "domainmodel/DomainObject.h"

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "update/UpdateService.h"
#include "vorna/VersionInfo.h"
#include "vorna/VornaEnums.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace service {
class ExecuteService;
}

namespace hx::time {
class PeriodicTimer;
}

namespace hx::threading {
class ThreadInfo;
}

namespace application::dm {

class Configuration;

class SwitchProductGeneration : public DomainObjectTraits<DomainObjectBehaviour::LocalObject>,
                                public hx::delegate::CallBack {
public:
    using EntryPoint = ::service::IUpdateComponent::EntryPoint;
    using EntryPoints = std::vector<EntryPoint>;
    using MajorVersion = int32_t;
    using OnProgress = std::function<void(float)>;
    using OnSearchResult = std::function<void(hx::ErrorID)>;
    using OnStarted = std::function<void(hx::ErrorID, int64_t)>;

    // How long performSetup waits for a setup to end before it reports 100507.
    static constexpr uint32_t cSetupWaitMs = 15000;

    static std::string type() { return "SwitchProductGeneration"; }

    ~SwitchProductGeneration() override;
    std::string getType() const override { return type(); }
    void onCreationDone() override;
    void onShutdownBegin() override;

    bool has(MajorVersion major) const;
    bool has(EntryPoints const& list, MajorVersion major) const;
    // A copy of the entry that answers for the major version, else the empty entry point.
    EntryPoint get(MajorVersion major) const;
    EntryPoint get(EntryPoints const& list, MajorVersion major) const;
    bool hasSetup(MajorVersion major) const;
    EntryPoint getSetup(MajorVersion major) const;

    // Appends the installed applications of the major version; reports the search's error once.
    void searchNow(MajorVersion major, OnSearchResult const& onResult);
    // Has the setups of the major version fetched and appends them; reports the progress every
    // 200 ms, 100 at the end, then the error once.
    void updateNow(MajorVersion major, OnProgress const& onProgress, OnSearchResult const& onResult);
    // Starts the application of the major version with " --SessionId <ID>" after its start
    // parameters. 100523 without such an application and hx_WrongName for an ID other than eight
    // digits: returned and posted to onStarted with process id 0, nothing started. Otherwise 0, and
    // the execute service's answer reaches onStarted from the thread pool.
    hx::ErrorID switchTo(MajorVersion major, std::string const& sessionId, OnStarted const& onStarted);
    // Runs the setup of the major version and reports once it has ended, or with 100507 once the
    // wait limit passed (the setup is left running); 100523 as switchTo.
    hx::ErrorID performSetup(MajorVersion major, OnStarted const& onDone);
    // A copy with " --SessionId " and the ID appended to the start parameters.
    static EntryPoint completeStartParams(EntryPoint const& entry, std::string const& sessionId);
    // Starts the entry with its own start parameters.
    void run(EntryPoint const& entry, OnStarted const& onStarted);

    static vorna::COMPONENT_ROLE role() { return vorna::guest; }
    static vorna::COMPONENT_ROLE setupRole() { return vorna::guestSetup; }

    // For tests: the wait limit of performSetup.
    void setSetupWaitLimit(uint32_t ms) { mSetupWaitMs = ms; }

private:
    SmartPtr<hx::threading::ThreadInfo> ownThread();
    using Timer = std::shared_ptr<hx::time::PeriodicTimer>;

    // The entry that answers for the major version in the list, or null.
    EntryPoint const* find(EntryPoints const& list, MajorVersion major) const;
    // (major.10000.0.0, major.0.0.0): the highest accepted version first.
    static vorna::VersionRange rangeOf(MajorVersion major);
    void onFoundUpdates(
        hx::ErrorID error, ::service::UpdateService::EntryPoints const& found, OnSearchResult const& onResult);
    void onFoundSetups(hx::ErrorID error, ::service::UpdateService::EntryPoints const& found, Timer const& timer,
        OnProgress const& onProgress, OnSearchResult const& onResult);
    void forewardProgress(OnProgress const& onProgress);
    // Posts (error, 0) to onStarted on this thread.
    void refuseLater(hx::ErrorID error, OnStarted const& onStarted);
    static void beginAwaitStop(hx::ErrorID error, int64_t pid, uint32_t waitMs, OnStarted const& onDone);
    static void awaitStop(hx::ErrorID error, int64_t pid, uint32_t waitMs, OnStarted const& onDone);

    SmartPtr<::service::ExecuteService> mExecuteService;
    SmartPtr<::service::UpdateService> mUpdateService;
    SmartPtr<Configuration> mConfiguration;
    EntryPoints mFoundApps;
    EntryPoints mFoundSetups;
    uint32_t mSetupWaitMs = cSetupWaitMs;
};

} // namespace application::dm
