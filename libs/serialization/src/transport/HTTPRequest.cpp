/*
 * Runs one blocking libcurl transfer per doRequest call: it builds a curl handle, points it at the
 * SOCKS5 proxy, performs the transfer and turns libcurl's code and the HTTP status into one
 * hx::ErrorID. While it runs, libcurl calls back into collect, countHeader and progress on the
 * same thread; each can end the transfer and leaves its reason in mStopReason, which doRequest
 * prefers to libcurl's own code. The body is either gathered in mReceiveBuffer and handed over at
 * the end, or passed on piece by piece when streaming. Cancelling only sets atomic flags, which
 * progress reads. A count of living objects lets shutdown wait for the last one to go.
 */
#include "transport/HTTPRequest.h"

#include "FullLog.h"
#include "LogTiming.h"
#include "io/Path.h"
#include "threading/ThreadObj.h"
#include "time/Time.h"
#include "transport/detection/ConnectionSettingsManager.h"
#include "transport/detection/ProxyProperty.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace sl {

namespace {

// Numbers the timing entries; being atomic, it gives requests on different threads different ids.
std::atomic<uint64_t> gDoRequestCount { 0 };
// The stall limit used when the polling timeout is 0, where libcurl has no overall limit of its
// own.
constexpr uint64_t cStallWithoutTimeoutMs = 20000;
// Added to the polling timeout, so that libcurl's own time-out is due before the stall watchdog.
constexpr uint64_t cStallMarginMs = 5000;
char const* const cSignature = "hx::ErrorID sl::HTTPRequest::doRequest()";
// A wait for the living requests lasts at least this long before it gives up, even when asked for 0.
constexpr int cLeastWaitMs = 10;

// Wakes waitForPendingRequests when the last request goes. Never destroyed: a request may go
// during the process's exit.
struct LivingRequests {
    std::mutex lock;
    std::condition_variable gone;
};

// The language makes the first call thread-safe, so requests on several threads share one lock and
// one condition.
LivingRequests& livingRequests()
{
    static LivingRequests* const living = new LivingRequests;
    return *living;
}

// Without a manager the empty Url stands for "no proxy": usable turns it down, and
// isMissingSshNetwork can then stop the request.
Url managersForwardAddress()
{
    ConnectionSettingsManager* manager = ConnectionSettingsManager::global();
    return manager ? manager->getDynamicForwardAddress() : Url();
}

bool usable(Url const& socks5)
{
    return !socks5.server().empty() && socks5.getPortAsInt() >= 1;
}

} // namespace

std::atomic<bool> HTTPRequest::cancelAllRequestsIsRequested { false };
std::atomic<int32_t> HTTPRequest::gLivingHttpRequests { 0 };

// The proxy is chosen once, here; a forward address the manager changes later does not reach a
// request that already exists.
HTTPRequest::HTTPRequest(
    std::string const& callerInfo, CurlInterface::CurlInterfaceType interfaceType, Url const& socks5Proxy)
    : mCallerInfo(callerInfo)
    , mUrl(std::string())
    , mSocks5Proxy(usable(socks5Proxy) ? socks5Proxy : managersForwardAddress())
    , mUserAgent(ProxyProperty::cDefaultUserAgent)
    , mInterfaceType(interfaceType)
{
    ++gLivingHttpRequests;
}

HTTPRequest::HTTPRequest(std::string const& callerInfo, CurlInterface::CurlInterfaceType interfaceType,
    std::string const& urlText, std::string const& userAgent, char* postData, size_t postDataSize,
    WriteCallback writeCallback, void* writeUser, ProgressCallback progressCallback, void* progressUser)
    : mCallerInfo(callerInfo)
    , mUrl(std::string())
    , mSocks5Proxy(managersForwardAddress())
    , mUserAgent(userAgent.empty() ? ProxyProperty::cDefaultUserAgent : userAgent)
    , mWriteCallback(writeCallback)
    , mWriteUser(writeUser)
    , mProgressCallback(progressCallback)
    , mProgressUser(progressUser)
    , mInterfaceType(interfaceType)
{
    ++gLivingHttpRequests;
    // setPostData copies the bytes, so the array is freed at once and the caller must not touch it
    // again.
    if (postData) {
        setPostData(postData, postDataSize);
        delete[] postData;
    }
    setURL(urlText);
}

