// Reading a file through a file stream: 64 MiB held by a file stream server over a file of this
// machine, read through a user's slave client on another RPC server joined over loopback TCP by
// the product's channel stack (the whole range asked at once, each block deflated by the server,
// inflated by the client, and the channel's own framing and compression between), beside zlib
// alone deflating the same bytes in 64 KiB pieces at the stream's settings (level 1, window bits
// 14, memory level 7, each piece one stream) and inflating those pieces, in the same run. All
// rows count the file's bytes per second.
//
// Every iteration reads through a fresh server and client pair, made while the clock is stopped:
// both sides cache the blocks they have seen, and a second read would measure the caches.
#include "hx_test/TcpRpcLink.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include "FileBlockDevice.h"
#include "Reflection.h"
#include "block_device/BlockDeviceStreamClient.h"
#include "block_device/BlockDeviceStreamServer.h"
#include "presentation/RPC_Server.h"
#include "time/LayerTimer.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using service::block_device::BlockDeviceStreamClient;
using service::block_device::BlockDeviceStreamServer;

constexpr uint32_t cFileBytes = 64 * 1024 * 1024;
constexpr uint32_t cPieceBytes = 65536;

// Bytes that deflate about as well as a document does (level 1 takes them to about half).
std::vector<uint8_t> const& fileBytes()
{
    static std::vector<uint8_t> const bytes = [] {
        std::vector<uint8_t> made(cFileBytes);
        uint32_t state = 1;
        for (size_t i = 0; i < made.size(); ++i) {
            state = state * 1103515245u + 12345u;
            made[i] = (i % 61 < 40) ? uint8_t('a' + (state >> 16) % 26) : uint8_t(i * 7 + i / 253);
        }
        return made;
    }();
    return bytes;
}

// The parents of the streams: a server is made from one with the server role, clients from one
// with the client role, and each lives on its parent's thread.
class FileOwner : public sl::IExternizable {
    SL_REMOTE_REFLECTION(FileOwner, sl::IExternizable)

public:
    FileOwner() = default;
    FileOwner(std::string const& path, hx::threading::ThreadObj* thread)
        : sl::IExternizable(path, thread)
    {
    }
};

void FileOwner::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
}

class FileUser : public sl::IExternizable {
    SL_REMOTE_REFLECTION(FileUser, sl::IExternizable)

public:
    FileUser() = default;
    FileUser(std::string const& path, hx::threading::ThreadObj* thread)
        : sl::IExternizable(path, thread)
    {
    }
};

void FileUser::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_CLIENT);
}

// The two RPC servers, joined once for a benchmark, with the file's parent objects.
struct Sides {
    Sides()
        : mOwnerWork("stream owner")
        , mCallerWork("stream caller")
        , mOwnerServer("owner", false, false)
        , mCallerServer("caller", false, false)
        , mFile(".bench")
    {
        static bool const released = std::atexit([] { hx::time::LayerTimer::releaseSingleton(); }) == 0;
        (void)released;
        mFile.write(fileBytes().data(), fileBytes().size());
        mLink = std::make_unique<hx::test::TcpRpcLink>(*mOwnerServer.get(), *mCallerServer.get());
        hx::test::runOn(mOwnerWork, [&] {
            mOwner = new FileOwner("files", &mOwnerWork);
            mOwnerServer->assignObject(mOwner.get());
        });
        hx::test::runOn(mCallerWork, [&] {
            mUser = new FileUser("user", &mCallerWork);
            mCallerServer->assignObject(mUser.get());
        });
    }
    ~Sides()
    {
        hx::test::runOn(mCallerWork, [&] { mUser = nullptr; });
        hx::test::runOn(mOwnerWork, [&] { mOwner = nullptr; });
        mLink.reset();
    }

    hx::test::Worker mOwnerWork;
    hx::test::Worker mCallerWork;
    sl::RPC_Server::Holder mOwnerServer;
    sl::RPC_Server::Holder mCallerServer;
    hx::test::TempFile mFile;
    std::unique_ptr<hx::test::TcpRpcLink> mLink;
    SmartPtr<FileOwner> mOwner;
    SmartPtr<FileUser> mUser;
};

