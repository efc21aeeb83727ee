#include "tunnel/TvxTunnelPostBackend.h"

#include "tunnel/Log.h"
#include "tunnel/Split.h"
#include "tunnel/ThreadCheck.h"
#include "tunnel/TvxTunnelPostSocket.h"

namespace tx {

namespace {

void setPostHeaders(HttpContext::Request& request)
{
    request.method = 1;
    request.headers["Content-Type"] = "application/octet-stream";
}

// 0x01, the handle least significant byte first, 0x00.
ByteArrayPtr handleBody(uint32_t handle)
{
    auto body = std::make_shared<ByteArray>();
    body->push_back(0x01);
    for (int shift = 0; shift < 32; shift += 8)
        body->push_back(uint8_t(handle >> shift));
    body->push_back(0x00);
    return body;
}

// Digits after at most one sign; "-" negates modulo 2^32.
bool parseHandle(std::string const& text, uint32_t* handle)
{
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos == text.size())
        return false;
    uint64_t value = 0;
    for (; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint64_t(c - '0');
        if (value > 0xFFFFFFFFull)
            return false;
    }
    *handle = negative ? uint32_t(0u - uint32_t(value)) : uint32_t(value);
    return true;
}

} // namespace

error::Error toErrorCode(int64_t status, error::Error fallback)
{
    if (status == 407)
        return error::ProxyAuthenticationRequired;
    if (status == 200)
        return error::NoError;
    return fallback;
}

TvxTunnelPostBackend::TvxTunnelPostBackend(Context& context, HttpContext& httpContext)
    : CallableBase(context)
    , mHttpContext(httpContext)
{
}

void TvxTunnelPostBackend::formatConnectRequest(
    std::string const& tunnelServer, std::string const& host, int port, HttpContext::Request& request)
{
    TX_LOG(Info, "Connecting to dest : ", host, port);
    request.url = tunnelServer + "/connect.cgi";
    setPostHeaders(request);
    request.headers["Expect"] = "";
    request.freshConnect = true;
    auto body = std::make_shared<ByteArray>();
    body->push_back(0x01);
    body->append(host + ":" + std::to_string(port));
    body->push_back(0x00);
    request.body = body;
}

void TvxTunnelPostBackend::formatTransferRequest(
    std::string const& tunnelServer, uint32_t handle, HttpContext::Request& request)
{
    request.url = tunnelServer + "/transfer.cgi";
    setPostHeaders(request);
    request.headers["Expect"] = "";
    request.body = handleBody(handle);
}

void TvxTunnelPostBackend::formatCloseRequest(
    std::string const& tunnelServer, uint32_t handle, HttpContext::Request& request)
{
    request.url = tunnelServer + "/close.cgi";
    setPostHeaders(request);
    request.headers["Connection"] = "Close";
    request.body = handleBody(handle);
}

void TvxTunnelPostBackend::connect(ConnectCallback callback)
{
    TX_CHECK_THREAD(context(), "TvxTunnelPostBackend::connect");
    HttpContext::Request request;
    formatConnectRequest(mTunnelServer, mDestHost, mDestPort, request);
    TX_LOG(Info, "Connecting tunnel");
    mHttpContext.request(
        request, checkCall(*this, [this, callback = std::move(callback)](HttpContext::Response const& response) {
            onConnect(response, callback);
        }));
}

ErrorMessage TvxTunnelPostBackend::parseConnectAnswer(ByteArray const& body, uint32_t* handle)
{
    std::vector<std::string> words = split(toString(body), ' ');
    if (words.size() == 1 && words[0] == "FAILED") {
        TX_LOG(Notice, "Tunnel could not connect destination");
        return ErrorMessage(error::TunnelConnectFailed);
    }
    if (words.size() < 2 || (words[0] != "OK" && words[0] != "FAILED")) {
        TX_LOG(Warn, "Tunnel send bad protocol");
        TX_LOG(Warn, "Got: ", words.size());
        for (std::string const& word : words)
            TX_LOG(Warn, word);
        return ErrorMessage(error::TunnelProtocolError);
    }
    if (words[0] == "FAILED") {
        TX_LOG(Notice, "Tunnel could not connect destination");
        return ErrorMessage(error::TunnelConnectFailed, words[1]);
    }
    if (!parseHandle(words[1], handle)) {
        TX_LOG(Warn, "Tunnel sent bad handle");
        return ErrorMessage(error::TunnelProtocolError, "Bad tunnel handle");
    }
    return {};
}

void TvxTunnelPostBackend::onConnect(HttpContext::Response const& response, ConnectCallback const& callback)
{
    if (response.error.isError()) {
        callback(response.error.prepend(error::TunnelHttpError, "Http Could not connect to tunnel"), nullptr);
        return;
    }
    if (response.statusCode != 200) {
        callback(response.error.prepend(toErrorCode(response.statusCode, error::TunnelHttpError),
                     "Got bad http result code " + std::to_string(response.statusCode)),
            nullptr);
        return;
    }
    uint32_t handle = 0;
    ErrorMessage answer = parseConnectAnswer(*response.body, &handle);
    if (answer.isError()) {
        callback(answer, nullptr);
        return;
    }
    TX_LOG(Info, "Connected to tunnel, tunnel connected to destination");
    callback(ErrorMessage(), std::make_shared<TvxTunnelPostSocket>(*this, handle));
}

} // namespace tx
