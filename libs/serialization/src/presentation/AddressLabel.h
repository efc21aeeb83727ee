// sl::AddressLabel: the destination of one remote call. The invocation code fills in the path and
// method; FinishAddressLabel copies the called method's address-modifier bits and transport
// properties and resolves the channels the call goes to (one channel, every channel, or a pooled
// channel set). Also the static functions on object paths (split, flip, normalise, cut prefixes,
// validate), the process-wide transaction-id counters and the pool of channel bit arrays.
// A label is used by one thread at a time; the path functions, the counters and the pool may be
// called from any thread (the pool has its own lock, the counters are atomic).
#pragma once

#include "delegate/SmartPtr.h"
#include "presentation/TransportProperties.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace hx {
class StatBitArray;
} // namespace hx

namespace sl {

class IExternizable;
class MethodInfo;
class SerialScatterGather;
// Kind bits of a connector; as a filter, a connector passes when it has no bit outside the mask.
enum ConnectorBehaviour : uint32_t { cEveryConnector = 0xFFFFFFFFu };

// Address-modifier bits of a remote method.
enum AddressModifier : int32_t {
    ALL_SUBSCRIBERS = 1,
    HOME_CHANNEL = 2,
    REPLY_CHANNEL = 4,
    ALL_CHANNELS = 8,
    PRIVATE = 0x10,
    ANY_THREAD = 0x20,
};

// A free bit array of at least `width` bits and one row, from the pool; never shrinks.
hx::StatBitArray* AllocBitArray(uint32_t width);
// Clears the array and gives it back to the pool; null is ignored.
void ReleaseBitArray(hx::StatBitArray* array);

class AddressLabel {
public:
    enum ADRESS_MODIFIER { EXCLUDE_SENDER = 1 };

    AddressLabel() = default;
    explicit AddressLabel(int32_t channel);
    AddressLabel(int32_t channel, std::string path);
    AddressLabel(int32_t channel, ConnectorBehaviour filter);
    explicit AddressLabel(ConnectorBehaviour filter);
    explicit AddressLabel(ADRESS_MODIFIER modifier);
    AddressLabel(hx::StatBitArray const& channels, int row);
    AddressLabel(hx::StatBitArray const& channels, ConnectorBehaviour filter);
    AddressLabel(hx::StatBitArray const& channels, ADRESS_MODIFIER modifier, int row);
    AddressLabel(std::string path, std::string method, bool staticCall);
    AddressLabel(ConnectorBehaviour filter, std::string path, std::string method, bool staticCall);
    AddressLabel(int32_t channel, std::string path, std::string method, bool staticCall);
    AddressLabel(AddressLabel const& other);
    AddressLabel& operator=(AddressLabel const& other);
    ~AddressLabel();

    // Re-initialises a label without a channel set; path and method stay.
    void init(hx::StatBitArray const& channels, int row);
    void ExcludeChannel(int32_t channel) { mExcludedChannel = channel; }
    void SetDestination(int32_t channel) { mDestination = channel; }
    void filterChannels(ConnectorBehaviour filter) { mConnectorFilter = filter; }

    // Takes modifier and transport properties from the method (looked up by mMethod on the
    // object's type when `info` is null) and resolves the destinations; true: send.
    bool FinishAddressLabel(IExternizable const* object, MethodInfo const* info);
    bool InitializeDestinations(IExternizable const* object, MethodInfo const* info);
    bool IsDestination(int32_t channel) const;
    int32_t GetSingleCastAddress() const;
    // Clears the excluded channel's bit first; callers check that a set exists.
    hx::StatBitArray* GetMultiCastAddress();

    // 1, 2, ..., 0xFFFFFFFE, 0, 1, ...: never 0xFFFFFFFF.
    static uint32_t CreateTransactionId();
    // The first of `count` ids from a counter of its own.
    static uint32_t CreateTransactionIdBlock(uint32_t count);
    static std::atomic<uint32_t> gTransactionId;
    static std::atomic<uint32_t> gTransactionIdBlock;

    static void SplitPath(std::string& location, std::string& name, std::string const& path);
    static std::string MergePath(std::string const& location, std::string const& name);
    // Segments in reverse order, each followed by '/'. Returned by value: callers run on any thread.
    static std::string FlipPath(std::string const& path);
    static std::string NormalizePath(std::string const& route, std::string const& separator);
    static std::string CutPrefixPathSegment(std::string const& prefix, std::string const& path);
    static std::string CutPrefixPathSegment(std::string const& path);
    static std::string GetFirstPathSegment(std::string const& path);
    static bool IsValidLocation(std::string const& location);
    static bool IsValidPath(std::string const& path);
    static bool IsValidName(std::string const& name);

    int32_t mModifier = ALL_CHANNELS;
    SmartPtr<TransportProperties> mTransportProperties;
    std::string mPath;
    std::string mMethod;
    bool mStaticCall = false;
    SmartPtr<SerialScatterGather> mSentPackage;
    int32_t mDestination = -2;
    int32_t mExcludedChannel = -2;
    ConnectorBehaviour mConnectorFilter = cEveryConnector;
    hx::StatBitArray* mChannels = nullptr;

private:
    void copyChannels(hx::StatBitArray const& source, int row);
    void dropChannels();
    // The channel of the message being handled on this thread, or -2.
    static int32_t currentChannel();
};

std::ostream& operator<<(std::ostream& out, AddressLabel const& label);

} // namespace sl
