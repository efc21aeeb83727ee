#include "domainmodel/session/SessionName.h"

#include "domainmodel/inquiry/Inquiry.h"

namespace application::dm {

InquiryIdentity SessionName::inquiryIdentity() const
{
    InquiryIdentity identity;
    identity.assign(get("Inquiry"));
    return identity;
}

void SessionName::set(SmartPtr<Inquiry> const& inquiry)
{
    if (inquiry)
        setExpiringKey("Inquiry", inquiry->getIdentity());
}

} // namespace application::dm
