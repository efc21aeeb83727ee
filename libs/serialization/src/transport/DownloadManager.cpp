/*
 * Fetches URLs on pool threads, into memory or a file, and lets callers poll, await or cancel each
 * one by its id. requestDownload records an entry and posts a worker, which answers from the
 * process-wide cache, joins a running transfer of the same target and URL as a follower, or runs
 * the transfer itself as master. gListLock guards the maps, the follower lists and the results; an
 * entry's mLock guards its bytes and is taken second where both are held. The transfer runs
 * without gListLock, so other calls go on meanwhile.
 */
#include "transport/DownloadManager.h"

#include "FullLog.h"
#include "LogTiming.h"
#include "delegate/Task.h"
#include "threading/ThreadPool.h"

#include <algorithm>
#include <chrono>
#include <functional>

namespace sl::transport {

namespace {

std::atomic<int64_t> gDownloadCounter { 0 };
char const* const cWorkerSignature = "void sl::transport::DownloadManager::requestDownloadWorker("
                                     "SmartPtr<sl::transport::DownloadManager::DownloadInfo>, uint32_t, sl::Url)";

uint64_t downloadNowMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

void markFinished(DownloadManager::DownloadInfo& download)
{
    download.mFinished = true;
    download.mFinishTimeMs = downloadNowMs();
}

} // namespace

hx::threading::Lockable DownloadManager::gListLock;
std::map<std::string, SmartPtr<DownloadManager::DownloadInfo>> DownloadManager::gDownloadCacheTable;

DownloadManager::DownloadInfo::DownloadInfo(std::string const& id, std::string const& url, std::string const& target)
    : mId(id)
    , mUrl(url)
    , mTarget(target)
{
}

// Copies the outcome but keeps this entry's own id, URL and target. The caller holds gListLock, so
// two copies cannot take the pair of entry locks in opposite order.
void DownloadManager::DownloadInfo::assign_result(DownloadInfo const& other)
{
    hx::threading::ScopedLock mine(mLock);
    hx::threading::ScopedLock theirs(other.mLock);
    mData = hx::mem::MemoryAtomList();
    other.mData.peek(mData);
    mTotal = other.mTotal.load();
    mReceived = other.mReceived.load();
    mText = other.mText;
    mFinished = other.mFinished;
    mFinishTimeMs = other.mFinishTimeMs;
    mResult = other.mResult;
}

DownloadManager::DownloadManager() = default;

DownloadManager::~DownloadManager()
{
    disconnect_all();
    {
        hx::threading::ScopedLock hold(gListLock);
        // Set under the lock that the worker holds while it checks the flag and registers its
        // transfer, so none can be added after the loop below has cancelled them.
        mStopping = true;
        // A transfer that keeps delivering would hold this destructor for as long as it runs: the
        // stall watchdog only looks for silence. A cancelled one stops at its next progress
        // report, whether or not it announced a length; workers not yet started see mStopping.
        for (auto const& [key, download] : mTransfers) {
            download->mCanceled = true;
            download->mRequest->cancelRequest(hx::sl_DisconnectByUser);
        }
    }
    // Workers use this manager through a bare pointer and must all be gone before its members are.
    // gListLock is released by now because they need it to finish.
    std::unique_lock<std::mutex> lock(mWorkersLock);
    mWorkersDone.wait(lock, [this] { return mWorkers == 0; });
}

// In-memory requests have an empty target, so two of them for one URL share a key, while the same
// URL bound for a file is a separate transfer.
std::string DownloadManager::transferKey(DownloadInfo const& download)
{
    return download.mTarget + '\n' + download.mUrl;
}

std::string DownloadManager::requestDownload(std::string const& url, std::string const& target,
    AcceptedCacheAgeSeconds age, Url const& socks5Proxy, uint64_t maxBytes)
{
    int64_t const number = ++gDownloadCounter;
    hx::threading::ScopedLock hold(gListLock);
    if (mStopping)
        return std::string();
    std::string const id = "dl_" + std::to_string(number);
    SmartPtr<DownloadInfo> download(new DownloadInfo(id, url, target));
    download->mMaxBytes = maxBytes;
    mDownloads[id] = download;
    {
        std::lock_guard<std::mutex> workers(mWorkersLock);
        // Counted before the task is posted; otherwise the destructor could see zero while a
        // worker is still waiting for a pool thread.
        ++mWorkers;
    }
    std::function<void()> worker = [this, download, age, socks5Proxy] {
        requestDownloadWorker(download, age, socks5Proxy);
        std::lock_guard<std::mutex> workers(mWorkersLock);
        // Notified with mWorkersLock held, so the destructor cannot return and destroy the
        // condition variable during the call.
        if (--mWorkers == 0)
            mWorkersDone.notify_all();
    };
    hx::threading::post2pool(new hx::delegate::FunctorBox<std::function<void()>>(worker));
    return id;
}

void DownloadManager::requestDownloadWorker(
    SmartPtr<DownloadInfo> const& download, AcceptedCacheAgeSeconds age, Url socks5Proxy)
{
    SmartPtr<HTTPRequest> request;
    {
        hx::threading::ScopedLock hold(gListLock);
        if (mStopping) {
            download->mResult = hx::sl_DisconnectByUser;
            markFinished(*download);
            announceEnd(download->mId, download->mResult);
            return;
        }
        auto cached = gDownloadCacheTable.find(download->mUrl);
        if (cached != gDownloadCacheTable.end()) {
            // The difference is unsigned: if the system clock was set back before the finish time,
            // it wraps to a huge age and the entry counts as expired. An accepted age of 60 admits
            // up to 59999 ms, and 0 admits nothing.
            uint64_t const ageMs = downloadNowMs() - cached->second->mFinishTimeMs;
            if (ageMs < static_cast<uint64_t>(age) * 1000) {
                download->assign_result(*cached->second);
                // Cached results are in-memory ones, so a request with a target writes the bytes
                // to its file and then drops its copy.
                if (!download->mTarget.empty()) {
                    download->mResult = saveToFile(download->mTarget, download->mData);
                    download->mData = hx::mem::MemoryAtomList();
                }
                announceEnd(download->mId, download->mResult);
                return;
            }
            gDownloadCacheTable.erase(cached);
        }
        // Lookup and registration happen under one hold of gListLock, so two workers cannot both
        // become master for a key. A follower's worker ends here; the master's worker completes
        // the entry in finishFollowers, and the master's proxy and byte limit apply.
        auto transfer = mTransfers.find(transferKey(*download));
        if (transfer != mTransfers.end()) {
            download->mMaster = transfer->second;
            transfer->second->mFollowers.push_back(download);
            return;
        }
        request = new HTTPRequest(
            MakeMSVCLikeFuncAndLine(cWorkerSignature, 159), CurlInterface::CURL_TYPE_HTTP_REQUEST, socks5Proxy);
        download->mRequest = request;
        mTransfers[transferKey(*download)] = download;
        request->setURL(download->mUrl);
        request->setStreaming(true);
        request->setMaxAnswerBytes(download->mMaxBytes);
        request->setWriteCallback(&HandleIncomingData);
        request->setWriteUser(download.get());
        request->setPollingTimeoutSeconds(0);
        request->setProgressCallback(&HandleProgress);
        request->setProgressUser(download.get());
        // A cancel that came before mRequest was set could only leave the flag, so it is passed on
        // to the request here.
        if (download->mCanceled)
            request->cancelRequest(hx::sl_DisconnectByUser);
    }
    hx::ErrorID result = hx::NoError;
    if (!download->mTarget.empty()) {
        download->mFile = std::make_unique<DownloadFile>(download->mTarget);
        result = download->mFile->open();
    }
    if (result == hx::NoError)
        result = request->doDownload();
    // Without a commit, the reset destroys the DownloadFile, which removes the partial file and
    // leaves the target as it was.
    if (download->mFile) {
        if (result == hx::NoError)
            result = download->mFile->commit();
        download->mFile.reset();
    }

    // Held to the end of the function: no follower can join between the erase from mTransfers and
    // finishFollowers, and nobody sees the result before the entry is marked finished.
    hx::threading::ScopedLock hold(gListLock);
    if (result != hx::NoError) {
        // A failed transfer delivers nothing, not even what came before it broke off.
        hx::threading::ScopedLock data(download->mLock);
        download->mData = hx::mem::MemoryAtomList();
    }
    download->mResult = result;
    if (result == hx::NoError)
        download->mText = request->url().toString();
    // An age of 0 also keeps the result out of the cache. The table holds its own reference, so
    // the bytes outlive the entry's release from mDownloads.
    if (result == hx::NoError && age != 0 && download->mTarget.empty())
        gDownloadCacheTable.emplace(download->mUrl, download);
    mTransfers.erase(transferKey(*download));
    finishFollowers(*download);
    if (download->mReleaseWhenFinished)
        mDownloads.erase(download->mId);
    markFinished(*download);
    announceEnd(download->mId, result);
}

// Gives each waiting entry its own view of the master's outcome. The caller holds gListLock, which
// protects mFollowers and mDownloads here.
void DownloadManager::finishFollowers(DownloadInfo& master)
{
    for (SmartPtr<DownloadInfo> const& follower : master.mFollowers) {
        markFinished(*follower);
        uint32_t size = 0;
        {
            hx::threading::ScopedLock mine(follower->mLock);
            hx::threading::ScopedLock theirs(master.mLock);
            follower->mData = hx::mem::MemoryAtomList();
            master.mData.peek(follower->mData);
            size = follower->mData.size();
        }
        // A master that wrote a file holds no bytes; its counts are those of the file.
        follower->mTotal = master.mTarget.empty() ? size : master.mTotal.load();
        // After an in-memory transfer of 5000 bytes both counts become 5000, so the follower reads
        // as complete even if no length was announced.
        follower->mReceived = master.mTarget.empty() ? size : master.mReceived.load();
        follower->mMaster = nullptr;
        // A follower has its master's target, which the master has written.
        follower->mResult = master.mResult;
        announceEnd(follower->mId, master.mResult);
        // After a failure the follower's entry goes at once, so the result reaches its owner
        // through the announcement and a later getState finds no such id.
        if (master.mResult != hx::NoError || follower->mReleaseWhenFinished)
            mDownloads.erase(follower->mId);
    }
    master.mFollowers.clear();
}

// Returning a number other than the bytes offered makes libcurl abort the transfer, which is how a
// failed file write or a full buffer ends it.
size_t DownloadManager::HandleIncomingData(void* data, size_t size, size_t count, void* user)
{
    auto* download = static_cast<DownloadInfo*>(user);
    size_t const bytes = size * count;
    if (download->mFile)
        return download->mFile->write(data, bytes) ? bytes : 0;
    hx::threading::ScopedLock hold(download->mLock);
    // Compared by subtraction so that the sum cannot wrap at 32 bits: with 4294967000 bytes held,
    // 295 more fit and 296 are refused.
    if (bytes > UINT32_MAX - download->mData.size() || !download->mData.push_back(data, static_cast<uint32_t>(bytes)))
        return 0;
    return bytes;
}

int DownloadManager::HandleProgress(double total, double received, void* user)
{
    auto* download = static_cast<DownloadInfo*>(user);
    // Clamped first, since converting a double beyond the 32-bit range is undefined; a 5 GiB
    // length shows as 4294967295.
    download->mTotal = static_cast<uint32_t>(std::min<double>(total, UINT32_MAX));
    download->mReceived = static_cast<uint32_t>(std::min<double>(received, UINT32_MAX));
    return download->mCanceled ? 1 : 0;
}

hx::ErrorID DownloadManager::getState(std::string const& id, unsigned& total, unsigned& received, std::string& text,
    hx::mem::MemoryAtomList* bytes, bool release)
{
    hx::threading::ScopedLock hold(gListLock);
    auto found = mDownloads.find(id);
    // For an unknown or already released id the counts are zeroed, while text and bytes keep what
    // the caller had in them.
    if (found == mDownloads.end()) {
        total = 0;
        received = 0;
        return hx::sl_ConnectionClosed;
    }
    // This reference keeps the entry alive when the release below erases it from the map, as its
    // result is still read afterwards.
    SmartPtr<DownloadInfo> download = found->second;
    total = download->mTotal;
    received = download->mReceived;
    text = download->mText;
    if (bytes) {
        hx::threading::ScopedLock data(download->mLock);
        *bytes = hx::mem::MemoryAtomList();
        // A caller asking during the transfer gets an empty list rather than a partial body.
        if (download->mFinished)
            download->mData.peek(*bytes);
    }
    // A running entry is only marked; its worker, or finishFollowers for a follower, erases it at
    // the end.
    if (release) {
        if (download->mFinished)
            mDownloads.erase(found);
        else
            download->mReleaseWhenFinished = true;
    }
    return download->mResult;
}

unsigned DownloadManager::getOverallProgress()
{
    hx::threading::ScopedLock hold(gListLock);
    uint64_t total = 0;
    uint64_t received = 0;
    for (auto const& [id, download] : mDownloads) {
        total += download->mTotal;
        received += download->mReceived;
    }
    // Entries are weighted by size: 300 of 400 bytes and 100 of 600 give 400 * 100 / 1000 = 40.
    // With no length known, 100 also avoids a division by zero.
    return total == 0 ? 100u : static_cast<unsigned>(received * 100 / total);
}

bool DownloadManager::isRunning(std::string const& id)
{
    hx::threading::ScopedLock hold(gListLock);
    auto found = mDownloads.find(id);
    return found != mDownloads.end() && !found->second->mFinished;
}

bool DownloadManager::awaitEnd(std::string const& id, std::chrono::milliseconds limit)
{
    auto const ended = [this, &id] {
        auto found = mDownloads.find(id);
        // An unknown id and a cancelled download count as ended, so a wait can return while the
        // cancelled transfer's worker is still winding down.
        return found == mDownloads.end() || found->second->mFinished || found->second->mCanceled;
    };
    hx::threading::ScopedLock hold(gListLock);
    // The maximum means no limit and is handled apart, because adding it to the current time could
    // overflow the deadline.
    if (limit == std::chrono::milliseconds::max()) {
        mEnded.wait(gListLock, ended);
        return true;
    }
    return mEnded.wait_for(gListLock, limit, ended);
}

// Callers hold gListLock, so a thread woken from awaitEnd tests its condition only after they have
// released it and the entry is settled.
void DownloadManager::announceEnd(std::string const& id, hx::ErrorID result)
{
    mDownloadFinishedSignal(id, result);
    mEnded.notify_all();
}

void DownloadManager::cancelDownload(std::string const& id)
{
    hx::threading::ScopedLock hold(gListLock);
    auto found = mDownloads.find(id);
    if (found == mDownloads.end())
        return;
    SmartPtr<DownloadInfo> download = found->second;
    download->mCanceled = true;
    // The request itself is told too: its progress callback, which answers the flag, is only
    // asked while a length is known.
    if (download->mRequest)
        download->mRequest->cancelRequest(hx::sl_DisconnectByUser);
    download->mResult = hx::sl_DisconnectByUser;
    mEnded.notify_all();
    HX_LOG(LogError) << "set download to error hx::sl_DisconnectByUser" << std::endl;
    // A follower has no transfer or worker left to end it, so it is detached, erased and announced
    // here while the master carries on. Any other entry stays in the map until its own worker
    // announces the end.
    if (SmartPtr<DownloadInfo> master = download->mMaster) {
        auto& followers = master->mFollowers;
        followers.erase(std::remove(followers.begin(), followers.end(), download), followers.end());
        download->mMaster = nullptr;
        mDownloads.erase(found);
        HX_LOG(LogError) << "call mDownloadFinishedSignal with error hx::sl_DisconnectByUser" << std::endl;
        announceEnd(id, hx::sl_DisconnectByUser);
    }
}

void DownloadManager::clearCache()
{
    hx::threading::ScopedLock hold(gListLock);
    // Drops only the cache's references; an entry still in mDownloads keeps its bytes.
    gDownloadCacheTable.clear();
}

void DownloadManager::releaseDownloadCacheTable(LAYER_LIFETIME lifetime)
{
    if (lifetime == LAYER_RELEASE_BEGINS)
        clearCache();
}

hx::ErrorID DownloadManager::saveToFile(std::string const& name, hx::mem::MemoryAtomList const& bytes)
{
    DownloadFile file(name);
    hx::ErrorID opened = file.open();
    if (opened != hx::NoError)
        return opened;
    // The results of write can be ignored because DownloadFile remembers the first failure and
    // commit reports it. An empty list produces an empty file.
    for (hx::mem::MemoryAtom const* atom = bytes.mHead.get(); atom != nullptr; atom = atom->mRight.get())
        file.write(atom->mData, atom->mLen);
    return file.commit();
}

} // namespace sl::transport
