// application::dm::PeriodicUpdaterForRemoteHost: the remote host's self-update, a local singleton
// of the remote host started by the service as an interactive process. It follows the running
// program's periodic updater and, once the local computer knows it, this computer's record: on
// every change with an update found it starts the first found update with " /S" appended when the
// record's "UpdateBehaviour" is 0 (one installation at a time), and writes the update's version as
// the record's "CurrentAvailableVersion" whatever the behaviour. What it starts is only what the
// update service installed: an archive whose SHA-256 and length did not match its update
// description was refused before it was unpacked (ArchiveCheck.h).
//
// Lives on the domain model's thread; every entry checks it. No lock.
#pragma once

#include "domainmodel/DomainObject.h"

#include "ErrorID.h"
#include "StartVocabulary.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"

#include <cstdint>
#include <string>

namespace application::dm {

class Computer;
class LocalComputer;
class PeriodicUpdater;

class PeriodicUpdaterForRemoteHost : public DomainObjectTraits<DomainObjectBehaviour::LocalObject>,
                                     public hx::delegate::CallBack {
public:
    static constexpr char const* cSilentSetup = " /S";

    static std::string type() { return "PeriodicUpdaterForRemoteHost"; }
    // Only a process the service started as an interactive one updates the remote host.
    static bool isPrivilegeSufficient(tavolux::PrivilegeOfProcess privilege);

    ~PeriodicUpdaterForRemoteHost() override;
    std::string getType() const override { return type(); }
    void onCreationDone() override;
    void onShutdownBegin() override;

    void set(SmartPtr<PeriodicUpdater> const& updater);
    SmartPtr<LocalComputer> localComputer() const;
    bool isInstallRunning() const { return mInstallRunning; }

private:
    void onWaitForComputer();
    void onModelChanged();
    void updateIfRemoteHostAndAutomaticAllowed();
    void noteAvailableVersionInComputer();
    void onSetupInstallResult(hx::ErrorID error, int64_t processId);
    SmartPtr<Computer> computer() const;

    SmartPtr<PeriodicUpdater> mUpdater;
    bool mInstallRunning = false;
    bool mFollowingComputer = false;
};

} // namespace application::dm
