/*
 * Resolves which channels one remote call goes to, and works on the object paths that name its
 * target. A label starts with a channel, a channel set or neither; FinishAddressLabel takes over
 * the method's modifier and InitializeDestinations settles the destination, after which the label
 * can be asked for it. Destinations from 0 up mean one channel, -1 every channel and -2 none
 * chosen. The label owns its channel set, which comes from a shared, locked pool and goes back
 * there when dropped.
 */
#include "presentation/AddressLabel.h"

#include "FullLog.h"
#include "mem/StatBitArray.h"
#include "presentation/ArgCoder.h"
#include "presentation/IExternizableDecl.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/SerializationContext.h"
#include "threading/Lockable.h"

#include <atomic>
#include <ostream>
#include <vector>

namespace sl {

namespace {

hx::threading::CreateLockableType<std::vector<hx::StatBitArray*>>& pool()
{
    // Arrays in the pool are never freed: labels of any thread may still give theirs back at exit.
    static auto* arrays = new hx::threading::CreateLockableType<std::vector<hx::StatBitArray*>>();
    return *arrays;
}

// A path may contain '/', a single name may not; the two sets differ in nothing else.
std::string const gPrivateForbiddenInAddr = "&|<>\\";
std::string const gPublicForbiddenInAddr = "&|<>\\/";

// The non-empty segments of a path, runs of '/' counting as one.
std::vector<std::string> segments(std::string const& path)
{
    std::vector<std::string> result;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            result.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// Channels outside the set are ignored, among them -2, which stands for no exclusion, so callers
// need not check first.
void clearBit(hx::StatBitArray* set, int32_t channel)
{
    if (set && channel >= 0 && channel < set->size().x)
        set->Reset(unsigned(channel), 0u);
}

} // namespace

hx::StatBitArray* AllocBitArray(uint32_t width)
{
    auto& arrays = pool();
    hx::threading::ScopedLock lock(arrays);
    hx::StatBitArray* array;
    if (arrays.empty()) {
        array = new hx::StatBitArray(hx::Point { 0, 0 });
    } else {
        array = arrays.back();
        arrays.pop_back();
    }
    // A pooled array keeps its size if that is enough: with one 64 bits wide, a request for 10
    // returns 64 and a request for 100 grows it to 100. A new array is 0 by 0 and gets its one row
    // here.
    int32_t wide = std::max<int32_t>(int32_t(width), array->size().x);
    int32_t rows = array->size().y == 0 ? 1 : array->size().y;
    if (wide != array->size().x || rows != array->size().y)
        array->Resize(hx::Point { wide, rows });
    return array;
}

void ReleaseBitArray(hx::StatBitArray* array)
{
    if (!array)
        return;
    auto& arrays = pool();
    hx::threading::ScopedLock lock(arrays);
    // Cleared here because AllocBitArray hands pooled arrays out as they are.
    array->Reset();
    arrays.push_back(array);
}

AddressLabel::AddressLabel(int32_t channel)
    : mDestination(channel)
{
}

AddressLabel::AddressLabel(int32_t channel, std::string path)
    : mPath(std::move(path))
    , mDestination(channel)
{
}

AddressLabel::AddressLabel(int32_t channel, ConnectorBehaviour filter)
    : mDestination(channel)
    , mConnectorFilter(filter)
{
}

AddressLabel::AddressLabel(ConnectorBehaviour filter)
    : mConnectorFilter(filter)
{
}

AddressLabel::AddressLabel(ADRESS_MODIFIER modifier)
{
    // While no message is being handled currentChannel gives -2, which excludes nothing.
    if (modifier == EXCLUDE_SENDER)
        mExcludedChannel = currentChannel();
}

AddressLabel::AddressLabel(hx::StatBitArray const& channels, int row)
{
    copyChannels(channels, row);
}

AddressLabel::AddressLabel(hx::StatBitArray const& channels, ConnectorBehaviour filter)
    : mConnectorFilter(filter)
{
    copyChannels(channels, 0);
}

AddressLabel::AddressLabel(hx::StatBitArray const& channels, ADRESS_MODIFIER modifier, int row)
{
    copyChannels(channels, row);
    if (modifier == EXCLUDE_SENDER)
        mExcludedChannel = currentChannel();
}

// The destination is -1 rather than the default -2, so InitializeDestinations keeps every channel
// as the target and does not choose one from the method's modifier.
AddressLabel::AddressLabel(std::string path, std::string method, bool staticCall)
    : mPath(std::move(path))
    , mMethod(std::move(method))
    , mStaticCall(staticCall)
    , mDestination(-1)
{
}

AddressLabel::AddressLabel(ConnectorBehaviour filter, std::string path, std::string method, bool staticCall)
    : AddressLabel(std::move(path), std::move(method), staticCall)
{
    mConnectorFilter = filter;
}

AddressLabel::AddressLabel(int32_t channel, std::string path, std::string method, bool staticCall)
    : AddressLabel(std::move(path), std::move(method), staticCall)
{
    mDestination = channel;
}

AddressLabel::AddressLabel(AddressLabel const& other)
    : mModifier(other.mModifier)
    , mPath(other.mPath)
    , mMethod(other.mMethod)
    , mStaticCall(other.mStaticCall)
    , mDestination(other.mDestination)
    , mExcludedChannel(other.mExcludedChannel)
    , mConnectorFilter(other.mConnectorFilter)
{
    if (other.mChannels)
        copyChannels(*other.mChannels, 0);
}

AddressLabel& AddressLabel::operator=(AddressLabel const& other)
{
    // Assigning a label to itself would otherwise release the very set that is to be copied.
    if (this == &other)
        return *this;
    mModifier = other.mModifier;
    mTransportProperties = other.mTransportProperties;
    mPath = other.mPath;
    mMethod = other.mMethod;
    mStaticCall = other.mStaticCall;
    mDestination = other.mDestination;
    mExcludedChannel = other.mExcludedChannel;
    mConnectorFilter = other.mConnectorFilter;
    dropChannels();
    if (other.mChannels)
        copyChannels(*other.mChannels, 0);
    return *this;
}

AddressLabel::~AddressLabel()
{
    dropChannels();
}

// The given set must not be the label's own, which is cleared and back in the pool before it would
// be copied.
void AddressLabel::init(hx::StatBitArray const& channels, int row)
{
    mModifier = ALL_CHANNELS;
    mStaticCall = false;
    mDestination = -2;
    mExcludedChannel = -2;
    mConnectorFilter = cEveryConnector;
    dropChannels();
    copyChannels(channels, row);
}

// Overwrites mChannels without releasing it, so the label must hold no set when this is called.
// The chosen source row goes to row 0, where clearBit and IsDestination look.
void AddressLabel::copyChannels(hx::StatBitArray const& source, int row)
{
    mChannels = AllocBitArray(uint32_t(source.size().x));
    mChannels->Assign(0, source, row, 1);
}

void AddressLabel::dropChannels()
{
    ReleaseBitArray(mChannels);
    // Null keeps a later drop, such as the destructor's, from putting the same array in the pool
    // twice.
    mChannels = nullptr;
}

int32_t AddressLabel::currentChannel()
{
    return SerializationContext::PeekCurrentChannel();
}

// If no method record is given or found by name, the label is resolved with the modifier it
// already has.
bool AddressLabel::FinishAddressLabel(IExternizable const* object, MethodInfo const* info)
{
    if (!info && object) {
        if (TypeInfo const* type = object->getTypeInfo())
            info = type->GetMethod(mMethod);
    }
    if (info) {
        mModifier = info->mAttributes;
        mTransportProperties = info->mTransportProperties;
    }
    return InitializeDestinations(object, info);
}

bool AddressLabel::InitializeDestinations(IExternizable const* object, MethodInfo const* info)
{
    if (mModifier & PRIVATE) {
        HX_LOG(LogError) << "prevent calling a private method remotly: '" << (info ? info->mName : mMethod) << "'"
                         << std::endl;
        dropChannels();
        mDestination = -2;
        return false;
    }
    // The modifier chooses only when the caller set neither a channel nor a set. The first
    // matching bit wins: subscribers, then home channel, then all channels; otherwise the object's
    // reply channel, or the current message's channel if that is -2.
    if (!mChannels && mDestination == -2) {
        if (mModifier & ALL_SUBSCRIBERS) {
            if (object) {
                auto& matrix = object->mSubscribtionMatrix;
                // Held over both the test and the copy, so that the subscribers cannot change in
                // between.
                hx::threading::ScopedLock lock(matrix);
                if (matrix.getSetPositions(IExternizable::SUBSCRIBER) > 0)
                    copyChannels(matrix, IExternizable::SUBSCRIBER);
            }
        } else if (mModifier & HOME_CHANNEL) {
            mDestination = object ? object->mHomeChannel.load() : -2;
        } else if (mModifier & ALL_CHANNELS) {
            mDestination = -1;
        } else {
            mDestination = object ? object->mReplyChannel.load() : -2;
            if (mDestination == -2)
                mDestination = currentChannel();
        }
    }
    int32_t d = mDestination;
    int32_t e = mExcludedChannel;
    // A single channel is valid unless it is the excluded one: 3 with 3 excluded fails, -1 with 3
    // excluded passes. With a set, the excluded bit is cleared and something must remain: {2, 5}
    // without 5 still sends to 2, while {5} without 5 and no other destination sends nothing.
    bool valid = d >= 0 && d != e;
    if (!valid) {
        if (mChannels) {
            clearBit(mChannels, e);
            valid = mChannels->sum() > 0 || (d == -1 && d != e);
        } else {
            valid = d == -1 && d != e;
        }
    }
    if (!valid)
        return false;
    // The server's address is put in front of mPath as it is, without a separator. Each successful
    // call does this again, so a label should be resolved once per path.
    if ((mModifier & (ALL_SUBSCRIBERS | REPLY_CHANNEL)) && object) {
        SmartPtr<RPC_Server> server = object->getRpcServer();
        if (server)
            mPath = server->getNetworkAddress() + mPath;
    }
    return true;
}

bool AddressLabel::IsDestination(int32_t channel) const
{
    if (mDestination == -1)
        return true;
    if (channel == mExcludedChannel)
        return false;
    if (channel == mDestination)
        return true;
    // A channel beyond the set's width is not in the set, and the test keeps the read within the
    // array.
    if (!mChannels || channel < 0 || channel >= mChannels->size().x || mChannels->size().y < 1)
        return false;
    return mChannels->get(unsigned(channel), 0u);
}

int32_t AddressLabel::GetSingleCastAddress() const
{
    return mDestination == mExcludedChannel ? -2 : mDestination;
}

hx::StatBitArray* AddressLabel::GetMultiCastAddress()
{
    clearBit(mChannels, mExcludedChannel);
    return mChannels;
}

std::atomic<uint32_t> AddressLabel::gTransactionId { 0 };
std::atomic<uint32_t> AddressLabel::gTransactionIdBlock { 0 };

uint32_t AddressLabel::CreateTransactionId()
{
    // The id is the counter's value after the increment. The thread that draws 0xFFFFFFFF draws
    // again; the counter has wrapped by then, so it gets 0 or, if others were quicker, a later id.
    uint32_t id = gTransactionId.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (id == 0xFFFFFFFFu)
        id = gTransactionId.fetch_add(1, std::memory_order_acq_rel) + 1;
    return id;
}

uint32_t AddressLabel::CreateTransactionIdBlock(uint32_t count)
{
    // The caller owns the returned id and the count - 1 after it: two first calls for 10 return 0
    // and 10.
    return gTransactionIdBlock.fetch_add(count, std::memory_order_acq_rel);
}

// The location keeps its slash, so MergePath restores the path: "a/b/c" gives "a/b/" and "c", and
// "a/b/" gives an empty name. The path must not be the same string as location, which is written
// first.
void AddressLabel::SplitPath(std::string& location, std::string& name, std::string const& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        location.clear();
        name = path;
        return;
    }
    location = path.substr(0, slash + 1);
    name = path.substr(slash + 1);
}

std::string AddressLabel::MergePath(std::string const& location, std::string const& name)
{
    return location + name;
}

std::string AddressLabel::FlipPath(std::string const& path)
{
    std::vector<std::string> parts = segments(path);
    std::string flipped;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        flipped += *it + "/";
    return flipped;
}

// Joins the two sides of the separator where the head ends with the segment the tail begins with.
// With separator "#", "a/b/#b/c/" has head "a/b/" and tail "b/c/"; the shared "b/" is kept once,
// giving "a/b/c/". A route without the separator gives an empty string; one whose sides do not
// meet this way comes back unchanged.
std::string AddressLabel::NormalizePath(std::string const& route, std::string const& separator)
{
    size_t at = separator.empty() ? std::string::npos : route.find(separator);
    if (route.empty() || at == std::string::npos)
        return std::string();
    std::string head = route.substr(0, at);
    std::string tail = route.substr(at + separator.size());
    if (head.empty() || tail.empty())
        return route;
    std::vector<std::string> parts = segments(tail);
    if (parts.empty())
        return route;
    std::string first = parts.front() + "/";
    // The first match must also be the one at the end, so a head that holds this text earlier as
    // well is not joined.
    if (head.size() < first.size() || head.find(first) != head.size() - first.size())
        return route;
    for (size_t i = 1; i < parts.size(); ++i)
        head += parts[i] + "/";
    // The shared segment is the next separator, so further overlaps around it fold too. Each round
    // shortens the route, which ends the recursion.
    return NormalizePath(head, first);
}

std::string AddressLabel::CutPrefixPathSegment(std::string const& prefix, std::string const& path)
{
    // A path without any '/' is returned whole, even if it begins with the prefix.
    if (!path.empty() && path.find('/') != std::string::npos && path.compare(0, prefix.size(), prefix) == 0)
        return path.substr(prefix.size());
    return path;
}

std::string AddressLabel::CutPrefixPathSegment(std::string const& path)
{
    size_t slash = path.find('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Complements the one-argument CutPrefixPathSegment: "a/b/c" gives "a/" here and "b/c" there,
// while "a" gives an empty string here and "a" there.
std::string AddressLabel::GetFirstPathSegment(std::string const& path)
{
    size_t slash = path.find('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool AddressLabel::IsValidLocation(std::string const& location)
{
    // An empty location is valid; any other must end with '/', so that a name can be appended
    // directly.
    if (location.empty())
        return true;
    if (location.find_first_of(gPrivateForbiddenInAddr) != std::string::npos)
        return false;
    return location.back() == '/';
}

bool AddressLabel::IsValidPath(std::string const& path)
{
    return path.find_first_of(gPrivateForbiddenInAddr) == std::string::npos;
}

bool AddressLabel::IsValidName(std::string const& name)
{
    return !name.empty() && name.find_first_of(gPublicForbiddenInAddr) == std::string::npos;
}

std::ostream& operator<<(std::ostream& out, AddressLabel const& label)
{
    hx::StatBitArray* set = const_cast<AddressLabel&>(label).GetMultiCastAddress();
    if (set && set->sum() > 0)
        out << "0x" << std::hex << set->grid().word(0, 0) << std::dec;
    else
        out << "single dest.: " << label.GetSingleCastAddress();
    out << ", excluded: " << label.mExcludedChannel << (label.mStaticCall ? ", static " : ", ") << label.mPath
        << "::" << label.mMethod;
    return out;
}

} // namespace sl
