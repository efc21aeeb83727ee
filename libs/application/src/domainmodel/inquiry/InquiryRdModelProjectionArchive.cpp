#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"

#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/Session.h"

namespace application::dm {

SmartPtr<Inquiry> InquiryRdModelProjectionArchive::inquiry() const
{
    return nullptr;
}

SmartPtr<Session> InquiryRdModelProjectionArchive::assignedSession() const
{
    return nullptr;
}

} // namespace application::dm
