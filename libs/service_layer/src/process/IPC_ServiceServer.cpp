/*
 * Turns accepted socket connections into endpoints and ends them when they close, idle too long or
 * stand in the way of the same user's next one. The accept callback posts to the home thread,
 * where onAccepted applies the bounds, installs the calls and records the connection. Each
 * connection shares a CallUse with its call handlers: begin and the reply callbacks update it, and
 * the idle checks read it. Apart from shutdown, connections end through dropConnection, which
 * leaves notifying observers to its caller.
 */
#include "process/IPC_ServiceServer.h"

#include "process/IPC_ConnectionService.h"
#include "process/ServiceSocket.h"

#include "os_abstraction/OS_AbstractionServiceImpl.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "network/NetworkServiceLink.h"
#include "threading/Post.h"
#include "threading/Thread.h"

#include <algorithm>
#include <chrono>
#include <sstream>

namespace service {
namespace {

constexpr uint32_t cCallTimeOutMs = 15000;
constexpr int64_t cUserNotesEveryMs = 60000;

// Steady time, so a change of the wall clock neither ages a connection nor keeps it young; the
// values only make sense compared with each other.
int64_t serviceNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Hands the endpoint the one connection it serves, once, and marks `taken` then. It holds the
// transport the connection's stack runs on until the endpoint has seen the stack end.
class AcceptedChannel : public middleware::JSON_ChannelFactory {
public:
    AcceptedChannel(SmartPtr<sl::JSON2TransportLayerAdapter> const& channel,
        SmartPtr<sl::UnixSocketEndpointFactory> const& transport, std::shared_ptr<bool> const& taken)
        : mChannel(channel)
        , mTransport(transport)
        , mTaken(taken)
    {
    }
    void operator()(OnConnected const& onConnected, OnFailed const& onFailed) override
    {
        ++mAttempts;
        *mTaken = true;
        if (!mChannel) {
            onFailed(hx::sl_ConnectionClosed);
            return;
        }
        onConnected(mChannel);
        mChannel = nullptr;
    }
    uint32_t connectAttempts() const override { return mAttempts; }

private:
    SmartPtr<sl::JSON2TransportLayerAdapter> mChannel;
    SmartPtr<sl::UnixSocketEndpointFactory> mTransport;
    std::shared_ptr<bool> mTaken;
    uint32_t mAttempts = 0;
};

} // namespace

// Creation counts as activity, which gives a new connection its full time before it looks idle.
IPC_ServiceServer::CallUse::CallUse()
    : mLastActiveMs(serviceNowMs())
{
}

std::pair<middleware::OnResult, middleware::OnFailure> IPC_ServiceServer::CallUse::begin(
    middleware::OnResult const& onResult, middleware::OnFailure const& onFailure)
{
    ++mUnderWay;
    mLastActiveMs = serviceNowMs();
    // Whichever callback runs first ends the call; a handler calls exactly one.
    auto const ended = std::make_shared<std::atomic<bool>>(false);
    // The time is stored before the count drops: idleSince reads the count first, so when it sees
    // 0 from another thread it also sees the fresh time.
    auto end = [this, ended] {
        if (!ended->exchange(true)) {
            mLastActiveMs = serviceNowMs();
            --mUnderWay;
        }
    };
    // Shared by both callbacks and only weakly listed in mOpen, so the answers go away with the
    // handler's last callback; the list sheds such expired entries at each new call.
    auto const answers = std::make_shared<Answers>();
    answers->mResult = onResult;
    answers->mFailure = onFailure;
    {
        std::lock_guard lock(mLock);
        std::erase_if(mOpen, [](std::weak_ptr<Answers> const& open) { return open.expired(); });
        mOpen.push_back(answers);
    }
    // The callbacks hold this use: they may outlive the connection.
    std::shared_ptr<CallUse> const self = shared_from_this();
    return {
        [self, end, answers](std::string const& result) {
            end();
            if (auto const [give, dropped] = answers->take(); give)
                give(result);
        },
        [self, end, answers](hx::ErrorID error) {
            end();
            if (auto const [dropped, fail] = answers->take(); fail)
                fail(error);
        },
    };
}

// Leaves the count alone: a call that was cut stays under way until its handler answers, and that
// answer then finds both callbacks empty.
void IPC_ServiceServer::CallUse::cut()
{
    std::vector<std::weak_ptr<Answers>> open;
    {
        std::lock_guard lock(mLock);
        open.swap(mOpen);
    }
    // Released outside the lock: the channel they hold may go with them.
    for (std::weak_ptr<Answers> const& each : open)
        if (std::shared_ptr<Answers> const answers = each.lock())
            answers->take();
}

bool IPC_ServiceServer::CallUse::idleSince(int64_t ms) const
{
    return mUnderWay == 0 && mLastActiveMs <= ms;
}

bool IPC_ServiceServer::CallUse::callsUnderWay() const
{
    return mUnderWay != 0;
}

IPC_ServiceServer::~IPC_ServiceServer()
{
    disconnect_all();
}

void IPC_ServiceServer::onCreationDone()
{
    Service::onCreationDone();
    std::string const path = serviceSocketPath();
    if (!prepareServiceSocketFolder(path))
        return;
    mFactory = new sl::UnixSocketEndpointFactory();
    std::weak_ptr<IPC_ServiceServer*> self = mSelf;
    // The accept callback may run on another thread, so it touches the server only through a task
    // on this one. If the server is gone by then, the task closes the channel, since nobody else
    // would.
    SmartPtr<hx::threading::ThreadInfo> home = hx::threading::currentThreadInfo();
    mListening
        = mFactory->listen(path,
              [self, home](SmartPtr<sl::JSON2TransportLayerAdapter> const& channel, uint32_t uid) {
                  hx::threading::post2thread(
                      home, SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctionTask([self, channel, uid] {
                          if (auto server = self.lock())
                              (*server)->onAccepted(channel, uid);
                          else
                              channel->close(hx::sl_ObjectIsFinishing);
                      })));
              })
        == hx::NoError;
}

