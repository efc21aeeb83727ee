// service::GenericUpdate: the updater of the update engine. For a component role and a version
// range it reads the update description, picks the packages that fit this computer and, per
// package, either looks whether it is installed (findApps) or installs it (updateApps): every item
// is searched in the repository's version folders, the program's and the working directory; a
// missing one is downloaded as its archive (checked against the description), placed in its version
// folder and unpacked or copied into the package's folder.
//
// ItemPaths is the record of one item on that way: its names, folders, acceptable versions, the
// folders to search and where the file or its archive was found.
//
// Threads: each job runs on one pool thread and is the only code that changes the updater while it
// runs; the owner starts no second job before the first one's callback came. cancelUpdate, done
// and getStatus may come from any thread. The destructor waits for posted jobs and must not run on
// a pool thread. The path and search functions touch only their arguments and the file system.
#pragma once

#include "update/UpdateBase.h"

#include "delegate/SmartPtr.h"
#include "vorna/Package.h"
#include "vorna/VersionInfo.h"

#include <deque>
#include <map>
#include <string>

namespace service {

class GenericUpdate : public UpdateBase {
public:
    using Macros = std::map<std::string, std::string>;
    using Paths = std::deque<std::string>;

    class ItemPaths : public hx::smart_ptr::Obj {
    public:
        // File name here (the remote name when the local path names only a folder), file name of
        // the archive on the server, both expanded and unified.
        std::string mLocalName;
        std::string mRemoteName;
        // The item's repository folder (may still hold "$(version)"), the package's folder, and
        // the folder of the archive's URL; each ends with "/".
        std::string mLocalDir;
        std::string mEntryDir;
        std::string mRemoteDir;
        // First = preferred.
        Paths mSearchPaths;
        Paths mFoundItemDirs;
        Paths mFoundArchiveDirs;
        vorna::VersionInfo mMinVersion;
        vorna::VersionInfo mMaxVersion;
        Macros mMacros;
        // The archive's SHA-256 and length as the description gives them.
        std::string mSha256;
        std::string mLength;
    };

    // A copy of the base (either may be null) with every entry of the overriding map set over it.
    static Macros merge(Macros const* base, Macros const* overriding);
    // The record of an item of the package whose main item is `entryItem`.
    SmartPtr<ItemPaths> createItemPathsFromItem(
        SmartPtr<vorna::Item> const& item, SmartPtr<vorna::Item> const& entryItem, Macros const* macros) const;
    // Appends the program's folder and the working folder.
    static void addLocalSearchPaths(Paths* list);
    // Puts `dir` at the front, or, when it holds "$(version)" and both bounds are valid, each of its
    // version folders between min and max, the highest first.
    static void addRepositoryPaths(
        Paths* list, std::string const& dir, vorna::VersionInfo const& min, vorna::VersionInfo const& max);
    void addRepositoryPaths(ItemPaths& paths) const;
    // Repository folders, then the program's and the working folder, each once.
    void addSearchPaths(ItemPaths& paths) const;
    static void removeDuplicates(Paths& list);
    // Appends the folders of `search` that hold a regular file `name`.
    static void findMissingItem(Paths& found, Paths const& search, std::string const& name);
    // Fills the found item folders (once) and sets "$(version)" to the version found.
    void findMissingItem(ItemPaths& paths) const;
    // The same for the archive, when neither the file nor the archive was found yet.
    void findArchiveForMissingItem(ItemPaths& paths) const;
    // Keeps the folders whose file has an acceptable version (any at all when both bounds are
    // "any"); the version of the first kept, unset when none is kept.
    static vorna::VersionInfo filterItemList(
        Paths& list, std::string const& name, vorna::VersionInfo const& min, vorna::VersionInfo const& max);
    // A zip archive's comment, a script's "#version=", this program's version for other
    // executables; unset for anything else.
    static vorna::VersionInfo tryReadVersion(std::string const& path);
    static bool isZipArchive(std::string const& path);
    // Ends in ".EXE", ".DLL" or ".SH" (any case), or is an ELF file.
    static bool isExecutable(std::string const& path);

    // Longest zip comment read as a version.
    static constexpr size_t cMaxCommentBytes = 1024;

private:
    // Expands with the macros, then unifies.
    static std::string expanded(std::string const& text, Macros const& macros);
};

} // namespace service
