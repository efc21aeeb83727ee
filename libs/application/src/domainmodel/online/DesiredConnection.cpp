#include "domainmodel/online/DesiredConnection.h"

#include "network/NetworkConnectionService.h"

namespace application::dm {

CurrentOnlineState DesiredConnection::getCurrentConnectionState() const
{
    hx::SingleThreadPolicy::checkThread("DesiredConnection::getCurrentConnectionState");
    return mCurrentState;
}

CurrentOnlineState DesiredConnection::getDesiredConnectionState() const
{
    hx::SingleThreadPolicy::checkThread("DesiredConnection::getDesiredConnectionState");
    return mDesiredState;
}

hx::ErrorID DesiredConnection::lastError() const
{
    hx::SingleThreadPolicy::checkThread("DesiredConnection::lastError");
    return mLastError;
}

::service::ProxySettings DesiredConnection::lastUsedProxy() const
{
    hx::SingleThreadPolicy::checkThread("DesiredConnection::lastUsedProxy");
    return mNetwork ? mNetwork->lastUsedProxy() : ::service::ProxySettings();
}

void DesiredConnection::setDesiredConnectionState(CurrentOnlineState state)
{
    hx::SingleThreadPolicy::checkThread("DesiredConnection::setDesiredConnectionState");
    if (state == mDesiredState)
        return;
    mDesiredState = state;
    notifyChange();
    if (state == ONLINE)
        connect();
    else if (state == OFFLINE)
        disconnect();
}

void DesiredConnection::setCurrentConnectionState(CurrentOnlineState state, hx::ErrorID error)
{
    hx::SingleThreadPolicy::checkThread("DesiredConnection::setCurrentConnectionState");
    if (state == mCurrentState && error == mLastError)
        return;
    mCurrentState = state;
    mLastError = error;
    notifyChange();
}

} // namespace application::dm
