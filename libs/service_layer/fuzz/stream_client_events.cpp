// Fuzz target of the file stream client: whatever events the peer's stream sends (block numbers,
// properties, transaction ids, results and errors, deflated data whole, cut, garbled or too long),
// interleaved with the user's opens, reads, closes and aborts. Each input gets a master that
// subscribes over two RPC servers joined in process and a user's slave; the home notes the
// transactions it was asked for so that events can name them. A finished read holds data only
// without an error, never more than was asked; a pending read never reports more than its blocks;
// nothing crashes, reads outside a buffer or inflates without a cap.
#include "Reflection.h"
#include "block_device/BlockDeviceStreamClient.h"
#include "presentation/IExternizableDecl.h"
#include "presentation/RPC_Server.h"
#include "time/LayerTimer.h"
#include "transport/SourceSinkConnector.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using hx::mem::MemoryAtomList;
using service::block_device::BlockDeviceStreamClient;
using service::block_device::BlockDeviceStreamRMI;
namespace events = service::events;

constexpr uint32_t cBlock = 65536;

// The home of the stream: answers nothing itself, notes the transactions of the requests.
class Home : public BlockDeviceStreamRMI {
    SL_REMOTE_REFLECTION(Home, BlockDeviceStreamRMI)

public:
    Home()
        : BlockDeviceStreamRMI(SmartPtr<hx::threading::ThreadInfo>())
    {
    }
    void openAsyncRequest(int transaction, AccessMode) override { mTransactions.push_back(transaction); }
    void closeRequest(int transaction) override { mTransactions.push_back(transaction); }
    void readBlockRequest(int transaction, unsigned int block) override
    {
        mTransactions.push_back(transaction);
        mBlocks.push_back(block);
    }
    void abortRequest(int transaction, std::set<int> const&, bool) override { mTransactions.push_back(transaction); }

    std::vector<int> mTransactions;
    std::vector<unsigned int> mBlocks;
};

void Home::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
}

class User : public sl::IExternizable {
    SL_REMOTE_REFLECTION(User, sl::IExternizable)
};

void User::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_CLIENT);
}

// Reads the input front to back; zeros once it is used up.
class Input {
public:
    Input(uint8_t const* data, size_t size)
        : mData(data)
        , mSize(size)
    {
    }
    bool more() const { return mAt < mSize; }
    uint8_t byte() { return mAt < mSize ? mData[mAt++] : 0; }
    uint32_t u16() { return uint32_t(byte()) | uint32_t(byte()) << 8; }
    uint32_t u32() { return u16() | u16() << 16; }
    std::vector<uint8_t> bytes(size_t n)
    {
        n = std::min(n, mSize - mAt);
        std::vector<uint8_t> taken(mData + mAt, mData + mAt + n);
        mAt += n;
        return taken;
    }

private:
    uint8_t const* mData;
    size_t mSize;
    size_t mAt = 0;
};

