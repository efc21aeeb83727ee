// The generic updater's jobs: package resolution, downloads and installation.
#include "update/GenericUpdate.h"

#include "FullLog.h"
#include "LogTiming.h"
#include "delegate/Task.h"
#include "io/Path.h"
#include "threading/ThreadPool.h"
#include "update/ArchiveCheck.h"
#include "update/ParseUpdateInfo.h"
#include "update/RepositoryConfinement.h"

#include <cerrno>

namespace service {

namespace {

bool updateFileExists(std::string const& path)
{
    return !path.empty() && hx::io::exist(path);
}

} // namespace

GenericUpdate::GenericUpdate()
{
    mBaseMacros[vorna::Item::cLocalrepositoryMacro] = vorna::ProductInfo::getRepositoryRoot();
}

GenericUpdate::~GenericUpdate()
{
    awaitJobsFinished();
    disconnect_all();
}

void GenericUpdate::findApps(hx::ErrorID start, vorna::COMPONENT_ROLE role, vorna::VersionRange const& range,
    std::string const& url, sl::Url const& proxy, Callback const& callback)
{
    post(false, start, role, range, url, proxy, callback);
}

void GenericUpdate::updateApps(hx::ErrorID start, vorna::COMPONENT_ROLE role, vorna::VersionRange const& range,
    std::string const& url, sl::Url const& proxy, Callback const& callback)
{
    post(true, start, role, range, url, proxy, callback);
}

void GenericUpdate::post(bool install, hx::ErrorID start, vorna::COMPONENT_ROLE role, vorna::VersionRange const& range,
    std::string const& url, sl::Url const& proxy, Callback const& callback)
{
    // The settings store is read here, on the owner's thread: a store belongs to the thread that
    // opens it, and the pool's threads are not Qt's.
    bool const trusted = isBelowAny(url, trustedRepositoriesFromSettings());
    std::function<void()> job = [this, install, start, role, range, url, trusted, proxy, callback] {
        runJob(install, start, role, range, url, trusted, proxy, callback);
    };
    hx::threading::post2pool(new hx::delegate::FunctorBox<std::function<void()>>(job, {}, jobsEvent()));
}

void GenericUpdate::initState()
{
    UpdateBase::initState();
    mEntryPath.clear();
    mEntries.clear();
}

void GenericUpdate::runJob(bool install, hx::ErrorID start, vorna::COMPONENT_ROLE role,
    vorna::VersionRange const& range, std::string const& url, bool trusted, sl::Url const& proxy,
    Callback const& callback)
{
    initState();
    hx::ErrorID error = start;
    mDescriptionUrl = url;
    mDescriptionTrusted = trusted;
    ParseUpdateInfo reader(getUpdateInfoDoc(&error, url, proxy));
    for (SmartPtr<vorna::Package> const& package :
        reader.findPackages(vorna::currentOS(), vorna::currentFlavour(), role, range, &error)) {
        hx::ErrorID const result = install ? updatePackage(package, proxy) : findExistingPackageContent(package);
        if (result != hx::NoError) {
            hx::merge(&error, result);
            continue;
        }
        mEntries.push_back({ mEntryPath, tryReadVersion(mEntryPath), package->mStartParameters });
    }
    finishJob();
    if (callback)
        callback(error);
}

hx::ErrorID GenericUpdate::findExistingPackageContent(SmartPtr<vorna::Package> const& package)
{
    hx::ErrorID error = hx::hx_DoesNotExists;
    if (!package || !package->mMainItem) {
        error = hx::hx_WrongParameter;
    } else {
        Macros const macros = merge(&mBaseMacros, &mOverrideMacros);
        SmartPtr<ItemPaths> paths = createItemPathsFromItem(package->mMainItem, package->mMainItem, &macros);
        hx::ErrorID const confined = confineToRepository(*paths);
        if (confined != hx::NoError) {
            mEntryPath.clear();
            return confined;
        }
        addRepositoryPaths(*paths);
        findMissingItem(*paths);
        if (!paths->mFoundItemDirs.empty()) {
            mEntryPath = unifyPath(paths->mFoundItemDirs.front() + paths->mLocalName);
            if (updateFileExists(mEntryPath))
                error = hx::NoError;
        }
    }
    if (error != hx::NoError)
        mEntryPath.clear();
    return error;
}

hx::ErrorID GenericUpdate::updatePackage(SmartPtr<vorna::Package> const& package, sl::Url const& proxy)
{
    Macros const macros = merge(&mBaseMacros, &mOverrideMacros);
    SmartPtr<vorna::ItemList> const items = package ? package->resolvePackage() : SmartPtr<vorna::ItemList>();
    if (!items || items->empty())
        return hx::hx_WrongParameter;
    SmartPtr<vorna::Item> const main = items->front();
    // Every item is looked at before the first file is written: a package that names a place
    // outside the repository installs nothing.
    for (SmartPtr<vorna::Item> const& item : *items) {
        if (hx::ErrorID const confined = confineToRepository(*createItemPathsFromItem(item, main, &macros));
            confined != hx::NoError) {
            mEntryPath.clear();
            return confined;
        }
    }
    hx::ErrorID error = hx::NoError;
    for (SmartPtr<vorna::Item> const& item : *items) {
        SmartPtr<ItemPaths> paths = createItemPathsFromItem(item, main, &macros);
        addSearchPaths(*paths);
        findMissingItem(*paths);
        findArchiveForMissingItem(*paths);
        hx::merge(&error, downloadMissingArchive(*paths, proxy));
        hx::merge(&error, supplyMissingItem(*paths));
        item->mMacros = merge(&item->mMacros, &paths->mMacros);
    }
    mEntryPath = expanded(main->mLocalPath, main->mMacros);
    if (error == hx::NoError && !updateFileExists(mEntryPath))
        error = hx::hx_DoesNotExists;
    return error;
}

hx::ErrorID GenericUpdate::downloadMissingArchive(ItemPaths& paths, sl::Url const& proxy)
{
    if (!paths.mFoundItemDirs.empty() || !paths.mFoundArchiveDirs.empty())
        return hx::NoError;
    if (paths.mLocalDir.empty() || paths.mRemoteDir.empty())
        return hx::hx_WrongParameter;
    std::string const url = paths.mRemoteDir + paths.mRemoteName;
    std::string archive = expanded(paths.mLocalDir + paths.mRemoteName, paths.mMacros);
    hx::ErrorID error = hx::NoError;
    if (!isCheckedArchive(paths, archive)) {
        if (hx::ErrorID const confined = checkRepositoryPlace("archive", archive, repositoryRoot());
            confined != hx::NoError)
            return confined;
        // Into the folder as written: a literal "$(version)" is a real folder name until the
        // archive's own version is known.
        archive = downloadArchive(&error, paths.mLocalDir, url, proxy, archiveCheck(paths));
        if (error != hx::NoError)
            return error;
        vorna::VersionInfo const version = tryReadVersion(archive);
        paths.mMacros[vorna::Item::cVersionMacro] = version.asString();
        if (!version.isValid()) {
            HX_LOG(LogError) << "archive '" << url << "' names no version" << std::endl;
            error = hx::sl_UnknownVersion;
        } else {
            std::string const directory = expanded(paths.mLocalDir, paths.mMacros);
            if (directory != paths.mLocalDir) {
                error = copyToDir(directory, archive, true);
                if (error == hx::NoError) {
                    errno = 0;
                    hx::io::Remove(paths.mLocalDir, false, nullptr);
                    paths.mLocalDir = directory;
                    archive = directory + paths.mRemoteName;
                }
            }
        }
        ++mDownloadedArchives;
    }
    if (error == hx::NoError) {
        paths.mFoundArchiveDirs.push_back(splitPath(archive).first);
        paths.mMacros[vorna::Item::cVersionMacro] = tryReadVersion(archive).asString();
    }
    return error;
}

hx::ErrorID GenericUpdate::supplyMissingItem(ItemPaths& paths)
{
    Paths const archives = paths.mFoundArchiveDirs;
    Paths const files = paths.mFoundItemDirs;
    hx::ErrorID error = hx::NoError;
    if (!updateFileExists(paths.mLocalDir + paths.mLocalName)
        && !updateFileExists(paths.mLocalDir + paths.mRemoteName)) {
        std::string const target = expanded(paths.mLocalDir, paths.mMacros);
        if (!archives.empty())
            hx::merge(&error, copyToDir(target, archives.front() + paths.mRemoteName, true));
        else if (!files.empty())
            hx::merge(&error, copyToDir(target, files.front() + paths.mLocalName, true));
    }
    if (!updateFileExists(paths.mEntryDir + paths.mLocalName)) {
        std::string const target = expanded(paths.mEntryDir, paths.mMacros);
        if (!archives.empty())
            hx::merge(&error, unpackOrCopy(target, archives.front() + paths.mRemoteName, true));
        else if (!files.empty())
            hx::merge(&error, copyToDir(target, files.front() + paths.mLocalName, true));
    }
    return error;
}

hx::ErrorID GenericUpdate::copyToDir(std::string const& directory, std::string const& file, bool overwrite)
{
    std::string const target = unifyPath(directory + "/");
    std::string const copy = target + splitPath(file).second;
    if (hx::ErrorID const confined = checkRepositoryPlace("copy", copy, repositoryRoot()); confined != hx::NoError)
        return confined;
    hx::io::CreatePath(target, false);
    hx::ErrorID const error = hx::io::Path::copyFile(
        copy, file, nullptr, nullptr, overwrite ? hx::io::COPY_MOVE_DEFAULT : hx::io::COPY_MOVE_NO_OVERWRITE);
    if (error == hx::NoError)
        ++mCopiedFiles;
    return error;
}

hx::ErrorID GenericUpdate::unpackOrCopy(std::string const& directory, std::string const& file, bool overwrite)
{
    if (!isZipArchive(file))
        return copyToDir(directory, file, overwrite);
    std::string const target = unifyPath(directory + "/");
    if (hx::ErrorID const confined = checkRepositoryPlace("unpacking", target, repositoryRoot());
        confined != hx::NoError)
        return confined;
    int const result = unzipArchive(target, file);
    if (result != 0) {
        // An entry that would leave the folder is refused: the archive is not installed as is.
        HX_LOG(LogError) << "could not unpack '" << file << "' into '" << directory << "': " << result << std::endl;
        return result < 0 ? hx::hx_WrongFormat : static_cast<hx::ErrorID>(result);
    }
    ++mUnpackedArchives;
    return hx::NoError;
}

SmartPtr<vorna::Package> GenericUpdate::findPackage(hx::ErrorID* error, vorna::ProductInfo const& product)
{
    hx::addLogTiming(hx::UPDATE_COMPONENTS, "", 0,
        MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__) + " - UpdateBase::findPackage");
    hx::ErrorID failure = hx::NoError;
    hx::mem::MemoryAtomList const text = getUpdateInfoDoc(&failure, product.getUpdateInfo(), sl::Url());
    SmartPtr<vorna::Package> package;
    if (failure == hx::NoError)
        package = ParseUpdateInfo(text).findPackage(&failure, product);
    hx::merge(error, failure);
    hx::addLogTiming(hx::UPDATE_COMPONENTS, "", 0,
        MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__) + " - stop retrieveUpdateInfo");
    return package;
}

