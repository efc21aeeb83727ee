#include "tunnel/HttpContext.h"

#include "tunnel/Log.h"
#include "tunnel/ThreadCheck.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace tx {

namespace {

std::once_flag gCurlInit;

bool startsWithNoCase(std::string const& text, size_t at, std::string const& prefix)
{
    if (text.size() - at < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i]))
            != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

} // namespace

std::string curlDebugText(curl_infotype type, char const* text, size_t length)
{
    std::string raw(text, length);
    if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN)
        return raw;
    std::string out;
    size_t pos = 0;
    while (pos < raw.size()) {
        size_t end = raw.find('\n', pos);
        end = end == std::string::npos ? raw.size() : end + 1;
        bool secret = false;
        for (char const* name : { "authorization:", "proxy-authorization:" }) {
            if (startsWithNoCase(raw, pos, name)) {
                out += raw.substr(pos, std::string(name).size()) + " <removed>\r\n";
                secret = true;
                break;
            }
        }
        if (!secret)
            out += raw.substr(pos, end - pos);
        pos = end;
    }
    return out;
}

HttpContext::HttpContext(Context& context)
    : CallableBase(context)
{
    std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    mMulti = curl_multi_init();
}

HttpContext::~HttpContext()
{
    while (!mTransfers.empty()) {
        Transfer* transfer = mTransfers.begin()->second.get();
        transfer->callback = nullptr;
        finishTransfer(transfer, CURLE_WRITE_ERROR);
    }
    curl_multi_cleanup(mMulti);
}

void HttpContext::request(Request const& request, Callback callback)
{
    TX_CHECK_THREAD(context(), "HttpContext::request");
    Transfer* transfer = initializeRequest(request);
    transfer->callback = std::move(callback);
    transfer->inMulti = true;
    curl_multi_add_handle(mMulti, transfer->easy);
}

HttpContext::Response HttpContext::requestSync(Request const& request)
{
    Transfer* transfer = initializeRequest(request);
    CURLcode result = curl_easy_perform(transfer->easy);
    return finishTransfer(transfer, result)->response;
}

HttpContext::Transfer* HttpContext::initializeRequest(Request const& request)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->owner = this;
    transfer->easy = curl_easy_init();
    transfer->request = request;
    CURL* easy = transfer->easy;

    if (mCurlDebug) {
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &HttpContext::curl_logging_callback);
    }
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // Otherwise libcurl sets and restores the SIGPIPE action around every running transfer at
    // every update tick: two system calls per idle connection, a hundred times a second. Its
    // sends, TLS included, carry MSG_NOSIGNAL, and names resolve on a thread of their own.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpContext::curl_write_callback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    if (request.freshConnect)
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(request.timeout > 0 ? request.timeout : mSettings.httpTimeout));
    if (request.method == 1)
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
    if (request.body) {
        ByteArray const& body = *transfer->request.body;
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.empty() ? nullptr : body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(body.size()));
    }
    if (!request.headers.empty()) {
        for (auto const& [name, value] : request.headers)
            transfer->headers = curl_slist_append(transfer->headers, (name + ":" + value).c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
    }
    // The gateway is verified like any https server; switching that off is the user's explicit choice.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, mSettings.verifyPeer ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, mSettings.verifyPeer ? 2L : 0L);
    if (mSettings.verifyPeer && !mSettings.caFile.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, mSettings.caFile.c_str());
    applyHttpSettings(*transfer);

    if (mTransfers.empty())
        context().registerHttpContext(this);
    Transfer* raw = transfer.get();
    mTransfers.emplace(easy, std::move(transfer));
    return raw;
}

void HttpContext::applyHttpSettings(Transfer& transfer)
{
    CURL* easy = transfer.easy;
    if (!mSettings.userAgent.empty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, mSettings.userAgent.c_str());
    ProxySettings const& proxy = mSettings.proxy;
    // The proxy is the one we were given, or none: never one from the environment.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    if (proxy.server.empty()) {
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        return;
    }
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, proxy.curlAuthType());
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.server.c_str());
    if (proxy.port > 0)
        curl_easy_setopt(easy, CURLOPT_PROXYPORT, long(proxy.port));
    if (proxy.username.empty() && proxy.domain.empty() && proxy.password.empty()
        && proxy.authType != ProxySettings::NtlmSSPI)
        return;
    curl_easy_setopt(easy, CURLOPT_PROXYUSERPWD, proxy.curlLoginString().c_str());
}

void HttpContext::checkForHandledTransfers()
{
    int running = 0;
    curl_multi_perform(mMulti, &running);
    int finished = 0;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(mMulti, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        handleMessageDone(message->easy_handle, message->data.result);
        ++finished;
    }
    if (finished > 0)
        TX_LOG(Debug, finished, "transfers finished, still", running, "handles, transfers: ", mTransfers.size());
}

void HttpContext::handleMessageDone(CURL* easy, CURLcode result)
{
    auto it = mTransfers.find(easy);
    if (it != mTransfers.end())
        finishTransfer(it->second.get(), result);
}

std::unique_ptr<HttpContext::Transfer> HttpContext::finishTransfer(Transfer* transfer, CURLcode result)
{
    if (result != CURLE_OK) {
        transfer->response.error = ErrorMessage(error::HttpTransferError, curl_easy_strerror(result));
        TX_LOG(Debug, "Could not do transfer, hat CURL error code", result);
    } else {
        long status = 0;
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
        transfer->response.statusCode = status;
        TX_LOG(Debug, "Successfull transfer with response code", status);
    }
    if (transfer->callback)
        transfer->callback(transfer->response);
    if (transfer->inMulti)
        curl_multi_remove_handle(mMulti, transfer->easy);
    curl_slist_free_all(transfer->headers);
    transfer->headers = nullptr;
    curl_easy_cleanup(transfer->easy);

    auto it = mTransfers.find(transfer->easy);
    std::unique_ptr<Transfer> owned = std::move(it->second);
    mTransfers.erase(it);
    if (mTransfers.empty())
        context().unregisterHttpContext(this);
    return owned;
}

size_t HttpContext::curl_write_callback(char* data, size_t size, size_t count, void* transfer)
{
    auto* t = static_cast<Transfer*>(transfer);
    return t->owner->onCurlWrite(*t, data, size, count);
}

size_t HttpContext::onCurlWrite(Transfer& transfer, char const* data, size_t size, size_t count)
{
    size_t bytes = size * count;
    TX_LOG(Debug, "Write callback size:", size, "nmemb", count);
    // Anything but the full count makes libcurl fail the transfer with a write error.
    ByteArray& body = *transfer.response.body;
    if (body.size() + bytes > cMaxResponseBytes)
        return 0;
    // One allocation for the announced length instead of a growing series: large answers
    // otherwise cost a fresh copy and fresh pages at every doubling.
    if (body.empty()) {
        curl_off_t length = -1;
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > 0 && size_t(length) <= cMaxResponseBytes)
            body.reserve(size_t(length));
    }
    body.append(reinterpret_cast<uint8_t const*>(data), bytes);
    return bytes;
}

int HttpContext::curl_logging_callback(CURL*, curl_infotype type, char* text, size_t length, void*)
{
    if (type == CURLINFO_DATA_IN || type == CURLINFO_DATA_OUT)
        return 0;
    TX_LOG(Debug, "Curl : " + curlDebugText(type, text, length));
    return 0;
}

} // namespace tx
