/*
 * Builds one store and one password gate and hands the same pair to both groups of settings calls,
 * so a wrong password given to one group also delays that user's next try in the other.
 */
#include "domainmodel/impl/private/RootServiceCalls.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/impl/private/ComputerRecordCalls.h"
#include "domainmodel/impl/private/ComputerSecrets.h"
#include "domainmodel/impl/private/RemoteHostSettings.h"
#include "domainmodel/impl/private/RemoteHostSettingsCalls.h"
#include "domainmodel/impl/private/SettingsPasswordGate.h"
#include "domainmodel/impl/private/SharedSettingsCalls.h"

#include <memory>

namespace application::dm::RootServiceCalls {

void serve(::service::IPC_ServiceServer& server, SmartPtr<Configuration> const& settings)
{
    SmartPtr<RemoteHostSettings> const remoteHost = RemoteHostSettings::createWithoutIPC_Support();
    // Has to be owned by a shared_ptr: the gate's pool tasks and timers find it again through
    // weak_from_this().
    auto const gate = std::make_shared<SettingsPasswordGate>(remoteHost);
    RemoteHostSettingsCalls::serve(server, remoteHost, gate);
    SharedSettings::serve(server, remoteHost, gate);
    ComputerRecordCalls::serve(server, ComputerSecrets(settings).machine());
}

} // namespace application::dm::RootServiceCalls
