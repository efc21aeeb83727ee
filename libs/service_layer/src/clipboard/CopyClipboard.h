// service::CopyClipboard: copies the bytes of one format of one clipboard content into memory,
// from the object a weak reference names. A clipboard server in this process is read at once; a
// replica of a peer's clipboard through a file stream, in blocks of cBlockSize bytes with two
// reads outstanding, until a short block ends the data. The end is told once per run to the
// listener, after the data is in place; a failed run keeps no data.
//
// A copy never grows past the limit the owner sets, nor past the size the source announced for
// the format once its render response listed it: such a run ends with hx_OutOfRessource.
//
// A cancel ends a run at once: the stream is aborted and the run told done with
// hx_UserCanceldAction, without waiting for the source to answer the abort.
//
// States: idle -> started -> reading -> (aborting) -> finishing -> done; a done job can start
// again. Any thread: events come where the replica and the stream deliver them; one thread at a
// time runs the read step (mBusy), the others leave their code for it.
#pragma once

#include "block_device/BlockDeviceStreamClient.h"
#include "clipboard/ClipboardRMI.h"
#include "clipboard/Job.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <set>
#include <string>

namespace sl {
class RPC_Server;
} // namespace sl

namespace service {

class ClipboardClient;
class ClipboardServer;

class CopyClipboard : public Job,
                      public block_device::BlockDeviceStreamClient::IStreamEvent,
                      public ClipboardRMI::IClipboardEvent {
public:
    enum State : int { cIdle = 0, cStarted = 1, cReading = 2, cAborting = 4, cFinishing = 5, cDone = 6 };
    static constexpr uint32_t cBlockSize = 0x20000;
    static constexpr unsigned int cReadsAhead = 2;
    // The most a copy takes in unless the owner says otherwise.
    static constexpr uint64_t cDefaultMaxBytes = uint64_t(1) << 30;

    CopyClipboard();
    CopyClipboard(
        sl::RPC_Server* server, ClipboardRMI::Reference const& ref, std::string const& format, unsigned int contentId);
    ~CopyClipboard() override;

    // sl_WrongState while a run is under way; else the run's first code (0 when it goes on).
    virtual hx::ErrorID start(
        sl::RPC_Server* server, ClipboardRMI::Reference const& ref, std::string const& format, unsigned int contentId);
    void cancel() override;
    bool isDone() const override;
    bool isIdle() const override;
    hx::ErrorID getLastError() const override;
    void getProgress(unsigned int& a, unsigned int& b, unsigned long& c, unsigned long& d) const override;
    virtual bool isCanceled() const;

    // Takes effect from the next run.
    void setMaxBytes(uint64_t bytes);
    std::string const& format() const { return mFormat; }
    unsigned int contentId() const { return mSourceContentId; }
    // The bytes of a done run; read by the listener or after isDone().
    hx::mem::MemoryAtomList const& data() const { return mData; }

    void onResultResponse(unsigned int transactionId, hx::ErrorID error) override;
    void onRenderResponse(unsigned int transactionId, ClipboardSizeList const& sizes) override;
    void onFileStreamIOErrorEvent(int id, std::string const& event, std::string const& message, int code,
        events::EVENT_PROPERTIES properties) override;
    void onFileStreamIOResultEvent(int id, std::string const& event, hx::ErrorID code) override;
    void onReadBytesEvent(int id, int block, hx::mem::MemoryAtomList const& data, bool compressed,
        events::EVENT_PROPERTIES properties) override;

private:
    hx::ErrorID setup(
        sl::RPC_Server* server, ClipboardRMI::Reference const& ref, std::string const& format, unsigned int contentId);
    // The job's only driver, after setup and every event.
    void readRemote(hx::ErrorID code);
    void savePendingData();
    void finalize(hx::ErrorID code);
    // Records `code` as the run's error when none is and the run goes on.
    void recordError(hx::ErrorID code);

    std::string mFormat;
    uint32_t mSourceContentId = 0;
    bool mIsLocal = false;
    std::atomic<bool> mCanceled { false };
    uint64_t mTotalBytes = 0;
    uint64_t mNextOffset = 0;
    uint64_t mMaxBytes = cDefaultMaxBytes;
    // The run's bound: mMaxBytes as it started, lowered to the size the source announces.
    uint64_t mRunLimit = cDefaultMaxBytes;
    bool mEndOfData = false;
    hx::ErrorID mLastError = hx::NoError;
    std::atomic<int> mState { cIdle };
    std::atomic<int> mBusy { 0 };
    std::deque<int> mPendingReads;
    hx::mem::MemoryAtomList mData;
    ClipboardServer* mLocalSource = nullptr;
    ClipboardClient* mRemoteSource = nullptr;
    hx::smart_ptr::HoldAlive mSourceAlive;
    std::set<unsigned int> mPendingTransactions;
    SmartPtr<block_device::BlockDeviceStreamClient> mStream;
};

} // namespace service
