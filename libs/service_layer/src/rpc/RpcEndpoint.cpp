#include "rpc/RpcEndpoint.h"

namespace service::middleware {

RpcEndpoint::~RpcEndpoint()
{
    disconnect_all();
}

void RpcEndpoint::onCreationDone()
{
    checkThread("RpcEndpoint::onCreationDone");
    mCreated = true;
}

void RpcEndpoint::onShutdownBegin()
{
    checkThread("RpcEndpoint::onShutdownBegin");
    mShuttingDown = true;
}

} // namespace service::middleware
