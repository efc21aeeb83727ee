// application::dm::User: what a computer object asks of a user it signs on: the user's identity
// (the address of the distributed user object), login session, privilege state, session resource,
// type word ("LoggedOnUser" or "ConsoleUser") and logon name. LoggedOnUser and ConsoleUser are the
// two kinds a computer keeps apart. A user is a distributed object: other processes find it at its
// address. The registries make both kinds without arguments; such a user knows only its address
// and writes an empty record of its type. Objects live on the domain model's thread.
#pragma once

#include "domainmodel/DistributedDO_Base.h"
#include "domainmodel/DomainEnums.h"
#include "domainmodel/Identity.h"
#include "threading/LogonSession.h"

#include <string>

namespace application::dm {

// The identity of a user object; the kinds add nothing but the type they name in a signature.
class UserIdentity : public Identity {
public:
    using Identity::Identity;
};
class LoggedOnUserIdentity : public UserIdentity {
public:
    using UserIdentity::UserIdentity;
    explicit LoggedOnUserIdentity(UserIdentity const& identity)
        : UserIdentity(identity)
    {
    }
};
class ConsoleUserIdentity : public UserIdentity {
public:
    using UserIdentity::UserIdentity;
    explicit ConsoleUserIdentity(UserIdentity const& identity)
        : UserIdentity(identity)
    {
    }
};

class User : public DistributedDO_Base {
public:
    // The object's address.
    virtual UserIdentity userIdentity() const { return UserIdentity(getAddr()); }
    virtual hx::threading::LOGON_SESSION_ID windowsSessionId() const { return hx::threading::InvalidSessionId; }
    virtual UAC_Level_State levelableState() const { return Missing_Privileges; }
    // Empty for a user whose resource is not known.
    virtual std::string resourceIdentity() const { return {}; }
    virtual std::string logonName() const { return {}; }
    // The computer the user works at; empty for a user that names none.
    virtual ComputerIdentity computerIdentity() const { return {}; }

    void serialize(sl::Message& message) const override;
    DistributedDO_Base* deserialize(sl::Message& message) override;
};

class LoggedOnUser : public User {
public:
    static std::string type() { return "LoggedOnUser"; }
    std::string getType() const override { return type(); }
    using User::getVersion;
    std::string getVersion() const override { return "1.5"; }
};

class ConsoleUser : public User {
public:
    static constexpr char cDefaultConsoleUserLogonName[] = "Console";
    static std::string type() { return "ConsoleUser"; }
    std::string getType() const override { return type(); }
    using User::getVersion;
    std::string getVersion() const override { return "1.5"; }
    std::string logonName() const override { return cDefaultConsoleUserLogonName; }
};

} // namespace application::dm
