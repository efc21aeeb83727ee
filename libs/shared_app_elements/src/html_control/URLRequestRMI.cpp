#include "html_control/URLRequestRMI.h"

#include "Reflection.h"

namespace app_elements::window {

void URLRequestRMI::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(
        sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_INTERFACE | sl::IS_SERVER | sl::IS_PROXY | sl::IS_CLIENT);
    SL_METHOD(type, URLRequestRMI, setUriRequest, sl::HOME_CHANNEL);
    SL_PROPERTY(type, URLRequestRMI, mUri);
}

URLRequestRMI::URLRequestRMI() = default;

URLRequestRMI::URLRequestRMI(std::string const& uri)
    : mUri(uri)
{
}

void URLRequestRMI::setUriRequest(std::string const& uri)
{
    hx::threading::ScopedWriteLock lock(this);
    mUri = uri;
}

std::string URLRequestRMI::uri() const
{
    hx::threading::ScopedReadLock lock(const_cast<URLRequestRMI*>(this));
    return mUri;
}

} // namespace app_elements::window
