#include "domainmodel/inquiry/InquiryRdModelProjection.h"

#include "domainmodel/user/User.h"

namespace application::dm {

InquiryRdModelProjection::~InquiryRdModelProjection()
{
    disconnect_all();
}

void InquiryRdModelProjection::onShutdownBegin()
{
    disconnect_all();
    DomainObjectTraits::onShutdownBegin();
}

bool InquiryRdModelProjection::isSupportCase(ReasonOfInquiryCreation reason)
{
    return reason == ClientCreatedSupportCase || reason == SupporterCreatedSupportCase
        || reason == SupporterCreatedSupportCaseFromSession;
}

bool InquiryRdModelProjection::isSession(ReasonOfInquiryCreation reason)
{
    return reason == EmptySessionForRemoteAccess_Or_Presentation || reason == SessionForRemoteHostAccess;
}

bool InquiryRdModelProjection::isNamed(SmartPtr<User> const& user, std::string const& name)
{
    return user && user->displayName() == name;
}

} // namespace application::dm
