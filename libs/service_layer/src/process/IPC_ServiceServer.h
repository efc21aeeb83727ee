// service::IPC_ServiceServer: the root service's local IPC server. It listens on the Unix socket at
// serviceSocketPath() (see ServiceSocket.h), which every local user can reach, and knows each
// connection's caller by the user id the kernel gives (SO_PEERCRED), not by anything the caller
// says. Each connection gets a JSON-RPC endpoint of its own that offers exactly the calls
// registered here, each handed the caller's user id; any other name is answered sl_UnknownMethod.
// Which user may do what is the registered call's matter.
//
// Any local user may connect, so no user can shut the others out:
//   - each user holds at most cMaxConnectionsPerUser connections, and all users but root and the
//     console session's user together at most cMaxConnections (root and the console's user, as
//     they are when a connection comes, always find room); a connection beyond is closed at once,
//     logged at most once a minute per user with the count of those left out since. A user's
//     connection beyond its own bound first ends that user's connection that was idle the longest,
//     one with no call under way that began or ended none for cFirstCallMs (a new one has that
//     long to make its call), so connections held silent never keep the user's next caller out;
//     only when there is none such is the new one refused;
//   - a connection of any other user that has no call under way for cIdleMs (it sends nothing,
//     holds an unfinished text, or only texts that are no call) is closed, logged the same way;
//   - each connection hands over at most cTextsInFlight texts at a time (the JSON adapter's
//     delivery window) and is read no further until they went through, so callers are served in
//     turn however fast one of them sends.
//
// Made by the service repository as "IPC_ServiceServer" in the service process (root); bound to
// the thread that made it, where registration, the accepted connections, the idle checks and every
// call run. Calls registered after a connection came in are offered to later connections only.
#pragma once

#include "rpc/RpcEndpointOverTransportLayer.h"
#include "service/Service.h"

#include "time/OneShotTimer.h"
#include "transport/Channels/UnixSocketEndpointFactory.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace service {

class IPC_ServiceServer : public Service {
public:
    static constexpr char const* cServiceName = "IPC_ServiceServer";
    static constexpr size_t cMaxConnections = 32;
    static constexpr size_t cMaxConnectionsPerUser = 8;
    static constexpr uint32_t cIdleMs = 5000;
    static constexpr uint32_t cFirstCallMs = 1000;
    static constexpr uint32_t cTextsInFlight = 1;

    // The calls under way on one connection and when it last began or ended one; the reply
    // callbacks that end a call may run on any thread.
    class CallUse : public std::enable_shared_from_this<CallUse> {
    public:
        CallUse();
        // Counts a call that begins; the two callbacks given back end it, the first of them to run.
        std::pair<middleware::OnResult, middleware::OnFailure> begin(
            middleware::OnResult const& onResult, middleware::OnFailure const& onFailure);
        // No call under way, and none began or ended after `ms`.
        bool idleSince(int64_t ms) const;
        bool callsUnderWay() const;
        int64_t lastActiveMs() const { return mLastActiveMs; }
        // Drops the answers of the calls under way, once their connection is gone: a handler that
        // answers late (a settings password's wait) would otherwise hold the connection's channel
        // past its factory. Their callbacks then do nothing.
        void cut();

    private:
        struct Answers {
            // Both callbacks, leaving none: the caller runs one and releases both outside the lock.
            std::pair<middleware::OnResult, middleware::OnFailure> take()
            {
                std::lock_guard lock(mLock);
                return { std::move(mResult), std::move(mFailure) };
            }

            std::mutex mLock;
            middleware::OnResult mResult; // under mLock
            middleware::OnFailure mFailure; // under mLock
        };

        std::atomic<uint32_t> mUnderWay { 0 };
        std::atomic<int64_t> mLastActiveMs;
        std::mutex mLock;
        std::vector<std::weak_ptr<Answers>> mOpen; // under mLock
    };

    IPC_ServiceServer() = default;
    ~IPC_ServiceServer() override;

    void onCreationDone() override;
    void onShutdownBegin() override;

    // V: the decoded values' types. `handler` is called as (uid, values..., onResult, onFailure).
    // `carriesSecret`: a password among the values; a call that does not decode is logged without
    // its text.
    template <class... V, class F> void registerCall(std::string const& name, F handler, bool carriesSecret = false)
    {
        mCalls.push_back([name, handler, carriesSecret](
                             middleware::RpcReceiver& receiver, uint32_t uid, std::shared_ptr<CallUse> const& use) {
            receiver.registerReceiver<V...>(
                name,
                [handler, uid, use](std::string const&, V const&... values, middleware::OnResult const& onResult,
                    middleware::OnFailure const& onFailure) {
                    auto const [result, failure] = use->begin(onResult, onFailure);
                    handler(uid, values..., result, failure);
                },
                carriesSecret);
        });
    }

    // Installs the registered calls, for a caller of user `uid`, in the receiver of its connection;
    // `use` counts the calls under way there (none given: counted nowhere).
    void offerCalls(middleware::RpcReceiver& receiver, uint32_t uid, std::shared_ptr<CallUse> use = {}) const;

    bool isListening() const { return mListening; }
    size_t connectionCount() const { return mConnections.size(); }
    size_t connectionCount(uint32_t uid) const;

private:
    struct Connection {
        SmartPtr<middleware::RpcEndpointOverTransportLayer> mEndpoint;
        bool mWasConnected = false;
        // Set once the endpoint took its channel.
        std::shared_ptr<bool> mChannelTaken;
        uint32_t mUid = 0;
        // Root or the console's user when it came: never closed for being idle, outside the total.
        bool mPrivileged = false;
        std::shared_ptr<CallUse> mUse;
    };
    // Lines about one user's connections that were refused or closed: when the last went out, and
    // how many were left out since.
    struct UserNotes {
        int64_t lastLineMs = 0;
        uint32_t unlogged = 0;
    };

    void onAccepted(SmartPtr<sl::JSON2TransportLayerAdapter> const& channel, uint32_t uid);
    void onConnectionChanged();
    void dropConnection(std::map<middleware::RpcEndpoint*, Connection>::iterator connection);
    // Closes the connection of `uid` idle for cFirstCallMs at least that was idle the longest, if any.
    void closeLongestIdleOf(uint32_t uid);
    // Closes the idle connections and plans the next look for the earliest one that may become idle.
    void closeIdleConnections();
    // Logs `line` for `uid` unless a line about it went out within the last minute (counted then).
    void noteAboutUser(uint32_t uid, std::string const& line);

    SmartPtr<sl::UnixSocketEndpointFactory> mFactory;
    bool mListening = false;
    std::vector<std::function<void(middleware::RpcReceiver&, uint32_t, std::shared_ptr<CallUse> const&)>> mCalls;
    std::map<middleware::RpcEndpoint*, Connection> mConnections;
    std::map<uint32_t, UserNotes> mNotes;
    hx::time::OneShotTimer mIdleCheck;
    // Accepted connections queued after this server went find it expired.
    std::shared_ptr<IPC_ServiceServer*> mSelf = std::make_shared<IPC_ServiceServer*>(this);
};

} // namespace service
