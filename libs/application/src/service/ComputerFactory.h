// application::service::ComputerFactory: finds this computer's server record when the program has
// connected, or makes it under a free name. The wanted name is the one kept in the settings, else
// the host name. The record is guarded by the machine's lock code, which is secret: the root
// service makes and keeps it (a user's process asks it for the code), and a process on a machine
// without the service keeps its own. The code derived from the network hardware address, which
// others can compute, only opens a record made with it before: it is tried once after the wanted
// name refused the machine's code, and never creates one.
//
// A taken name (dl_WrongLockCode), a type the server does not know (sl_UnknownType) or a name held
// by an entry of another type (sl_WrongType) moves to the next suggestion; a record that vanished
// between look-up and creation (hx_DoesNotExists) tries the same one again. Each try waits longer
// than the one before, and after cMaxAttempts the request fails with the last error: a store that
// refuses every write is not asked without end. After success the settings keep the name used.
//
// Counted; one factory serves one request and holds itself until it reported once, or until the
// facade's destruction ends it without a report. Bound to the facade's thread; no lock.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "policies/CallPolicy.h"
#include "service/DO_Repository.h"
#include "time/OneShotTimer.h"

#include "ErrorID.h"
#include "plumo_rand.h"

#include <cstdint>
#include <functional>
#include <string>

namespace application::dm {
class Computer;
}

namespace application::service {

class ComputerFactory : public hx::smart_ptr::Obj, public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
    using OnCode = std::function<void(std::string const&)>;
    // Gives the machine's lock code for the wanted name, or an error.
    using LockCodeSource = std::function<void(std::string const& name, OnCode const&, OnError const&)>;

    static constexpr int cMaxAttempts = 12;
    static constexpr uint32_t cFirstBackOffMs = 50;
    static constexpr uint32_t cMaxBackOffMs = 2000;

    static SmartPtr<ComputerFactory> create(DO_Repository* facade);
    ~ComputerFactory() override;

    // Reports the computer or an error once; an empty failure callback is allowed. The lock code
    // comes from `source`, by default from the root service or the process's own secrets.
    void createOrFindComputer(DO_Repository::OnFound const& onFound, OnError const& onError,
        SmartPtr<ComputerFactory> const& self, LockCodeSource const& source = nullptr);
    void shutdown();

    // The text before the first "#"; the whole name without one.
    static std::string getRootOf(std::string const& name);
    static bool isRootOf(std::string const& root, std::string const& name);
    // The generator seeded with the CRC-32 of the hardware address plus the attempt.
    static hx::plumo_rand computerSpecificRandGen(std::string const& macAddress, uint32_t attempt);
    // Attempt 0: the root; later ones the root, "#" and digits 0-8, (n + 1) / 2 of them, five from
    // attempt 9 on; every "~" of that text is filled from the attempt's generator.
    static std::string suggestName(std::string const& name, int attempt, std::string const& macAddress);
    // The code a record made before the code was secret was guarded with.
    static std::string derivedLockCode(std::string const& macAddress);
    // The lock code as this process reaches it: the root service's, or its own.
    static LockCodeSource defaultLockCodeSource(DO_Repository* facade);

private:
    explicit ComputerFactory(DO_Repository* facade);

    void onLockCode(std::string const& lockCode);
    void findComputer();
    void onFindFailed(hx::ErrorID error);
    void onDerivedFindFailed(hx::ErrorID error);
    void onOpenComputerFailed(hx::ErrorID error);
    void retryAproveComputerName();
    void onComputerAllocated(SmartPtr<dm::DomainObject> const& found);
    void configureComputer(SmartPtr<dm::Computer> const& computer);
    void notifySuccess();
    void onFailure(hx::ErrorID error);
    std::string macAddress() const;
    void end();

    DO_Repository* mFacade;
    DO_Repository::OnFound mOnFound;
    hx::ErrorID mError = hx::NoError;
    OnError mOnError;
    SmartPtr<ComputerFactory> mSelf;
    SmartPtr<dm::Computer> mComputer;
    // The wanted name, the machine's code, the attempt and the name tried with it.
    std::string mName;
    std::string mLockCode;
    int mAttempt = 0;
    std::string mTried;
    int mTries = 0;
    // A periodic timer makes its first call on the timer's own grid, up to a whole period early.
    hx::time::OneShotTimer mBackOff;
};

} // namespace application::service
