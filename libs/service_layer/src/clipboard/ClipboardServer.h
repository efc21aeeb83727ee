// service::ClipboardServer: the home of a clipboard object. Named "SystemClipboard" it hosts the
// computer's clipboard (ClipboardLCI): offered content is written there, its changes are
// announced to every subscriber, and content a peer offered by reference is fetched by the render
// job when a local application pastes it. Under any other name it is a plain store: content
// offered by value stays in memory and is served from there. No format is special; the server
// never opens a file a file list names.
//
// Streams of a format go to the requester as a file-stream slave under a plain object name it
// chooses, joined to a master "<name>_m" that holds the bytes; an object already there is used
// only when it is a stream of this clipboard for the same content.
//
// Threads: requests come on the RPC server's dispatch thread, clipboard callbacks on the platform
// clipboard's, the job's end where the job ends, the progress tick on the layer timer's. The
// object's write lock guards mContent; onClipboardRendering waits for the job without it.
#pragma once

#include "clipboard/ClipboardLCI.h"
#include "clipboard/ClipboardRMI.h"
#include "clipboard/Job.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

namespace sl {
class RPC_Server;
class TypeRepository;
} // namespace sl

namespace service {

namespace block_device {
class BlockDeviceLCI;
class BlockDeviceStreamServer;
} // namespace block_device

class CopyClipboard;

class ClipboardServer : public ClipboardRMI, public ClipboardLCI::IClipboardEvent {
    SL_REMOTE_REFLECTION(ClipboardServer, ClipboardRMI)

public:
    // The setting that bounds one copy of a peer's format, in bytes.
    static constexpr char const* cMaxCopyBytesKey = "clipboardMaxCopyBytes";
    static constexpr uint32_t cRenderWaitMs = 60000;
    static constexpr uint32_t cProgressPeriodMs = 200;

    ClipboardServer();
    explicit ClipboardServer(std::string const& name);
    ClipboardServer(sl::RPC_Server& server, std::string const& name);
    ~ClipboardServer() override;

    void configure(std::string const& path, sl::BehaviourTraitsConstants behaviour, bool autoLifeCycle,
        unsigned int shutDownDelayMs, unsigned int reTryConnectDelayMs) override;
    static void configureTypeRepository(sl::TypeRepository& repository);

    // For a copy job in this process: the held bytes of one format, shared.
    hx::ErrorID getData(hx::mem::MemoryAtomList& out, std::string const& format, unsigned int contentId = 0);
    // Makes mContent hold the formats it can; hx_WrongFormat for one the offer did not list,
    // sl_CannotResolveRoute for one neither held nor reachable in this process.
    hx::ErrorID renderData(ClipboardFormatList const& formats);

    void getDataAsyncRequest(unsigned int transactionId, std::string format) override;
    void setDataByReferenceRequest(unsigned int transactionId, ClipboardFormatList const& formats,
        unsigned int contentId, Reference const& ref) override;
    void setDataByValueRequest(unsigned int transactionId, ClipboardContentList const& content) override;
    void clearAsyncRequest(unsigned int transactionId) override;
    void createStreamRequest(unsigned int transactionId, std::string const& path, std::string const& format,
        unsigned int contentId) override;
    void renderDataAsyncRequest(unsigned int transactionId, ClipboardFormatList const& formats) override;

    void onClipboardChanged(
        SmartPtr<ClipboardLCI> const& source, ClipboardFormatList const& formats, unsigned int number) override;
    void onClipboardRendering(
        SmartPtr<ClipboardLCI> const& source, ClipboardFormatList const& formats, bool all) override;
    void onClipboardReleased(SmartPtr<ClipboardLCI> const& source) override;

    // A copy of the held content, taken under the lock.
    ClipboardContentList content() const;

private:
    // Debug builds: ends the process when a request runs off the object's thread, where the RPC
    // server dispatches it.
    void checkDispatchThread(char const* entry) const;

    // Holds its server by a pointer that the server's end clears: the job may be calling it
    // meanwhile, having taken the listener before the server let it go.
    class HandleJobEvents : public Job::IJobEvent {
    public:
        explicit HandleJobEvents(ClipboardServer& server)
            : mServer(&server)
        {
        }
        void onJobIOResultEvent(SmartPtr<Job> const& job, hx::ErrorID code) override;
        // Returns once no call into the server runs; none begins afterwards.
        void detach();

    private:
        std::mutex mMutex;
        ClipboardServer* mServer; // under mMutex
    };

    void acquireSystemClipboardIfNecessary();
    void initRenderJob();
    void releaseRenderJob();
    void cancelRenderJob();
    void onJobIOResultEvent(SmartPtr<Job> const& job, hx::ErrorID code);
    void fireProgressEvent();
    static void onTimer(void* context, unsigned long const& ticks);
    // Copies one format from the reference source with the render job; false when the job did
    // not end within cRenderWaitMs.
    bool renderByJob(std::string const& format);
    // The stream under `path` for createStreamRequest, or the error to answer.
    hx::ErrorID serveStream(std::string const& path, std::string const& format, unsigned int contentId);
    // A stream server of this clipboard under `name` beside it, noted as ours.
    SmartPtr<block_device::BlockDeviceStreamServer> makeStream(
        std::string const& hash, SmartPtr<block_device::BlockDeviceLCI> const& device, std::string const& name);
    bool isOwnStream(block_device::BlockDeviceStreamServer const& stream) const;
    // Under the lock, so that a job ending meanwhile cannot add bytes of the old content.
    void replaceContent(ClipboardContentList const& content, unsigned int contentId);
    bool holds(std::string const& format) const;

    SmartPtr<ClipboardLCI> mClipboard;
    ClipboardContentList mContent; // under the object's write lock
    SmartPtr<HandleJobEvents> mJobEvents;
    SmartPtr<CopyClipboard> mRenderJob; // under the object's write lock
    uint32_t mProgressTimer; // under the object's write lock
    // The serial numbers of the stream servers made here.
    std::set<uint32_t> mStreams; // under the object's write lock
    // One rendering at a time: a second one waits for the job rather than start it twice.
    std::mutex mRenderMutex;
    // Set when the job is started, cleared by its end event.
    std::mutex mJobEndMutex;
    std::condition_variable mJobEnded;
    bool mJobRunning = false; // under mJobEndMutex
    // The timer and the job's end both report: one compares and sends at a time.
    std::mutex mProgressMutex;
};

} // namespace service
