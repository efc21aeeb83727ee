#include "domainmodel/session/SessionName.h"

namespace application::dm {

InquiryIdentity SessionName::inquiryIdentity() const
{
    InquiryIdentity identity;
    identity.assign(get("Inquiry"));
    return identity;
}

} // namespace application::dm