// The user's own bound comes first, then the total. With 8 connections of user 1000 open and one
// silent for 1200 ms, that one is closed, the count falls to 7 and the newcomer fits; if all 8
// were active within the last second, it is refused.
void IPC_ServiceServer::onAccepted(SmartPtr<sl::JSON2TransportLayerAdapter> const& channel, uint32_t uid)
{
    checkThread("IPC_ServiceServer::onAccepted");
    if (isShutdownBegun()) {
        channel->close(hx::sl_ObjectIsFinishing);
        return;
    }
    bool const privileged = uid == 0 || isConsoleUser(uid);
    // Connections a user holds without a call never keep that user's next caller out.
    if (connectionCount(uid) >= cMaxConnectionsPerUser)
        closeLongestIdleOf(uid);
    // Counted anew, because the step above may have closed one.
    size_t const ofUser = connectionCount(uid);
    size_t const ofOthers = size_t(std::count_if(
        mConnections.begin(), mConnections.end(), [](auto const& entry) { return !entry.second.mPrivileged; }));
    if (ofUser >= cMaxConnectionsPerUser || (!privileged && ofOthers >= cMaxConnections)) {
        std::ostringstream line;
        line << "local IPC: refused a connection of user " << uid << ", "
             << (ofUser >= cMaxConnectionsPerUser ? ofUser : ofOthers)
             << (ofUser >= cMaxConnectionsPerUser ? " of that user" : " of other users") << " are open";
        noteAboutUser(uid, line.str());
        channel->close(hx::sl_ToManyConcurrentConnections);
        return;
    }
    // No caller queues more work here than the window, however fast it sends.
    channel->setDeliveryWindow(cTextsInFlight);
    auto const taken = std::make_shared<bool>(false);
    std::unique_ptr<middleware::JSON_ChannelFactory> factory(new AcceptedChannel(channel, mFactory, taken));
    SmartPtr<middleware::RpcEndpointOverTransportLayer> endpoint(new middleware::RpcEndpointOverTransportLayer(
        new middleware::NetworkServiceLink(SmartPtr<NetworkConnectionService>(new IPC_ConnectionService())), factory,
        cCallTimeOutMs));
    auto const use = std::make_shared<CallUse>();
    // Calls and map entry must be in place before onCreationDone sets the endpoint going: a
    // caller's first text needs its receiver, and onConnectionChanged looks only at recorded
    // connections.
    offerCalls(endpoint->rcv(), uid, use);
    mConnections[endpoint.get()] = Connection { endpoint, false, taken, uid, privileged, use };
    endpoint->sessionChangeEvent().connect(this, &IPC_ServiceServer::onConnectionChanged);
    endpoint->onCreationDone();
    endpoint->home("service_" + std::to_string(uid));
    // A pending look is due within cIdleMs, no later than this connection could become idle, and
    // it will plan the next one; only without it must a look start here.
    if (!privileged && !mIdleCheck.isPending())
        closeIdleConnections();
}

void IPC_ServiceServer::offerCalls(middleware::RpcReceiver& receiver, uint32_t uid, std::shared_ptr<CallUse> use) const
{
    // The installed handlers call begin on it unconditionally, so it must not be null.
    if (!use)
        use = std::make_shared<CallUse>();
    for (auto const& call : mCalls)
        call(receiver, uid, use);
}

size_t IPC_ServiceServer::connectionCount(uint32_t uid) const
{
    return size_t(std::count_if(
        mConnections.begin(), mConnections.end(), [uid](auto const& entry) { return entry.second.mUid == uid; }));
}

