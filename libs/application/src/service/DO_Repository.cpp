#include "service/DO_Repository.h"

#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"

namespace application::service {

DO_Repository* DO_Repository::createIsolated_Repository(::service::ServiceRepository* services)
{
    return new DO_Repository(services);
}

DO_Repository::DO_Repository(::service::ServiceRepository* services)
    : mServices(services)
    , mLocalRepo(new LocalDO_Repository(this, services))
{
}

DO_Repository::~DO_Repository()
{
    mOnDestroy();
    // No step of a chained look-up may run on a facade that is going.
    disconnect_all();
    delete mLocalRepo;
}

bool DO_Repository::isConnectedToServer() const
{
    checkThread("DO_Repository::isConnectedToServer");
    SmartPtr<::service::RpcService> const rpc = mServices->instance<::service::RpcService>();
    return rpc && rpc->isConnected();
}

hx::delegate::signal0<void>& DO_Repository::changedConnectionEvent() const
{
    checkThread("DO_Repository::changedConnectionEvent");
    // The registry keeps the service, so its signal outlives this reference.
    return mServices->instance<::service::RpcService>()->changeSignal();
}

void DO_Repository::cleanUpCaches()
{
    mLocalRepo->cleanUpCache();
}

} // namespace application::service
