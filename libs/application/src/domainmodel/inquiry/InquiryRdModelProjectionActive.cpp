#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"

#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"

namespace application::dm {

InquiryRdModelProjectionActive::~InquiryRdModelProjectionActive() = default;

void InquiryRdModelProjectionActive::set(SmartPtr<Inquiry> const& inquiry)
{
    mInquiry = inquiry;
}

void InquiryRdModelProjectionActive::set(Chats const& chats)
{
    mChats = chats;
}

void InquiryRdModelProjectionActive::set(SmartPtr<LoggedOnUser> const& customer)
{
    mCustomer = customer;
}

void InquiryRdModelProjectionActive::set(SmartPtr<Supporter> const& supporter)
{
    mSupporter = supporter;
}

void InquiryRdModelProjectionActive::set(SmartPtr<Session> const& session)
{
    mSession = session;
}

void InquiryRdModelProjectionActive::set(SmartPtr<InquiryDescription> const& description)
{
    mDescription = description;
}

void InquiryRdModelProjectionActive::set(SmartPtr<Chat> const& notes)
{
    mNotes = notes;
}

InquiryIdentity InquiryRdModelProjectionActive::identity() const
{
    InquiryIdentity identity;
    if (mInquiry)
        identity.assign(mInquiry->getIdentity());
    return identity;
}

bool InquiryRdModelProjectionActive::isNew() const
{
    return mInquiry && !mInquiry->wasOrIsAssigned();
}

} // namespace application::dm
