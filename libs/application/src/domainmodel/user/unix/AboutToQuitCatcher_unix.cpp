#include "domainmodel/user/unix/AboutToQuitCatcher_unix.h"

#include "domainmodel/user/User.h"

#include "FullLog.h"
#include "threading/ThreadObj.h"

namespace application::dm {

AboutToQuitCatcher::AboutToQuitCatcher(LoggedOnUser* user)
{
    hx::threading::ThreadObj* const home = user->getThreadObj();
    mToUser.connect(user, &LoggedOnUser::changeSubLifeSignAfterReceivingAboutToQuitSignal,
        home ? home->getInfo() : SmartPtr<hx::threading::ThreadInfo>());
}

void AboutToQuitCatcher::onAboutToQuit()
{
    HX_LOG(LogProfile) << "aboutToQuit: got the signal - set subLifeSign of loggedOnUser to 'LoggedOff'" << std::endl;
    mToUser(cSubLifeSignLoggedOff);
}

} // namespace application::dm
