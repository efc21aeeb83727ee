#include "recording/RecorderControlObject.h"

#include "FullLog.h"
#include "presentation/AddressLabel.h"
#include "presentation/SerializationContext.h"

namespace service::recording {

RecorderControlObject::RecorderControlObject() = default;

RecorderControlObject::~RecorderControlObject()
{
    disconnect_all();
}

bool RecorderControlObject::refusedFromChannel(char const* what) const
{
    int32_t const channel = sl::SerializationContext::PeekCurrentChannel();
    if (channel < 0)
        return false;
    HX_LOG(LogWarning) << what << " of the recorder's control object '" << getInstanceName() << "' from channel "
                       << channel << " refused: only the recorder writes it" << std::endl;
    return true;
}

void RecorderControlObject::SetSlotsRequest(unsigned int transactionId, messaging::SlotMap const& changes)
{
    if (!refusedFromChannel("a slot change")) {
        SharedPropertyServer::SetSlotsRequest(transactionId, changes);
        return;
    }
    remoteInvoke(sl::AddressLabel(sl::SerializationContext::PeekCurrentChannel()),
        &messaging::SharedPropertyRMI::OnSetSlotResponse, transactionId, hx::sl_ConnectionRefused);
}

void RecorderControlObject::ClearRequest()
{
    if (!refusedFromChannel("a clear"))
        SharedPropertyServer::ClearRequest();
}

void RecorderControlObject::configureLifeTimeRequest(bool stayAlive)
{
    // A peer that switched the flag off would own the object: its leaving would end the recorder's
    // own subscription.
    if (!refusedFromChannel("a lifetime change"))
        SharedPropertyServer::configureLifeTimeRequest(stayAlive);
}

} // namespace service::recording