HTTPRequest::~HTTPRequest()
{
    disconnect_all();
    // Decrement and test are one atomic step, so only the thread that takes the count to 0 does
    // the waking.
    if (--gLivingHttpRequests == 0) {
        // Taken between the count and the wake-up, so a waiter between its look and its wait hears it.
        {
            std::lock_guard<std::mutex> hold(livingRequests().lock);
        }
        livingRequests().gone.notify_all();
    }
}

// A text with a closing separator is stored as parsed, without being made absolute, and the result
// tells the caller that it names no file. An empty text takes the second path and gives NoError.
hx::ErrorID HTTPRequest::setURL(std::string const& text)
{
    if (!text.empty() && (text.back() == '/' || text.back() == '\\')) {
        mUrl = Url(text);
        return hx::hx_IsNoFile;
    }
    mUrl = makeFileUrlAbsolute(Url(text));
    return hx::NoError;
}

Url HTTPRequest::makeFileUrlAbsolute(Url const& url)
{
    if (url.scheme() != URL_SCHEME_FILE)
        return url;
    // Without the folder's closing separator: the transfer opens the path as a file.
    return Url("file://localhost/" + hx::io::Path(url.path(), false).GetCanonicalPath_wo_Separator());
}

void HTTPRequest::setPostData(char const* data, size_t size)
{
    mPostData.assign(data, data + (data ? size : 0));
    // A null pointer or a size of 0 leaves no body, and doRequest then sets no POST options.
    mHasPostData = !mPostData.empty();
}

// Runs of CR and LF count as one break. "A: 1\r\nB: 2\r\n" gives "A: 1" (end 4, next start 6) and
// "B: 2" (end 10); nothing but breaks follows, so the loop ends without adding an empty header.
void HTTPRequest::addRequestHeader(std::string const& text)
{
    size_t start = 0;
    do {
        size_t end = text.find_first_of("\r\n", start);
        mHeaders.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return;
        start = text.find_first_not_of("\r\n", end);
    } while (start != std::string::npos);
}

bool HTTPRequest::isSocks5_ProxyConfigured() const
{
    return !mSocks5Proxy.server().empty() && mSocks5Proxy.getPortAsInt() > 0;
}

// Answers false as long as there is no curl wrapper, because the wrapper decides whether the
// network is needed; doRequest therefore asks only after creating one. File URLs need no proxy.
bool HTTPRequest::isMissingSshNetwork() const
{
    return mUrl.scheme() != URL_SCHEME_FILE && mCurl && mCurl->needSshNetwork() && !usable(mSocks5Proxy);
}

// Lets isMissingSshNetwork be asked before a transfer; doRequest replaces this wrapper with its
// own.
void HTTPRequest::setupCurlWrapper(CurlInterface::CurlInterfaceType type)
{
    mCurl = CurlInterface::createCurlWrapper(type);
}

// The error passed in is not used: a cancelled transfer reports sl_DisconnectByUser. doRequest
// does not clear the flag, so it also stops later transfers of this object.
void HTTPRequest::cancelRequest(hx::ErrorID)
{
    mCancelled = true;
}

void HTTPRequest::cancelAllRequests()
{
    cancelAllRequestsIsRequested = true;
}

bool HTTPRequest::waitForPendingRequests(int ms)
{
    std::unique_lock<std::mutex> hold(livingRequests().lock);
    // The count is looked at before any waiting, so with no living request this returns true at
    // once.
    if (livingRequests().gone.wait_for(hold, std::chrono::milliseconds(std::max(ms, cLeastWaitMs)),
            [] { return gLivingHttpRequests.load() == 0; }))
        return true;
    HX_LOG(LogProfile) << "Waited more than " << ms << " for " << gLivingHttpRequests.load()
                       << " pending http requests, giving up!" << std::endl;
    return false;
}

// Used only when no callback left a reason. CURLE_ABORTED_BY_CALLBACK alone could not tell a
// cancel from a stall, which is why progress records which it was.
hx::ErrorID HTTPRequest::curl2HxErrorCode(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return hx::sl_InvalidServerAddress;
    case CURLE_COULDNT_CONNECT:
        return hx::sl_CouldntConnectSshNetworkOrTargetUrl;
    case CURLE_ABORTED_BY_CALLBACK:
        return hx::sl_DisconnectByUser;
    case CURLE_OPERATION_TIMEDOUT:
        return hx::sl_TimeOut;
    // libcurl's answer to a header line beyond its buffer: the peer's data, not our memory.
    case CURLE_OUT_OF_MEMORY:
        return hx::sl_DataContentError;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
        return hx::sl_ConnectionClosed;
    default:
        return hx::sl_ConnectionRefused;
    }
}

