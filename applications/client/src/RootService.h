// The root service: the program started with privilege 0, headless, as root. It serves on its
// local IPC server (service::IPC_ServiceServer, the socket every local user reaches) exactly the
// calls that users' processes route to it: the remote host's settings with the settings-password
// check, the all-users values, this computer's record (RootServiceCalls.h) and the execute
// service's four root-rights calls. Nothing else of the program is offered there.
//
// The client start template calls start() in its IPC set-up for privilege 0, instead of the
// per-user IPC server and client, after its domain model and root objects exist. Main thread.
#pragma once

#include "ErrorID.h"

namespace hx {
class commandLineInterface;
} // namespace hx

namespace service {
class ServiceRepository;
} // namespace service

namespace application::service {
class DO_Repository;
} // namespace application::service

namespace application::controller::RootService {

// `rightToLife` is the instance observer's answer. Not root: sl_InsufficientRights, logged, and
// nothing listens. Without the right to run, nothing listens either (the instance that runs keeps
// its socket) and the answer is NoError: the run step reports it. Otherwise the server listens and
// offers the calls; hx_CouldNotStartService, logged, when it cannot listen or the model lacks the
// configuration or the execute service.
hx::ErrorID start(
    ::service::ServiceRepository& services, application::service::DO_Repository& objects, hx::ErrorID rightToLife);

// Whether the process's parsed command line starts the root service, which must not open a
// display even when DISPLAY is set.
bool startsRootService(hx::commandLineInterface& commandLine);

} // namespace application::controller::RootService
