// application::dm::AssignedComputers: a company's list of the computers assigned to it for
// unattended support ("AssignedComputers~A1"), a server object with one persistent key per computer
// ("AssignedComputer~Computer{TILDE}mac", the entry's JSON) and one for the folder set
// ("HierarchyDirectories~AssignedComputers{TILDE}A1"). Folders are independent paths: a folder may
// be listed without its parents, an entry may stand in an unlisted folder.
//
// No cache: every query reads and parses every entry again, earliest assignment first. Any holder
// of the list writes its keys, so an entry or folder set that does not read is skipped and logged,
// never trusted: the rest of the list stays usable.
//
// Lives on the domain model's thread like every server object; no lock.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/Identity.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/authentication/AssignedComputer.h"

#include <string>
#include <vector>

namespace application::dm {

class CompanyAccount;

class AssignedComputers : public ServerDO {
public:
    using Hierarchy = AssignedComputer::Hierarchy;
    using Folders = AssignedComputer::Folders;

    static std::string type() { return "AssignedComputers"; }

    ~AssignedComputers() override;

    std::string getType() const override { return type(); }
    using ServerDO::getVersion;
    std::string getVersion() const override { return "1.0"; }
    void onCreationDone() override;
    void onShutdownBegin() override;

    // Adds an entry with the account's defaults unless the computer is listed; `account` may be
    // empty.
    void addComputerIfNew(ComputerIdentity const& computer, SmartPtr<CompanyAccount> const& account);
    bool has(ComputerIdentity const& computer) const;
    // The earliest entry whose computer identity is exactly `computer`; empty when none.
    SmartPtr<AssignedComputer> findByComputerIdentity(ComputerIdentity const& computer) const;
    // Erases the computer's key; nothing when absent.
    void removeComputer(ComputerIdentity const& computer);
    // Every entry that reads, earliest assignment first.
    std::vector<SmartPtr<AssignedComputer>> assignedComputers() const;
    // Writes the entry under its own computer's key.
    void update(SmartPtr<AssignedComputer> const& entry);

    // The stored folder set; empty when absent or unreadable.
    Folders hierarchyDirectories() const;
    void update(Folders const& folders);
    void addHierarchyDirectory(Hierarchy const& folder);
    // The entries within the folder and below it, then the folder and those below it.
    void removeHierarchyDirectory(Hierarchy const& folder);
    void removeAssignedComputersWithin(Hierarchy const& folder);
    void removeHierarchyStartingWith(Hierarchy const& folder);
    // Moves the folder and everything below it, in the folder set and in the entries.
    void renameHierarchyDirectory(Hierarchy const& from, Hierarchy const& to);
    void renameInAssignedComputers(Hierarchy const& from, Hierarchy const& to);
    void renameInAllAssignedComputer(Hierarchy const& from, Hierarchy const& to);

protected:
    void onValueDoesNotRead(std::string const& key) const override;

private:
    static std::string entryKey(ComputerIdentity const& computer);
    std::string foldersKey() const;
};

} // namespace application::dm
