// The fixture of the single-instance observer's tests: observers made and ended on one owner
// thread, and the lock folders moved into fresh temporary folders (the runtime folder for a user's
// locks, the stand-in of "/run/" for root's).
#pragma once

#include "process/InstanceLockFiles.h"
#include "process/ProcessRightToLifeObserver.h"

#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"
#include "time/LayerTimer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace rtl_test {

constexpr auto cSession = hx::threading::SessionId1; // stands for session 0
char const* const cName = "client";

class RightToLife : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Observers end on the worker that made them.
        hx::test::runOn(mWorker, [this] { mObservers.clear(); });
        hx::time::LayerTimer::releaseSingleton();
    }

    service::ProcessRightToLifeObserver& make(tavolux::PrivilegeOfProcess privilege, std::string const& name = cName,
        hx::threading::LOGON_SESSION_ID session = cSession)
    {
        hx::test::runOn(mWorker, [&] {
            mObservers.push_back(std::make_unique<service::ProcessRightToLifeObserver>(session, name, privilege));
        });
        return *mObservers.back();
    }

    hx::ErrorID enforce(
        service::ProcessRightToLifeObserver& observer, service::ProcessRightToLifeObserver::OnRightLost lost = {})
    {
        hx::ErrorID result = hx::NoError;
        hx::test::runOn(mWorker, [&] { result = observer.tryEnforceMyRightToLife(lost); });
        return result;
    }

    void end(service::ProcessRightToLifeObserver& observer)
    {
        hx::test::runOn(
            mWorker, [&] { std::erase_if(mObservers, [&](auto const& held) { return held.get() == &observer; }); });
    }

    // Where this process's lock of that kind lies: root's in the machine folder.
    std::string lockFile(tavolux::PrivilegeOfProcess privilege, std::string const& name = cName) const
    {
        std::string const folder = ::geteuid() == 0 ? service::machineLockFolder() + "/" : mRuntime.dir();
        return folder + service::specificSessionMutexName(0, name, privilege);
    }

    hx::test::TempDir mRuntime;
    hx::test::ScopedEnv mRuntimeEnv { "XDG_RUNTIME_DIR", mRuntime.path().c_str() };
    // Other accounts reach it as they reach /run, so not below a private TMPDIR.
    hx::test::TempDir mRun { "/tmp" };
    hx::test::ScopedEnv mRunEnv { "HX_RUNTIME_DIR", mRun.path().c_str() };
    hx::test::Worker mWorker { "owner" };
    std::vector<std::unique_ptr<service::ProcessRightToLifeObserver>> mObservers;
};

} // namespace rtl_test
