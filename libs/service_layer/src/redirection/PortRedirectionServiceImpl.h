// service::PortRedirectionServiceImpl: the port redirection service over the repository's RPC and
// network-connection services. Whenever both are connected it asks the server for its address
// ("utils::getServerAddress"), and forgets it as soon as either is not. Remote forwardings are
// keyed by local server, port text and server address: requesters of one key share one
// forwarding, waiting ones get the same answer, later ones the stored server URL. A failure
// reaches every requester of the key and forgets the key. Forwardings are neither renewed on a
// reconnect nor dropped on a disconnect; requesters ask again when isWorking() turns true.
//
// An answer without a server address (an empty array, or a text empty after trimming) is refused
// as an error and leaves the address as it was.
//
// Bound to the thread that made it; the RPC and network-connection services must report there.
// No lock. Never calls a requester inside one of its own calls.
#pragma once

#include "redirection/PortRedirectionService.h"

#include "delegate/SmartPtr.h"

#include <map>
#include <string>

namespace service {

class NetworkConnectionService;
class RpcService;

class PortRedirectionServiceImpl : public PortRedirectionService {
public:
    struct Sponsor {
        OnForwarded onSuccess;
        OnFailure onFailure;
    };

    PortRedirectionServiceImpl();
    ~PortRedirectionServiceImpl() override;

    void onCreationDone() override;
    void onShutdownBegin() override;

    void addLocalPortForwarding(sl::Url const& url, OnForwarded const& onSuccess, OnFailure const& onFailure) override;
    void addRemotePortForwarding(
        sl::Url const& localUrl, OnForwarded const& onSuccess, OnFailure const& onFailure) override;
    bool isWorking() const override;

    bool isConnected() const;
    bool hasServerIP() const { return !mServerIP.empty(); }
    std::string const& serverIP() const { return mServerIP; }
    void resetServerIP();

    // The key of a request: local server, ":", port text as written, "#", server address.
    static std::string forwardingKey(sl::Url const& localUrl, std::string const& serverIP);

    // What is held, for those who watch the bookkeeping.
    size_t pendingCount() const { return mPendingSponsors.size(); }
    size_t servedCount() const { return mServedSponsors.size(); }
    size_t forwardingCount() const { return mForwardings.size(); }

    // Reached through the services' change notifications and call results.
    void verifyServerIP();
    // The first string of the answer; further ones are not read.
    void setServerIPifStillConnected(std::string const& first);
    void onAddRemotePortForwardingSuccess(sl::Url const& serverUrl, std::string const& key);
    void onAddRemotePortForwardingFailed(hx::ErrorID error, std::string const& key);

private:
    using Sponsors = std::multimap<std::string, Sponsor>;

    void gatherServerIP();
    void post(std::function<void()> task);
    void signalizeFailure(Sponsors const& sponsors, std::string const& key, hx::ErrorID error);
    void finishAllRedirects();

    SmartPtr<RpcService> mRpcService;
    SmartPtr<NetworkConnectionService> mNetworkConnectionService;
    std::string mServerIP;
    Sponsors mPendingSponsors;
    Sponsors mServedSponsors;
    std::map<std::string, sl::Url> mForwardings;
};

} // namespace service
