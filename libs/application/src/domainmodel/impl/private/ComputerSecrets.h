// application::dm::ComputerSecrets: this computer's record as the process that owns the machine's
// secrets keeps it: the lock code in the all-users secrets file (0600, root's on a machine with the
// service, the user's own copy without it), the computer's name and the access password in the
// settings. The root service answers its calls from it; a process on a machine without the service
// uses it directly.
//
// Belongs to the thread that creates it (checked in debug builds).
#pragma once

#include "domainmodel/impl/private/ComputerRecordCalls.h"

#include "delegate/SmartPtr.h"
#include "policies/CallPolicy.h"

#include <memory>

namespace application::dm {

class AllUsersSecrets;
class Configuration;

class ComputerSecrets : public hx::SingleThreadPolicy {
public:
    static constexpr char const* cLockCodeKey = "computerLockCode";

    explicit ComputerSecrets(SmartPtr<Configuration> const& settings);

    ComputerRecordCalls::Machine machine() const;

private:
    SmartPtr<Configuration> mSettings;
    std::shared_ptr<AllUsersSecrets> mSecrets;
};

} // namespace application::dm
