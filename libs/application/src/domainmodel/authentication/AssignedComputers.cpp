#include "domainmodel/authentication/AssignedComputers.h"

#include "domainmodel/StoredForm.h"
#include "domainmodel/authentication/AssignedComputerFactory.h"

#include "FullLog.h"
#include "presentation/LogText.h"

#include <algorithm>

namespace application::dm {

namespace {

char const cEntry[] = "AssignedComputer";
char const cFolders[] = "HierarchyDirectories";

using FolderNames = std::set<std::vector<std::string>>;

} // namespace

AssignedComputers::~AssignedComputers()
{
    disconnect_all();
}

void AssignedComputers::onCreationDone()
{
    checkThread("AssignedComputers::onCreationDone");
    ServerDO::onCreationDone();
}

void AssignedComputers::onShutdownBegin()
{
    checkThread("AssignedComputers::onShutdownBegin");
    disconnect_all();
    ServerDO::onShutdownBegin();
}

std::string AssignedComputers::entryKey(ComputerIdentity const& computer)
{
    return createKey(cEntry, computer);
}

std::string AssignedComputers::foldersKey() const
{
    return createKey(cFolders, getIdentity());
}

void AssignedComputers::addComputerIfNew(ComputerIdentity const& computer, SmartPtr<CompanyAccount> const& account)
{
    checkThread("AssignedComputers::addComputerIfNew");
    if (findByComputerIdentity(computer))
        return;
    if (!mServices) {
        HX_LOG(LogError) << "computer list " << sl::textForLog(getIdentity()) << ": no services to make the entry of "
                         << sl::textForLog(computer) << "; not added" << std::endl;
        return;
    }
    std::string const key = entryKey(computer);
    SmartPtr<AssignedComputer> const entry
        = service::AssignedComputerFactory::create()->createAssignedComputer(computer, account, this, *mServices);
    setPersistantKey(key, entry->asJsonString());
}

bool AssignedComputers::has(ComputerIdentity const& computer) const
{
    checkThread("AssignedComputers::has");
    return bool(findByComputerIdentity(computer));
}

SmartPtr<AssignedComputer> AssignedComputers::findByComputerIdentity(ComputerIdentity const& computer) const
{
    checkThread("AssignedComputers::findByComputerIdentity");
    for (SmartPtr<AssignedComputer> const& entry : assignedComputers())
        if (entry->mComputerIdentity == computer)
            return entry;
    return nullptr;
}

void AssignedComputers::removeComputer(ComputerIdentity const& computer)
{
    checkThread("AssignedComputers::removeComputer");
    eraseKey(entryKey(computer));
}

std::vector<SmartPtr<AssignedComputer>> AssignedComputers::assignedComputers() const
{
    checkThread("AssignedComputers::assignedComputers");
    std::vector<SmartPtr<AssignedComputer>> entries;
    for (std::string const& key : get()) {
        Keys const parts = splitKey(key);
        if (parts.empty() || parts.front() != cEntry)
            continue;
        SmartPtr<AssignedComputer> const entry = getAsValue<AssignedComputer>(key);
        if (!entry)
            continue;
        entry->mOwner = const_cast<AssignedComputers*>(this);
        entries.push_back(entry);
    }
    // Stable: entries assigned in the same millisecond keep their key order.
    std::stable_sort(
        entries.begin(), entries.end(), [](SmartPtr<AssignedComputer> const& a, SmartPtr<AssignedComputer> const& b) {
            return a->mAssignedAt < b->mAssignedAt;
        });
    return entries;
}

void AssignedComputers::update(SmartPtr<AssignedComputer> const& entry)
{
    checkThread("AssignedComputers::update");
    setPersistantKey(entryKey(entry->mComputerIdentity), entry->asJsonString());
}

void AssignedComputers::onValueDoesNotRead(std::string const& key) const
{
    checkThread("AssignedComputers::onValueDoesNotRead");
    if (key == foldersKey())
        HX_LOG(LogWarning) << "computer list " << sl::textForLog(getIdentity())
                           << ": the folder set does not read; taken as empty" << std::endl;
    else
        HX_LOG(LogWarning) << "computer list " << sl::textForLog(getIdentity()) << ": the entry " << sl::textForLog(key)
                           << " does not read; skipped" << std::endl;
}

AssignedComputers::Folders AssignedComputers::hierarchyDirectories() const
{
    checkThread("AssignedComputers::hierarchyDirectories");
    FolderNames names;
    getAsValue(names, foldersKey());
    Folders folders;
    for (std::vector<std::string> const& path : names)
        folders.insert(Hierarchy(path.begin(), path.end()));
    return folders;
}

void AssignedComputers::update(Folders const& folders)
{
    checkThread("AssignedComputers::update");
    FolderNames const names(folders.begin(), folders.end());
    setPersistantKey(foldersKey(), asJsonString(names));
}

void AssignedComputers::addHierarchyDirectory(Hierarchy const& folder)
{
    checkThread("AssignedComputers::addHierarchyDirectory");
    Folders folders = hierarchyDirectories();
    folders.insert(folder);
    update(folders);
}

void AssignedComputers::removeHierarchyDirectory(Hierarchy const& folder)
{
    checkThread("AssignedComputers::removeHierarchyDirectory");
    removeAssignedComputersWithin(folder);
    removeHierarchyStartingWith(folder);
}

void AssignedComputers::removeAssignedComputersWithin(Hierarchy const& folder)
{
    checkThread("AssignedComputers::removeAssignedComputersWithin");
    for (SmartPtr<AssignedComputer> const& entry : assignedComputers())
        if (entry->mHierarchy.startWith(folder))
            removeComputer(entry->mComputerIdentity);
}

void AssignedComputers::removeHierarchyStartingWith(Hierarchy const& folder)
{
    checkThread("AssignedComputers::removeHierarchyStartingWith");
    Folders kept;
    for (Hierarchy const& listed : hierarchyDirectories())
        if (!listed.startWith(folder))
            kept.insert(listed);
    update(kept);
}

void AssignedComputers::renameHierarchyDirectory(Hierarchy const& from, Hierarchy const& to)
{
    checkThread("AssignedComputers::renameHierarchyDirectory");
    renameInAssignedComputers(from, to);
    renameInAllAssignedComputer(from, to);
}

void AssignedComputers::renameInAssignedComputers(Hierarchy const& from, Hierarchy const& to)
{
    checkThread("AssignedComputers::renameInAssignedComputers");
    Folders renamed;
    for (Hierarchy folder : hierarchyDirectories()) {
        if (folder.startWith(from))
            folder.replace(from, to);
        renamed.insert(folder);
    }
    update(renamed);
}

void AssignedComputers::renameInAllAssignedComputer(Hierarchy const& from, Hierarchy const& to)
{
    checkThread("AssignedComputers::renameInAllAssignedComputer");
    for (SmartPtr<AssignedComputer> const& entry : assignedComputers())
        if (entry->mHierarchy.startWith(from)) {
            entry->mHierarchy.replace(from, to);
            update(entry);
        }
}

} // namespace application::dm
