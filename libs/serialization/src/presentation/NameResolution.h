// sl::NameResolution: the object "NameResolution" of every RPC server. It names the server (its
// network address: the server name followed by "/"), makes the fresh object names of the process,
// and tells the sender of a command that could not be delivered (no object, no type, or the
// method failed) with the remote method "OnMissingDestinationResponse" on the channel the command
// came from. Created and registered by its RPC server; no working thread of its own: its methods
// run on the thread that dispatches the command. The name generator has its own lock; the root
// path is read and changed under the object lock.
#pragma once

#include "ErrorID.h"
#include "delegate/Signal.h"
#include "mem/StatBitArray.h"
#include "presentation/IExternizableDecl.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sl {

class ObjectRepository;

namespace presentation {
class WeakReferenceData;
} // namespace presentation

class NameResolution : public IExternizable {
    SL_REMOTE_REFLECTION(NameResolution, IExternizable)

public:
    // The object name of every instance; a reflected class-wide property.
    static std::string const cNameResolutionDefaultName;
    static std::string const cDefaultName;

    NameResolution();
    NameResolution(bool isRoot, std::string const& name, bool isLeafNode);
    ~NameResolution() override;

    std::string getNetworkAddress() const;
    bool isRoot() const { return mIsRoot; }

    // The names from this server to its nearest root, each ending in "/"; "" while none is known.
    std::string getRootRpcServerNetworkAddress() const;
    // Takes a new path toward the nearest root; raises mUpdateRootServerEvent once when it changes.
    void setDefaultRootPath(std::string const& rootPath);

    // The computer's host name with every byte outside [0-9A-Za-z] turned into '_', then "_" and
    // the process id in hexadecimal; made once.
    static std::string const& getHostName();
    static std::string createHostName(std::string const& host, unsigned long pid);
    // prefix, process id and a per-prefix counter: "s1f4_0", "s1f4_1", ...
    static std::string getNewObjName(char const* prefix);

    // Missing destinations (NameResolutionMissing.cpp). Failures of the inbound dispatch, answered
    // with "OnMissingDestinationResponse" to the channel the command came from: a missing object
    // only for a "...Request" (sl_UnknownObject), a missing static type or method always
    // (sl_UnknownType), a failed invocation always (its error).
    void HandleMissingObject(std::string const& objectPath, std::string const& methodName);
    void HandleMissingType(std::string const& path, std::string const& methodName);
    void HandleMethodInvokeError(std::string const& objectPath, std::string const& methodName, hx::ErrorID error);
    // The answer to a call of ours that found no object there (sl_UnknownObject): the calling
    // object gives up the subscription the call belonged to, on its working thread. A home drops
    // the answering channel as a subscriber (the call went to subscribers or a reply channel) only
    // when that channel is one of its subscribers or its reply channel; a root replica ends its
    // subscription (the call went to its home) only when the answer came from its home channel.
    // Other known codes change nothing; unknown ones are logged.
    void OnMissingDestinationResponse(
        std::string const& objectPath, std::string const& typePath, std::string const& methodName, hx::ErrorID error);

    // Neighbour timing: how far a peer's clock is from ours and how long a request takes to come
    // back, measured per channel (NameResolutionTiming.cpp).
    // Sends "timingRequest" with the current time stamp; the channel's measurement starts at 0.
    void requestTiming(int channel);
    // At the peer: the list with its own time stamp added goes back as "onTimingResponse".
    void timingRequest(std::vector<std::string> const& times);
    // Records offset and ping of the answering channel; a list of fewer than two time stamps,
    // or an answer on a channel not being measured, changes nothing.
    void onTimingResponse(std::vector<std::string> const& times);
    static int64_t msFromISO8601(std::string const& text);
    // This server's clock minus the peer's, in ms; 0 for a channel not measured.
    int getNeighborTimeOffsetMs(int channel) const;
    int getNeighborPingMs(int channel) const;
    // A channel that goes takes its measurement with it.
    void onRemovedSinkConnector(int channel) override;

    // The server's object repository is kept while the object belongs to a server.
    void onRPC_ServerAdded(SmartPtr<RPC_Server> server) override;
    void onRPC_ServerRemoving() override;

    // Raised with this object whenever the default root path changes.
    hx::delegate::signal1<NameResolution const*> mUpdateRootServerEvent;

private:
    void answer(
        std::string const& objectPath, std::string const& typePath, std::string const& methodName, hx::ErrorID error);
    // Null while the object belongs to no server, or once the repository is gone.
    std::shared_ptr<ObjectRepository> repository() const;

