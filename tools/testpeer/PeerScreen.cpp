/*
 * Keeps the address the url getters return, storing it before notifyChange so that listeners read
 * the new one.
 */
#include "PeerScreen.h"

#include "service/ServiceRepository.h"

namespace testpeer {

void PeerScreen::show(sl::Url const& address)
{
    mAddress = address;
    notifyChange();
}

void PeerScreen::enterInto(::service::ServiceRepository& services)
{
    services.registerType(cServiceName, SmartPtr<::service::Service>(new PeerScreen()));
}

} // namespace testpeer