std::string GenericUpdate::repositoryRoot() const
{
    Macros const macros = merge(&mBaseMacros, &mOverrideMacros);
    auto const root = macros.find(vorna::Item::cLocalrepositoryMacro);
    return root == macros.end() ? std::string() : unifyPath(root->second + "/");
}

hx::ErrorID GenericUpdate::confineToRepository(ItemPaths const& paths) const
{
    std::string const root = repositoryRoot();
    hx::ErrorID error = checkRepositoryPlace("item", paths.mLocalDir + paths.mLocalName, root);
    if (error == hx::NoError)
        error = checkRepositoryPlace("archive", paths.mLocalDir + paths.mRemoteName, root);
    if (error == hx::NoError)
        error = checkRepositoryPlace("package folder", paths.mEntryDir + paths.mLocalName, root);
    return error;
}

void GenericUpdate::overrule(Macros const& macros)
{
    if (&macros != &mOverrideMacros)
        mOverrideMacros = macros;
}

void GenericUpdate::resetStatistic()
{
    mCopiedFiles = 0;
    mUnpackedArchives = 0;
    mDownloadedArchives = 0;
}

void GenericUpdate::findMissingItems(ItemPathsList const& list) const
{
    for (SmartPtr<ItemPaths> const& paths : list)
        findMissingItem(*paths);
}

void GenericUpdate::findArchivesForMissingItems(ItemPathsList const& list) const
{
    for (SmartPtr<ItemPaths> const& paths : list)
        findArchiveForMissingItem(*paths);
}

hx::ErrorID GenericUpdate::downloadMissingArchives(ItemPathsList const& list, sl::Url const& proxy)
{
    for (SmartPtr<ItemPaths> const& paths : list) {
        if (hx::ErrorID const error = downloadMissingArchive(*paths, proxy); error != hx::NoError)
            return error;
    }
    return hx::NoError;
}

} // namespace service
