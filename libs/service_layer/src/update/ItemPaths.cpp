// The item records of the generic updater: their paths, search folders and version filters.
#include "update/GenericUpdate.h"

#include "deflate/Zip.h"
#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "threading/Process.h"
#include "threading/unix/Spawn.h"
#include "update/ArchiveCheck.h"
#include "update/ParseUpdateInfo.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace service {

namespace {

bool endsWithUpper(std::string const& path, std::string const& suffix)
{
    if (path.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), path.end() - long(suffix.size()),
        [](char wanted, char c) { return wanted == std::toupper(static_cast<unsigned char>(c)); });
}

bool isElfFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    return in.read(magic, 4) && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

bool isRegularFile(std::string const& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string zipComment(std::string const& path)
{
    unzFile archive = unzOpen64(path.c_str());
    if (archive == nullptr)
        return {};
    std::string comment = hx::deflate::getCommentString(archive);
    unzClose(archive);
    return comment.substr(0, GenericUpdate::cMaxCommentBytes);
}

// The package's own Version field as dpkg-deb reads it from its control file.
std::string debianPackageVersion(std::string const& path)
{
    hx::threading::unix_tools::SpawnRequest request;
    request.arguments = { "dpkg-deb", "--field", path, "Version" };
    std::string version;
    if (hx::threading::unix_tools::runToEnd(request, &version) != 0)
        return {};
    return version.substr(0, GenericUpdate::cMaxCommentBytes);
}

} // namespace

std::string GenericUpdate::expanded(std::string const& text, Macros const& macros)
{
    return unifyPath(ParseUpdateInfo::replaceMacros(text, macros));
}

GenericUpdate::Macros GenericUpdate::merge(Macros const* base, Macros const* overriding)
{
    Macros merged = base != nullptr ? *base : Macros();
    if (overriding != nullptr) {
        for (auto const& [key, value] : *overriding)
            merged[key] = value;
    }
    return merged;
}

SmartPtr<GenericUpdate::ItemPaths> GenericUpdate::createItemPathsFromItem(
    SmartPtr<vorna::Item> const& item, SmartPtr<vorna::Item> const& entryItem, Macros const* macros) const
{
    SmartPtr<ItemPaths> paths(new ItemPaths());
    paths->mMinVersion = item->mMinVersion;
    paths->mMaxVersion = item->mMaxVersion;
    paths->mMacros = merge(&item->mMacros, macros);
    paths->mSha256 = item->mSha256;
    paths->mLength = item->mLength;
    auto const [localDir, localName] = splitPath(item->mLocalPath);
    auto const [remoteDir, remoteName] = splitPath(item->mRemotePath);
    paths->mLocalName = expanded(localName, paths->mMacros);
    paths->mRemoteName = expanded(remoteName, paths->mMacros);
    paths->mRemoteDir = expanded(remoteDir, paths->mMacros);
    paths->mLocalDir = expanded(localDir, paths->mMacros);
    paths->mEntryDir = expanded(splitPath(entryItem->mLocalPath).first, merge(&entryItem->mMacros, macros));
    if (paths->mLocalName.empty())
        paths->mLocalName = paths->mRemoteName;
    return paths;
}

void GenericUpdate::addLocalSearchPaths(Paths* list)
{
    if (list == nullptr)
        return;
    list->push_back(unifyPath(hx::io::Path::mApplicationDirectory));
    list->push_back(unifyPath(hx::io::Path::GetWorkingDirectory().GetCanonicalPath()));
}

void GenericUpdate::addRepositoryPaths(
    Paths* list, std::string const& dir, vorna::VersionInfo const& min, vorna::VersionInfo const& max)
{
    if (list == nullptr)
        return;
    if (!contains(dir, vorna::Item::cVersionMacro)) {
        list->push_front(unifyPath(dir));
        return;
    }
    if (!min.isValid() || !max.isValid())
        return;
    auto const [prefix, suffix] = split_first_of(dir, vorna::Item::cVersionMacro);
    for (auto const& [version, name] : listVersionFolders(prefix, min, max, false))
        list->push_front(unifyPath(prefix + name + "/" + suffix));
}

