// service::ClipboardRMI, wire type "UrpClipboard": one computer's clipboard read, replaced,
// cleared, rendered and streamed from another. The home (ClipboardServer) owns the content; a
// replica (ClipboardClient) sends requests there; a replica with the proxy behaviour relays
// between its home and its own subscribers under fresh transaction ids.
//
// Content is offered by value (pairs of format and bytes) or by reference (the formats, a content
// id and a weak reference to the clipboard object that holds the bytes). A content id names one
// version of a holder's content; streams of it are named by createHash.
//
// Every request is recorded under the id it goes out with, with the channel it came from, so that
// its response returns there under the requester's own id. A response matches its record once; an
// unknown id is logged and not passed on. Listeners see every response and event that passes.
//
// Any thread. The object's write lock guards the state, the records and the listeners; remote
// calls are made outside it. Listeners are called with the write lock held, on the delivering
// thread, over a copy of the set, and may call the object again.
#pragma once

#include "ErrorID.h"
#include "clipboard/ClipboardData.h"
#include "mem/MemoryAtomList.h"
#include "presentation/IExternizableDecl.h"
#include "presentation/WeakReferenceData.h"

#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace service {

struct ClipboardFormats {
    static inline std::string const BITMAP_FORMAT = "air:bitmap";
    static inline std::string const FILE_LIST_FORMAT = "air:file list";
    static inline std::string const HTML_FORMAT = "air:html";
    static inline std::string const RICH_TEXT_FORMAT = "air:rtf";
    static inline std::string const TEXT_FORMAT = "air:text";
    static inline std::string const URL_FORMAT = "air:url";
    // Put by this program on content it wrote to the system clipboard itself.
    static inline std::string const VORNA_PRESERVED = "vorna:preserved";
};

struct ClipboardTransferMode {
    static inline std::string const CLONE_ONLY = "cloneOnly";
    static inline std::string const CLONE_PREFERRED = "clonePreferred";
    static inline std::string const ORIGINAL_ONLY = "originalOnly";
    static inline std::string const ORIGINAL_PREFERRED = "originalPreferred";
};

class ClipboardRMI : public sl::IExternizable {
    SL_REMOTE_REFLECTION(ClipboardRMI, sl::IExternizable)

public:
    using Reference = SmartPtr<sl::presentation::WeakReferenceData>;
    using FormatData = std::pair<std::string, hx::mem::MemoryAtomList>;

    static std::string const cSystemClipboardName;
    static std::string const cDragAndDropClipboardName;
    static constexpr unsigned int cNoTransaction = 0xFFFFFFFF;
    // Stream names are cut here.
    static constexpr size_t cMaxHashLength = 254;

    // Local listener of the responses and events that pass the object. Not owned.
    class IClipboardEvent : public virtual hx::smart_ptr::Obj {
    public:
        virtual void onResultResponse(unsigned int, hx::ErrorID) { }
        virtual void onDataResponse(unsigned int, FormatData const&) { }
        virtual void onRenderResponse(unsigned int, ClipboardSizeList const&) { }
        virtual void onDataProgressEvent(unsigned int, unsigned int) { }
        virtual void onChangedContentEvent(ClipboardFormatList const&, unsigned int, Reference const&) { }
        ~IClipboardEvent() override = default;
    };

    // Where a recorded request came from: its channel (-2 for a local call) and the id its
    // requester knows it by.
    struct RequestInfo : public hx::smart_ptr::Obj {
        RequestInfo(int channel, unsigned int requesterId)
            : mChannel(channel)
            , mRequesterId(requesterId)
        {
        }
        int mChannel;
        unsigned int mRequesterId;
    };

    ClipboardRMI();
    explicit ClipboardRMI(std::string const& path);
    ~ClipboardRMI() override;

    void configure(std::string const& path, sl::BehaviourTraitsConstants behaviour, bool autoLifeCycle,
        unsigned int shutDownDelayMs, unsigned int reTryConnectDelayMs) override;
    void onClientsChangingSubscribtion(bool) override { }
    // A client ends every outstanding request with the error, in ascending id order.
    void onObjectHomeDisconnected(hx::ErrorID reason) override;

    // Remote requests, sent to the home; each records the request first. The home overrides them.
    virtual void getDataAsyncRequest(unsigned int transactionId, std::string format);
    virtual void setDataByReferenceRequest(
        unsigned int transactionId, ClipboardFormatList const& formats, unsigned int contentId, Reference const& ref);
    virtual void setDataByValueRequest(unsigned int transactionId, ClipboardContentList const& content);
    virtual void clearAsyncRequest(unsigned int transactionId);
    virtual void createStreamRequest(
        unsigned int transactionId, std::string const& path, std::string const& format, unsigned int contentId);
    virtual void renderDataAsyncRequest(unsigned int transactionId, ClipboardFormatList const& formats);
    // Responses, back to the requester's channel; events, to every subscriber.
    virtual void onResultResponse(unsigned int transactionId, hx::ErrorID error);
    virtual void onDataResponse(unsigned int transactionId, FormatData const& data);
    virtual void onRenderResponse(unsigned int transactionId, ClipboardSizeList const& sizes);
    virtual void onDataProgressEvent(unsigned int progress, unsigned int total);
    virtual void onChangedContentEvent(
        ClipboardFormatList const& formats, unsigned int contentId, Reference const& ref);

    // Caller side: each clears mLastResult, draws a new transaction id, sends and answers the id.
    unsigned int setClipboardData(ClipboardContentList const& content);
    unsigned int setClipboardRef(ClipboardFormatList const& formats, unsigned int contentId, Reference const& ref);
    unsigned int clearAsync();
    unsigned int renderDataAsync(ClipboardFormatList const& formats);
    unsigned int getClipboardDataAsync(std::string const& format);
    void getClipboardFormats(ClipboardFormatList& formats, Reference& ref) const;
    // "<format>-$<content id, hex>@<location>", at most cMaxHashLength characters.
    std::string createHash(std::string const& format, unsigned int contentId) const;
    void subscribeClipboardEvents(IClipboardEvent* listener);
    void unsubscribeClipboardEvents(IClipboardEvent* listener);

    // Reflected: the replicated state.
    bool mHostsSystemClipboard = false;
    ClipboardFormatList mFormats;
    Reference mRefSource;
    unsigned int mProgress = 0;
    unsigned int mTotal = 0;

    unsigned int mContentId = cNoTransaction;
    std::map<unsigned int, SmartPtr<RequestInfo>> mRequests;
    std::set<IClipboardEvent*> mListeners;
    hx::ErrorID mLastResult = hx::NoError;

protected:
    // Whether the object's name is "SystemClipboard".
    void verifyIfNeedClipboardOwnership(std::string const& path);
    // Records a request; answers the id it goes out with (0xFFFFFFFF: not recorded).
    unsigned int translateForeward(unsigned int transactionId);
    // Takes the record of a response's id: its channel and requester's id; -2 when unknown.
    int translateBackward(unsigned int& requesterId, unsigned int transactionId);
    // Calls `deliver` on a copy of the listeners under the write lock.
    template <class F> void deliverToListeners(F const& deliver);
};

} // namespace service
