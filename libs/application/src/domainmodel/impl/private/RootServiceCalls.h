// What the root service offers of the domain model on its local IPC server, registered at once by
// the service's start: the remote host's settings (RemoteHostSettingsCalls.h) and the all-users
// values (SharedSettingsCalls.h) over one store of the remote host's file and one check of its
// settings password (SettingsPasswordGate.h), and this computer's
// record (ComputerRecordCalls.h) over the machine's secrets and `settings`, which hold the
// computer's name and its access password. Each call decides itself whom it answers.
//
// Called on the service server's thread before it takes connections; the calls run there.
#pragma once

#include "delegate/SmartPtr.h"

namespace service {
class IPC_ServiceServer;
} // namespace service

namespace application::dm {

class Configuration;

namespace RootServiceCalls {

void serve(::service::IPC_ServiceServer& server, SmartPtr<Configuration> const& settings);

} // namespace RootServiceCalls
} // namespace application::dm
