/*
 * Wraps a lasting user description and a join time as the owner of a support request, and converts
 * the pair to and from stored text and messages. Questions about who the owner is go to the
 * wrapped description, which is present from construction on; the factories replace it and
 * deserialize keeps it if none was sent.
 */
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"

#include "domainmodel/StoredForm.h"
#include "domainmodel/inquiry/DescriptionProperties.h"
#include "domainmodel/user/Supporter.h"

#include "presentation/Message.h"

namespace application::dm {

OwnerOfInquiryDescription::OwnerOfInquiryDescription(
    std::string displayName, bool isSupporter, UserIdentity userIdentity)
{
    mUser->mDisplayName = std::move(displayName);
    // A non-supporter is stored with an empty type, not with a type name of its own.
    mUser->mUserType = isSupporter ? "Supporter" : "";
    mUser->mUserIdentity = std::move(userIdentity);
}

SmartPtr<OwnerOfInquiryDescription> OwnerOfInquiryDescription::fromStoredText(std::string const& json)
{
    SmartPtr<OwnerOfInquiryDescription> read;
    if (!fromJsonString(json, read))
        return nullptr;
    return read;
}

SmartPtr<OwnerOfInquiryDescription> OwnerOfInquiryDescription::createBySupporter(SmartPtr<Supporter> const& supporter)
{
    SmartPtr<OwnerOfInquiryDescription> made(new OwnerOfInquiryDescription());
    // The join time stays at its default here; callers that know it set it through
    // initialJoinDateTime.
    made->mUser = LastingUserDescription::createByUser(SmartPtr<User>(supporter));
    return made;
}

SmartPtr<OwnerOfInquiryDescription> OwnerOfInquiryDescription::createByRegisteredSupporter(
    std::string const& displayName, std::string const& accountName, CompanyAccountIdentity const& companyAccount)
{
    SmartPtr<OwnerOfInquiryDescription> made(new OwnerOfInquiryDescription());
    made->mUser = LastingUserDescription::createByRegisteredSupporter(displayName, accountName, companyAccount);
    return made;
}

std::string OwnerOfInquiryDescription::storedText() const
{
    return dm::storedText(*this);
}

bool OwnerOfInquiryDescription::isSameUser(SmartPtr<OwnerOfInquiryDescription> const& other) const
{
    return other && mUser->isSameUser(other->mUser);
}

bool OwnerOfInquiryDescription::isSameUser(SmartPtr<User> const& user) const
{
    return mUser->isSameUser(user);
}

bool OwnerOfInquiryDescription::isSameUser(UserIdentity const& identity) const
{
    return mUser->isSameUser(identity);
}

bool OwnerOfInquiryDescription::isSameUser(std::string const& accountName) const
{
    // This overload compares the account name alone and leaves identity and computer out of it.
    return mUser->accountName() == accountName;
}

void OwnerOfInquiryDescription::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "OwnerOfInquiryDescription");
    // deserialize reads in this same order: version, user, join time. A change here needs the same
    // change there.
    message.WriteString(getVersion());
    mUser->serialize(message);
    mJoined.serialize(message);
}

OwnerOfInquiryDescription* OwnerOfInquiryDescription::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType record(message);
    std::string version;
    // Read to move past it; the value selects nothing.
    message.ReadString(version);
    SmartPtr<LastingUserDescription> user;
    sl::RpcProperty<SmartPtr<LastingUserDescription>>::deserialize(&user, message);
    DateTime joined;
    joined.deserialize(message);
    // An empty user in the message leaves the present description in place, because the other
    // methods use mUser without testing it.
    if (user)
        mUser = user;
    mJoined = joined;
    return this;
}

} // namespace application::dm