void GenericUpdate::addRepositoryPaths(ItemPaths& paths) const
{
    addRepositoryPaths(&paths.mSearchPaths, paths.mLocalDir, paths.mMinVersion, paths.mMaxVersion);
}

void GenericUpdate::addSearchPaths(ItemPaths& paths) const
{
    addLocalSearchPaths(&paths.mSearchPaths);
    addRepositoryPaths(paths);
    removeDuplicates(paths.mSearchPaths);
}

void GenericUpdate::removeDuplicates(Paths& list)
{
    std::set<std::string> seen;
    Paths kept;
    for (std::string const& entry : list) {
        if (seen.insert(entry).second)
            kept.push_back(entry);
    }
    list.swap(kept);
}

void GenericUpdate::findMissingItem(Paths& found, Paths const& search, std::string const& name)
{
    if (name.empty())
        return;
    for (std::string const& dir : search) {
        std::string const path = dir + name;
        if (isRegularFile(path))
            found.push_back(unifyPath(hx::io::Path(path, true).GetParent().GetCanonicalPath()));
    }
}

void GenericUpdate::findAcceptable(ItemPaths& paths, Paths& found, std::string const& name) const
{
    findMissingItem(found, paths.mSearchPaths, name);
    removeDuplicates(found);
    std::erase_if(found, [&](std::string const& dir) { return !isCheckedArchive(paths, dir + paths.mRemoteName); });
    vorna::VersionInfo const version = filterItemList(found, name, paths.mMinVersion, paths.mMaxVersion);
    paths.mMacros[vorna::Item::cVersionMacro] = version.asString();
}

ArchiveCheck GenericUpdate::archiveCheck(ItemPaths const& paths) const
{
    return { paths.mSha256, paths.mLength, mDescriptionUrl, mDescriptionTrusted };
}

bool GenericUpdate::isCheckedArchive(ItemPaths const& paths, std::string const& archive) const
{
    return isRegularFile(archive) && checkArchive(archive, archiveCheck(paths), archive) == hx::NoError;
}

void GenericUpdate::findMissingItem(ItemPaths& paths) const
{
    if (paths.mFoundItemDirs.empty())
        findAcceptable(paths, paths.mFoundItemDirs, paths.mLocalName);
}

void GenericUpdate::findArchiveForMissingItem(ItemPaths& paths) const
{
    if (paths.mFoundItemDirs.empty() && paths.mFoundArchiveDirs.empty())
        findAcceptable(paths, paths.mFoundArchiveDirs, paths.mRemoteName);
}

vorna::VersionInfo GenericUpdate::filterItemList(
    Paths& list, std::string const& name, vorna::VersionInfo const& min, vorna::VersionInfo const& max)
{
    bool const anyVersion = min.isAny() && max.isAny();
    Paths kept;
    vorna::VersionInfo first;
    for (auto dir = list.rbegin(); dir != list.rend(); ++dir) {
        vorna::VersionInfo const version = tryReadVersion(*dir + name);
        if (anyVersion || (version.isValid() && vorna::isInRange(version, { max, min }))) {
            kept.push_front(*dir);
            first = version;
        }
    }
    list.swap(kept);
    return list.empty() ? vorna::VersionInfo() : first;
}

vorna::VersionInfo GenericUpdate::tryReadVersion(std::string const& path)
{
    std::string text;
    if (isZipArchive(path))
        text = zipComment(path);
    else if (hx::threading::isDebianPackage(path))
        text = debianPackageVersion(path);
    else if (isExecutable(path))
        text = hx::io::getModuleVersion(path);
    return vorna::VersionInfo::createMinVersion(text);
}

bool GenericUpdate::isZipArchive(std::string const& path)
{
    return endsWithUpper(path, ".ZIP");
}

bool GenericUpdate::isExecutable(std::string const& path)
{
    return endsWithUpper(path, ".EXE") || endsWithUpper(path, ".DLL") || endsWithUpper(path, ".SH") || isElfFile(path);
}

} // namespace service
