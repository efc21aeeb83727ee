// service::GenericUpdate: the updater of the update engine. For a component role and a version
// range it reads the update description, picks the packages that fit this computer and, per
// package, either looks whether it is installed (findApps) or installs it (updateApps): every item
// is searched in the repository's version folders, the program's and the working directory; a
// missing one is downloaded as its archive (checked against the description), placed in its version
// folder and unpacked or copied into the package's folder. A file found there counts only beside
// its archive and when that passes the same check: what is offered or started is what the
// description names, also after a change on disk. Every place an item names must lie in
// the repository ("$(localrepository)"): a package that names another installs nothing, and each
// file is checked again where it is written (RepositoryConfinement.h).
//
// A job's callback gets the first error of the job, also when other packages produced entry
// points (they are in entries()): a package that failed is reported, never hidden behind one that
// worked. A package is only an entry point when all of its items were supplied.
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

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "transport/Url.h"
#include "vorna/Package.h"
#include "vorna/ProductInfo.h"
#include "vorna/VersionInfo.h"
#include "vorna/VornaEnums.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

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

    using Callback = std::function<void(hx::ErrorID)>;
    using ItemPathsList = std::vector<SmartPtr<ItemPaths>>;

    // "$(localrepository)" is the repository root of this process.
    GenericUpdate();
    ~GenericUpdate() override;

    // Read the trusted repositories (all-users settings) and post a job to the thread pool and
    // return at once: which packages of the role and range that
    // the description at `url` names are installed (findApps), or install them (updateApps). The
    // callback runs once, on the pool thread, as the job's last action.
    void findApps(hx::ErrorID start, vorna::COMPONENT_ROLE role, vorna::VersionRange const& range,
        std::string const& url, sl::Url const& proxy, Callback const& callback);
    void updateApps(hx::ErrorID start, vorna::COMPONENT_ROLE role, vorna::VersionRange const& range,
        std::string const& url, sl::Url const& proxy, Callback const& callback);
    // Of the last job; read after its callback.
    std::list<EntryPoint> entries() const { return mEntries; }
    std::string entry() const { return mEntryPath; }
    vorna::VersionInfo version() const { return tryReadVersion(mEntryPath); }
    void initState() override;

    // The package's main file in its repository folders (nothing is downloaded or copied).
    hx::ErrorID findExistingPackageContent(SmartPtr<vorna::Package> const& package);
    // Supplies every item of the package and its dependencies; the first error of any item.
    hx::ErrorID updatePackage(SmartPtr<vorna::Package> const& package, sl::Url const& proxy);
    // Downloads the item's archive when neither it nor the file was found, into its version folder;
    // an archive already there that fails the check is downloaded again.
    hx::ErrorID downloadMissingArchive(ItemPaths& paths, sl::Url const& proxy);
    // Places the item in its repository folder and in the package's folder (archives unpacked).
    hx::ErrorID supplyMissingItem(ItemPaths& paths);
    hx::ErrorID copyToDir(std::string const& directory, std::string const& file, bool overwrite);
    // Extracts a zip archive into the directory (an archive that does not extract whole is an
    // error), or copies any other file there.
    hx::ErrorID unpackOrCopy(std::string const& directory, std::string const& file, bool overwrite);
    // The product's package from its own description, without installing it.
    SmartPtr<vorna::Package> findPackage(hx::ErrorID* error, vorna::ProductInfo const& product);
    // Macros set over the base ones for every package.
    void overrule(Macros const& macros);
    // The "$(localrepository)" in force, ending with "/": nothing is written outside it.
    std::string repositoryRoot() const;
    // 0 when the item's file, its archive and its place in the package's folder all lie in the
    // repository; otherwise hx_WrongName, logged once.
    hx::ErrorID confineToRepository(ItemPaths const& paths) const;
    void resetStatistic();
    void findMissingItems(ItemPathsList const& list) const;
    void findArchivesForMissingItems(ItemPathsList const& list) const;
    // Stops after the first record that fails and returns its error.
    hx::ErrorID downloadMissingArchives(ItemPathsList const& list, sl::Url const& proxy);

    int32_t copiedFiles() const { return mCopiedFiles; }
    int32_t unpackedArchives() const { return mUnpackedArchives; }
    int32_t downloadedArchives() const { return mDownloadedArchives; }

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
    // Fills the found item folders (once) and sets "$(version)" to the version found. A folder
    // counts only when it also holds the item's archive and that passes the check.
    void findMissingItem(ItemPaths& paths) const;
    // The same for the archive, when neither the file nor the archive was found yet.
    void findArchiveForMissingItem(ItemPaths& paths) const;
    // Keeps the folders whose file has an acceptable version (any at all when both bounds are
    // "any"); the version of the first kept, unset when none is kept.
    static vorna::VersionInfo filterItemList(
        Paths& list, std::string const& name, vorna::VersionInfo const& min, vorna::VersionInfo const& max);
    // A zip archive's comment, a Debian package's own version, a script's "#version=", this
    // program's version for other executables; unset for anything else.
    static vorna::VersionInfo tryReadVersion(std::string const& path);
    static bool isZipArchive(std::string const& path);
    // Ends in ".EXE", ".DLL" or ".SH" (any case), or is an ELF file.
    static bool isExecutable(std::string const& path);

    // Longest zip comment read as a version.
    static constexpr size_t cMaxCommentBytes = 1024;

private:
    // Expands with the macros, then unifies.
    static std::string expanded(std::string const& text, Macros const& macros);
    // The search folders that hold `name` in an acceptable version and the item's archive as its
    // description names it into `found`; "$(version)" becomes the version of the first.
    void findAcceptable(ItemPaths& paths, Paths& found, std::string const& name) const;
    // What the running job's description says of the item's archive.
    ArchiveCheck archiveCheck(ItemPaths const& paths) const;
    // The archive is a regular file that passes that check: a file changed after its download is
    // neither offered nor installed.
    bool isCheckedArchive(ItemPaths const& paths, std::string const& archive) const;
    void post(bool install, hx::ErrorID start, vorna::COMPONENT_ROLE role, vorna::VersionRange const& range,
        std::string const& url, sl::Url const& proxy, Callback const& callback);
    void runJob(bool install, hx::ErrorID start, vorna::COMPONENT_ROLE role, vorna::VersionRange const& range,
        std::string const& url, bool trusted, sl::Url const& proxy, Callback const& callback);

    std::string mEntryPath;
    std::list<EntryPoint> mEntries;
    int32_t mCopiedFiles = 0;
    int32_t mUnpackedArchives = 0;
    int32_t mDownloadedArchives = 0;
    Macros mBaseMacros;
    Macros mOverrideMacros;
    // Where the running job's description came from, and whether that repository is trusted.
    std::string mDescriptionUrl;
    bool mDescriptionTrusted = false;
};

} // namespace service
