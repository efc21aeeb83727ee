// application::controller::AsServiceRestarter: the start template of the service restarter. The
// remote host's restart actions start the program as root with "--StartMode AsServiceRestarter";
// such an instance restarts the installed remote host and ends. Its run step restarts the root
// service, then the remote host in the desktop session of seat0's active user (none: only the
// service), each with systemctl (found on PATH) from an argument vector, never through a shell,
// and blocks until each has ended. The first command that does not end with 0 stops the restart
// and the program ends with hx_CouldNotStartService; else with hx_Quit. No domain model, no user
// interface.
//
// Main thread, as every template.
#pragma once

#include "startup/Templates/StartupTemplateBase.h"

#include "StartVocabulary.h"

#include <optional>
#include <string>
#include <vector>

namespace application::controller {

class AsServiceRestarter : public StartupTemplateBase {
public:
    using Command = std::vector<std::string>;

    static tavolux::VornaStartMode implements();
    static SmartPtr<IStartupTemplate> create();

    // Merges `error` into the member and reports the member at once.
    void onAppInit(hx::ErrorID error, OnResult const& callback) override;
    // Reports `error` later, restarts, and reports the restart's result at once.
    void onAppRun(hx::ErrorID error, OnResult const& callback) override;

    // The restart: NoError, or hx_CouldNotStartService.
    static hx::ErrorID startInstalledRemoteHost();
    // The commands, in order, for the console user's login name (none: the service's only).
    static std::vector<Command> restartCommands(std::optional<std::string> const& consoleUser);
    // The login name of seat0's active user, its uid in decimal when it has no name; none without
    // such a user.
    static std::optional<std::string> consoleUserName();

private:
    hx::ErrorID mError = hx::NoError;
};

} // namespace application::controller
