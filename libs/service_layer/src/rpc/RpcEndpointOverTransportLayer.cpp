#include "rpc/RpcEndpointOverTransportLayer.h"

#include "FullLog.h"
#include "presentation/JsonText.h"
#include "presentation/LogText.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"
#include "time/Time.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <utility>
#include <vector>

namespace service::middleware {

namespace {

constexpr uint64_t cUnreadableLinePeriodMs = 1000;

// The tail of a line about an unreadable text: how many came without a line since the last one.
std::string unloggedNote(uint32_t unlogged)
{
    return unlogged == 0 ? std::string() : " (" + std::to_string(unlogged) + " more since the last such line)";
}

} // namespace

RpcEndpointOverTransportLayer::PendingCall::PendingCall(OnResult const& result, OnFailure const& failure)
    : onResult(result)
    , onFailure(failure)
    , created(hx::time::DateTime::Current())
{
}

RpcEndpointOverTransportLayer::RpcEndpointOverTransportLayer(
    SmartPtr<NetworkLink> const& net, std::unique_ptr<JSON_ChannelFactory>& factory, uint32_t timeOutMs)
    : mLive(new LiveState())
    , mChannelFactory(std::move(factory))
{
    set(net);
    setTimeOutMs(timeOutMs);
}

RpcEndpointOverTransportLayer::~RpcEndpointOverTransportLayer()
{
    // The channels' stacks must have closed before the factory's transport thread ends: a closure
    // still queued there would never run and its stack would keep itself alive.
    closeAllConnections();
    shutDown();
    // Never waited for here (see cCloseWaitMs).
    bool const onOwnThread = isOnBoundThread();
    if (onOwnThread && mClosing->none()) {
        mChannelFactory.reset();
        return;
    }
    SmartPtr<hx::threading::ThreadInfo> owner = onOwnThread ? getThreadObj()->getInfo() : nullptr;
    ChannelFactoryRetirement::retire(
        mClosing, std::move(mChannelFactory), owner, std::chrono::milliseconds(cCloseWaitMs));
}

void RpcEndpointOverTransportLayer::set(SmartPtr<NetworkLink> const& net)
{
    checkThread("RpcEndpointOverTransportLayer::set");
    mNet = net;
    mNet->changeSignal().connect(
        this, &RpcEndpointOverTransportLayer::onNetworkConnectionChanged, getThreadObj()->getInfo());
    mNet->notifyChange();
}

void RpcEndpointOverTransportLayer::onCreationDone()
{
    RpcEndpoint::onCreationDone();
}

void RpcEndpointOverTransportLayer::onShutdownBegin()
{
    checkThread("RpcEndpointOverTransportLayer::onShutdownBegin");
    RpcEndpoint::onShutdownBegin();
    shutDown();
}

void RpcEndpointOverTransportLayer::shutDown()
{
    if (mShutDown)
        return;
    mShutDown = true;
    closeAllConnections();
    mLive->mDead = 1;
    mSweep.stopTimer();
    disconnect_all();
    replyFailureToAllPendingCalls(hx::sl_ObjectIsFinishing);
}

// Sending

void RpcEndpointOverTransportLayer::rpc(
    Addr const& addr, std::string const& params, OnResult const& onResult, OnFailure const& onFailure)
{
    checkThread("RpcEndpointOverTransportLayer::rpc");
    send(mRpcTable, addr, params, onResult, onFailure);
}

void RpcEndpointOverTransportLayer::res(
    Addr const& addr, std::string const& params, OnResult const& onResult, OnFailure const& onFailure)
{
    checkThread("RpcEndpointOverTransportLayer::res");
    send(mResTable, addr, params, onResult, onFailure);
}

void RpcEndpointOverTransportLayer::send(
    Table& table, Addr const& addr, std::string const& params, OnResult const& onResult, OnFailure const& onFailure)
{
    if (mConnections.empty()) {
        postFailure(onFailure, hx::sl_NotConnectedToServer);
        return;
    }
    if (mConnections.size() > 1) {
        postFailure(onFailure, hx::sl_ToManyConcurrentConnections);
        return;
    }
    uint32_t seq = mMsgFactory.nextSeq;
    // Only after wrapping round: a call still open under this number would take the other's reply.
    if (mRpcTable.count(seq) || mResTable.count(seq)) {
        postFailure(onFailure, hx::sl_WrongState);
        return;
    }
    SmartPtr<RpcMsg> request = mMsgFactory.createOutgoingRpcMsg(addr, params);
    std::shared_ptr<std::string> text = request->asCompactJson();
    // A text that is not an array would break the peer's stream; its number is given back.
    if (!text) {
        mMsgFactory.nextSeq = seq;
        HX_LOG(LogError) << "refused to send " << addr.addr() << ": params are not a JSON array" << std::endl;
        postFailure(onFailure, hx::hx_WrongParameter);
        return;
    }
    table.emplace(seq, PendingCall(onResult, onFailure));
    // The first open call gives the sweep its due time.
    if (&table == &mRpcTable && mRpcTable.size() == 1)
        planSweep();
    writeJson(text);
}

void RpcEndpointOverTransportLayer::postFailure(OnFailure const& onFailure, hx::ErrorID error)
{
    if (!onFailure)
        return;
    SmartPtr<hx::delegate::Foo_w_ArgsBase> task(
        new hx::delegate::FunctionTask([onFailure, error] { onFailure(error); }));
    if (!hx::threading::post2current(task).second)
        getThreadObj()->post(task);
}

void RpcEndpointOverTransportLayer::writeJson(std::shared_ptr<std::string> const& text)
{
    text->push_back('\n');
    mConnections.begin()->second->writeJson(text);
    ++mSentMsgs;
}

void RpcEndpointOverTransportLayer::postSessionChange()
{
    // A copy shares the slot list, so the emission needs nothing of this endpoint when it runs.
    hx::delegate::signal<void()> change = mSessionChange;
    getThreadObj()->post(
        SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctionTask([change] { change(); })));
}

