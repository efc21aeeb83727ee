/*
 * Flips one connected flag and notifies observers only on a real change, so repeating either call
 * is silent; connect calls neither callback, whatever the outcome.
 */
#include "process/IPC_ConnectionService.h"

namespace service {

IPC_ConnectionService::~IPC_ConnectionService() = default;

void IPC_ConnectionService::connect(sl::Url_w_SSH_Auth const&, ProxySettings const&, OnSuccess const&, OnFailure const&)
{
    checkThread("IPC_ConnectionService::connect");
    if (mConnected)
        return;
    mConnected = true;
    notifyChange();
}

void IPC_ConnectionService::disconnect()
{
    checkThread("IPC_ConnectionService::disconnect");
    if (!mConnected)
        return;
    mConnected = false;
    notifyChange();
}

} // namespace service
