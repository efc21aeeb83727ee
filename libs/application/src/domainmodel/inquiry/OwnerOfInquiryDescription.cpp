#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"

#include "domainmodel/DateTime.h"
#include "domainmodel/StoredForm.h"
#include "domainmodel/inquiry/LastingUserForm.h"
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
    made->mUuid = LastingUserForm::newUuid();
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
    LastingUserForm lasting;
    lasting.userIdentity = mUserIdentity;
    lasting.companyAccountIdentity = mCompanyAccount;
    lasting.userType = mIsSupporter ? cSupporterType : "";
    lasting.displayName = mDisplayName;
    lasting.strategy = LastingUserForm::cFollowSupporter;
    lasting.uuid = mUuid;
    lasting.accountName = mAccountName;
    lasting.serialize(message);
    DateTime().serialize(message);
}

void OwnerOfInquiryDescription::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType record(message);
    std::string ignored;
    message.ReadString(ignored);
    std::string userIdentity;
    std::string userType;
    std::string displayName;
    {
        sl::Message::ReadComplexType lasting(message);
        std::string versionText;
        message.ReadString(versionText);
        message.ReadString(userIdentity);
        message.ReadString(ignored); // computer
        std::string companyAccount;
        message.ReadString(companyAccount);
        message.ReadString(userType);
        message.ReadString(ignored); // logon path
        message.ReadString(displayName);
        message.ReadString(ignored); // rights
        int session = 0;
        message.ReadSignedInt(session);
        message.ReadString(ignored); // strategy
        std::string uuid;
        message.ReadString(uuid);
        std::string accountName;
        if (StoredVersion(versionText).atLeast("1.1"))
            message.ReadString(accountName);
        mCompanyAccount = CompanyAccountIdentity(companyAccount);
        mUuid = uuid;
        mAccountName = accountName;
    }
    DateTime joined;
    joined.deserialize(message);
    mUserIdentity = UserIdentity(userIdentity);
    mDisplayName = displayName;
    mIsSupporter = userType == cSupporterType;
}

} // namespace application::dm
