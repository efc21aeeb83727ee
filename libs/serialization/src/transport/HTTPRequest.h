// sl::HTTPRequest: fetches one URL (HTTP, HTTPS or a local file) and hands the whole answer to a
// data callback after the transfer, or, streaming, each piece as it arrives. Every non-file
// transfer goes through a SOCKS5 proxy: the one the creator names, else the connection-settings
// manager's dynamic-forward address; without one it refuses to start (100258). The handle names
// its proxy itself (none for a file), and no host is exempt from it, so the environment's proxy
// variables (http_proxy, ALL_PROXY, NO_PROXY, ...) never route a transfer. The SOCKS5 login is the
// proxy URL's own, or none. Host names are resolved locally. A transfer ends with its data
// delivered, with an error, by the stall watchdog (no new bytes for the stall limit), or by
// cancellation of this request or of all requests.
//
// Bounds: an answer body beyond the request's cap (setMaxAnswerBytes, by default
// cDefaultMaxAnswerBytes) or response headers beyond cMaxHeaderBytes end the transfer with 100002;
// nothing of it is delivered. Results say what happened: a cancel 100203, the stall watchdog and
// libcurl's own time-out 100001, a connection that ends early 100200 (curl2HxErrorCode).
//
// Threads: doRequest blocks the calling thread for the transfer, and one object runs one transfer
// at a time; the callbacks run on that thread. cancelRequest and cancelAllRequests only set flags
// and may come from any thread. A process-wide count of living objects lets the library's release
// cancel all requests and wait for them. It logs nothing but the give-up of waitForPendingRequests.
#pragma once

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "mem/MemoryAtomList.h"
#include "transport/CurlInterface.h"
#include "transport/Url.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace sl {

class HTTPRequest : public hx::delegate::CallBack, public hx::smart_ptr::Obj {
public:
    using WriteCallback = size_t (*)(void* data, size_t size, size_t count, void* user);
    using ProgressCallback = int (*)(double total, double now, void* user);

    // For callers that set no cap of their own: a page or a document, not a package.
    static constexpr uint64_t cDefaultMaxAnswerBytes = 16u << 20;
    // All response headers of one transfer (redirects included); our servers send a few hundred
    // bytes, and libcurl's own limits are far above this.
    static constexpr uint64_t cMaxHeaderBytes = 64u << 10;

    // The SOCKS5 URL is used when it has a server and a port of at least 1, else the manager's.
    HTTPRequest(std::string const& callerInfo, CurlInterface::CurlInterfaceType interfaceType, Url const& socks5Proxy);
    // Takes over `postData` (allocated with new[]); the SOCKS5 proxy is the manager's.
    HTTPRequest(std::string const& callerInfo, CurlInterface::CurlInterfaceType interfaceType,
        std::string const& urlText, std::string const& userAgent, char* postData, size_t postDataSize,
        WriteCallback writeCallback, void* writeUser, ProgressCallback progressCallback, void* progressUser);
    ~HTTPRequest() override;
    HTTPRequest(HTTPRequest const&) = delete;
    HTTPRequest& operator=(HTTPRequest const&) = delete;

    // 100520 (and the URL set) when the text ends with "/" or "\"; file URLs become absolute.
    hx::ErrorID setURL(std::string const& text);
    static Url makeFileUrlAbsolute(Url const& url);
    void setUserAgent(std::string const& agent) { mUserAgent = agent; }
    void setPreparedGetRequestLine(std::string const& line) { mPreparedGetRequestLine = line; }
    // 0: no overall limit, and a stall limit of 20 s; else the limit, and that plus 5 s for stalls.
    void setPollingTimeoutSeconds(int seconds) { mPollingTimeoutSeconds = seconds; }
    void setWriteCallback(WriteCallback callback) { mWriteCallback = callback; }
    void setWriteUser(void* user) { mWriteUser = user; }
    void setProgressCallback(ProgressCallback callback) { mProgressCallback = callback; }
    void setProgressUser(void* user) { mProgressUser = user; }
    // The most body bytes an answer may have; more ends the transfer with 100002.
    void setMaxAnswerBytes(uint64_t bytes) { mMaxAnswerBytes = bytes; }
    // Streaming: the data callback gets each piece of an answer with status 200 (or of a file) as
    // it arrives, and nothing after the transfer; the caller drops what it got when the transfer
    // fails. A callback that takes fewer bytes than it is given ends the transfer with 100503.
    void setStreaming(bool streaming) { mStreaming = streaming; }
    void setPostData(char const* data, size_t size);
    // Each line of the text (split at CR and LF) becomes one header.
    void addRequestHeader(std::string const& text);
    void clearHeaders() { mHeaders.clear(); }
    std::vector<std::string> const& headers() const { return mHeaders; }
    Url const& url() const { return mUrl; }

    hx::ErrorID doRequest();
    hx::ErrorID doDownload() { return doRequest(); }

    bool isSocks5_ProxyConfigured() const;
    bool isMissingSshNetwork() const;
    void setupCurlWrapper(CurlInterface::CurlInterfaceType type);

    // Stops this request's transfer at its next progress report, and every later one.
    void cancelRequest(hx::ErrorID error);
    // Asks every running request to stop; returns at once.
    static void cancelAllRequests();
    static int32_t getLivingRequestCount() { return gLivingHttpRequests.load(); }
    // Waits until no request is alive (true) or `ms`, at least 10, have passed (logged, false).
    static bool waitForPendingRequests(int ms);
    static hx::ErrorID curl2HxErrorCode(CURLcode code);

    static std::atomic<bool> cancelAllRequestsIsRequested;
    static std::atomic<int32_t> gLivingHttpRequests;

private:
    void ForwardDownloadToCallback();
    static size_t collect(char* data, size_t size, size_t count, void* request);
    static size_t countHeader(char* data, size_t size, size_t count, void* request);
    static int progress(void* request, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t);

    std::string mCallerInfo;
    Url mUrl;
    Url mSocks5Proxy;
    std::string mUserAgent;
    std::vector<char> mPostData;
    bool mHasPostData = false;
    std::string mPreparedGetRequestLine;
    std::vector<std::string> mHeaders;
    hx::mem::MemoryAtomList mReceiveBuffer;
    SmartPtr<CurlInterface> mCurl;
    int mPollingTimeoutSeconds = 20;
    WriteCallback mWriteCallback = nullptr;
    void* mWriteUser = nullptr;
    ProgressCallback mProgressCallback = nullptr;
    void* mProgressUser = nullptr;
    uint64_t mLastProgressTimeMs = 0;
    uint64_t mLastProgressBytes = 0;
    uint64_t mMaxAnswerBytes = cDefaultMaxAnswerBytes;
    uint64_t mAnswerBytes = 0;
    uint64_t mHeaderBytes = 0;
    bool mStreaming = false;
    // Why a callback of ours ended the transfer; 0 when none did.
    hx::ErrorID mStopReason = hx::NoError;
    std::atomic<bool> mCancelled { false };
    CurlInterface::CurlInterfaceType mInterfaceType;
};

} // namespace sl