// A server over the file and, paired with it as the clipboard pairs them, a master and a slave
// opened for reading.
struct Stream {
    Stream(Sides& sides, std::string const& name)
        : mSides(sides)
    {
        hx::test::runOn(sides.mOwnerWork, [&] {
            mServer = new BlockDeviceStreamServer(*sides.mOwner, name,
                SmartPtr<service::block_device::BlockDeviceLCI>(
                    new file_stream_test::FileBlockDevice(sides.mFile.path().string())),
                service::block_device::SHARE_PROPERTIES(1), false, name, false);
            mServer->setRootSubscribedBy(sides.mLink->listeningChannel());
        });
        hx::test::runOn(sides.mCallerWork, [&] {
            mMaster = new BlockDeviceStreamClient(*sides.mUser, name);
            mMaster->setUrpPath(mServer->getUrpPath());
            mMaster->setSubscribtionState(sl::IExternizable::ROOT | sl::IExternizable::SYNCHRONIZED,
                sides.mLink->connectingChannel(), true, hx::NoError);
            mSlave = new BlockDeviceStreamClient(*sides.mUser, name);
            mSlave->open("read");
        });
    }
    ~Stream()
    {
        hx::test::runOn(mSides.mCallerWork, [&] {
            mSlave = nullptr;
            mMaster = nullptr;
        });
        hx::test::runOn(mSides.mOwnerWork, [&] { mServer = nullptr; });
    }
    // The bytes read, once the read has finished.
    uint32_t read()
    {
        int const id = mSlave->read(0, cFileBytes);
        while (mSlave->getFinishedReadRequest(id).first == nullptr)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        auto const [data, error] = mSlave->getFinishedReadRequest(id);
        uint32_t const size = error == hx::NoError ? data->size() : 0;
        mSlave->removeFinishedReadRequest(id);
        return size;
    }

    Sides& mSides;
    SmartPtr<BlockDeviceStreamServer> mServer;
    SmartPtr<BlockDeviceStreamClient> mMaster;
    SmartPtr<BlockDeviceStreamClient> mSlave;
};

void FileStreamReadOverLoopback(benchmark::State& state)
{
    Sides sides;
    int round = 0;
    uint32_t read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto stream = std::make_unique<Stream>(sides, "file" + std::to_string(++round));
        state.ResumeTiming();
        read = stream->read();
        state.PauseTiming();
        stream.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * cFileBytes);
    state.counters["read_whole"] = read == cFileBytes ? 1 : 0;
}
BENCHMARK(FileStreamReadOverLoopback)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

struct Deflater {
    Deflater()
    {
        if (deflateInit2(&mStream, 1, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY) != Z_OK)
            std::abort();
    }
    ~Deflater() { deflateEnd(&mStream); }
    // One piece as one complete stream, as the server deflates a block.
    void piece(uint8_t const* data, uint32_t size, std::vector<uint8_t>& out)
    {
        deflateReset(&mStream);
        out.resize(deflateBound(&mStream, size));
        mStream.next_in = const_cast<Bytef*>(data);
        mStream.avail_in = size;
        mStream.next_out = out.data();
        mStream.avail_out = uInt(out.size());
        if (deflate(&mStream, Z_FINISH) != Z_STREAM_END)
            std::abort();
        out.resize(mStream.total_out);
    }
    z_stream mStream {};
};

std::vector<std::vector<uint8_t>> const& deflatedPieces()
{
    static std::vector<std::vector<uint8_t>> const pieces = [] {
        Deflater deflater;
        std::vector<std::vector<uint8_t>> made(cFileBytes / cPieceBytes);
        for (size_t i = 0; i < made.size(); ++i)
            deflater.piece(fileBytes().data() + i * cPieceBytes, cPieceBytes, made[i]);
        return made;
    }();
    return pieces;
}

void ZlibDeflatePieces(benchmark::State& state)
{
    Deflater deflater;
    std::vector<uint8_t> out;
    size_t deflated = 0;
    for (auto _ : state) {
        deflated = 0;
        for (uint32_t at = 0; at < cFileBytes; at += cPieceBytes) {
            deflater.piece(fileBytes().data() + at, cPieceBytes, out);
            deflated += out.size();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * cFileBytes);
    state.counters["deflated_share"] = double(deflated) / cFileBytes;
}
BENCHMARK(ZlibDeflatePieces)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void ZlibInflatePieces(benchmark::State& state)
{
    std::vector<std::vector<uint8_t>> const& pieces = deflatedPieces();
    z_stream stream {};
    if (inflateInit2(&stream, 14) != Z_OK)
        std::abort();
    std::vector<uint8_t> out(cPieceBytes);
    for (auto _ : state) {
        for (std::vector<uint8_t> const& piece : pieces) {
            inflateReset(&stream);
            stream.next_in = const_cast<Bytef*>(piece.data());
            stream.avail_in = uInt(piece.size());
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            if (inflate(&stream, Z_FINISH) != Z_STREAM_END)
                std::abort();
        }
    }
    inflateEnd(&stream);
    state.SetBytesProcessed(int64_t(state.iterations()) * cFileBytes);
}
BENCHMARK(ZlibInflatePieces)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