// Following the network

void RpcEndpointOverTransportLayer::onNetworkConnectionChanged()
{
    checkThread("RpcEndpointOverTransportLayer::onNetworkConnectionChanged");
    bool connected = mNet->isConnected();
    if (connected == mNetworkConnected)
        return;
    closeAllConnections();
    updateSessionState();
    uint32_t attempt = ++mConnectAttempt;
    if (!connected)
        return;
    auto thread = getThreadObj()->getInfo();
    auto established = hx::delegate::bind(this, &RpcEndpointOverTransportLayer::onJSONChannelEtablished, thread);
    auto failed = hx::delegate::bind(this, &RpcEndpointOverTransportLayer::onJSONChannelFailed, thread);
    (*mChannelFactory)([established, attempt](Channel const& channel) { established(channel, attempt); },
        [failed, attempt](hx::ErrorID error) { failed(error, attempt); });
}

void RpcEndpointOverTransportLayer::onJSONChannelEtablished(Channel const& channel, uint32_t attempt)
{
    checkThread("RpcEndpointOverTransportLayer::onJSONChannelEtablished");
    if (attempt != mConnectAttempt) {
        // Replaced by a later change: nobody takes this channel.
        channel->close(hx::sl_DisconnectByUser);
        return;
    }
    addConnection(channel);
    mProcessedAttempt = attempt;
}

void RpcEndpointOverTransportLayer::onJSONChannelFailed(hx::ErrorID error, uint32_t attempt)
{
    checkThread("RpcEndpointOverTransportLayer::onJSONChannelFailed");
    if (attempt != mConnectAttempt)
        return;
    HX_LOG(LogError) << "JSON-RPC channel could not be opened: " << error << std::endl;
    updateSessionState();
    mProcessedAttempt = attempt;
}

void RpcEndpointOverTransportLayer::addConnection(Channel const& channel)
{
    auto received = hx::delegate::bind(this, &RpcEndpointOverTransportLayer::onJSON_Msg, getThreadObj()->getInfo());
    sl::JSON2TransportLayerAdapter* address = channel.get();
    channel->registerReceiver([received, address](hx::ErrorID error, std::shared_ptr<std::string> text) {
        received(error, std::move(text), address);
    });
    mConnections.emplace(address, channel);
    postSessionChange();
}

void RpcEndpointOverTransportLayer::tryCloseConnection(sl::JSON2TransportLayerAdapter* channel, bool ended)
{
    auto found = mConnections.find(channel);
    if (found == mConnections.end())
        return;
    Channel held = found->second;
    mConnections.erase(found);
    endUnreadableLog(channel);
    if (ended) {
        held->resetReceiver();
        held->close(hx::sl_DisconnectByUser);
        return;
    }
    // Counted until the stack reports its end, which the channel factory waits for. Looked at on the
    // channel's own thread: a stack that has ended already (its report on its way here) reports
    // nothing more.
    std::shared_ptr<ClosingChannels> closing = mClosing;
    closing->opened();
    held->post2worker([held, closing] {
        if (held->state() == sl::CLOSED) {
            closing->ended();
            return;
        }
        held->registerReceiver([closing](hx::ErrorID, std::shared_ptr<std::string> text) {
            if (!text)
                closing->ended();
        });
        held->close(hx::sl_DisconnectByUser);
    });
}

