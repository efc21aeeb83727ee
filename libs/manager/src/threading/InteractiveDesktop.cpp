#include "threading/InteractiveDesktop.h"

#include "threading/LogonSession.h"
#include "threading/ThreadCheck.h"
#include "threading/UserToken.h"

namespace hx::threading {

InteractiveDesktopLCI* (*InteractiveDesktopLCI::gGetSingletonFoo)(pthread_t)
    = &InteractiveDesktop::createInteractiveDesktopObj;

CreateLockableType<std::map<pthread_t, std::unique_ptr<InteractiveDesktop>>>
    InteractiveDesktop::gInteractiveDesktopSingletons;

InteractiveDesktop::InteractiveDesktop(pthread_t owner)
    : mOwner(owner)
{
    UserDesktop::GetCurrentDesktopName(mCurrentDesktopName);
    // Another thread may ask for the owner's object first (a persistable object asks for the layer
    // timer's); the owner's own next switch then does it.
    if (pthread_equal(owner, pthread_self()))
        switchToInputDesktop();
}

bool InteractiveDesktop::isWithinCorrectSession() const
{
    return isRunningAsRemoteSession(getStartSession()) || getConsoleSession() == getStartSession();
}

bool InteractiveDesktop::switchToInputDesktop()
{
    HX_CHECK_THREAD(pthread_equal(mOwner, pthread_self()), mOwner, "InteractiveDesktop::switchToInputDesktop");
    if (!isWithinCorrectSession()) {
        mInputDesktopValid = false;
        return false;
    }
    std::string input;
    UserDesktop::GetInputDesktopName(input);
    if (UserDesktop::IsInputDesktopSelected()) {
        mInputDesktopValid = true;
        if (getCurrentDesktopName() != input)
            mCurrentDesktopName = input;
    } else {
        UserDesktop::SelectInputDesktop();
        mInputDesktopValid = UserDesktop::IsInputDesktopSelected();
        if (mInputDesktopValid)
            mCurrentDesktopName = input;
    }
    return isInputDesktopValid();
}

bool InteractiveDesktop::responsibleForInteractiveDesktop() const
{
    return isWithinCorrectSession() && isInputDesktopValid();
}

bool InteractiveDesktop::responsibleForSecuredDesktops() const
{
    return isRunningAsService() && isWithinCorrectSession();
}

InteractiveDesktopLCI* InteractiveDesktop::createInteractiveDesktopObj(pthread_t thread)
{
    ScopedLock guard(gInteractiveDesktopSingletons);
    auto& slot = gInteractiveDesktopSingletons[thread];
    if (!slot)
        slot = std::make_unique<InteractiveDesktop>(thread);
    return slot.get();
}

} // namespace hx::threading
