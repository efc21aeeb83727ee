#include "update/UpdateBase.h"

#include "ControlFlowComment.h"
#include "FullLog.h"
#include "LogTiming.h"
#include "deflate/MemUnZip.h"
#include "deflate/Zip.h"
#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "threading/ThreadObj.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace service {

namespace {

std::string label(char const* signature, int line, char const* what)
{
    return MakeMSVCLikeFuncAndLine(signature, line) + " - " + what;
}

// Within [min, max]; an unset or "any" bound, or an "any" version, passes.
bool withinLooseBounds(vorna::VersionInfo const& version, vorna::VersionInfo const& min, vorna::VersionInfo const& max)
{
    bool const aboveMin = !min.isValid() || min.isAny() || version.isAny() || !version.less(min);
    bool const belowMax = !max.isValid() || max.isAny() || version.isAny() || !max.less(version);
    return aboveMin && belowMax;
}

// Gives the checked archive its name, readable by others (nothing in the repository is writable
// by them); the staging file is removed when that fails.
hx::ErrorID placeArchive(std::string const& staging, std::string const& name)
{
    if (::chmod(staging.c_str(), 0644) == 0 && ::rename(staging.c_str(), name.c_str()) == 0)
        return hx::NoError;
    HX_LOG(LogError) << "could not move '" << staging << "' to '" << name << "': " << std::strerror(errno) << std::endl;
    ::unlink(staging.c_str());
    return hx::hx_CouldNotWriteFile;
}

} // namespace

bool IUpdateComponent::EntryPoint::operator==(EntryPoint const& other) const
{
    return mPath == other.mPath && mStartParameters == other.mStartParameters
        && (mVersion == other.mVersion || mVersion.isAny() || other.mVersion.isAny());
}

UpdateBase::UpdateBase()
    : mDownloadManager(std::make_unique<sl::transport::DownloadManager>())
    , mJobsEvent(new hx::threading::CountableEvent(1))
{
}

UpdateBase::~UpdateBase()
{
    disconnect_all();
    mDownloadManager.reset();
}

void UpdateBase::setIds(std::string const& description, std::string const& archive)
{
    std::lock_guard<std::mutex> hold(mIdsLock);
    mDescriptionDownloadId = description;
    mArchiveDownloadId = archive;
}

void UpdateBase::initState()
{
    ++mStartedJobs;
}

void UpdateBase::finishJob()
{
    mCancelRequested = false;
    ++mFinishedJobs;
}

bool UpdateBase::done() const
{
    uint32_t const started = mStartedJobs.load();
    return started != 0 && int64_t(started) == int64_t(mFinishedJobs.load());
}

void UpdateBase::cancelUpdate()
{
    mCancelRequested = true;
    std::string description;
    std::string archive;
    {
        std::lock_guard<std::mutex> hold(mIdsLock);
        description = mDescriptionDownloadId;
        archive = mArchiveDownloadId;
    }
    if (mDownloadManager) {
        mDownloadManager->cancelDownload(description);
        mDownloadManager->cancelDownload(archive);
    }
}

std::pair<uint32_t, uint32_t> UpdateBase::getStatus() const
{
    std::string archive;
    {
        std::lock_guard<std::mutex> hold(mIdsLock);
        archive = mArchiveDownloadId;
    }
    unsigned total = 0;
    unsigned received = 0;
    std::string text;
    mDownloadManager->getState(archive, total, received, text, nullptr, false);
    return { total + mTotalBytes.load(), received + mReceivedBytes.load() };
}

