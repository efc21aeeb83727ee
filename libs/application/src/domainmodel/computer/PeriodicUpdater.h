// application::dm::PeriodicUpdater: the list of available updates for one component role and one
// range of accepted versions. It asks the update service for the packages at the settings' update
// address right after creation, then every update period, and at the next tick after the update
// address, the update period or the network connection state changed. Callers read the entry
// points of the last successful search, follow its changes through the change notification and
// start an entry through the execute service. The check for a due search keeps its one-second
// period but wakes no thread before the search is due (looked at once a minute at least, so a
// changed clock delays a search by a minute at most).
//
// A failed search keeps the previous list and is not repeated earlier than a period later. The
// install operations only pass the entry on; the execute service's answer reaches the caller's
// callback unchanged, and nothing of an installation is kept.
//
// Lives on the main thread: the timers, the change notifications of the settings and the network
// service, and the update service's answer all run there; every entry checks it. No lock.
#pragma once

#include "domainmodel/DateTime.h"
#include "domainmodel/DomainObject.h"

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "time/PeriodicTimer.h"
#include "transport/Url.h"
#include "update/UpdateService.h"
#include "vorna/VersionInfo.h"
#include "vorna/VornaEnums.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace service {
class ExecuteService;
class NetworkConnectionService;
} // namespace service

namespace application::dm {

class Configuration;

class PeriodicUpdater : public DomainObjectTraits<DomainObjectBehaviour::LocalObject>, public hx::delegate::CallBack {
public:
    using EntryPoint = ::service::IUpdateComponent::EntryPoint;
    using EntryPoints = ::service::UpdateService::EntryPoints;
    using OnSearched = std::function<void(hx::ErrorID)>;
    using OnInstalled = std::function<void(hx::ErrorID, int64_t)>;

    static std::string type() { return "PeriodicUpdater"; }

    ~PeriodicUpdater() override;
    std::string getType() const override { return type(); }
    void onCreationDone() override;
    void onShutdownBegin() override;

    // The creator's set-up, before creation is done: (highest, lowest) accepted version, the role.
    void set(vorna::VersionRange const& versions);
    void set(vorna::COMPONENT_ROLE const& role);

    EntryPoints const& getUpdates() const;
    bool hasUpdates() const;
    vorna::VersionRange const& acceptedVersions() const;
    vorna::COMPONENT_ROLE role() const;
    bool isUpdateIntervallElapsed() const;

    // One search at once; the schedule stays as it is. An empty callback is allowed. Without an
    // update service or settings the answer is hx_NotInitialized.
    void searchNow(OnSearched const& callback);
    void restartUpdateIntervall();
    void resetUpdateIntervall();

    // The entry's start parameters are followed directly by `extra`, without a separator.
    void installUpdates(EntryPoint const& entry, OnInstalled const& callback);
    void installUpdatesAsAdminIfPossible(
        EntryPoint const& entry, std::string const& extra, OnInstalled const& callback);
    void installUpdatesAsAdmin(EntryPoint const& entry, std::string const& extra, OnInstalled const& callback);

private:
    void onCheckForUpdates();
    void pollForExternalChanges();
    void onExternalChanges();
    void searchForUpdates(OnSearched const& callback);
    void onFoundUpdates(hx::ErrorID error, EntryPoints const& found, OnSearched const& callback);
    // Without an execute service the install is answered hx_NotInitialized and -1, on this thread.
    bool refusedWithoutExecuteService(OnInstalled const& callback);
    void postToOwnThread(std::function<void()> task);
    // Now plus the settings' update period.
    DateTime nextCheckFromNow() const;
    // Tells the check's timer when the next search is due.
    void planCheck();

    hx::time::PeriodicTimer mCheckTimer;
    hx::time::PeriodicTimer mPollTimer;
    SmartPtr<::service::UpdateService> mUpdateService;
    SmartPtr<::service::NetworkConnectionService> mNetworkConnection;
    SmartPtr<::service::ExecuteService> mExecuteService;
    SmartPtr<Configuration> mConfiguration;
    vorna::VersionRange mAcceptedVersions;
    vorna::COMPONENT_ROLE mRole = vorna::roleUndefined;
    EntryPoints mUpdates;
    sl::Url mUpdateAddress;
    uint32_t mUpdatePeriod = 0;
    bool mWasConnected = false;
    DateTime mNextCheck { 0, 0 };
};

} // namespace application::dm