std::vector<uint8_t> deflated(std::vector<uint8_t> const& bytes)
{
    z_stream stream {};
    if (deflateInit2(&stream, 1, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort();
    std::vector<uint8_t> out(deflateBound(&stream, uLong(bytes.size())));
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = uInt(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

struct Servers {
    Servers()
        : mHomeServer("home", false, false)
        , mCallerServer("caller", false, false)
        , mHome(new Home())
    {
        mHome->setUrpPath("stream");
        mHomeServer->assignObject(mHome.get());
        sl::SourceSinkConnector::connect(*mHomeServer.get(), *mCallerServer.get());
        // The type records are statics made on first use: made here, they outlive the servers.
        BlockDeviceStreamClient::getStaticTypeInfo();
        User::getStaticTypeInfo();
    }
    sl::RPC_Server::Holder mHomeServer;
    sl::RPC_Server::Holder mCallerServer;
    SmartPtr<Home> mHome;
};

int transactionOf(Input& in, Home const& home)
{
    uint8_t const pick = in.byte();
    if (pick == 0xFF)
        return -1;
    if (pick == 0xFE || home.mTransactions.empty())
        return int(in.u32());
    return home.mTransactions[home.mTransactions.size() - 1 - pick % home.mTransactions.size()];
}

// A block's data as a peer may send it: whole, cut, garbled, too long, or not deflated at all.
MemoryAtomList blockData(Input& in, bool& compressed)
{
    uint8_t const kind = in.byte();
    uint32_t const length = in.u16() + (kind & 0x80 ? cBlock - 0x8000 : 0);
    std::vector<uint8_t> plain(length);
    for (uint32_t i = 0; i < length; ++i)
        plain[i] = uint8_t(i * 31 + i / 97);
    compressed = (kind & 0x40) == 0;
    std::vector<uint8_t> data = compressed ? deflated(plain) : plain;
    switch (kind & 3) {
    case 1:
        data.resize(data.size() - std::min<size_t>(data.size(), in.byte()));
        break;
    case 2:
        if (!data.empty())
            data[in.u16() % data.size()] ^= uint8_t(in.byte() | 1);
        break;
    case 3:
        data = in.bytes(in.u16());
        break;
    default:
        break;
    }
    return MemoryAtomList(data.data(), uint32_t(data.size()));
}

std::string const cResults[] = { "open4read", "open4write", "open4readwrite", "close", "truncate", "cancel", "" };
hx::ErrorID const cErrors[] = { hx::NoError, hx::sl_DataContentError, hx::sl_ConnectionClosed, hx::hx_CouldNotReadFile,
    hx::hx_FileNotOpen, hx::hx_UserCanceldAction };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static Servers servers;
    // The servers tick on the layer timer, whose thread must end before the statics it uses go.
    static bool const released = std::atexit([] { hx::time::LayerTimer::releaseSingleton(); }) == 0;
    (void)released;
    Home& home = *servers.mHome;
    home.mTransactions.clear();
    home.mBlocks.clear();

    SmartPtr<User> user(new User());
    user->setUrpPath("user");
    servers.mCallerServer->assignObject(user.get());
    SmartPtr<BlockDeviceStreamClient> master(new BlockDeviceStreamClient(*user, "fuzzed"));
    master->setUrpPath("stream");
    SmartPtr<BlockDeviceStreamClient> slave(new BlockDeviceStreamClient(*user, "fuzzed"));
    // Paired as the clipboard pairs them: the home has the caller as root subscriber, the master
    // (subscribed as root when made) the home's channel as its home.
    home.setRootSubscribedBy(servers.mCallerServer->connectorId());
    master->setSubscribtionState(sl::IExternizable::ROOT | sl::IExternizable::SYNCHRONIZED,
        servers.mHomeServer->connectorId(), true, hx::NoError);
    if (!slave->isSlave())
        __builtin_trap();

    Input in(data, size);
    // Reads asked, with their ranges.
    struct Asked {
        int id;
        uint32_t length;
    };
    std::vector<Asked> reads;
    while (in.more()) {
        switch (in.byte() % 9) {
        case 0:
            slave->open(in.byte() & 1 ? "read" : "update");
            break;
        case 1: {
            // At most eight blocks, or a range at the 32-bit end.
            uint32_t const offset = in.byte() & 1 ? 4294901760u - in.u16() : in.u32() % (16 * cBlock);
            uint32_t const length = in.u32() % (8 * cBlock);
            if (int const id = slave->read(offset, length); id != -1)
                reads.push_back({ id, length });
            break;
        }
        case 2: {
            int const transaction = transactionOf(in, home);
            uint8_t const pick = in.byte();
            int const block
                = pick & 0x80 || home.mBlocks.empty() ? int(in.u32()) : int(home.mBlocks[pick % home.mBlocks.size()]);
            bool compressed = true;
            MemoryAtomList const bytes = blockData(in, compressed);
            auto const properties = events::EVENT_PROPERTIES(in.byte() & 15);
            home.remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onReadBytesEvent, transaction, block, bytes,
                compressed, properties);
            break;
        }
        case 3: {
            int const transaction = transactionOf(in, home);
            std::string const& result = cResults[in.byte() % std::size(cResults)];
            hx::ErrorID const error = cErrors[in.byte() % std::size(cErrors)];
            home.remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onIOResultEvent, transaction, result, error);
            break;
        }
        case 4: {
            int const transaction = transactionOf(in, home);
            hx::ErrorID const error = cErrors[in.byte() % std::size(cErrors)];
            home.remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onIOErrorEvent, transaction,
                events::ioErrorEvent, std::string("fuzzed"), int(error), events::EVENT_PROPERTIES(in.byte() & 15));
            break;
        }
        case 5:
            home.remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onClearCacheEvent);
            break;
        case 6: {
            int const transaction = transactionOf(in, home);
            home.remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onOutputProgressEvent, transaction,
                events::outputProgressEvent, (unsigned long)in.u32(), (unsigned long)in.u32(),
                events::EVENT_PROPERTIES(in.byte() & 15));
            break;
        }
        case 7:
            slave->close();
            break;
        default:
            slave->abort();
            break;
        }
    }
    for (Asked const& read : reads) {
        auto const [bytes, error] = slave->getFinishedReadRequest(read.id);
        auto const [done, all] = slave->getRequestProgress(read.id);
        if (!bytes) {
            // Pending: whole blocks of its range, never beyond its length.
            if (done > all || done > read.length)
                __builtin_trap();
            continue;
        }
        if (bytes->size() > read.length || (error != hx::NoError && !bytes->empty()) || done != bytes->size())
            __builtin_trap();
    }
    slave = nullptr;
    master = nullptr;
    servers.mCallerServer->removeObject(user.get());
    return 0;
}
