// service::middleware::RpcEndpointOverTransportLayer: the JSON-RPC endpoint over JSON channels. It
// follows the network link: at every change it drops its channels, and when the link has come up
// it asks its channel factory for one channel (a failed attempt is not retried until the next
// change). Calls go out only while exactly one channel is held.
//
// Every call ends, through exactly one failure or one result (rpc), or results up to one final
// failure (res):
//   result        the peer's success reply (rpc: once; res: every reply with its number)
//   peer's error  the code of the peer's error reply
//   undecodable   sl_DataContentError for an rpc call whose reply does not read (a res call drops it)
//   time-out      sl_TimeOut, rpc only: swept every timeOut/10+10 ms, oldest first; a sweep
//                 period before the oldest open call can have run out wakes no thread
//   lost channel  sl_ConnectionClosed, rpc calls first, then res calls
//   stalled       a channel whose server stopped inside a text for a sweep period or more when an
//                 rpc call ran out of time is closed, logged once: the rest as for a lost channel
//   shutdown      sl_ObjectIsFinishing
//   immediate     sl_NotConnectedToServer (no channel), sl_ToManyConcurrentConnections (several),
//                 hx_WrongParameter (params not a JSON array), sl_WrongState (the number is still
//                 in use after wrapping): posted to the caller's thread queue, never called inside.
// Calls from the peer go to the receiver table with their caller's home; parameters that do not
// decode, texts that do not read as a request and unknown names are answered with an error reply,
// and every reply goes back on the channel the call came in on, while that channel is connected.
// Each text is reported handled to its channel once it went through (see the JSON adapter's
// delivery window): a handler's reply may come later.
// Texts that do not read are logged at most once a second per channel, the first at once; a line
// counts those left out since the one before, and the channel's end the rest.
//
// States: made (network down) -> attempt running -> connected (one channel) -> lost (channel error)
// or attempt running again (network change); any -> shut down (final).
//
// Thread rule: bound to the creating thread object; every operation, the network notification,
// the channels' texts and errors, attempt outcomes and the sweep run there (checked in debug
// builds). Reply callbacks handed to receivers may be called on any thread.
#pragma once

#include "rpc/ChannelFactoryRetirement.h"
#include "rpc/JSON_ChannelFactory.h"
#include "rpc/NetworkLink.h"
#include "rpc/RpcEndpoint.h"
#include "rpc/RpcMessages.h"

#include "presentation/JsonMessage.h"
#include "threading/Thread.h"
#include "time/DateTime.h"
#include "time/PeriodicTimer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>

namespace service::middleware {

class RpcEndpointOverTransportLayer : public RpcEndpoint {
public:
    using Channel = SmartPtr<sl::JSON2TransportLayerAdapter>;

    // How long the channel factory outlives the endpoint at most, waiting for the channels the
    // endpoint closed to report their end. Destruction never waits itself: the factory goes to
    // ChannelFactoryRetirement, which hands it back to the owner thread once the closures ended.
    static constexpr int cCloseWaitMs = 2000;

    struct PendingCall {
        PendingCall(OnResult const& result, OnFailure const& failure);
        OnResult onResult;
        OnFailure onFailure;
        hx::time::DateTime created;
    };

    // Set once the endpoint shuts down; queued sweep tasks hold it and then do nothing. Atomic: the
    // endpoint may be released on another thread than the one a sweep runs on.
    struct LiveState : hx::smart_ptr::Obj {
        std::atomic<int> mDead { 0 };
    };

    // Takes the factory over (the caller's pointer is left empty).
    RpcEndpointOverTransportLayer(
        SmartPtr<NetworkLink> const& net, std::unique_ptr<JSON_ChannelFactory>& factory, uint32_t timeOutMs);
    ~RpcEndpointOverTransportLayer() override;

    void set(SmartPtr<NetworkLink> const& net);

    void onCreationDone() override;
    void onShutdownBegin() override;
    void rpc(
        Addr const& addr, std::string const& params, OnResult const& onResult, OnFailure const& onFailure) override;
    void res(
        Addr const& addr, std::string const& params, OnResult const& onResult, OnFailure const& onFailure) override;
    hx::delegate::signal<void()>& sessionChangeEvent() override { return mSessionChange; }
    bool isConnecting() const override { return mConnectAttempt != mProcessedAttempt; }
    bool isConnected() const override { return !mConnections.empty(); }
    std::string home() const override { return mMsgFactory.home; }
    void home(std::string const& name) override { mMsgFactory.home = name; }
    uint32_t sentMsgs() const override { return mSentMsgs; }
    uint32_t recMsgs() const override { return mRecMsgs; }
    void setTimeOutMs(uint32_t ms) override;

