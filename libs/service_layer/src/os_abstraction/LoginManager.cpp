#include "os_abstraction/LoginManager.h"

#include "threading/unix/Spawn.h"

namespace service {

namespace {

class SystemRunner : public LoginManagerRunner {
public:
    int run(std::vector<std::string> const& arguments) override
    {
        hx::threading::unix_tools::SpawnRequest request;
        request.arguments = arguments;
        return hx::threading::unix_tools::runToEnd(request);
    }
};

} // namespace

std::shared_ptr<LoginManagerRunner> systemLoginManagerRunner()
{
    return std::make_shared<SystemRunner>();
}

std::vector<std::string> lockSessionCommand(std::string const& session)
{
    return { "loginctl", "--no-ask-password", "lock-session", session };
}

std::vector<std::string> terminateSessionCommand(std::string const& session)
{
    return { "loginctl", "--no-ask-password", "terminate-session", session };
}

std::vector<std::string> rebootCommand()
{
    return { "systemctl", "--no-ask-password", "reboot" };
}

} // namespace service
