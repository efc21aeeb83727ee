// The remote host's restart, as the tray's restart item and the remote host's settings ask for it:
// this program started with administrator rights as the restarter, which restarts the service and
// the logged-on user's agent. A start that fails is logged ("ServiceRestart Problem - "); nothing
// else is told. Returns at once; any thread that may reach the execute service.
#pragma once

namespace service {
class ServiceRepository;
} // namespace service

namespace application::presentation {

// Without an execute service the failure is logged as hx_CouldNotStartService.
void restartRemoteHostService(::service::ServiceRepository* services);

} // namespace application::presentation
