// application::dm::OwnerOfInquiryDescription: a supporter who owns a support request (assigned,
// reserving, first or last assigned), as the lasting user description of him and a time. The
// request keeps it under its owner keys, the session carries its owner in the same form.
//
// Stored form: [["1.0", [<lasting user description>], <join time>]]; any version is read.
//
// A plain shared value; used on the domain model's thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/DateTime.h"
#include "domainmodel/inquiry/DescriptionProperties.h"
#include "domainmodel/inquiry/LastingUserDescription.h"
#include "domainmodel/user/User.h"

#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class Supporter;

class OwnerOfInquiryDescription : public hx::smart_ptr::Obj {
public:
    // An empty lasting user description and time zero.
    OwnerOfInquiryDescription() = default;
    // A description of that name, of a supporter or not, and that identity.
    OwnerOfInquiryDescription(std::string displayName, bool isSupporter, UserIdentity userIdentity = {});

    // The stored form read from `json`; empty when it does not read. Any holder of the inquiry
    // writes it.
    static SmartPtr<OwnerOfInquiryDescription> fromStoredText(std::string const& json);
    // The live supporter's lasting user description; time zero.
    static SmartPtr<OwnerOfInquiryDescription> createBySupporter(SmartPtr<Supporter> const& supporter);
    // A supporter known by names and company account only: strategy Follow_Supporter, a new uuid.
    static SmartPtr<OwnerOfInquiryDescription> createByRegisteredSupporter(
        std::string const& displayName, std::string const& accountName, CompanyAccountIdentity const& companyAccount);

    virtual std::string getType() const { return "OwnerOfInquiryDescription"; }
    virtual std::string getVersion() const { return "1.0"; }

    // The stored form of this description.
    std::string storedText() const;

    void initialJoinDateTime(DateTime const& time) { mJoined = time; }
    DateTime const& initialJoinDateTime() const { return mJoined; }
    void userIdentity(UserIdentity const& identity) { mUser->userIdentity(identity); }
    UserIdentity const& userIdentity() const { return mUser->userIdentity(); }
    SmartPtr<LastingUserDescription> const& lastingUserDescription() const { return mUser; }

    std::string const& accountName() const { return mUser->accountName(); }
    bool isSupporter() const { return mUser->isSupporter(); }
    std::string const& logonName() const { return mUser->logonPath(); }
    std::string const& displayName() const { return mUser->displayName(); }
    ComputerIdentity const& computerIdentity() const { return mUser->computerIdentity(); }
    UUID const& uuid() const { return mUser->uuid(); }
    CompanyAccountIdentity const& companyAccountIdentity() const { return mUser->companyAccountIdentity(); }

    // False for an empty argument; else the lasting user descriptions' rule.
    bool isSameUser(SmartPtr<OwnerOfInquiryDescription> const& other) const;
    bool isSameUser(SmartPtr<User> const& user) const;
    bool isSameUser(UserIdentity const& identity) const;
    // The account name, byte for byte.
    bool isSameUser(std::string const& accountName) const;

    // Throws as the message does when the form does not read. Returns this description.
    OwnerOfInquiryDescription* deserialize(sl::Message& message);
    void serialize(sl::Message& message) const;

private:
    // Never empty.
    SmartPtr<LastingUserDescription> mUser = SmartPtr<LastingUserDescription>(new LastingUserDescription());
    DateTime mJoined;
};

} // namespace application::dm
