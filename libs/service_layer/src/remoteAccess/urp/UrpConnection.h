// service::UrpConnection: one object-replication channel from this program to one server address,
// shared by every service of the endpoint that connects there. The first connect builds the
// channel (directly for "127.0.0.1"/"localhost", otherwise through the gateway tunnel's local
// SOCKS5 port with the target URL's passphrase as session token), hands it to the endpoint's hub
// and waits until the RPC server reports its route as reachable; then every waiting caller gets
// the channel's connector id. A caller answered so is answered once more, with the close reason,
// when the channel closes. No retry: the transport layers bound how long the channel takes to
// stand, and a channel whose peer grants no route within the same time-out as a TCP connect
// (TcpIpConnector::cDefaultConnectTimeout) is closed with the error of that time-out,
// sl_ConnectionRefused, logged once. A closed connection is never reused.
//
// States (owner thread):
//   IDLE                -> CONNECTING           connect with a valid address
//   CONNECTING          -> CONNECTED            channel built, connected and added to the hub
//   CONNECTING          -> CLOSED               build failed, or the built channel is not connected
//   CONNECTED           -> LOGICALLY_CONNECTED  route of the bound channel granted
//   CONNECTED           -> CLOSED               no route granted in time (the channel closed)
//   CONNECTED, LOGICALLY_CONNECTED -> CLOSED    the bound channel closes (also after close())
// CLOSED is final: a later connect fails with sl_WrongState.
//
// Bound to the thread that constructs it (a thread object): every operation and every answer runs
// there. Answers are posted, never called inside connect; the transport's results, the channel's
// close and the server's route events reach this thread through thread-targeted slots, so there is
// no lock. The destructor drops waiting callers without answering them.
#pragma once

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "policies/CallPolicy.h"
#include "presentation/RPC_Server.h"
#include "time/OneShotTimer.h"
#include "transport/Url.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace sl {
class SourceSinkChannelFactory;
class SourceSinkConnector;
class UrpHub;
class TypeRepository;
} // namespace sl

namespace service {

class NetworkConnectionService;
class ServiceRepository;

class UrpConnection : public hx::SingleThreadPolicy, public hx::delegate::CallBack, public hx::smart_ptr::Obj {
public:
    enum State { IDLE = 0, CONNECTING = 1, CONNECTED = 2, LOGICALLY_CONNECTED = 3, CLOSED = 4 };

    struct ResultHandler {
        sl::Url mUrl;
        std::function<void(int)> mOnConnected;
        std::function<void(hx::ErrorID)> mOnFailed;
    };

    UrpConnection(ServiceRepository& repository, sl::RPC_Server& server, sl::UrpHub& hub);
    ~UrpConnection() override;
    UrpConnection(UrpConnection const&) = delete;
    UrpConnection& operator=(UrpConnection const&) = delete;

    // Exactly one later answer per call: onConnected(connector id) or onFailed(error); after the
    // connector id, onFailed(close reason) once more when the channel closes.
    void connect(sl::Url const& url, std::function<void(int)> const& onConnected,
        std::function<void(hx::ErrorID)> const& onFailed);
    // Closes the bound channel with sl_DisconnectByUser; without one it does nothing.
    void close();
    // Cuts every slot and drops the channel factory; answers still waiting are failed by no one.
    void exit();

    bool isClosed() const { return mState == CLOSED; }
    bool is(State state) const { return mState == state; }
    bool atLeast(State state) const { return mState >= state; }
    sl::RPC_Server& rpcServer() { return mRpcServer; }
    SmartPtr<sl::TypeRepository> const& typeRepository() const { return mRpcServer.getTypeRepository(); }
    // The bound channel's connector id, -2 without one.
    int getConnectorId() const;

    void onLogicalConnect(int channelId, std::string const& channelName, sl::ConnectorState state);
    void onRawConnected(SmartPtr<sl::SourceSinkConnector> const& connector);
    void onRawConnectFailed(hx::ErrorID error);
    void onRawConnectClosed(sl::SourceSinkConnector* connector);
    void onNetworkConnectionChanged() { }

private:
    void init(ServiceRepository& repository);
    void set(State state) { mState = state; }
    void saveConnectResultHandler(ResultHandler const& handler) { mPendingResultHandlers.push_back(handler); }
    void rawConnectLocal(sl::Url const& url);
    void rawConnectServerOverSocks5(sl::Url const& url);
    void bindChannel(SmartPtr<sl::SourceSinkConnector> const& connector);
    void reportChannelID();
    void awaitClose(ResultHandler const& handler) { mPendingCloseHandlers.push_back(handler); }
    void reportFailure(hx::ErrorID error);
    void reportFailure(std::deque<ResultHandler>& handlers, hx::ErrorID error);
    void switchFromAnyStateToClose(hx::ErrorID error);
    void onGrantWaitOver();
    void clearPendingResultHandlers() { clearPendingHandlers(mPendingResultHandlers); }
    void clearPendingCloseHandlers() { clearPendingHandlers(mPendingCloseHandlers); }
    static void clearPendingHandlers(std::deque<ResultHandler>& handlers) { handlers.clear(); }
    // The channel factory's two results, delivered on the owner thread.
    std::function<void(SmartPtr<sl::SourceSinkConnector> const&)> onRawConnectedHere();
    std::function<void(hx::ErrorID)> onRawConnectFailedHere();
    void post(std::function<void()> const& answer);

    sl::RPC_Server& mRpcServer;
    sl::UrpHub& mHub;
    SmartPtr<NetworkConnectionService> mNetworkConnectionService;
    SmartPtr<sl::SourceSinkConnector> mConnector;
    SmartPtr<sl::SourceSinkChannelFactory> mChannelFactory;
    std::deque<ResultHandler> mPendingResultHandlers;
    std::deque<ResultHandler> mPendingCloseHandlers;
    // From the channel standing until its route is granted.
    hx::time::OneShotTimer mGrantWait;
    State mState = IDLE;
    bool mInitialised = false;
    bool mFinishing = false;
};

} // namespace service