    uint32_t timeOutMs() const { return mTimeOutMs; }
    // Calls waiting for their outcome.
    size_t pendingCalls() const { return mRpcTable.size() + mResTable.size(); }

private:
    using Table = std::map<uint32_t, PendingCall>;

    // Unreadable texts of one channel: when the last line about them went out, and how many came
    // since without one.
    struct UnreadableLog {
        uint64_t lastLineMs = 0;
        uint32_t unlogged = 0;
    };

    void send(Table& table, Addr const& addr, std::string const& params, OnResult const& onResult,
        OnFailure const& onFailure);
    void postFailure(OnFailure const& onFailure, hx::ErrorID error);
    void postSessionChange();

    void onNetworkConnectionChanged();
    void onJSONChannelEtablished(Channel const& channel, uint32_t attempt);
    void onJSONChannelFailed(hx::ErrorID error, uint32_t attempt);
    void addConnection(Channel const& channel);
    // `ended`: the channel has reported its end already, so no closure is left to wait for.
    void tryCloseConnection(sl::JSON2TransportLayerAdapter* channel, bool ended);
    void closeAllConnections();
    void updateSessionState();

    void onJSON_Msg(hx::ErrorID error, std::shared_ptr<std::string> text, sl::JSON2TransportLayerAdapter* channel);
    void processReceivedMsg(std::string const& text, Channel const& channel);
    void processRpcSuccess(RpcSuccessMsg const& reply);
    void processRpcFailure(RpcErrorMsg const& reply);
    void processReceivedRpc(RpcMsg const& request, Channel const& channel);
    // A text that raised while it was read: an answer where its call id reads, else dropped.
    void processUnreadable(std::string const& text, bool isRequest, Channel const& channel);
    // Whether a line about an unreadable text of the channel goes out now; counted when not.
    bool mayLogUnreadable(sl::JSON2TransportLayerAdapter* channel, uint32_t* unloggedBefore);
    // Logs what the channel's unreadable texts left unlogged, and forgets the channel.
    void endUnreadableLog(sl::JSON2TransportLayerAdapter* channel);
    static void forewardRpcSuccess(
        std::string const& result, SmartPtr<RpcSuccessMsg> const& reply, Channel const& channel);
    static void forewardRpcFailure(hx::ErrorID error, SmartPtr<RpcErrorMsg> const& reply, Channel const& channel);
    static void writeIfConnected(Channel const& channel, std::shared_ptr<std::string> const& text);
    // Appends the line feed to the text itself and hands that text on.
    void writeJson(std::shared_ptr<std::string> const& text);

    void replyRpcFailure(hx::ErrorID error, uint32_t seq);
    void replyResFailure(hx::ErrorID error, uint32_t seq);
    static void replyFailure(Table& table, hx::ErrorID error, uint32_t seq);
    void replyFailureToAllPendingCalls(hx::ErrorID error);
    // Whether any call ran out of time.
    bool replyFailureToPendingRpcCallsOlderAs(uint32_t ms);
    // Closes the channels stopped inside a text for at least `ms`.
    void dropStalledChannels(uint64_t ms);
    // Tells the sweep when the oldest open call runs out of time, or that none is open.
    void planSweep();
    static void invokeReplyFailureToPendingRpcCallsOlderAs(
        RpcEndpointOverTransportLayer* endpoint, uint32_t ms, SmartPtr<LiveState> const& live);
    void shutDown();

    MsgFactory mMsgFactory;
    Table mRpcTable;
    Table mResTable;
    hx::time::PeriodicTimer mSweep;
    uint32_t mTimeOutMs = 0xFFFFFFFFu;
    uint32_t mSentMsgs = 0;
    uint32_t mRecMsgs = 0;
    SmartPtr<LiveState> mLive;
    std::shared_ptr<ClosingChannels> mClosing = std::make_shared<ClosingChannels>();
    hx::delegate::signal<void()> mSessionChange;
    SmartPtr<NetworkLink> mNet;
    bool mNetworkConnected = false;
    uint32_t mConnectAttempt = 0;
    uint32_t mProcessedAttempt = 0;
    std::unique_ptr<JSON_ChannelFactory> mChannelFactory;
    std::map<sl::JSON2TransportLayerAdapter*, Channel> mConnections;
    std::map<sl::JSON2TransportLayerAdapter*, UnreadableLog> mUnreadable;
    sl::JsonMessage mReader;
    bool mShutDown = false;
};

} // namespace service::middleware
