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

#include <cstdint>
#include <string>

namespace sl {
class RPC_Server;
class TypeRepository;
} // namespace sl

namespace service {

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
    class HandleJobEvents : public Job::IJobEvent {
    public:
        explicit HandleJobEvents(ClipboardServer& server)
            : mServer(server)
        {
        }
        void onJobIOResultEvent(SmartPtr<Job> const& job, hx::ErrorID code) override;

    private:
        ClipboardServer& mServer;
    };

    void acquireSystemClipboardIfNecessary();
    void initRenderJob();
    void releaseRenderJob();
    void onJobIOResultEvent(SmartPtr<Job> const& job, hx::ErrorID code);
    void fireProgressEvent();
    static void onTimer(void* context, unsigned long const& ticks);
    // The format names of a content list with a new content id and a reference to this object.
    void announceOwnContent(ClipboardFormatList const& formats);

    SmartPtr<ClipboardLCI> mClipboard;
    ClipboardContentList mContent; // under the object's write lock
    SmartPtr<HandleJobEvents> mJobEvents;
    SmartPtr<CopyClipboard> mRenderJob;
    uint32_t mProgressTimer;
};

} // namespace service
