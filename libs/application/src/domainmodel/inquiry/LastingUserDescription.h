// application::dm::LastingUserDescription: who a user was, kept after the live user object has gone
// or where it lives in another process: the owners, participants and clients of sessions and
// support requests are described so, inside the records that hold them. It answers one question,
// whether it describes the same user as another description or a live user, by its strategy:
//   Follow_Console (0)   same computer
//   Follow_User (1)      same computer, logon path and login session
//   Follow_Supporter (2) same company account and account name, from any computer
// An equal, non-empty user identity on the left always matches.
//
// Record "LastingUserDescription", version "1.1": version, user identity, computer, company
// account, user type, logon path, display name, rights by name, login session, strategy by name,
// uuid, account name (from "1.1"). LastingUserDescriptions is an ordered list with look-ups.
//
// Values behind counted pointers, used by one thread at a time: the thread of the domain object or
// record that holds them, which decodes them there. The name tables are filled before main.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/DomainEnums.h"
#include "domainmodel/Identity.h"
#include "domainmodel/UUID.h"
#include "domainmodel/inquiry/DescriptionProperties.h"
#include "domainmodel/user/User.h"

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <string>
#include <vector>

namespace sl {
class Message;
}

namespace application::dm {

class LoggedOnUser;
class Supporter;

enum UserFittingStrategy : int32_t {
    Follow_Console = 0,
    Follow_User = 1,
    Follow_Supporter = 2,
};

std::ostream& operator<<(std::ostream& out, UserFittingStrategy value);
// One word by exact name; another word sets the fail state and leaves the value.
std::istream& operator>>(std::istream& in, UserFittingStrategy& value);

class LastingUserDescription : public hx::smart_ptr::Obj {
public:
    static SmartPtr<LastingUserDescription> createByUser(SmartPtr<User> const& user);
    static SmartPtr<LastingUserDescription> createByRegisteredSupporter(
        std::string const& displayName, std::string const& accountName, CompanyAccountIdentity const& companyAccount);
    // 15 characters of the kernel's generator: names a description, not the user.
    static std::string newUuid();

    virtual std::string getType() const { return "LastingUserDescription"; }
    virtual std::string getVersion() const { return "1.1"; }

    std::string const& userType() const { return mUserType; }
    std::string const& logonPath() const { return mLogonPath; }
    std::string const& accountName() const { return mAccountName; }
    std::string const& displayName() const { return mDisplayName; }
    ComputerIdentity const& computerIdentity() const { return mComputerIdentity; }
    CompanyAccountIdentity const& companyAccountIdentity() const { return mCompanyAccountIdentity; }
    UAC_Level_State userRights() const { return mUserRights; }
    UserIdentity const& userIdentity() const { return mUserIdentity; }
    int32_t windowsSessionId() const { return mWindowsSessionId; }
    UserFittingStrategy strategy() const { return mStrategy; }
    UUID const& uuid() const { return mUuid; }
    // The logon path before its first "/" or "#".
    std::string hostName() const;
    bool isSupporter() const { return mUserType == "Supporter"; }
    void userIdentity(UserIdentity const& identity) { mUserIdentity = identity; }

    bool isSameUser(SmartPtr<LastingUserDescription> const& other) const;
    bool isSameUser(SmartPtr<User> const& user) const;
    bool isSameUser(SmartPtr<Supporter> const& supporter) const;
    bool isSameUser(SmartPtr<LoggedOnUser> const& user) const;
    // A non-empty identity equal to this description's.
    bool isSameUser(UserIdentity const& identity) const;
    static bool haveEqualUserIdentities(
        SmartPtr<LastingUserDescription> const& a, SmartPtr<LastingUserDescription> const& b);
    static bool haveEqualUUIDs(SmartPtr<LastingUserDescription> const& a, SmartPtr<LastingUserDescription> const& b);
    bool operator<(LastingUserDescription const& other) const { return mUuid < other.mUuid; }

    void serialize(sl::Message& message) const;
    // Unknown names read as Missing_Privileges and Follow_User; a "1.0" record keeps the account name.
    // Returns this description, the object the read gives back.
    LastingUserDescription* deserialize(sl::Message& message);

    // Filled by the factories, by the records that carry a description, and by deserialize.
    std::string mUserType;
    std::string mLogonPath;
    std::string mAccountName;
    std::string mDisplayName;
    ComputerIdentity mComputerIdentity;
    CompanyAccountIdentity mCompanyAccountIdentity;
    UAC_Level_State mUserRights = Levelable_by_Myself;
    UserIdentity mUserIdentity;
    int32_t mWindowsSessionId = 0;
    UserFittingStrategy mStrategy = Follow_Console;
    UUID mUuid;
};

class LastingUserDescriptions {
public:
    using Description = SmartPtr<LastingUserDescription>;

    LastingUserDescriptions() = default;
    explicit LastingUserDescriptions(std::deque<Description> const& descriptions);

    // The first hit in order; empty when none.
    Description find(UserIdentity const& identity) const;
    Description find(SmartPtr<User> const& user) const;
    Description findExact(Description const& description) const;
    Description findSimilar(Description const& description) const;
    bool contains(UserIdentity const& identity) const { return bool(find(identity)); }
    bool contains(SmartPtr<User> const& user) const { return bool(find(user)); }
    std::vector<Identity> identities() const;

private:
    std::deque<Description> mDescriptions;
};

} // namespace application::dm

namespace hx {
// The stream's text of the value; unknown values as "unknown <type> id (<value>)".
std::string toString(application::dm::UserFittingStrategy value);
std::string toString(application::dm::UAC_Level_State value);
// onEmpty for an empty text, onError for one that does not read.
application::dm::UserFittingStrategy fromString(std::string const& text, application::dm::UserFittingStrategy onError,
    application::dm::UserFittingStrategy onEmpty);
application::dm::UAC_Level_State fromString(
    std::string const& text, application::dm::UAC_Level_State onError, application::dm::UAC_Level_State onEmpty);
} // namespace hx
