// Channel registration of the name resolution: who is at the other end of each channel, whether
// both ends accepted each other's name, and a new name when ours is refused.
#include "presentation/NameResolution.h"

#include "FullLog.h"
#include "presentation/SerializationContext.h"
#include "time/Time.h"

#include <cstdio>

namespace sl {

using hx::threading::ScopedReadLock;
using hx::threading::ScopedWriteLock;

// Both registration results start as sl_ConnectionClosed, so a new description is incomplete until
// each side's acceptance has been stored.
NameResolution::ChannelDescription::ChannelDescription(std::string const& peerName, bool peerIsRoot, int channel)
    : mPeerName(peerName)
    , mPeerIsRoot(peerIsRoot)
    , mChannel(channel)
{
}

bool NameResolution::ChannelDescription::isComplete() const
{
    return mOwnRegistrationResult == hx::NoError && mPeerRegistrationResult == hx::NoError;
}

void NameResolution::onAddedSinkConnector(int channel)
{
    IExternizable::onAddedSinkConnector(channel);
    // Even a root server registers as non-root here; it sends its root flag once both
    // registrations have succeeded.
    sendRegistrationEvent(channel, false);
    requestTiming(channel);
}

// Channel -1 sends to every channel, as after a rename. The address is read under the object lock,
// so call this with that lock released.
void NameResolution::sendRegistrationEvent(int channel, bool isRoot)
{
    remoteInvoke(
        AddressLabel(channel, cNeighbourFilter), &NameResolution::OnRegistrationEvent, getNetworkAddress(), isRoot);
}

// Stores or refuses the peer's name under the write lock, then, with the lock released, sends
// route news, the answer and the evaluation of the channel.
void NameResolution::OnRegistrationEvent(std::string const& name, bool isRoot)
{
    int const channel = SerializationContext::PeekCurrentChannel();
    // A registration names the peer of a channel; without one there is nobody to describe.
    if (channel < 0)
        return;
    hx::ErrorID result = hx::NoError;
    DescriptionPtr description;
    bool wasComplete = false;
    Deferred announcement;
    {
        ScopedWriteLock lock(this);
        auto named = mDescriptionsByName.find(name);
        // Only a name held by a different channel is refused; a peer may repeat its own
        // registration on the same channel.
        if (named != mDescriptionsByName.end() && named->second->mChannel != channel) {
            result = hx::sl_RpcServerNameAlreadyInUse;
        } else {
            bool changed = false;
            std::string oldPrefix;
            auto known = mChannelDescriptions.find(channel);
            if (known != mChannelDescriptions.end()) {
                description = known->second;
                // Read before the result below changes, so that the step from incomplete to
                // complete can be recognised later.
                wasComplete = description->isComplete();
                if (description->mPeerName != name || description->mPeerIsRoot != isRoot) {
                    // Must come before mPeerName is overwritten: the entry is looked up by the old
                    // name and would otherwise stay in the map under it.
                    forgetName(description);
                    // Stays empty when the peer was not a root before, so the update then carries
                    // a new route rather than a replaced one.
                    if (description->mPeerIsRoot)
                        oldPrefix = description->mPeerName;
                    description->mPeerName = name;
                    description->mPeerIsRoot = isRoot;
                    mDescriptionsByName.emplace(name, description);
                    changed = true;
                }
            } else {
                description = DescriptionPtr(new ChannelDescription(name, isRoot, channel));
                mChannelDescriptions.emplace(channel, description);
                mDescriptionsByName.emplace(name, description);
                changed = true;
            }
            description->mPeerRegistrationResult = hx::NoError;
            description->mRootPath = isRoot ? name : std::string();
            // Only a server that is neither leaf nor root passes on a root peer's name, and not
            // back to the channel it came from. An unchanged registration is not announced again.
            if (!mIsLeafNode && changed && isRoot && !mIsRoot)
                announcement.mUpdates.push_back(toRouteSubscribers(channel, { oldPrefix }, { { name, true } }));
        }
    }
    carryOut(announcement);
    remoteInvoke(AddressLabel(channel, cNeighbourFilter), &NameResolution::OnRegistrationResponse, name, result);
    // Null only after a refusal, which has been answered by now and left the tables untouched.
    if (!description)
        return;
    bool complete;
    {
        ScopedReadLock lock(this);
        complete = description->isComplete();
    }
    // A root repeats its registration with the root flag only at the moment the channel becomes
    // complete. The answer to that repeat finds the channel already complete, so the exchange ends
    // there.
    if (mIsRoot && !wasComplete && complete)
        sendRegistrationEvent(channel, true);
    OnChangedChannel(description);
}

void NameResolution::OnRegistrationResponse(std::string const& name, hx::ErrorID result)
{
    int const channel = SerializationContext::PeekCurrentChannel();
    if (channel < 0)
        return;
    DescriptionPtr description;
    bool wasComplete;
    bool renamed = false;
    {
        ScopedWriteLock lock(this);
        // An answer to a name we no longer use (one sent before a rename) changes nothing.
        if (name != mNetworkAddress)
            return;
        auto known = mChannelDescriptions.find(channel);
        if (known != mChannelDescriptions.end()) {
            description = known->second;
        } else {
            // The peer's answer can arrive before its own registration. The description then waits
            // under an empty name, and OnRegistrationEvent finds it by channel and fills in the
            // name.
            description = DescriptionPtr(new ChannelDescription(std::string(), false, channel));
            mChannelDescriptions.emplace(channel, description);
            mDescriptionsByName.emplace(std::string(), description);
        }
        wasComplete = description->isComplete();
        description->mOwnRegistrationResult = result;
        // Runs under the same write lock as the name check above, so a second refusal of the old
        // name fails that check and cannot cause another rename.
        if (!mIsRoot && result != hx::NoError)
            renamed = takeNewName();
    }
    // A root keeps its name even when refused; all it does here is announce its root flag once the
    // channel becomes granted.
    if (mIsRoot) {
        if (!wasComplete && isChannelGranted(channel))
            sendRegistrationEvent(channel, true);
        return;
    }
    if (result != hx::NoError) {
        // Every channel learns the new name; each description keeps the refusal until answered.
        if (renamed)
            sendRegistrationEvent(-1, false);
        return;
    }
    // Takes the write lock itself, hence the call after the block above has released it.
    OnChangedChannel(description);
}

bool NameResolution::takeNewName()
{
    if (mRenames >= cMaxRenames) {
        HX_LOG(LogError) << "network address " << mNetworkAddress << " refused; no new name after " << mRenames
                         << " renames" << std::endl;
        return false;
    }
    ++mRenames;
    // The counter accumulates: from 0, steps of 10 and then 20 turn base name "srv" into "srv_a/"
    // and then "srv_1e/".
    mRenameCounter += renameStep(hx::time::time_qs());
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%x/", unsigned(mRenameCounter));
    HX_LOG(LogError) << "network address " << mNetworkAddress << " refused, registering as " << mBaseName << suffix
                     << std::endl;
    // Built from the base name, not the refused address, so suffixes do not pile up.
    mNetworkAddress = mBaseName + suffix;
    return true;
}

// 1000 gives 235, while 510 is a multiple of 255 and gives 1.
uint32_t NameResolution::renameStep(uint64_t microseconds)
{
    // A step of 0 would register the refused name again.
    uint32_t const step = uint32_t(microseconds % 255);
    return step == 0 ? 1 : step;
}

void NameResolution::OnRemovingChannel(int channel)
{
    Deferred removal;
    {
        ScopedWriteLock lock(this);
        growRouteSubscribers(channel);
        // Cleared before the update below is built, so the departing channel is not among its
        // recipients.
        if (channel >= 0)
            mRouteSubscribers.Reset(unsigned(channel), 0u);
        auto known = mChannelDescriptions.find(channel);
        if (known != mChannelDescriptions.end()) {
            DescriptionPtr description = known->second;
            // An empty root path means no root was reached through this channel, so there is no
            // route to withdraw. The peer's name is paired with an empty, inactive route, and -2
            // matches no channel, so no further subscriber is left out.
            if (!mIsLeafNode && !description->mRootPath.empty())
                removal.mUpdates.push_back(toRouteSubscribers(-2, { description->mPeerName }, mRemovedRouteList));
            // Needs mPeerName as the lookup key, so it comes before the name is cleared.
            forgetName(description);
            // The description may still be held (as the default root path): it must say it is gone.
            description->mOwnRegistrationResult = hx::sl_ConnectionClosed;
            description->mPeerRegistrationResult = hx::sl_ConnectionClosed;
            description->mPeerName.clear();
            description->mPeerIsRoot = false;
            description->mRootPath.clear();
            description->mChannel = -2;
            mChannelDescriptions.erase(known);
        }
    }
    carryOut(removal);
    // Chosen again after the description was emptied, so that the default does not stay on the
    // lost channel.
    UpdateShortestRootPath();
}

int NameResolution::ResolveChannel(std::string const& path) const
{
    std::string const first = AddressLabel::GetFirstPathSegment(path);
    ScopedReadLock lock(this);
    if (first.empty() || first == mNetworkAddress)
        return -3;
    // Looks only at the peer's registration, so a channel can resolve here before the peer has
    // accepted our name; isChannelGranted and the overload taking a channel require both.
    auto granted = FindChannelDescr(first, hx::NoError);
    return granted == mDescriptionsByName.end() ? -2 : granted->second->mChannel;
}

std::string NameResolution::ResolveChannel(int channel) const
{
    ScopedReadLock lock(this);
    auto known = mChannelDescriptions.find(channel);
    return known != mChannelDescriptions.end() && known->second->isComplete() ? known->second->mPeerName
                                                                              : std::string();
}

bool NameResolution::isChannelGranted(int channel) const
{
    ScopedReadLock lock(this);
    auto known = mChannelDescriptions.find(channel);
    return known != mChannelDescriptions.end() && known->second->isComplete();
}

// Hands out the shared description, not a copy. Its fields change under the write lock, so take
// the object lock to read them, as OnRegistrationEvent does for isComplete.
NameResolution::DescriptionPtr NameResolution::getChannelDescr(int channel) const
{
    ScopedReadLock lock(this);
    auto known = mChannelDescriptions.find(channel);
    return known == mChannelDescriptions.end() ? DescriptionPtr() : known->second;
}

// Several descriptions can share a name, for instance the empty one, so the match is by identity.
// It relies on mPeerName still being the key the entry was stored under. The caller holds the
// object lock.
NameResolution::ByName::const_iterator NameResolution::FindChannelDescr(DescriptionPtr const& description) const
{
    auto [from, to] = mDescriptionsByName.equal_range(description->mPeerName);
    for (auto entry = from; entry != to; ++entry)
        if (entry->second == description)
            return entry;
    return mDescriptionsByName.end();
}

// Entries with another result are passed over: a description still waiting for its peer's
// registration holds sl_ConnectionClosed and does not match NoError.
NameResolution::ByName::const_iterator NameResolution::FindChannelDescr(std::string const& name, hx::ErrorID code) const
{
    auto [from, to] = mDescriptionsByName.equal_range(name);
    for (auto entry = from; entry != to; ++entry)
        if (entry->second->mPeerRegistrationResult == code)
            return entry;
    return mDescriptionsByName.end();
}

// Erases one entry and leaves others of the same name; without a match nothing happens. Call it
// with the write lock held.
void NameResolution::forgetName(DescriptionPtr const& description)
{
    auto entry = FindChannelDescr(description);
    if (entry != mDescriptionsByName.end())
        mDescriptionsByName.erase(entry);
}

} // namespace sl