void RpcEndpointOverTransportLayer::closeAllConnections()
{
    while (!mConnections.empty())
        tryCloseConnection(mConnections.begin()->first, false);
}

void RpcEndpointOverTransportLayer::updateSessionState()
{
    mNetworkConnected = mNet->isConnected();
    if (mConnections.empty())
        replyFailureToAllPendingCalls(hx::sl_ConnectionClosed);
    postSessionChange();
}

// Receiving

void RpcEndpointOverTransportLayer::onJSON_Msg(
    hx::ErrorID error, std::shared_ptr<std::string> text, sl::JSON2TransportLayerAdapter* channel)
{
    checkThread("RpcEndpointOverTransportLayer::onJSON_Msg");
    auto found = mConnections.find(channel);
    if (found == mConnections.end())
        return;
    if (error != hx::NoError || !text) {
        HX_LOG(LogError) << "JSON-RPC channel ended: " << error << std::endl;
        tryCloseConnection(channel, true);
        updateSessionState();
        return;
    }
    Channel held = found->second;
    processReceivedMsg(*text, held);
    // A channel with a delivery window hands over the next text now.
    held->textHandled();
}

void RpcEndpointOverTransportLayer::processReceivedMsg(std::string const& text, Channel const& channel)
{
    // Parsed here, once, and quietly: the reader would log every text that is no JSON at all, a
    // line per text whatever the peer sends. Such a text is logged here, within the channel's bound.
    // Params and results are checked but not built: they go on as the text they are.
    sl::JsonValue parsed;
    std::string notJson;
    if (!sl::parseJsonSkimming(text, parsed, &notJson, { "params", "result" })) {
        uint32_t unlogged = 0;
        if (mayLogUnreadable(channel.get(), &unlogged))
            HX_LOG(LogError) << "dropped a JSON-RPC text of " << text.size() << " bytes that is no JSON (" << notJson
                             << ")" << unloggedNote(unlogged) << std::endl;
        ++mRecMsgs;
        return;
    }
    // Every read may raise: the text comes from the peer. Reading is kept apart from the callbacks,
    // whose own exceptions are none of this. Only the record the text holds is made.
    bool readable = true;
    auto reads = [&readable](auto&& read) {
        try {
            read();
        } catch (std::exception const&) {
            readable = false;
        }
        return readable;
    };
    enum class Kind { None, Error, Request, Success } kind = Kind::None;
    reads([&] {
        mReader.resetParsed(std::move(parsed));
        kind = mReader.hasRdValue("error") ? Kind::Error
            : mReader.hasRdValue("method") ? Kind::Request
            : mReader.hasRdValue("result") ? Kind::Success
                                           : Kind::None;
    });
    if (readable && kind == Kind::Error) {
        RpcErrorMsg reply;
        if (reads([&] { reply.fromJson(mReader); }))
            processRpcFailure(reply);
    } else if (readable && kind == Kind::Request) {
        RpcMsg request;
        if (reads([&] { request.fromJson(mReader, text); }))
            processReceivedRpc(request, channel);
    } else if (readable && kind == Kind::Success) {
        RpcSuccessMsg reply;
        if (reads([&] { reply.fromJson(mReader, text); }))
            processRpcSuccess(reply);
    }
    if (!readable)
        processUnreadable(text, kind == Kind::Request, channel);
    ++mRecMsgs;
}

void RpcEndpointOverTransportLayer::processUnreadable(std::string const& text, bool isRequest, Channel const& channel)
{
    std::string idHome;
    uint32_t seq = 0;
    bool answerable = true;
    try {
        readCallId(mReader, idHome, seq);
    } catch (std::exception const&) {
        answerable = false;
    }
    // By its length only: any call or answer may carry a password (a login, "runAs", a stored
    // session resource), and one that does not read is no safer to show than one that does.
    uint32_t unlogged = 0;
    if (mayLogUnreadable(channel.get(), &unlogged)) {
        HX_LOG(LogError) << (answerable ? "could not read the JSON-RPC text of "
                                        : "dropped an unreadable JSON-RPC text of ")
                         << text.size() << " bytes" << unloggedNote(unlogged) << std::endl;
    }
    if (!answerable)
        return;
    if (isRequest) {
        forewardRpcFailure(hx::hx_WrongParameter, MsgFactory::createRpcFailureMsg(idHome, seq, hx::NoError), channel);
        return;
    }
    // A subscription stays open: a notification that does not read is dropped.
    replyRpcFailure(hx::sl_DataContentError, seq);
}

