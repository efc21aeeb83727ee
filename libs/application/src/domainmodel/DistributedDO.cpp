#include "domainmodel/DistributedDO.h"

#include <functional>

namespace application::dm {

DistributedDO::~DistributedDO()
{
    disconnect_all();
}

void DistributedDO::onCreationDone()
{
    DistributedDO_Base::onCreationDone();
}

void DistributedDO::onShutdownBegin()
{
    DistributedDO_Base::onShutdownBegin();
    disconnect_all();
}

void DistributedDO::postFailure(OnFailure const& onFailure, hx::ErrorID error)
{
    SmartPtr<hx::delegate::Foo_w_ArgsBase> task(
        hx::delegate::bind_w_args(std::function<void(hx::ErrorID)>(onFailure), error));
    hx::threading::post2current(task);
}

::service::middleware::Addr DistributedDO::fooAddr(std::string const& name) const
{
    ::service::middleware::Addr addr(getAddr());
    addr.method = ::service::middleware::Addr::trim(name);
    return addr;
}

} // namespace application::dm
