#include "applet/RH_InquiryChecks.h"

#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/user/User.h"

SmartPtr<application::dm::LoggedOnUser> RH_InquiryChecks::loggedOnMember(
    SmartPtr<application::dm::LocalComputerInquiryImpl> const& membership)
{
    if (!membership || !membership->withinActiveInquiry())
        return nullptr;
    SmartPtr<application::dm::User> const member = membership->myselfWithinInquiry();
    if (!member || !member->isLoggedOnUser())
        return nullptr;
    return hx::smart_ptr::dynamic_pointer_cast<application::dm::LoggedOnUser>(member);
}

bool RH_InquiryChecks::isValidFor(SmartPtr<application::dm::InquiryRdModelProjection> const& request,
    SmartPtr<application::dm::LoggedOnUser> const& user)
{
    return request && !request->isFinished() && !request->isErased() && user && request->isClientOfInquiry(user)
        && user->isLoggedOnUser();
}