bool RpcEndpointOverTransportLayer::mayLogUnreadable(sl::JSON2TransportLayerAdapter* channel, uint32_t* unloggedBefore)
{
    UnreadableLog& log = mUnreadable[channel];
    uint64_t const now = hx::time::time_ms();
    if (log.lastLineMs != 0 && now - log.lastLineMs < cUnreadableLinePeriodMs) {
        ++log.unlogged;
        return false;
    }
    *unloggedBefore = log.unlogged;
    log.unlogged = 0;
    log.lastLineMs = now;
    return true;
}

void RpcEndpointOverTransportLayer::endUnreadableLog(sl::JSON2TransportLayerAdapter* channel)
{
    auto found = mUnreadable.find(channel);
    if (found == mUnreadable.end())
        return;
    if (found->second.unlogged > 0)
        HX_LOG(LogError) << "the channel's last " << found->second.unlogged
                         << " unreadable JSON-RPC texts were not logged" << std::endl;
    mUnreadable.erase(found);
}

void RpcEndpointOverTransportLayer::processRpcSuccess(RpcSuccessMsg const& reply)
{
    auto once = mRpcTable.find(reply.seq);
    if (once != mRpcTable.end()) {
        OnResult onResult = std::move(once->second.onResult);
        mRpcTable.erase(once);
        if (onResult)
            onResult(reply.value);
        return;
    }
    auto repeated = mResTable.find(reply.seq);
    if (repeated != mResTable.end()) {
        OnResult onResult = repeated->second.onResult;
        if (onResult)
            onResult(reply.value);
    }
}

void RpcEndpointOverTransportLayer::processRpcFailure(RpcErrorMsg const& reply)
{
    if (mRpcTable.count(reply.seq))
        replyRpcFailure(reply.value, reply.seq);
    else
        replyResFailure(reply.value, reply.seq);
}

void RpcEndpointOverTransportLayer::processReceivedRpc(RpcMsg const& request, Channel const& channel)
{
    SmartPtr<RpcSuccessMsg> success = MsgFactory::createRpcSuccessMsg(request.idHome, request.seq);
    SmartPtr<RpcErrorMsg> failure = MsgFactory::createRpcFailureMsg(request.idHome, request.seq, hx::NoError);
    OnResult onResult = [success, channel](std::string const& result) { forewardRpcSuccess(result, success, channel); };
    OnFailure onFailure = [failure, channel](hx::ErrorID error) { forewardRpcFailure(error, failure, channel); };
    rcv().invoke(request.addr.memberMethod(), request.idHome, request.params, onResult, onFailure);
}

void RpcEndpointOverTransportLayer::forewardRpcSuccess(
    std::string const& result, SmartPtr<RpcSuccessMsg> const& reply, Channel const& channel)
{
    // A copy per answer: the callback may be called on any thread.
    SmartPtr<RpcSuccessMsg> answer = MsgFactory::createRpcSuccessMsg(reply->idHome, reply->seq);
    answer->value = result;
    std::shared_ptr<std::string> text = answer->asCompactJson();
    if (!text) {
        HX_LOG(LogError) << "a result that is not a JSON array was answered with an error" << std::endl;
        forewardRpcFailure(
            hx::hx_WrongParameter, MsgFactory::createRpcFailureMsg(reply->idHome, reply->seq, hx::NoError), channel);
        return;
    }
    writeIfConnected(channel, text);
}

void RpcEndpointOverTransportLayer::forewardRpcFailure(
    hx::ErrorID error, SmartPtr<RpcErrorMsg> const& reply, Channel const& channel)
{
    SmartPtr<RpcErrorMsg> answer = MsgFactory::createRpcFailureMsg(reply->idHome, reply->seq, error);
    writeIfConnected(channel, answer->asCompactJson());
}

void RpcEndpointOverTransportLayer::writeIfConnected(Channel const& channel, std::shared_ptr<std::string> const& text)
{
    text->push_back('\n');
    // The channel's state belongs to its transport thread: looked at there.
    channel->post2worker([channel, text] {
        if (channel->state() == sl::CONNECTED)
            channel->writeJson(text);
    });
}

