// sl::transport::DownloadManager: runs HTTP, HTTPS and file downloads on the thread pool. Each
// download gets an id ("dl_<n>"); the caller asks by id for its state, progress and bytes, waits
// for its end or cancels it. A download without a target keeps its bytes in memory; one with a
// target writes them to that file as they arrive (DownloadFile: the target is replaced only by a complete download)
// and keeps none. Each request names the most bytes its answer may have (cDefaultMaxBytes unless
// the caller says otherwise); a larger answer ends the download with 100002. Completed memory
// downloads go into a process-wide cache by URL and are served again to requests that accept their
// age; a second request for a URL and target this manager is already transferring waits for that
// transfer (a follower) instead of starting another. Transfers run through the tunnel's SOCKS5
// port (HTTPRequest).
//
// Threads: every public operation from any thread, under one process-wide lock (gListLock) that
// also guards the cache and every download's flags and links; a download's bytes are under its own
// lock, its progress numbers are atomics. The finished signal is emitted under gListLock on the
// worker's or the cancelling thread. The destructor stops taking requests, cancels every running
// transfer (each stops within about a second, at libcurl's next progress report) and waits for its
// workers; it must not run on a pool thread.
#pragma once

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "manager.h"
#include "mem/MemoryAtomList.h"
#include "threading/Lockable.h"
#include "transport/DownloadFile.h"
#include "transport/HTTPRequest.h"
#include "transport/Url.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sl::transport {

class DownloadManager : public hx::delegate::CallBack {
public:
    using AcceptedCacheAgeSeconds = uint32_t;
    // For requests that name no cap: a document held in memory.
    static constexpr uint64_t cDefaultMaxBytes = HTTPRequest::cDefaultMaxAnswerBytes;

    class DownloadInfo : public hx::smart_ptr::Obj {
    public:
        DownloadInfo(std::string const& id, std::string const& url, std::string const& target);
        // Under this download's lock: the other's bytes (shared), sizes, text, finish and result.
        void assign_result(DownloadInfo const& other);

        std::string const mId;
        std::string const mUrl;
        std::string const mTarget;
        uint64_t mMaxBytes = cDefaultMaxBytes;
        SmartPtr<HTTPRequest> mRequest;
        // The target being written, on the worker's thread only, while the transfer runs.
        std::unique_ptr<DownloadFile> mFile;
        std::atomic<bool> mCanceled { false };
        bool mReleaseWhenFinished = false;
        SmartPtr<DownloadInfo> mMaster;
        std::vector<SmartPtr<DownloadInfo>> mFollowers;
        std::atomic<uint32_t> mTotal { 0 };
        std::atomic<uint32_t> mReceived { 0 };
        bool mFinished = false;
        uint64_t mFinishTimeMs = 0; // wall clock, milliseconds since the epoch
        std::string mText;
        // A memory download's bytes; given out only once it has finished.
        hx::mem::MemoryAtomList mData;
        // The transfer's result; for a download with a target, that of writing the file once the
        // transfer succeeded.
        hx::ErrorID mResult = hx::NoError;
        mutable hx::threading::Lockable mLock;
    };

    DownloadManager();
    ~DownloadManager() override;
    DownloadManager(DownloadManager const&) = delete;
    DownloadManager& operator=(DownloadManager const&) = delete;

    // The new download's id; empty while the manager is being destroyed. An empty target keeps the
    // bytes in memory.
    std::string requestDownload(std::string const& url, std::string const& target, AcceptedCacheAgeSeconds age,
        Url const& socks5Proxy, uint64_t maxBytes = cDefaultMaxBytes);
    void cancelDownload(std::string const& id);
    // 100200 and zeros for an unknown id; 0 while running (100203 once canceled), then the
    // download's result. `bytes` (may be null) shares a finished memory download's bytes, and is
    // empty otherwise. With `release` a finished download is forgotten now, a running one when it
    // finishes.
    hx::ErrorID getState(std::string const& id, unsigned& total, unsigned& received, std::string& text,
        hx::mem::MemoryAtomList* bytes, bool release);
    // Received over expected bytes of every download of this manager, in percent; 100 without any.
    unsigned getOverallProgress();
    bool isRunning(std::string const& id);
    // Blocks until the download has finished, has been cancelled or is unknown (true), or until
    // `limit` has passed (false); milliseconds::max() waits without limit. Never while holding
    // gListLock.
    bool awaitEnd(std::string const& id, std::chrono::milliseconds limit);
    static void clearCache();
    // Empties the cache when the serialization library's release begins (phase 0).
    static void releaseDownloadCacheTable(LAYER_LIFETIME lifetime);
    // Writes the bytes as a whole new file (DownloadFile): the folders' error, 100501 or 100503.
    static hx::ErrorID saveToFile(std::string const& name, hx::mem::MemoryAtomList const& bytes);

    // Each piece of the answer as it arrives: into the target file or the download's bytes.
    static size_t HandleIncomingData(void* data, size_t size, size_t count, void* download);
    static int HandleProgress(double total, double received, void* download);

    hx::delegate::signal2<std::string const&, hx::ErrorID> mDownloadFinishedSignal;

    static hx::threading::Lockable gListLock;
    static std::map<std::string, SmartPtr<DownloadInfo>> gDownloadCacheTable;

private:
    void requestDownloadWorker(SmartPtr<DownloadInfo> const& download, AcceptedCacheAgeSeconds age, Url socks5Proxy);
    void finishFollowers(DownloadInfo& master);
    // Under gListLock: emits the finished signal and wakes awaitEnd.
    void announceEnd(std::string const& id, hx::ErrorID result);
    // The key of a transfer in mTransfers: the same URL to another target is another transfer.
    static std::string transferKey(DownloadInfo const& download);

    std::map<std::string, SmartPtr<DownloadInfo>> mDownloads;
    std::map<std::string, SmartPtr<DownloadInfo>> mTransfers;
    bool mStopping = false;
    // Waited on with gListLock; notified when a download finishes or is cancelled.
    std::condition_variable_any mEnded;
    std::mutex mWorkersLock;
    std::condition_variable mWorkersDone;
    int mWorkers = 0;
};

} // namespace sl::transport