    std::string mBaseName;
    std::string mNetworkAddress;
    bool mIsRoot = false;
    bool mIsLeafNode = false;
    // Under the object lock. Not owning: the repository holds this object.
    std::weak_ptr<ObjectRepository> mRepository;

    struct NeighbourTiming {
        int32_t mTimeOffsetMs = 0;
        int32_t mPingMs = 0;
    };
    // Channels a measurement was started on, under the object lock.
    std::map<int, NeighbourTiming> mNeighbourTimings;
    // ---- Channels, registration and routes to root servers ----
    // The name resolutions at the two ends of a channel register with each other: each sends its
    // network address and root flag and answers the other's registration; a channel whose two
    // registrations succeeded is granted (NameResolutionChannels.cpp). A name another channel
    // already uses is refused; a refused non-root server takes a new name and registers again, at
    // most cMaxRenames times in a row. The peers' announced routes to root servers give each
    // channel its shortest root path and the server its default root path toward the nearest root
    // (NameResolutionRoutes.cpp); weak references become reachable paths from the same tables
    // (NameResolutionWeak.cpp).
    // The tables are read under the read side of the object lock and changed under its write side.
    // Nothing is sent, no signal raised and no other object called while that lock is held: what a
    // change leaves to do is collected in a Deferred and carried out after the lock is released.
public:
    class ChannelDescription : public hx::smart_ptr::Obj {
    public:
        // Route key (a path relative to the peer, each name ending in "/") to its active flag.
        using Routes = std::multimap<std::string, bool>;

        ChannelDescription(std::string const& peerName, bool peerIsRoot, int channel);

        // Both registrations succeeded: the channel is granted.
        bool isComplete() const;
        // mRootPath: the peer when it is a root, else peer name + the active route of fewest hops
        // (the first in key order on a tie).
        void UpdateShortestRootPath();
        // The routes whose key begins with `prefix`.
        std::pair<Routes::iterator, Routes::iterator> SelectRoutes(std::string const& prefix);
        // (path, active) of the way to `target` through this channel; ("", false) when none.
        std::pair<std::string, bool> RetrieveConnectionTo(std::string const& target, bool activeOnly) const;
        // The part of mRootPath after `name`; "" when the root path does not pass `name`.
        std::string retrievePath2NearestRootNode(std::string const& name) const;

        Routes mRoutes;
        std::string mPeerName;
        bool mPeerIsRoot;
        int mChannel;
        hx::ErrorID mOwnRegistrationResult = hx::sl_ConnectionClosed;
        hx::ErrorID mPeerRegistrationResult = hx::sl_ConnectionClosed;
        std::string mRootPath;
    };
    using DescriptionPtr = SmartPtr<ChannelDescription>;
    using RouteList = std::vector<std::pair<std::string, bool>>;

    // Renames after which a refused name is kept: a peer that refuses every name cannot keep us
    // renaming and registering for ever.
    static constexpr unsigned cMaxRenames = 16;
    // The step a rename adds to the rename counter at this monotonic time: 1 to 254, never 0,
    // so a new name always differs from the refused one.
    static uint32_t renameStep(uint64_t microseconds);
    // Calls of the name resolution skip recorder and relay channels (behaviour bits 8 and 16).
    static constexpr ConnectorBehaviour cNeighbourFilter = ConnectorBehaviour(0xFFFFFFE7u);

    bool isLeafNode() const { return mIsLeafNode; }

    // A name resolution's calls for subscribers (registrations, route updates) come from every
    // neighbour, each about the channel it came from.
    bool takesSubscriberCallFrom(int32_t) const override { return true; }
    // Remote: a peer registers under `name` (ending in "/") on the channel the message came from.
    void OnRegistrationEvent(std::string const& name, bool isRoot);
    // Remote: the peer's answer to our registration under `name`.
    void OnRegistrationResponse(std::string const& name, hx::ErrorID result);
    // Remote: routes to roots added, removed or renamed, paired by position (see
    // NameResolutionRoutes.cpp); lists of unequal length are refused whole.
    void OnUpdateRouteEvent(std::vector<std::string> const& oldPrefixes, RouteList const& routes);

    // A new channel: registers on it and measures the peer's clock.
    void onAddedSinkConnector(int channel) override;
    void sendRegistrationEvent(int channel, bool isRoot);
    // Forgets a channel's description; tells route subscribers when it led to a root.
    void OnRemovingChannel(int channel);

