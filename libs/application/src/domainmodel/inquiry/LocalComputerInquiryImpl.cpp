#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"

#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/user/User.h"

namespace application::dm {

SmartPtr<InquiryRdModelProjection> LocalComputerInquiryImpl::currentInquiry() const
{
    return nullptr;
}

SmartPtr<User> LocalComputerInquiryImpl::myselfWithinInquiry() const
{
    return nullptr;
}

std::string LocalComputerInquiryImpl::sessionControllerHome() const
{
    return {};
}

} // namespace application::dm
