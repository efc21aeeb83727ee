#include "block_device/BasicObjectProxy.h"

#include "FullLog.h"
#include "presentation/SerializationContext.h"

namespace service::block_device::detail {

namespace {

// The channel value of a call that no message brought.
constexpr int32_t cNoChannel = -2;

} // namespace

LocalCallScope::LocalCallScope()
{
    sl::SerializationContext::GetSerializationContext()->mChannels.push_back(cNoChannel);
}

LocalCallScope::~LocalCallScope()
{
    sl::SerializationContext::GetSerializationContext()->mChannels.pop_back();
}

void logUnregisteredTransaction(int transactionId)
{
    HX_LOG(LogError) << "received an unregistered  transactionId: " << transactionId << std::endl;
}

} // namespace service::block_device::detail
