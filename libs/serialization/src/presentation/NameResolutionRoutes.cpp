// Routes to root servers: the paths each channel's peer announced, the shortest one per channel,
// the default root path of the server, and the route updates passed on to downstream neighbours.
// A route update pairs oldPrefixes[j] with routes[j]:
//   prefix empty                -> add route (path, active)
//   prefix set, path empty      -> remove every route under the prefix
//   prefix set, path set        -> every route under the prefix gets path in place of the prefix
#include "presentation/NameResolution.h"

#include "FullLog.h"
#include "presentation/SerializationContext.h"

#include <algorithm>

namespace sl {

using hx::threading::ScopedReadLock;
using hx::threading::ScopedWriteLock;

namespace {

constexpr uint32_t cNoBound = 0xFFFFFFFFu;
// Routes kept per channel: a peer repeating announcements cannot grow our tables without end.
constexpr size_t cMaxRoutesPerChannel = 4096;

// Hops of a path (its "/" count), counted no further than `bound`.
uint32_t hops(std::string const& path, uint32_t bound = cNoBound)
{
    uint32_t n = 0;
    for (char c : path) {
        if (n >= bound)
            break;
        n += c == '/';
    }
    return n;
}

bool routeEndsWith(std::string const& text, std::string const& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

void NameResolution::ChannelDescription::UpdateShortestRootPath()
{
    mRootPath = mPeerIsRoot ? mPeerName : std::string();
    uint32_t best = cNoBound;
    for (auto const& [key, active] : mRoutes) {
        if (!active)
            continue;
        uint32_t const n = hops(key, best);
        if (n < best) {
            mRootPath = mPeerName + key;
            best = n;
        }
    }
}

std::pair<NameResolution::ChannelDescription::Routes::iterator, NameResolution::ChannelDescription::Routes::iterator>
NameResolution::ChannelDescription::SelectRoutes(std::string const& prefix)
{
    return { mRoutes.lower_bound(prefix), mRoutes.lower_bound(prefix + "~") };
}

std::pair<std::string, bool> NameResolution::ChannelDescription::RetrieveConnectionTo(
    std::string const& target, bool activeOnly) const
{
    if (routeEndsWith(mRootPath, target))
        return { mRootPath, true };
    if ((!activeOnly || mPeerIsRoot) && mPeerName == target)
        return { mPeerName, mPeerIsRoot };
    for (auto const& [key, active] : mRoutes)
        if ((active || !activeOnly) && routeEndsWith(key, target))
            return { key, active };
    return { std::string(), false };
}

std::string NameResolution::ChannelDescription::retrievePath2NearestRootNode(std::string const& name) const
{
    size_t const at = mRootPath.find(name);
    return at == std::string::npos ? std::string() : mRootPath.substr(at + name.size());
}

void NameResolution::OnUpdateRouteEvent(std::vector<std::string> const& oldPrefixes, RouteList const& routes)
{
    int const channel = SerializationContext::PeekCurrentChannel();
    Deferred work;
    {
        ScopedWriteLock lock(this);
        auto known = mChannelDescriptions.find(channel);
        if (known == mChannelDescriptions.end()) {
            HX_LOG(LogError) << "received an OnUpdateRouteEvent for unsynchronized channel " << channel << std::endl;
            return;
        }
        // The lists belong together by position; a peer that sends them unpaired sent nothing usable.
        if (oldPrefixes.size() != routes.size()) {
            HX_LOG(LogError) << "OnUpdateRouteEvent from channel " << channel << " with " << oldPrefixes.size()
                             << " prefixes for " << routes.size() << " routes" << std::endl;
            return;
        }
        DescriptionPtr description = known->second;
        ChannelDescription& d = *description;
        bool const ledToRoot = !d.mRootPath.empty();
        std::vector<std::string> forwardedPrefixes;
        RouteList forwardedRoutes;
        for (size_t j = routes.size(); j-- > 0;) {
            std::string const& prefix = oldPrefixes[j];
            auto const& [path, active] = routes[j];
            if (!prefix.empty()) {
                auto [from, to] = d.SelectRoutes(prefix);
                RouteList renamed;
                // A key in [prefix, prefix + "~") begins with the prefix.
                if (!path.empty())
                    for (auto route = from; route != to; ++route)
                        renamed.emplace_back(path + route->first.substr(prefix.size()), active);
                d.mRoutes.erase(from, to);
                for (auto const& route : renamed)
                    d.mRoutes.insert(route);
            } else if (d.mRoutes.size() < cMaxRoutesPerChannel) {
                d.mRoutes.emplace(path, active);
            } else {
                HX_LOG(LogError) << "channel " << channel << " announced more than " << cMaxRoutesPerChannel
                                 << " routes; '" << path << "' dropped" << std::endl;
            }
            forwardedRoutes.emplace_back(!path.empty() && active ? std::make_pair(d.mPeerName + path, true)
                                                                 : std::make_pair(std::string(), false));
            forwardedPrefixes.push_back(prefix.empty() ? std::string() : d.mPeerName + prefix);
        }
        evaluateChannel(description, work);
        if (!mIsLeafNode && !mIsRoot && (ledToRoot || !d.mRootPath.empty()))
            work.mUpdates.push_back(
                toRouteSubscribers(channel, std::move(forwardedPrefixes), std::move(forwardedRoutes)));
    }
    carryOut(work);
}

void NameResolution::OnChangedChannel(DescriptionPtr const& description)
{
    if (!description)
        return;
    Deferred work;
    {
        ScopedWriteLock lock(this);
        evaluateChannel(description, work);
    }
    carryOut(work);
}

void NameResolution::evaluateChannel(DescriptionPtr const& description, Deferred& work)
{
    ChannelDescription& d = *description;
    int const channel = d.mChannel;
    if (!mIsRoot) {
        growRouteSubscribers(channel);
        bool const subscriber = channel >= 0 && mRouteSubscribers.get(unsigned(channel), 0u);
        if (!d.isComplete()) {
            if (channel >= 0)
                mRouteSubscribers.Reset(unsigned(channel), 0u);
            if (description == mDefaultRootPath) {
                takeDefaultRootPath(DescriptionPtr(), work);
                chooseDefaultRootPath(work);
            }
        } else {
            d.UpdateShortestRootPath();
            if (!subscriber && d.mRootPath.empty()) {
                // A new downstream neighbour: it gets every way to a root we know.
                RouteList known;
                for (auto const& [other, e] : mChannelDescriptions) {
                    if (e->mRootPath.empty())
                        continue;
                    known.emplace_back(e->mRootPath, true);
                    for (auto const& [key, active] : e->mRoutes)
                        if (active && e->mPeerName + key != e->mRootPath)
                            known.emplace_back(e->mPeerName + key, true);
                }
                if (!mIsLeafNode && !known.empty()) {
                    RouteUpdate update;
                    update.mChannel = channel;
                    update.mPrefixes.resize(known.size());
                    update.mRoutes = std::move(known);
                    work.mUpdates.push_back(std::move(update));
                }
                if (channel >= 0)
                    mRouteSubscribers.Set(unsigned(channel), 0u);
            }
            if (description == mDefaultRootPath) {
                chooseDefaultRootPath(work);
            } else if (!d.mRootPath.empty()
                && (!mDefaultRootPath || hops(mDefaultRootPath->mRootPath) > hops(d.mRootPath))) {
                takeDefaultRootPath(description, work);
            }
        }
    }
    work.mChannelReports.emplace_back(channel, d.isComplete());
}

void NameResolution::UpdateShortestRootPath()
{
    Deferred work;
    {
        ScopedWriteLock lock(this);
        chooseDefaultRootPath(work);
    }
    carryOut(work);
}

void NameResolution::chooseDefaultRootPath(Deferred& work)
{
    if (mIsRoot)
        return;
    uint32_t best = cNoBound;
    if (mDefaultRootPath) {
        if (!mDefaultRootPath->mRootPath.empty()) {
            best = hops(mDefaultRootPath->mRootPath);
            // A neighbouring root cannot be beaten.
            if (best == 1)
                return;
        } else {
            takeDefaultRootPath(DescriptionPtr(), work);
        }
    }
    for (auto const& [channel, description] : mChannelDescriptions) {
        if (description->mRootPath.empty())
            continue;
        uint32_t const n = hops(description->mRootPath, best);
        if (n < best) {
            takeDefaultRootPath(description, work);
            best = n;
        }
    }
}

void NameResolution::setDefaultRootPath(DescriptionPtr const& description)
{
    Deferred work;
    {
        ScopedWriteLock lock(this);
        takeDefaultRootPath(description, work);
    }
    carryOut(work);
}

void NameResolution::setDefaultRootPath(std::string const& rootPath)
{
    Deferred work;
    {
        ScopedWriteLock lock(this);
        std::string const current = mDefaultRootPath ? mDefaultRootPath->mRootPath : std::string();
        if (rootPath == current)
            return;
        DescriptionPtr given;
        if (!rootPath.empty()) {
            // A path not learnt from a channel: a description of no channel that carries it.
            given = DescriptionPtr(new ChannelDescription(std::string(), false, -2));
            given->mRootPath = rootPath;
        }
        takeDefaultRootPath(given, work);
    }
    carryOut(work);
}

void NameResolution::takeDefaultRootPath(DescriptionPtr const& description, Deferred& work)
{
    if (description == mDefaultRootPath)
        return;
    mDefaultRootPath = description;
    work.mRootPathChanged = true;
}

std::string NameResolution::getRootRpcServerNetworkAddress() const
{
    ScopedReadLock lock(this);
    return mDefaultRootPath ? mDefaultRootPath->mRootPath : std::string();
}

std::string NameResolution::getRootRpcServerName() const
{
    ScopedReadLock lock(this);
    if (!mDefaultRootPath)
        return std::string();
    if (!mDefaultRootPath->mRoutes.empty())
        return mDefaultRootPath->mRoutes.begin()->first;
    return mDefaultRootPath->mPeerIsRoot ? mDefaultRootPath->mPeerName : std::string();
}

std::string NameResolution::retrievePath2NearestRootNode(std::string const& name) const
{
    ScopedReadLock lock(this);
    std::string best;
    for (auto const& [peer, description] : mDescriptionsByName) {
        std::string const candidate = description->retrievePath2NearestRootNode(name);
        if (!candidate.empty() && (best.empty() || hops(candidate) < hops(best)))
            best = candidate;
    }
    return best;
}

std::string NameResolution::FindRootNode(std::string const& target) const
{
    ScopedReadLock lock(this);
    for (auto const& [peer, description] : mDescriptionsByName) {
        std::string path = description->RetrieveConnectionTo(target, true).first;
        if (!path.empty())
            return path;
    }
    return std::string();
}

void NameResolution::growRouteSubscribers(int channel)
{
    int32_t const width = std::max(channel + 1, 1);
    hx::Point const size = mRouteSubscribers.size();
    if (size.x < width || size.y < 1)
        mRouteSubscribers.Resize(hx::Point { std::max(size.x, width), std::max(size.y, 1) });
}

NameResolution::RouteUpdate NameResolution::toRouteSubscribers(
    int except, std::vector<std::string> prefixes, RouteList routes) const
{
    RouteUpdate update;
    update.mSubscribers = mRouteSubscribers;
    if (except >= 0 && except < update.mSubscribers->size().x)
        update.mSubscribers->Reset(unsigned(except), 0u);
    update.mPrefixes = std::move(prefixes);
    update.mRoutes = std::move(routes);
    return update;
}

void NameResolution::carryOut(Deferred& work)
{
    for (RouteUpdate const& update : work.mUpdates) {
        AddressLabel label = update.mSubscribers ? AddressLabel(*update.mSubscribers, cNeighbourFilter)
                                                 : AddressLabel(update.mChannel, cNeighbourFilter);
        remoteInvoke(label, &NameResolution::OnUpdateRouteEvent, update.mPrefixes, update.mRoutes);
    }
    if (work.mRootPathChanged)
        mUpdateRootServerEvent(this);
    for (auto const& [channel, complete] : work.mChannelReports)
        mChannelRouteEvent(channel, complete);
}

} // namespace sl
