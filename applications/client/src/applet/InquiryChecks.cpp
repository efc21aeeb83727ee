#include "applet/InquiryChecks.h"

#include "applet/InquiryEvents.h"

#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/user/User.h"

#include "FullLog.h"

SmartPtr<application::dm::LoggedOnUser> InquiryChecks::loggedOnMember(
    SmartPtr<application::dm::LocalComputerInquiryImpl> const& membership)
{
    if (!membership || !membership->withinActiveInquiry())
        return nullptr;
    SmartPtr<application::dm::User> const member = membership->myselfWithinInquiry();
    if (!member || !member->isLoggedOnUser())
        return nullptr;
    return hx::smart_ptr::dynamic_pointer_cast<application::dm::LoggedOnUser>(member);
}

bool InquiryChecks::isValidFor(SmartPtr<application::dm::InquiryRdModelProjection> const& request,
    SmartPtr<application::dm::LoggedOnUser> const& user)
{
    return request && !request->isFinished() && !request->isErased() && user && request->isClientOfInquiry(user)
        && user->isLoggedOnUser();
}

application::AppEventPtr InquiryChecks::waitOrSession(SmartPtr<application::dm::LoggedOnUser> const& member,
    SmartPtr<application::dm::InquiryRdModelProjection> const& request)
{
    if (request->isUnclaimed() || request->isReserved())
        return EnterWaitForSupporterEvent::create(member, request);
    if (request->isWithActiveRemoteAccess() || request->isAssigned())
        return EnterInquiryEvent::create(member, request);
    HX_LOG(LogError) << "Mustn't happen!!";
    return nullptr;
}
