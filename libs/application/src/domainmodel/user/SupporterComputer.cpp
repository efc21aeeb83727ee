// The supporter's process and this computer's server record: looked up on the first connection
// change that finds the server connected, and again on later ones until one look-up succeeded.
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/user/Supporter.h"

#include "FullLog.h"
#include "presentation/LogText.h"
#include "rpc/RpcService.h"

namespace application::dm {

void Supporter::followServerConnection()
{
    // Delivered on this object's thread: the facade and the factory it starts are bound there.
    if (SmartPtr<::service::RpcService> const& rpc = rpcService())
        rpc->changeSignal().connect(this, &Supporter::onNetworkConnectionChanged, ownThread());
    onNetworkConnectionChanged();
}

void Supporter::onNetworkConnectionChanged()
{
    SmartPtr<::service::RpcService> const& rpc = rpcService();
    if (mComputerFound || mSearchingComputer || !mRepository || !rpc || !rpc->isConnected())
        return;
    mSearchingComputer = true;
    hx::delegate::signal<void(SmartPtr<DomainObject> const&)> found;
    found.connect(this, &Supporter::onComputerFound);
    hx::delegate::signal<void(hx::ErrorID)> failed;
    failed.connect(this, &Supporter::onComputerFailed);
    mRepository->createOrFindComputer([found](SmartPtr<DomainObject> const& computer) { found(computer); },
        [failed](hx::ErrorID error) { failed(error); });
}

void Supporter::onComputerFound(SmartPtr<DomainObject> const& found)
{
    if (!hx::smart_ptr::dynamic_pointer_cast<Computer>(found)) {
        HX_LOG(LogWarning) << "supporter " << sl::textForLog(getIdentity())
                           << ": this computer's record found is of another type" << std::endl;
        onComputerFailed(hx::sl_WrongType);
        return;
    }
    mSearchingComputer = false;
    mComputerFound = true;
}

void Supporter::onComputerFailed(hx::ErrorID)
{
    // The factory has logged why; the next connection change tries again.
    mSearchingComputer = false;
}

} // namespace application::dm
