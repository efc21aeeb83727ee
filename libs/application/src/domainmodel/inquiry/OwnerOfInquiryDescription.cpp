#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"

#include "domainmodel/DateTime.h"
#include "domainmodel/StoredForm.h"

#include "presentation/Message.h"

namespace application::dm {

SmartPtr<OwnerOfInquiryDescription> OwnerOfInquiryDescription::fromStoredText(std::string const& json)
{
    SmartPtr<OwnerOfInquiryDescription> read(new OwnerOfInquiryDescription());
    if (!readJson(json, [&](sl::Message& message) { read->deserialize(message); }))
        return nullptr;
    return read;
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
        message.ReadString(ignored); // company account
        message.ReadString(userType);
        message.ReadString(ignored); // logon path
        message.ReadString(displayName);
        message.ReadString(ignored); // rights
        int session = 0;
        message.ReadSignedInt(session);
        message.ReadString(ignored); // strategy
        message.ReadString(ignored); // uuid
        if (StoredVersion(versionText).atLeast("1.1"))
            message.ReadString(ignored); // account name
    }
    DateTime joined;
    joined.deserialize(message);
    mUserIdentity = UserIdentity(userIdentity);
    mDisplayName = displayName;
    mIsSupporter = userType == "Supporter";
}

} // namespace application::dm
