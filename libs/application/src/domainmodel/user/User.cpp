#include "domainmodel/user/User.h"

namespace application::dm {

void User::onCreationDone()
{
    DistributedDO::onCreationDone();
    registerFunction("joinInquiry", &User::joinInquiry);
    registerFunction("downloadFrom", &User::downloadFrom);
    registerFunction("uploadTo", &User::uploadTo);
    registerFunction("checkForExistingFiles", &User::checkForExistingFiles);
    registerFunction("doYouKnowThisUserWithRootRights", &User::doYouKnowThisUserWithRootRights);
    registerFunction("startUpdate", &User::startUpdate);
}

bool User::isSupporter() const
{
    return getType() == "Supporter";
}

bool User::isLoggedOnUser() const
{
    return getType() == "LoggedOnUser";
}

bool User::isConsole() const
{
    return getType() == "ConsoleUser";
}

bool User::mainLifeSignEquals(LifeSignOfUser a, LifeSignOfUser b)
{
    return (uint32_t(a) & 0xFFFFu) == uint32_t(b);
}

bool User::subLifeSignIs(LifeSignOfUser a, LifeSignOfUser b)
{
    return (uint32_t(a) & uint32_t(b) & 0xFFFF0000u) == uint32_t(b);
}

} // namespace application::dm