    // -3 for this server (an empty first path element or our own address), the channel of the
    // peer that registered under the first path element, -2 when none did.
    int ResolveChannel(std::string const& path) const;
    // The peer name of a granted channel, else "".
    std::string ResolveChannel(int channel) const;
    bool isChannelGranted(int channel) const;
    DescriptionPtr getChannelDescr(int channel) const;

    // Evaluates a description after its registration or routes changed (takes the write lock).
    void OnChangedChannel(DescriptionPtr const& description);
    // Re-chooses the default root path among the descriptions (takes the write lock).
    void UpdateShortestRootPath();
    void setDefaultRootPath(DescriptionPtr const& description);
    // The first route key of the default root path; the peer's own name when that peer is a root
    // without routes of its own; "" without a default.
    std::string getRootRpcServerName() const;
    std::string retrievePath2NearestRootNode(std::string const& name) const;
    std::string FindRootNode(std::string const& target) const;

    // Raised after every evaluation of a channel with (channel, granted).
    hx::delegate::signal2<int, bool> mChannelRouteEvent;

    // The path from this server to the object a weak reference names: its name alone when it lives
    // here (kind IS_SERVER), through a channel (IS_CLIENT), or with no route known (IS_UNKNOWN,
    // also for an empty reference). kind may be null.
    std::string ResolveWeakReference(
        BehaviourTraitsConstants* kind, SmartPtr<presentation::WeakReferenceData> const& ref) const;
    std::string ResolveWeakReference(BehaviourTraitsConstants* kind, presentation::WeakReferenceData const& ref) const;

    // ---- Subscription through the name resolution (NameResolutionSubscribe.cpp) ----
    // subscribe asks the home of a replica, on the channel its path resolves to (or the given
    // one), to take it as a subscriber; answers that channel, negative when nothing was sent.
    // The home side's "SubscribeRequest" finds the object, or creates it when the peer asks for a
    // type this server allows (allowCreationBySubscription) at a valid path, and lets it take the
    // subscription on its own thread; a refusal is answered with "OnSubscribeResponse".
    using IExternizable::subscribe;
    int subscribe(IExternizable const* object, LifeCycleCfg const& settings);
    int subscribe(int channel, IExternizable const* object, LifeCycleCfg const& settings);
    void SubscribeRequest(std::string const& typeName, std::string const& objectPath, unsigned lifeCycle1,
        unsigned lifeCycle2, bool rootSubscriber);
    // An XML type name whose objects a peer's subscription request may create here; none at first.
    void allowCreationBySubscription(std::string const& typeName);
    // Whether a peer may have objects of that XML type name made here.
    bool allowsCreationBySubscription(std::string const& typeName) const;

private:
    using ByName = std::multimap<std::string, DescriptionPtr>;

    struct RouteUpdate {
        int mChannel = -2;
        // Set: the route subscribers as they were, less mChannel.
        std::optional<hx::StatBitArray> mSubscribers;
        std::vector<std::string> mPrefixes;
        RouteList mRoutes;
    };
    // What a change under the write lock leaves to do once the lock is released, in order.
    struct Deferred {
        std::vector<RouteUpdate> mUpdates;
        bool mRootPathChanged = false;
        std::vector<std::pair<int, bool>> mChannelReports;
    };

    // The entry of that very description among those under its peer name.
    ByName::const_iterator FindChannelDescr(DescriptionPtr const& description) const;
    // The first entry under `name` whose peer registration result is `code`.
    ByName::const_iterator FindChannelDescr(std::string const& name, hx::ErrorID code) const;
    // Takes the description out of mDescriptionsByName.
    void forgetName(DescriptionPtr const& description);
    // The parts of OnChangedChannel, UpdateShortestRootPath and setDefaultRootPath that run with
    // the write lock held.
    void evaluateChannel(DescriptionPtr const& description, Deferred& work);
    void chooseDefaultRootPath(Deferred& work);
    void takeDefaultRootPath(DescriptionPtr const& description, Deferred& work);
    void growRouteSubscribers(int channel);
    RouteUpdate toRouteSubscribers(int except, std::vector<std::string> prefixes, RouteList routes) const;
    void carryOut(Deferred& work);
    // A new name after a refusal (write lock held); false once cMaxRenames renames were made.
    bool takeNewName();

    hx::StatBitArray mRouteSubscribers { hx::Point { 1, 1 } };
    std::map<int, DescriptionPtr> mChannelDescriptions;
    ByName mDescriptionsByName;
    uint32_t mRenameCounter = 0;
    unsigned mRenames = 0;
    DescriptionPtr mDefaultRootPath;
    RouteList const mRemovedRouteList { { std::string(), false } };
    std::set<std::string> mCreatableBySubscription;
};

} // namespace sl
