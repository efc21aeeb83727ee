// application::dm::OwnerOfInquiryDescription: the description of the owner of a support request,
// as its lasting user description gives it: the owner's user identity, the name shown for the
// owner and whether the owner is a supporter. A plain shared value, not changed once made or read.
//
// Stored form, as an inquiry keeps it under an owner key: [["1.0", [<lasting user description:
// version, user identity, computer, company account, user type, logon path, display name, rights,
// login session, strategy, uuid and, from "1.1" on, account name>], <join time>]]. Only the fields
// above, the account name, company account and uuid are kept; the others are read past.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/user/User.h"

#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class Supporter;

class OwnerOfInquiryDescription : public hx::smart_ptr::Obj {
public:
    OwnerOfInquiryDescription() = default;
    OwnerOfInquiryDescription(std::string displayName, bool isSupporter, UserIdentity userIdentity = {})
        : mDisplayName(std::move(displayName))
        , mIsSupporter(isSupporter)
        , mUserIdentity(std::move(userIdentity))
    {
    }

    // The stored form read from `json`; empty when it does not read. Any holder of the inquiry
    // writes it.
    static SmartPtr<OwnerOfInquiryDescription> fromStoredText(std::string const& json);
    // The live supporter, matched by account: its address, names and company account, a new
    // description id and no join time.
    static SmartPtr<OwnerOfInquiryDescription> createBySupporter(SmartPtr<Supporter> const& supporter);
    // The stored form of this description.
    std::string storedText() const;

    std::string const& displayName() const { return mDisplayName; }
    bool isSupporter() const { return mIsSupporter; }
    UserIdentity const& userIdentity() const { return mUserIdentity; }

    // Throws as the message does when the form does not read.
    void deserialize(sl::Message& message);
    void serialize(sl::Message& message) const;

private:
    std::string mDisplayName;
    bool mIsSupporter = false;
    UserIdentity mUserIdentity;
    std::string mAccountName;
    CompanyAccountIdentity mCompanyAccount;
    std::string mUuid;
};

} // namespace application::dm
