#include "domainmodel/session/SessionName.h"

#include "domainmodel/inquiry/Inquiry.h"

#include <algorithm>

namespace application::dm {

InquiryIdentity SessionName::inquiryIdentity() const
{
    checkThread("SessionName::inquiryIdentity");
    InquiryIdentity identity;
    identity.assign(get(Key_Inquiry));
    return identity;
}

bool SessionName::hasInquiryName() const
{
    checkThread("SessionName::hasInquiryName");
    ServerDO::Keys const keys = get();
    return std::find(keys.begin(), keys.end(), Key_Inquiry) != keys.end();
}

void SessionName::set(SmartPtr<Inquiry> const& inquiry)
{
    checkThread("SessionName::set");
    if (inquiry)
        setExpiringKey(Key_Inquiry, inquiry->getIdentity());
}

} // namespace application::dm
