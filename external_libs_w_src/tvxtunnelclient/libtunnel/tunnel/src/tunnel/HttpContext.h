// Runs any number of HTTP requests at once on the tunnel client's event loop thread through one
// libcurl multi handle, which the Context's 10 ms update timer drives while transfers exist. Each
// request is answered once through its callback, called from that timer; never inside request().
// Applies the HttpSettings (proxy, user agent, time-out, certificate checks) to every request.
// Owned by the application; runs on the event loop thread. A response body is bounded
// (cMaxResponseBytes); a larger answer fails the transfer.
#pragma once

#include "tunnel/ByteArray.h"
#include "tunnel/Context.h"
#include "tunnel/ErrorMessage.h"
#include "tunnel/HttpSettings.h"

#include <curl/curl.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tx {

class HttpContext : public CallableBase {
public:
    static constexpr size_t cMaxResponseBytes = 16 * 1024 * 1024;

    struct Request {
        explicit Request(std::string u = {})
            : url(std::move(u))
        {
        }
        std::string url;
        int32_t method = 0; // 1 is POST, anything else GET
        int64_t timeout = 0; // ms; 0 or less means the context's httpTimeout
        bool freshConnect = false;
        ByteArrayPtr body;
        std::map<std::string, std::string> headers;
    };

    struct Response {
        ErrorMessage error;
        int64_t statusCode = 0;
        ByteArrayPtr body = std::make_shared<ByteArray>();
    };

    using Callback = std::function<void(Response const&)>;

    explicit HttpContext(Context& context);
    ~HttpContext();

    void request(Request const& request, Callback callback);
    // Blocks the calling thread for the whole transfer.
    Response requestSync(Request const& request);
    void checkForHandledTransfers();

    void setCurlDebug(bool on) { mCurlDebug = on; }
    void setSettings(HttpSettings const& settings) { mSettings = settings; }
    HttpSettings const& settings() const { return mSettings; }
    size_t transferCount() const { return mTransfers.size(); }

    // libcurl's callbacks.
    static size_t curl_write_callback(char* data, size_t size, size_t count, void* transfer);
    static int curl_logging_callback(CURL* handle, curl_infotype type, char* text, size_t length, void* user);

private:
    struct Transfer {
        HttpContext* owner = nullptr;
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        Callback callback;
        Request request;
        Response response;
        bool inMulti = false;
    };

    Transfer* initializeRequest(Request const& request);
    void applyHttpSettings(Transfer& transfer);
    void handleMessageDone(CURL* easy, CURLcode result);
    // Answers the transfer, releases its libcurl handles and hands it back to be dropped or read.
    std::unique_ptr<Transfer> finishTransfer(Transfer* transfer, CURLcode result);
    size_t onCurlWrite(Transfer& transfer, char const* data, size_t size, size_t count);

    CURLM* mMulti;
    std::map<CURL*, std::unique_ptr<Transfer>> mTransfers;
    bool mCurlDebug = false;
    HttpSettings mSettings;
};

// The text of one libcurl debug record as it goes to the log: the values of authorisation
// headers replaced, so no credentials reach the log.
std::string curlDebugText(curl_infotype type, char const* text, size_t length);

} // namespace tx