hx::ErrorID HTTPRequest::doRequest()
{
    std::string const timingId = std::to_string(++gDoRequestCount);
    hx::addLogTiming("START_UP_FLASH", "", 1,
        MakeMSVCLikeFuncAndLine(cSignature, 334) + " - HTTPRequest::doRequest - " + mUrl.toString());
    hx::addLogTiming(
        "HTTPRequest", timingId.c_str(), 0, MakeMSVCLikeFuncAndLine(cSignature, 344) + " - HTTPRequest before start");

    if (mInterfaceType == CurlInterface::CURL_TYPE_HTTP_REQUEST && mUrl.scheme() == URL_SCHEME_FILE)
        mInterfaceType = CurlInterface::CURL_TYPE_FILE_REQUEST;
    mCurl = CurlInterface::createCurlWrapper(mInterfaceType);
    if (!mCurl)
        return hx::sl_ConnectionRefused;
    mCurl->CURL_EASY_INIT();
    // The handle already exists at this point, so this early return has to clean it up itself. The
    // POST data stays set for another try.
    if (isMissingSshNetwork()) {
        mCurl->CURL_EASY_CLEANUP();
        return hx::sl_SshNetworkNotRunning;
    }
    // libcurl does not copy POSTFIELDS: mPostData must stay unchanged until the transfer is over.
    // The explicit size lets the body contain zero bytes.
    if (mHasPostData) {
        mCurl->CURL_EASY_SETOPT(CURLOPT_POSTFIELDS, static_cast<void const*>(mPostData.data()));
        mCurl->CURL_EASY_SETOPT(CURLOPT_POSTFIELDSIZE, static_cast<long>(mPostData.size()));
    }
    std::string urlText = mUrl.toTransferString();
    if (!mPreparedGetRequestLine.empty())
        urlText += "?" + mPreparedGetRequestLine;
    mCurl->CURL_EASY_SETOPT(CURLOPT_URL, static_cast<void const*>(urlText.c_str()));
    // Keeps libcurl from using signals for its time-outs, which would be unsafe with transfers on
    // several threads.
    mCurl->CURL_EASY_SETOPT(CURLOPT_NOSIGNAL, 1L);
    mCurl->CURL_EASY_SETOPT(CURLOPT_USERAGENT, static_cast<void const*>(mUserAgent.c_str()));
    // As redirects are followed, the status examined after the transfer is that of the last
    // answer.
    mCurl->CURL_EASY_SETOPT(CURLOPT_FOLLOWLOCATION, 1L);
    // The proxy is always named here, empty for none, and no host is exempt from it: libcurl would
    // otherwise take http_proxy, ALL_PROXY or NO_PROXY from the environment and route the
    // transfer around the tunnel.
    std::string const proxy = usable(mSocks5Proxy) ? mSocks5Proxy.server() + ":" + mSocks5Proxy.port() : std::string();
    mCurl->CURL_EASY_SETOPT(CURLOPT_PROXY, static_cast<void const*>(proxy.c_str()));
    mCurl->CURL_EASY_SETOPT(CURLOPT_NOPROXY, static_cast<void const*>(""));
    // With this type libcurl resolves host names itself and gives the proxy an address;
    // CURLPROXY_SOCKS5_HOSTNAME would leave the lookup to the proxy.
    mCurl->CURL_EASY_SETOPT(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_SOCKS5));
    // The SOCKS5 login is the proxy URL's own; a proxy without one gets none.
    if (!mSocks5Proxy.login().empty()) {
        mCurl->CURL_EASY_SETOPT(CURLOPT_PROXYUSERNAME, static_cast<void const*>(mSocks5Proxy.login().c_str()));
        mCurl->CURL_EASY_SETOPT(CURLOPT_PROXYPASSWORD, static_cast<void const*>(mSocks5Proxy.passphrase().c_str()));
    }
    // Counters, buffer and stop reason start afresh, so a second transfer does not inherit the
    // first one's bytes or error.
    mReceiveBuffer = hx::mem::MemoryAtomList();
    mAnswerBytes = 0;
    mHeaderBytes = 0;
    mStopReason = hx::NoError;
    mCurl->CURL_EASY_SETOPT(CURLOPT_WRITEFUNCTION, reinterpret_cast<void const*>(&collect));
    mCurl->CURL_EASY_SETOPT(CURLOPT_WRITEDATA, static_cast<void const*>(this));
    mCurl->CURL_EASY_SETOPT(CURLOPT_HEADERFUNCTION, reinterpret_cast<void const*>(&countHeader));
    mCurl->CURL_EASY_SETOPT(CURLOPT_HEADERDATA, static_cast<void const*>(this));
    // libcurl makes no progress calls by default. Without this line cancelling, the stall watchdog
    // and the caller's progress callback would all be dead.
    mCurl->CURL_EASY_SETOPT(CURLOPT_NOPROGRESS, 0L);
    mCurl->CURL_EASY_SETOPT(CURLOPT_XFERINFOFUNCTION, reinterpret_cast<void const*>(&progress));
    mCurl->CURL_EASY_SETOPT(CURLOPT_XFERINFODATA, static_cast<void const*>(this));
    // libcurl keeps only the pointer to this list, so it must live until the handle has been
    // cleaned up.
    curl_slist* headers = nullptr;
    for (std::string const& header : mHeaders)
        headers = mCurl->CURL_SLIST_APPEND(headers, header.c_str());
    if (headers)
        mCurl->CURL_EASY_SETOPT(CURLOPT_HTTPHEADER, static_cast<void const*>(headers));
    mCurl->CURL_EASY_SETOPT(CURLOPT_TIMEOUT, static_cast<long>(mPollingTimeoutSeconds));
    // 0 means the stall clock has not started; the first progress report starts it.
    mLastProgressTimeMs = 0;
    mLastProgressBytes = 0;

    CURLcode performed = mCurl->CURL_EASY_PERFORM();
    hx::addLogTiming("HTTPRequest", timingId.c_str(), 0,
        MakeMSVCLikeFuncAndLine(cSignature, 427) + " - HTTPRequest receiving answer");
    hx::ErrorID result = hx::NoError;
    // Stays -1 when the transfer failed or the status could not be read, so the error in result
    // survives the checks below.
    long status = -1;
    if (performed != CURLE_OK)
        result = mStopReason != hx::NoError ? mStopReason : curl2HxErrorCode(performed);
    else if (mCurl->CURL_EASY_GETINFO(CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
        result = hx::sl_ConnectionRefused;
    // A file transfer has no HTTP status and reports 0. Any other status, such as 204 or 404,
    // becomes sl_InvalidServerAddress even though libcurl succeeded.
    if (status == 0 || status == 200) {
        // The pieces have already been delivered, so only a closing progress call with equal
        // numbers remains.
        if (mStreaming) {
            if (mProgressCallback)
                mProgressCallback(static_cast<double>(mAnswerBytes), static_cast<double>(mAnswerBytes), mProgressUser);
        } else {
            ForwardDownloadToCallback();
        }
        result = hx::NoError;
    } else if (status != -1) {
        result = hx::sl_InvalidServerAddress;
    }
    mCurl->CURL_EASY_CLEANUP();
    mCurl->CURL_SLIST_FREE_ALL(headers);
    // The body serves one transfer; a further doRequest sends no POST data unless setPostData is
    // called again.
    mPostData.clear();
    mHasPostData = false;
    return result;
}

// Calls the data callback exactly once, also for an empty answer (size 0), and ignores what it
// returns. The closing progress call reports size as both total and received, which is 0 of 0
// without a data callback.
void HTTPRequest::ForwardDownloadToCallback()
{
    uint32_t size = 0;
    if (mWriteCallback) {
        size = mReceiveBuffer.size();
        std::vector<char> bytes(size);
        // Taken out piece by piece, so the answer is not held twice while it moves.
        constexpr uint32_t cPiece = 1u << 20;
        for (uint32_t at = 0; at < size; at += cPiece)
            mReceiveBuffer.pop_front(bytes.data() + at, std::min(cPiece, size - at));
        // This object lets go of the answer before the callback runs; the bytes belong to the
        // local vector and are valid only during the call.
        mReceiveBuffer = hx::mem::MemoryAtomList();
        mWriteCallback(bytes.data(), size, 1, mWriteUser);
    }
    if (mProgressCallback)
        mProgressCallback(size, size, mProgressUser);
}

size_t HTTPRequest::collect(char* data, size_t size, size_t count, void* request)
{
    auto* self = static_cast<HTTPRequest*>(request);
    size_t bytes = size * count;
    // Compares with the room left, which cannot overflow as adding to the count could. With a cap
    // of 1000 and 900 bytes counted, a piece of 100 passes and one of 101 ends the transfer. The
    // count includes the body of an error page.
    if (bytes > self->mMaxAnswerBytes - std::min(self->mAnswerBytes, self->mMaxAnswerBytes)) {
        self->mStopReason = hx::sl_DataContentError;
        // Taking fewer bytes than offered makes libcurl stop with a write error; mStopReason
        // carries the real cause to doRequest.
        return 0;
    }
    self->mAnswerBytes += bytes;
    if (self->mStreaming) {
        // Only the answer that is the result goes to the caller; an error page is not the file.
        long status = 0;
        // Such pieces are reported as taken, so the transfer runs to its end and doRequest can
        // judge the status.
        if (self->mCurl->CURL_EASY_GETINFO(CURLINFO_RESPONSE_CODE, &status) != CURLE_OK
            || (status != 0 && status != 200) || !self->mWriteCallback)
            return bytes;
        if (self->mWriteCallback(data, size, count, self->mWriteUser) != bytes) {
            self->mStopReason = hx::hx_CouldNotWriteFile;
            return 0;
        }
        return bytes;
    }
    // A buffer that cannot take more ends the transfer rather than dropping bytes silently.
    if (bytes > UINT32_MAX - self->mReceiveBuffer.size()
        || !self->mReceiveBuffer.push_back(data, static_cast<uint32_t>(bytes))) {
        self->mStopReason = hx::sl_DataContentError;
        return 0;
    }
    return bytes;
}

// libcurl calls this for each header line, and the sum runs on across redirects. Exactly 65536
// bytes still pass; one more ends the transfer.
size_t HTTPRequest::countHeader(char*, size_t size, size_t count, void* request)
{
    auto* self = static_cast<HTTPRequest*>(request);
    size_t bytes = size * count;
    self->mHeaderBytes += bytes;
    if (self->mHeaderBytes > cMaxHeaderBytes) {
        self->mStopReason = hx::sl_DataContentError;
        return 0;
    }
    return bytes;
}

// libcurl calls this about once a second even when nothing arrives, which is what lets a silent
// transfer be timed out or cancelled. A result other than 0 aborts it.
int HTTPRequest::progress(void* request, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    double const downloadTotal = static_cast<double>(total);
    double const downloadNow = static_cast<double>(now);
    auto* self = static_cast<HTTPRequest*>(request);
    int result = 0;
    if (self->mProgressCallback) {
        // Received is held to the total, so the caller never sees more than 100 percent; with no
        // announced total it is not called from here.
        double now = std::min(downloadTotal, downloadNow);
        if (downloadTotal > 0 && now > 0 && self->mProgressCallback(downloadTotal, now, self->mProgressUser) != 0) {
            self->mStopReason = hx::sl_DisconnectByUser;
            result = 1;
        }
    }
    // The stall watchdog looks at the bytes received, whether or not a total was announced, so a
    // transfer that keeps delivering is never taken for a stalled one.
    uint64_t const received = static_cast<uint64_t>(downloadNow);
    uint64_t const t = hx::time::time_ms();
    // A polling timeout of 20 gives 20 * 1000 + 5000 = 25000 ms without new bytes.
    uint64_t const stallLimit = self->mPollingTimeoutSeconds != 0
        ? static_cast<uint64_t>(self->mPollingTimeoutSeconds) * 1000 + cStallMarginMs
        : cStallWithoutTimeoutMs;
    if (self->mLastProgressTimeMs == 0) {
        self->mLastProgressTimeMs = t;
    } else if (received > self->mLastProgressBytes) {
        // Every gain in bytes restarts the clock, so the limit applies to the silence and not to
        // the whole transfer.
        self->mLastProgressTimeMs = t;
        self->mLastProgressBytes = received;
    } else if (t > self->mLastProgressTimeMs + stallLimit) {
        self->mStopReason = hx::sl_TimeOut;
        result = 1;
    }
    // Looked at last, so a cancel overrides a stall found in the same report and the result is
    // sl_DisconnectByUser.
    if (cancelAllRequestsIsRequested || self->mCancelled) {
        self->mStopReason = hx::sl_DisconnectByUser;
        result = 1;
    }
    return result;
}

} // namespace sl
