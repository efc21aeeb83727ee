#include "domainmodel/computer/LocalComputer.h"

#include "domainmodel/computer/Computer.h"
#include "domainmodel/user/User.h"

namespace application::dm {

// A local computer that knows no record knows none of what hangs on it.

std::string LocalComputer::displayName() const
{
    return {};
}

SmartPtr<LoggedOnUser> LocalComputer::loggedOnUserPtr() const
{
    return nullptr;
}

SmartPtr<ConsoleUser> LocalComputer::consoleUserPtr() const
{
    return nullptr;
}

SmartPtr<LocalComputerInquiryImpl> LocalComputer::localComputerInquiry() const
{
    return nullptr;
}

bool LocalComputer::hasActiveFileTransfers() const
{
    return false;
}

hx::ErrorID LocalComputer::fileTransferWriteError() const
{
    return hx::NoError;
}

} // namespace application::dm
