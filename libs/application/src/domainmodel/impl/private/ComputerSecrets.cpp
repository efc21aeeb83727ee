#include "domainmodel/impl/private/ComputerSecrets.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/Identity.h"
#include "domainmodel/impl/private/AllUsersSecrets.h"

namespace application::dm {

ComputerSecrets::ComputerSecrets(SmartPtr<Configuration> const& settings)
    : mSettings(settings)
    , mSecrets(std::make_shared<AllUsersSecrets>())
{
}

ComputerRecordCalls::Machine ComputerSecrets::machine() const
{
    checkThread("ComputerSecrets::machine");
    std::shared_ptr<AllUsersSecrets> const secrets = mSecrets;
    SmartPtr<Configuration> const settings = mSettings;
    ComputerRecordCalls::Machine machine;
    machine.readLockCode = [secrets] {
        secrets->sync();
        return secrets->valueAsString(cLockCodeKey, "");
    };
    machine.writeLockCode = [secrets](std::string const& code) { secrets->setValue(cLockCodeKey, code); };
    machine.storeComputerName = [settings](std::string const& name) {
        if (settings)
            settings->setComputerIdentity(ComputerIdentity(name));
    };
    machine.accessPassword = [settings] { return settings ? settings->getComputerAccessPassword() : std::string(); };
    return machine;
}

} // namespace application::dm
