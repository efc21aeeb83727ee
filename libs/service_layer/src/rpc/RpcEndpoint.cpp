#include "rpc/RpcEndpoint.h"

namespace service::middleware {

RpcEndpoint::~RpcEndpoint()
{
    disconnect_all();
}

void RpcEndpoint::onCreationDone()
{
    mCreated = true;
}

void RpcEndpoint::onShutdownBegin()
{
    mShuttingDown = true;
}

} // namespace service::middleware