hx::ErrorID UpdateBase::download(std::string const& url, std::string const& target, uint32_t age, sl::Url const& proxy,
    bool archive, hx::mem::MemoryAtomList& bytes, unsigned& total, unsigned& received)
{
    // A cancel that came first needs no transfer to be started and stopped again.
    if (mCancelRequested)
        return hx::hx_UserCanceldAction;
    std::string const id = mDownloadManager->requestDownload(
        url, target, age, proxy, target.empty() ? cMaxDescriptionBytes : cMaxArchiveBytes);
    if (archive)
        setIds("", id);
    else
        setIds(id, "");
    // A cancel from now on reaches this download by its id and ends the wait.
    if (!mCancelRequested)
        mDownloadManager->awaitEnd(id, std::chrono::milliseconds::max());
    if (mCancelRequested) {
        mDownloadManager->cancelDownload(id);
        return hx::hx_UserCanceldAction;
    }
    std::string text;
    hx::ErrorID const result = mDownloadManager->getState(id, total, received, text, &bytes, true);
    if (result != hx::NoError)
        return result;
    // A transfer that ends before the length it announced is cut off, not complete.
    if (received < total || (target.empty() && bytes.size() < total)) {
        HX_LOG(LogError) << "download '" << text << "' ended after " << received << " of " << total << " bytes"
                         << std::endl;
        return hx::sl_ConnectionClosed;
    }
    return hx::NoError;
}

hx::mem::MemoryAtomList UpdateBase::getUpdateInfoDoc(hx::ErrorID* error, std::string const& url, sl::Url const& proxy)
{
    setIds("", "");
    hx::mem::MemoryAtomList result;
    hx::ErrorID failure = hx::NoError;
    if (url.empty()) {
        failure = hx::hx_WrongParameter;
    } else {
        unsigned total = 0;
        unsigned received = 0;
        failure = download(url, "", cDescriptionCacheAgeSeconds, proxy, false, result, total, received);
    }
    if (failure == hx::NoError && hx::deflate::isZipContainer(result)) {
        hx::deflate::MemUnZip source(result);
        unzFile archive = unzOpen2("fromMemory", &source);
        result = hx::mem::MemoryAtomList();
        if (archive == nullptr) {
            failure = hx::hx_WrongFormat;
        } else {
            int unpacked = unzGoToFirstFile(archive);
            // The entry's storage is claimed at its declared size: a description bounds it too.
            unz_file_info64 entry {};
            if (unpacked == UNZ_OK)
                unpacked = unzGetCurrentFileInfo64(archive, &entry, nullptr, 0, nullptr, 0, nullptr, 0);
            if (unpacked == UNZ_OK && entry.uncompressed_size > cMaxDescriptionBytes)
                unpacked = hx::hx_OutOfRessource;
            if (unpacked == UNZ_OK)
                unpacked = hx::deflate::unzipFile(result, archive);
            unzClose(archive);
            failure = static_cast<hx::ErrorID>(unpacked);
        }
    }
    if (failure != hx::NoError)
        result = hx::mem::MemoryAtomList();
    hx::merge(error, failure);
    hx::addLogTiming(hx::UPDATE_COMPONENTS, "", 0, label(__PRETTY_FUNCTION__, __LINE__, "stop retrieveUpdateInfo"));
    return result;
}

std::string UpdateBase::downloadArchive(hx::ErrorID* error, std::string const& directory, std::string const& url,
    sl::Url const& proxy, ArchiveCheck const& check)
{
    hx::addLogTiming(hx::UPDATE_COMPONENTS, "", 0,
        label(__PRETTY_FUNCTION__, __LINE__, ("start downloadItem '" + url + "'").c_str()));
    setIds("", "");
    hx::ErrorID failure = url.empty() ? hx::hx_WrongParameter : hx::io::CreatePath(directory, false);
    std::string const fileName = splitPath(url).second;
    std::string const target = hx::io::Path(directory + fileName, true).GetCanonicalPath_wo_Separator();
    std::string const staging = target + cStagingSuffix;
    // The file is made on a pool thread as the bytes arrive; a folder it cannot be made in is
    // found here first, with the system's reason, before anything is transferred.
    if (failure == hx::NoError && ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        std::string const text = "could not open: '" + fileName + "' due to: " + std::strerror(errno);
        HX_LOG(LogError) << text << std::endl;
        hx::debug::setControlFlowComment(0, text);
        failure = hx::hx_CouldNotOpenFile;
    }
    if (failure == hx::NoError) {
        unsigned total = 0;
        unsigned received = 0;
        hx::mem::MemoryAtomList none;
        failure = download(url, staging, cArchiveCacheAgeSeconds, proxy, true, none, total, received);
        mTotalBytes += total;
        mReceivedBytes += received;
    }
    if (failure == hx::NoError)
        failure = checkArchive(staging, check, url);
    if (failure == hx::NoError)
        failure = placeArchive(staging, target);
    else
        ::unlink(staging.c_str());
    hx::merge(error, failure);
    return directory + fileName;
}

