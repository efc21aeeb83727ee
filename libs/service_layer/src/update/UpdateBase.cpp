#include "update/UpdateBase.h"

#include "ControlFlowComment.h"
#include "FullLog.h"
#include "LogTiming.h"
#include "deflate/MemUnZip.h"
#include "deflate/Zip.h"
#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "io/unix/WriteAll.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace service {

namespace {

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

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

// Writes the bytes as a new file readable by others (nothing in the repository is writable by
// them); a file that could not be written whole is removed.
hx::ErrorID writeArchive(std::string const& name, hx::mem::MemoryAtomList const& bytes)
{
    int const fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return hx::hx_CouldNotOpenFile;
    bool written = ::fchmod(fd, 0644) == 0;
    for (hx::mem::MemoryAtom const* atom = bytes.mHead.get(); written && atom != nullptr; atom = atom->mRight.get())
        written = atom->mLen == 0 || hx::io::writeAll(fd, reinterpret_cast<char const*>(atom->mData), atom->mLen);
    written = ::close(fd) == 0 && written;
    if (written)
        return hx::NoError;
    HX_LOG(LogError) << "could not write all " << bytes.size() << " bytes of '" << name << "'" << std::endl;
    ::unlink(name.c_str());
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

hx::ErrorID UpdateBase::download(std::string const& url, uint32_t age, sl::Url const& proxy, bool archive,
    hx::mem::MemoryAtomList& bytes, unsigned& total, unsigned& received)
{
    // A cancel that came first needs no transfer to be started and stopped again.
    if (mCancelRequested)
        return hx::hx_UserCanceldAction;
    std::string const id = mDownloadManager->requestDownload(url, "", age, proxy);
    if (archive)
        setIds("", id);
    else
        setIds(id, "");
    while (!mCancelRequested && mDownloadManager->isRunning(id)) {
        sleepMs(cPollMs);
        sleepMs(1);
    }
    if (mCancelRequested) {
        mDownloadManager->cancelDownload(id);
        return hx::hx_UserCanceldAction;
    }
    std::string text;
    hx::ErrorID const result = mDownloadManager->getState(id, total, received, text, &bytes, true);
    if (result != hx::NoError)
        return result;
    // A transfer that ends before the length it announced is cut off, not complete.
    if (received < total || bytes.size() < total) {
        HX_LOG(LogError) << "download '" << text << "' ended after " << bytes.size() << " of " << total << " bytes"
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
        failure = download(url, cDescriptionCacheAgeSeconds, proxy, false, result, total, received);
    }
    if (failure == hx::NoError && hx::deflate::isZipContainer(result)) {
        hx::deflate::MemUnZip source(result);
        unzFile archive = unzOpen2("fromMemory", &source);
        result = hx::mem::MemoryAtomList();
        if (archive == nullptr) {
            failure = hx::hx_WrongFormat;
        } else {
            int unpacked = unzGoToFirstFile(archive);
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
    hx::mem::MemoryAtomList bytes;
    if (failure == hx::NoError) {
        unsigned total = 0;
        unsigned received = 0;
        failure = download(url, cArchiveCacheAgeSeconds, proxy, true, bytes, total, received);
        mTotalBytes += total;
        mReceivedBytes += received;
    }
    if (failure == hx::NoError)
        failure = checkArchive(bytes, check, url);
    if (failure == hx::NoError) {
        std::string const target = hx::io::Path(directory + fileName, true).GetCanonicalPath_wo_Separator();
        errno = 0;
        failure = writeArchive(target, bytes);
        if (failure == hx::hx_CouldNotOpenFile) {
            std::string const text = "could not open: '" + fileName + "' due to: " + std::strerror(errno);
            HX_LOG(LogError) << text << std::endl;
            hx::debug::setControlFlowComment(0, text);
        }
    }
    hx::merge(error, failure);
    return directory + fileName;
}

void UpdateBase::awaitJobsFinished()
{
    while (mJobsEvent->ticks() != 0)
        sleepMs(2);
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
