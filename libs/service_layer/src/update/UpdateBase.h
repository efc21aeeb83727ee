// service::UpdateBase: the common base of the updaters. It fetches an update description (XML, or a
// zip archive whose first entry is the XML), downloads archives into folders, sums the bytes of its
// archive downloads for the progress figure, answers cancel requests, and counts the jobs that an
// updater starts and ends. It owns its download manager.
//
// Every transfer is checked: fewer bytes than the transfer announced is an error, an archive that
// differs from its description's SHA-256 and length is refused before it takes its name
// (ArchiveCheck), and a short write of the archive file is an error that leaves no file behind.
// A description is held in memory; an archive goes to its file as it arrives (under a staging
// name, checked there, then moved onto its own name). Each has a cap on its size.
//
// Threads: getUpdateInfoDoc and downloadArchive run on the job's pool thread and block it while
// they wait; cancelUpdate, done and getStatus may be called from any thread while a job runs. The
// destructor must not run on a pool thread (the download manager waits for its workers).
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "mem/MemoryAtomList.h"
#include "threading/CountableEvent.h"
#include "transport/DownloadManager.h"
#include "transport/Url.h"
#include "update/ArchiveCheck.h"
#include "update/UpdateComponent.h"
#include "vorna/ProductInfo.h"
#include "vorna/VersionInfo.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace service {

class UpdateBase : public IUpdateComponent, public hx::delegate::CallBack {
public:
    // A description younger than this is taken from the download manager's cache.
    static constexpr uint32_t cDescriptionCacheAgeSeconds = 60;
    // Archives are taken from the cache at any age.
    static constexpr uint32_t cArchiveCacheAgeSeconds = 4294967295u;
    // A description is a list of packages, a few KiB of XML, zipped or not: held in memory.
    static constexpr uint64_t cMaxDescriptionBytes = 4u << 20;
    // An archive is a package; it goes to disk as it arrives, so the cap bounds the disk it takes.
    static constexpr uint64_t cMaxArchiveBytes = 1u << 30;
    // Appended to an archive's name while it is fetched and checked.
    static constexpr char const* cStagingSuffix = ".download";

    UpdateBase();
    ~UpdateBase() override;
    UpdateBase(UpdateBase const&) = delete;
    UpdateBase& operator=(UpdateBase const&) = delete;

    void cancelUpdate() override;
    bool done() const override;
    std::pair<uint32_t, uint32_t> getStatus() const override;
    // Counts a started job; updaters extend it and call it first in every job.
    virtual void initState();

    // The description's text (the first entry of a zipped one); empty with the error merged into
    // *error (may be null) when the fetch, the transfer or the unpacking fails.
    hx::mem::MemoryAtomList getUpdateInfoDoc(hx::ErrorID* error, std::string const& url, sl::Url const& proxy);
    // Downloads the archive into the directory (made when missing) as directory + the URL's last
    // segment, which is returned also on failure. The bytes must pass `check` before the file
    // takes that name.
    std::string downloadArchive(hx::ErrorID* error, std::string const& directory, std::string const& url,
        sl::Url const& proxy, ArchiveCheck const& check);
    // Returns when no job of this updater is posted and not yet ended.
    void awaitJobsFinished();

    static std::pair<std::string, std::string> splitPath(std::string const& path);
    static std::string unifyPath(std::string const& path);
    static bool contains(std::string const& text, std::string const& part);
    // (before, after) the first separator; the whole text and "" without one.
    static std::pair<std::string, std::string> split_first_of(std::string const& text, std::string const& separator);

    // Extracts every entry of the archive file below the directory; entries that would leave it
    // are refused (the zip utilities' rule).
    static int unzipArchive(std::string const& targetDirectory, std::string const& archivePath);
    static vorna::VersionInfo getVersionFromBinary(std::string const& path);
    // The first path whose version lies within min and max (an unset or "any" bound passes).
    static bool searchModules(vorna::VersionInfo const& min, vorna::VersionInfo const& max,
        std::list<std::string> const& paths, std::string* found);
    // Puts the repository's version folders of `from`'s component between `from`'s and `to`'s
    // versions at the front of *paths, the highest first.
    static void push_back_RepositoryPaths(vorna::ProductInfo const& product, vorna::ComponentInfo const& from,
        vorna::ComponentInfo const& to, std::list<std::string>* paths);
    // Removes the directory that holds the path.
    static hx::ErrorID removeTempDirectory(std::string const& path);

protected:
    // The entries of the directory that read as valid versions between min and max (an "any"
    // bound or version passes), one per version (the first listed), by ascending version; with
    // `canonicalOnly` only names written as the version writes itself.
    static std::map<std::vector<int>, std::string> listVersionFolders(
        std::string const& directory, vorna::VersionInfo const& min, vorna::VersionInfo const& max, bool canonicalOnly);
    // Ends a job: clears the cancel request and counts the job as finished.
    void finishJob();
    bool cancelRequested() const { return mCancelRequested.load(); }
    SmartPtr<hx::threading::CountableEvent> const& jobsEvent() const { return mJobsEvent; }

private:
    // Requests the URL (into `target`, or into `bytes` when it is empty), waits for it
    // (cancelling it on request) and takes its result and counts.
    hx::ErrorID download(std::string const& url, std::string const& target, uint32_t age, sl::Url const& proxy,
        bool archive, hx::mem::MemoryAtomList& bytes, unsigned& total, unsigned& received);
    void setIds(std::string const& description, std::string const& archive);

    std::atomic<bool> mCancelRequested { false };
    std::atomic<uint32_t> mStartedJobs { 0 };
    std::atomic<int32_t> mFinishedJobs { 0 };
    std::unique_ptr<sl::transport::DownloadManager> mDownloadManager;
    // The ids are read by cancelUpdate and getStatus on other threads.
    mutable std::mutex mIdsLock;
    std::string mArchiveDownloadId;
    std::string mDescriptionDownloadId;
    std::atomic<uint32_t> mTotalBytes { 0 };
    std::atomic<uint32_t> mReceivedBytes { 0 };
    SmartPtr<hx::threading::CountableEvent> mJobsEvent;
};

} // namespace service