// Pending calls

void RpcEndpointOverTransportLayer::replyRpcFailure(hx::ErrorID error, uint32_t seq)
{
    replyFailure(mRpcTable, error, seq);
}

void RpcEndpointOverTransportLayer::replyResFailure(hx::ErrorID error, uint32_t seq)
{
    replyFailure(mResTable, error, seq);
}

void RpcEndpointOverTransportLayer::replyFailure(Table& table, hx::ErrorID error, uint32_t seq)
{
    auto found = table.find(seq);
    if (found == table.end())
        return;
    // Out of the table before the call: the callback may send again.
    OnFailure onFailure = std::move(found->second.onFailure);
    table.erase(found);
    if (onFailure)
        onFailure(error);
}

void RpcEndpointOverTransportLayer::replyFailureToAllPendingCalls(hx::ErrorID error)
{
    // Callbacks may send again; each round takes the table's first entry anew.
    while (!mRpcTable.empty())
        replyRpcFailure(error, mRpcTable.begin()->first);
    while (!mResTable.empty())
        replyResFailure(error, mResTable.begin()->first);
}

bool RpcEndpointOverTransportLayer::replyFailureToPendingRpcCallsOlderAs(uint32_t ms)
{
    int64_t limit = hx::time::DateTime::Current().toPosixValueMs() - int64_t(ms);
    bool timedOut = false;
    while (!mRpcTable.empty()) {
        auto oldest = mRpcTable.begin();
        if (oldest->second.created.toPosixValueMs() >= limit)
            break;
        replyRpcFailure(hx::sl_TimeOut, oldest->first);
        timedOut = true;
    }
    return timedOut;
}

void RpcEndpointOverTransportLayer::dropStalledChannels(uint64_t ms)
{
    // No answer after the unfinished text can be told apart from its rest: the stream is lost.
    std::vector<sl::JSON2TransportLayerAdapter*> stalled;
    for (auto const& [address, channel] : mConnections) {
        if (uint64_t const still = channel->stalledInTextMs(); still >= ms) {
            HX_LOG(LogError) << "JSON-RPC channel closed: the server sent no byte for " << still
                             << " ms inside a text while a call ran out of time" << std::endl;
            stalled.push_back(address);
        }
    }
    if (stalled.empty())
        return;
    for (sl::JSON2TransportLayerAdapter* channel : stalled)
        tryCloseConnection(channel, false);
    updateSessionState();
}

void RpcEndpointOverTransportLayer::invokeReplyFailureToPendingRpcCallsOlderAs(
    RpcEndpointOverTransportLayer* endpoint, uint32_t ms, SmartPtr<LiveState> const& live)
{
    if (live->mDead)
        return;
    if (endpoint->replyFailureToPendingRpcCallsOlderAs(ms))
        endpoint->dropStalledChannels(ms / 10 + 10);
    endpoint->planSweep();
}

void RpcEndpointOverTransportLayer::planSweep()
{
    // No call can run out of time before the oldest open one: until then the sweep posts nothing.
    if (mRpcTable.empty()) {
        mSweep.idleUntil(UINT64_MAX);
        return;
    }
    int64_t const left = mRpcTable.begin()->second.created.toPosixValueMs() + int64_t(mTimeOutMs) + 1
        - hx::time::DateTime::Current().toPosixValueMs();
    mSweep.idleUntil(hx::time::time_qs() + uint64_t(std::max<int64_t>(left, 0)) * 1000);
}

void RpcEndpointOverTransportLayer::setTimeOutMs(uint32_t ms)
{
    checkThread("RpcEndpointOverTransportLayer::setTimeOutMs");
    if (ms == mTimeOutMs || mShutDown)
        return;
    mTimeOutMs = ms;
    mSweep.awaitLastCallAndStop();
    SmartPtr<LiveState> live = mLive;
    RpcEndpointOverTransportLayer* self = this;
    SmartPtr<hx::delegate::Foo_w_ArgsBase> sweep(new hx::delegate::FunctionTask(
        [self, ms, live] { invokeReplyFailureToPendingRpcCallsOlderAs(self, ms, live); }, getThreadObj()->getInfo()));
    mSweep.start(sweep, ms / 10 + 10, "service::middleware::RpcEndpointOverTransportLayer::setTimeOutMs (Line 76)",
        hx::time::LayerTimer::QP_NORMAL);
}

} // namespace service::middleware
