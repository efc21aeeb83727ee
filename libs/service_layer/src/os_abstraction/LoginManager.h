// The seam between the OS abstraction and logind: the session actions (lock the screen, log the
// user off, restart the machine) are commands of logind's tools, run from an argument vector by a
// LoginManagerRunner. The system's runner starts them with "--no-ask-password" so they never
// wait for a password prompt; tests put a fake in place, so they never lock, log off or reboot.
// Runners are called on the caller's thread and block until the command has ended.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace service {

class LoginManagerRunner {
public:
    virtual ~LoginManagerRunner() = default;
    // Runs the command; its exit status, or -1 when it could not run or ended by a signal.
    virtual int run(std::vector<std::string> const& arguments) = 0;
};

std::shared_ptr<LoginManagerRunner> systemLoginManagerRunner();

// The commands of the three actions for a logind session name.
std::vector<std::string> lockSessionCommand(std::string const& session);
std::vector<std::string> terminateSessionCommand(std::string const& session);
std::vector<std::string> rebootCommand();

} // namespace service