// The event doesn't say which endpoint changed, so all are looked at. One still connecting is
// kept, as it has not opened yet.
void IPC_ServiceServer::onConnectionChanged()
{
    for (auto it = mConnections.begin(); it != mConnections.end();) {
        Connection& connection = it->second;
        bool const connected = connection.mEndpoint->isConnected();
        // A channel may end before the first look here: taken, opened no longer, and not connected.
        bool const opened
            = connection.mWasConnected || (*connection.mChannelTaken && !connection.mEndpoint->isConnecting());
        if (opened && !connected) {
            auto const gone = it++;
            dropConnection(gone);
            continue;
        }
        connection.mWasConnected = connected;
        ++it;
    }
    notifyChange();
}

void IPC_ServiceServer::dropConnection(std::map<middleware::RpcEndpoint*, Connection>::iterator connection)
{
    // This copy keeps the endpoint alive past the erase. Entry and event link go before the
    // shutdown, so a state change it raises can't come back to this connection. The iterator
    // passed in is invalid afterwards; callers step on first.
    SmartPtr<middleware::RpcEndpointOverTransportLayer> const endpoint = connection->second.mEndpoint;
    connection->second.mUse->cut();
    mConnections.erase(connection);
    endpoint->sessionChangeEvent().disconnect(this);
    endpoint->onShutdownBegin();
}

void IPC_ServiceServer::closeLongestIdleOf(uint32_t uid)
{
    // With now at 20000 the limit is 19000: last activity at 17000 beats 18800, while 19700 or a
    // call under way rules a connection out. Privileged connections are candidates too, unlike in
    // closeIdleConnections.
    int64_t const since = serviceNowMs() - int64_t(cFirstCallMs);
    auto longest = mConnections.end();
    for (auto it = mConnections.begin(); it != mConnections.end(); ++it) {
        CallUse const& use = *it->second.mUse;
        if (it->second.mUid != uid || !use.idleSince(since))
            continue;
        if (longest == mConnections.end() || use.lastActiveMs() < longest->second.mUse->lastActiveMs())
            longest = it;
    }
    if (longest == mConnections.end())
        return;
    noteAboutUser(uid,
        "local IPC: closed the connection of user " + std::to_string(uid) + " idle the longest for a new one, "
            + std::to_string(cMaxConnectionsPerUser) + " of that user are open");
    dropConnection(longest);
    notifyChange();
}

void IPC_ServiceServer::closeIdleConnections()
{
    checkThread("IPC_ServiceServer::closeIdleConnections");
    int64_t const now = serviceNowMs();
    int64_t nextLook = 0;
    bool closed = false;
    for (auto it = mConnections.begin(); it != mConnections.end();) {
        Connection const& connection = it->second;
        if (connection.mPrivileged) {
            ++it;
            continue;
        }
        if (connection.mUse->idleSince(now - int64_t(cIdleMs))) {
            noteAboutUser(connection.mUid,
                "local IPC: closed a connection of user " + std::to_string(connection.mUid) + ": no call within "
                    + std::to_string(cIdleMs) + " ms");
            auto const idle = it++;
            dropConnection(idle);
            closed = true;
            continue;
        }
        // A call under way may end any time: looked at again a full idle time later at the latest.
        int64_t const due
            = (connection.mUse->callsUnderWay() ? now : connection.mUse->lastActiveMs()) + int64_t(cIdleMs);
        nextLook = nextLook == 0 ? due : std::min(nextLook, due);
        ++it;
    }
    if (nextLook != 0) {
        mIdleCheck.start(
            uint32_t(std::max<int64_t>(nextLook - now, 1)), [this] { closeIdleConnections(); },
            "IPC_ServiceServer::closeIdleConnections");
    }
    if (closed)
        notifyChange();
}

// Lines for one user at seconds 100, 110, 130 and 170: the first is logged, the next two are
// counted, and the last goes out with "and 2 more". A count waits for that user's next line; no
// timer flushes it.
void IPC_ServiceServer::noteAboutUser(uint32_t uid, std::string const& line)
{
    UserNotes& notes = mNotes[uid];
    int64_t const now = serviceNowMs();
    if (notes.lastLineMs != 0 && now - notes.lastLineMs < cUserNotesEveryMs) {
        ++notes.unlogged;
        return;
    }
    std::string const more = notes.unlogged == 0
        ? std::string()
        : " (and " + std::to_string(notes.unlogged) + " more of that user since the line before)";
    HX_LOG(LogError) << line << more << std::endl;
    notes.lastLineMs = now;
    notes.unlogged = 0;
}

void IPC_ServiceServer::onShutdownBegin()
{
    disconnect_all();
    // From here on, accepted connections still queued close their own channel instead of reaching
    // this server.
    mSelf.reset();
    mIdleCheck.stop();
    for (auto& [address, connection] : mConnections) {
        connection.mUse->cut();
        // Unlinked before the endpoint shuts down, or onConnectionChanged could erase entries from
        // the map this loop is walking.
        connection.mEndpoint->sessionChangeEvent().disconnect(this);
        connection.mEndpoint->onShutdownBegin();
    }
    mConnections.clear();
    if (mFactory)
        mFactory->stopListening();
    mFactory = nullptr;
    mListening = false;
    Service::onShutdownBegin();
}

} // namespace service