void UpdateBase::awaitJobsFinished()
{
    // The last job's tick wakes the wait.
    hx::threading::CountableEvent* const jobs = mJobsEvent.get();
    hx::threading::runTasksUntil([jobs] { return jobs->ticks() == 0; }, hx::threading::cInfinite, jobs);
}

std::pair<std::string, std::string> UpdateBase::splitPath(std::string const& path)
{
    return hx::io::splitPath(path);
}

std::string UpdateBase::unifyPath(std::string const& path)
{
    return hx::io::unifyPath(path);
}

bool UpdateBase::contains(std::string const& text, std::string const& part)
{
    return text.find(part) != std::string::npos;
}

std::pair<std::string, std::string> UpdateBase::split_first_of(std::string const& text, std::string const& separator)
{
    size_t const at = text.find(separator);
    if (at == std::string::npos)
        return { text, "" };
    return { text.substr(0, at), text.substr(at + separator.size()) };
}

int UpdateBase::unzipArchive(std::string const& targetDirectory, std::string const& archivePath)
{
    unzFile archive = unzOpen64(archivePath.c_str());
    if (archive == nullptr)
        return hx::hx_CouldNotOpenFile;
    int const result = hx::deflate::unzip(targetDirectory, archive, true, true);
    unzClose(archive);
    return result;
}

vorna::VersionInfo UpdateBase::getVersionFromBinary(std::string const& path)
{
    return vorna::VersionInfo::createMinVersion(hx::io::getModuleVersion(path));
}

bool UpdateBase::searchModules(vorna::VersionInfo const& min, vorna::VersionInfo const& max,
    std::list<std::string> const& paths, std::string* found)
{
    for (std::string const& path : paths) {
        vorna::VersionInfo const version = getVersionFromBinary(path);
        if (version.isValid() && withinLooseBounds(version, min, max)) {
            if (found != nullptr)
                *found = path;
            return true;
        }
    }
    return false;
}

void UpdateBase::push_back_RepositoryPaths(vorna::ProductInfo const& product, vorna::ComponentInfo const& from,
    vorna::ComponentInfo const& to, std::list<std::string>* paths)
{
    if (paths == nullptr || from.mComponent == vorna::unknown || to.mComponent == vorna::unknown)
        return;
    std::string const location = vorna::ProductInfo::getRepositoryLocationWoVersion(
        product.getApplicationName(), product.getFlavour(), from, vorna::ProductInfo::getRepositoryRoot());
    for (auto const& [version, name] : listVersionFolders(location, from.mVersion, to.mVersion, true))
        paths->push_front(location + name + "/");
}

std::map<std::vector<int>, std::string> UpdateBase::listVersionFolders(
    std::string const& directory, vorna::VersionInfo const& min, vorna::VersionInfo const& max, bool canonicalOnly)
{
    std::map<std::vector<int>, std::string> folders;
    std::list<std::string> entries;
    if (hx::io::Path(directory, false).ListDirectory(entries) != hx::NoError)
        return folders;
    for (std::string const& name : entries) {
        vorna::VersionInfo const version = vorna::VersionInfo::createMinVersion(name);
        if (!version.isValid() || (canonicalOnly && version.asString() != name)
            || !vorna::isInRange(version, { max, min }))
            continue;
        std::vector<int> parts;
        version.copy(&parts);
        folders.emplace(parts, name);
    }
    return folders;
}

hx::ErrorID UpdateBase::removeTempDirectory(std::string const& path)
{
    errno = 0;
    return hx::io::Remove(splitPath(path).first, false, nullptr);
}

} // namespace service
