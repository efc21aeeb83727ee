#include "system_info/SystemInfoServices.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "threading/ThreadCheck.h"
#include "threading/ThreadObj.h"

namespace service {

namespace {

// The failure goes to the owner's queue, so the caller never sees it inside its own call.
void postNotImplemented(
    hx::SingleThreadPolicy const& owner, FailureCallback const& onFailure, [[maybe_unused]] char const* entry)
{
    HX_CHECK_THREAD(owner.isOnBoundThread(), owner.boundThread(), entry);
    hx::threading::ThreadObj* thread = owner.getThreadObj();
    if (!thread) {
        HX_LOG(LogError) << "system information: the service has no thread to answer on" << std::endl;
        return;
    }
    thread->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
        hx::delegate::bind_w_args<hx::ErrorID>(onFailure, hx::vorna_NotImplemented)));
}

} // namespace

void SystemInfoServerServiceImpl::set(ProcessFactory const&)
{
    checkThread("SystemInfoServerServiceImpl::set");
}

hx::ErrorID SystemInfoServerServiceImpl::gatherSystemInformation(
    std::function<void(hx::mem::MemoryAtomList const&)> const&, FailureCallback const& onFailure)
{
    postNotImplemented(*this, onFailure, "SystemInfoServerServiceImpl::gatherSystemInformation");
    return hx::NoError;
}

void SystemInfoClientServiceImpl::set(ProcessFactory const&)
{
    checkThread("SystemInfoClientServiceImpl::set");
}

void SystemInfoClientServiceImpl::showSystemInfo(std::string const&, FailureCallback const& onFailure)
{
    postNotImplemented(*this, onFailure, "SystemInfoClientServiceImpl::showSystemInfo");
}

} // namespace service
