// The HTTP POST tunnel backend: for every local connection it asks the tunnel server
// ("<gateway>/connect.cgi") to open a TCP connection to the fixed destination and hands back one
// TvxTunnelPostSocket for the handle the server assigns. Keeps no list of its sockets: it must
// outlive every socket it created. Owned by the application; runs on the event loop thread.
#pragma once

#include "tunnel/ConnectionBackend.h"
#include "tunnel/Context.h"
#include "tunnel/HttpContext.h"

#include <cstdint>
#include <string>

namespace tx {

class TvxTunnelPostBackend : public ConnectionBackend, public CallableBase {
public:
    TvxTunnelPostBackend(Context& context, HttpContext& httpContext);

    void setTunnelServer(std::string const& url) { mTunnelServer = url; }
    void setDestination(std::string const& host, int port)
    {
        mDestHost = host;
        mDestPort = port;
    }
    void setMinimalPollInterval(int ms) { mMinimalPollInterval = ms; }
    void setMaximalPollInterval(int ms) { mMaximalPollInterval = ms; }
    void setFastSendInterval(int ms) { mFastSendInterval = ms; }

    // Answered once, from the connect answer's handler (not posted); never when this backend or
    // the HTTP context is destroyed first.
    void connect(ConnectCallback callback) override;

    static void formatConnectRequest(
        std::string const& tunnelServer, std::string const& host, int port, HttpContext::Request& request);
    static void formatTransferRequest(std::string const& tunnelServer, uint32_t handle, HttpContext::Request& request);
    static void formatCloseRequest(std::string const& tunnelServer, uint32_t handle, HttpContext::Request& request);
    // Reads a status-200 connect answer: success with the handle, or TunnelConnectFailed or
    // TunnelProtocolError.
    static ErrorMessage parseConnectAnswer(ByteArray const& body, uint32_t* handle);

    HttpContext& httpContext() const { return mHttpContext; }
    std::string const& tunnelServer() const { return mTunnelServer; }
    int minimalPollInterval() const { return mMinimalPollInterval; }
    int maximalPollInterval() const { return mMaximalPollInterval; }
    int fastSendInterval() const { return mFastSendInterval; }

private:
    void onConnect(HttpContext::Response const& response, ConnectCallback const& callback);

    HttpContext& mHttpContext;
    std::string mTunnelServer;
    std::string mDestHost;
    int mDestPort = 0;
    int mMinimalPollInterval = 10;
    int mMaximalPollInterval = 500;
    int mFastSendInterval = 50;
};

// 407 gives ProxyAuthenticationRequired, 200 NoError, any other status fallback.
error::Error toErrorCode(int64_t status, error::Error fallback);

} // namespace tx
