// application::dm::Computer: the server object of one machine with the product installed
// ("Computer~name"), shared by everybody who may see it. The programs on the machine sign their
// users on (one expiring "TemporaryUserDescription~<id>" key each, gone when the writer logs off)
// and store the remote-access password as a salted digest pair, the access policy, the installed
// and available versions and the update behaviour; every holder reads them.
//
// This program instance signs on at most one logged-on and one console user (its two slots);
// entries of other programs are only read. Entries that do not read (any holder writes them) are
// left out and logged. With no password stored, every password check fails.
//
// After each change, computerChangedEvent is emitted from a task posted to the current thread,
// never inside the change; the task holds the computer, so it never runs against a destroyed one.
//
// Lives on the domain model's thread like every server object; no lock.
#pragma once

#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/Identity.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/UUID.h"
#include "domainmodel/computer/TemporaryUserDescription.h"
#include "domainmodel/user/User.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace application::dm {

extern char const cAccessPassword[];
extern char const cRemoteAccessPolicyKey[];

class Computer : public ServerDO {
public:
    enum RemoteAccessPolicy : uint32_t {
        RemoteAccessAllowed = 0,
        RemoteAccessForbidden = 1,
    };
    enum ActionOnVersionIsAvailable : int32_t {
        InstallAutomatically = 0,
        NoAutomaticInstall = 1,
    };
    using Descriptions = std::map<std::string, SmartPtr<TemporaryUserDescription>>;
    using Identities = std::deque<Identity>;
    using ChangedEvent = hx::delegate::signal<void(SmartPtr<Computer> const&)>;

    static std::string type() { return cComputerType; }

    ~Computer() override;

    std::string getType() const override { return type(); }
    using ServerDO::getVersion;
    std::string getVersion() const override { return "1.0"; }
    void onCreationDone() override;
    void onShutdownBegin() override;
    // The observers first, then computerChangedEvent from a posted task while it has slots.
    void notifyChange() override;

    // The same user again refreshes its entry under its key; another user starts a new key.
    void signOn(SmartPtr<LoggedOnUser> const& user);
    void signOn(SmartPtr<ConsoleUser> const& user);
    // Erases the slot's entry when the slot holds this very user.
    void signOff(SmartPtr<LoggedOnUser> const& user);
    void signOff(SmartPtr<ConsoleUser> const& user);
    // Erases any key; for entries of programs that no longer run.
    void signOff(std::string const& key);

    // Stores the digest pair of the password with a new salt.
    void accessPassword(std::string const& password);
    // Stores a pair made elsewhere (the root service keeps the password itself).
    void accessPassword(std::pair<std::string, std::string> const& pair);
    // (digest, salt); two empty texts when none is stored or the stored value does not read.
    std::pair<std::string, std::string> accessPassword() const;
    bool isCorrectPassword(std::string const& password) const;
    // The pair equals the stored one, compared in constant time; false when none is stored.
    bool isCorrectPassword(std::pair<std::string, std::string> const& pair) const;

    // Every user entry that reads, by key.
    Descriptions allUserDescriptions() const;
    SmartPtr<TemporaryUserDescription> tryRetrieveUserDescription(std::string const& key) const;
    // Queries over the entries in key order; the first match wins.
    Identities usersIdentitiesOfType(std::string const& type) const;
    Identities loggedOnUsersIdentities() const;
    Identities consoleUserIdentities() const;
    Identities allUsersIdentities() const;
    UserIdentity findByType(std::string const& type, UAC_Level_State state) const;
    UserIdentity findByType(std::string const& type) const;
    // Prefers system rights, then admin rights, then any console entry.
    ConsoleUserIdentity consoleUserIdentity() const;
    UserIdentity findIndentityByLogon(std::string const& logon) const;
    UserIdentity find(std::string const& logon) const;
    LoggedOnUserIdentity loggedOnUserOfWindowsSession(hx::threading::LOGON_SESSION_ID id) const;
    UserIdentity userWithSystemRightsOfWindowsSession(hx::threading::LOGON_SESSION_ID id) const;
    UserIdentity userWithSystemRightsOfComputer() const;
    bool isRemoteHost() const;
    bool isRemoteHostOnline() const;

    void setRemoteAccessPolicy(RemoteAccessPolicy policy);
    // The stored policy counts only while a remote host has a user signed on; a stored text that
    // is no decimal number forbids.
    RemoteAccessPolicy getRemoteAccessPolicy() const;
    bool isForbidden() const;

    void currentVersion(std::string const& version);
    std::string currentVersion() const;
    void currentAvailableVersion(std::string const& version);
    std::string currentAvailableVersion() const;
    void updateBehaviour(ActionOnVersionIsAvailable action);
    // The configuration step of the computer's creation.
    void set(ActionOnVersionIsAvailable action);
    // NoAutomaticInstall when absent or unreadable.
    ActionOnVersionIsAvailable updateBehaviour() const;

    std::string computerIdentity() const;
    // "Inquiries~" and the computer's name; empty for an empty name.
    std::string computerInquriesIdentity() const;
    ChangedEvent& computerChangedEvent() const { return mComputerChangedEvent; }

protected:
    void onValueDoesNotRead(std::string const& key) const override;

private:
    struct Slot {
        SmartPtr<User> user;
        std::shared_ptr<UUID> id;
    };

    void signOn(Slot& slot, SmartPtr<User> const& user);
    void signOff(Slot& slot, SmartPtr<User> const& user);
    vorna::COMPONENT_ROLE productRole() const;
    template <class Match> SmartPtr<TemporaryUserDescription> first(Match const& match) const;

    Slot mLoggedOn;
    Slot mConsole;
    mutable ChangedEvent mComputerChangedEvent;
};

} // namespace application::dm
