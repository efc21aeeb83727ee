#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"

#include "domainmodel/DateTime.h"
#include "domainmodel/StoredForm.h"
#include "domainmodel/inquiry/LastingUserDescription.h"
#include "domainmodel/user/Supporter.h"

#include "presentation/Message.h"

namespace application::dm {

SmartPtr<OwnerOfInquiryDescription> OwnerOfInquiryDescription::fromStoredText(std::string const& json)
{
    SmartPtr<OwnerOfInquiryDescription> read(new OwnerOfInquiryDescription());
    if (!readJson(json, [&](sl::Message& message) { read->deserialize(message); }))
        return nullptr;
    return read;
}

namespace {
char const cSupporterType[] = "Supporter";
} // namespace

SmartPtr<OwnerOfInquiryDescription> OwnerOfInquiryDescription::createBySupporter(SmartPtr<Supporter> const& supporter)
{
    SmartPtr<OwnerOfInquiryDescription> made(
        new OwnerOfInquiryDescription(supporter->displayName(), true, UserIdentity(supporter->getAddr())));
    made->mAccountName = supporter->accountName();
    made->mCompanyAccount = supporter->companyAccountIdentity();
    made->mUuid = LastingUserDescription::newUuid();
    return made;
}

std::string OwnerOfInquiryDescription::storedText() const
{
    return dm::storedText(*this);
}

void OwnerOfInquiryDescription::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "OwnerOfInquiryDescription");
    message.WriteString("1.0");
    LastingUserDescription lasting;
    lasting.mUserIdentity = mUserIdentity;
    lasting.mCompanyAccountIdentity = mCompanyAccount;
    lasting.mUserType = mIsSupporter ? cSupporterType : "";
    lasting.mDisplayName = mDisplayName;
    lasting.mStrategy = Follow_Supporter;
    lasting.mUuid = UUID(mUuid);
    lasting.mAccountName = mAccountName;
    lasting.mUserRights = Missing_Privileges;
    lasting.serialize(message);
    DateTime().serialize(message);
}

void OwnerOfInquiryDescription::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType record(message);
    std::string ignored;
    message.ReadString(ignored);
    LastingUserDescription lasting;
    lasting.deserialize(message);
    DateTime joined;
    joined.deserialize(message);
    mCompanyAccount = lasting.companyAccountIdentity();
    mUuid = lasting.uuid();
    mAccountName = lasting.accountName();
    mUserIdentity = lasting.userIdentity();
    mDisplayName = lasting.displayName();
    mIsSupporter = lasting.isSupporter();
}

} // namespace application::dm
