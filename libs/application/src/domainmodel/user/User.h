// application::dm::User: what a computer object asks of a user it signs on: the user's identity
// (the address of the distributed user object), login session, privilege state, session resource,
// type word ("LoggedOnUser" or "ConsoleUser") and logon name. LoggedOnUser and ConsoleUser are the
// two kinds a computer keeps apart. A user is a distributed object: other processes find it at its
// address. Objects live on the domain model's thread.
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
    virtual UserIdentity userIdentity() const = 0;
    virtual hx::threading::LOGON_SESSION_ID windowsSessionId() const = 0;
    virtual UAC_Level_State levelableState() const = 0;
    virtual std::string resourceIdentity() const = 0;
    virtual std::string logonName() const = 0;
    // The computer the user works at; empty for a user that names none.
    virtual ComputerIdentity computerIdentity() const { return {}; }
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
