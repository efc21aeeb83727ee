// Hands whatever a peer may send to file stream servers as one received package (the input up to
// its first zero byte is the XML part, the rest the binary appendix): opens with any access bits,
// reads of any block number, writes at any position with raw or deflated data, truncates, closes,
// aborts that name any sequences, events a peer must not send, and any request ids. The servers
// work on a file in a temporary folder: one alone, a master and its slave sharing one, and one
// without a device. Nothing may crash, read outside a buffer or grow without bound, and every
// request a server admitted has had its final answer once its thread is idle.
#include "hx_test/FuzzPackage.h"
#include "hx_test/FuzzWorker.h"

#include "FileBlockDevice.h"
#include "Reflection.h"
#include "block_device/BlockDeviceStreamServer.h"
#include "mem/MemoryAtomList.h"
#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using file_stream_test::FileBlockDevice;
using service::block_device::BlockDeviceLCI;
using service::block_device::BlockDeviceStreamServer;
using service::block_device::SHARE_PROPERTIES;

namespace {

// The parent the servers are children of, on the worker.
class Owner : public sl::IExternizable {
    SL_REMOTE_REFLECTION(Owner, sl::IExternizable)

public:
    Owner() = default;
    explicit Owner(hx::threading::ThreadObj* thread)
        : sl::IExternizable(std::string(), thread)
    {
    }
};

void Owner::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
}

std::string temporaryFile(char const* name)
{
    static std::string const folder = [] {
        char pattern[] = "/tmp/file_stream_fuzz_XXXXXX";
        std::string made = mkdtemp(pattern);
        return made;
    }();
    return folder + "/" + name;
}

struct Fixture {
    Fixture()
        : mWork(hx::test::fuzzWorker("file stream fuzz"))
        , mServer("fuzz", false, false)
        , mOwner(new Owner(&mWork))
    {
        mOwner->setUrpPath("owner");
        mServer->assignObject(mOwner.get());
        hx::test::runOn(mWork, [this] {
            mAlone = make("alone", "", temporaryFile("alone"));
            mMaster = make("master", "shared", temporaryFile("shared"));
            mSlave = make("slave", "shared", temporaryFile("unused"));
        });
        mBare = new BlockDeviceStreamServer();
        mBare->setUrpPath("bare");
        mServer->assignObject(mBare.get());
        // The type records are statics made on first use: made here, they outlive the fixture,
        // whose end still asks the objects for their behaviour.
        for (sl::IExternizable const* object :
            { static_cast<sl::IExternizable const*>(mAlone.get()), static_cast<sl::IExternizable const*>(mOwner.get()),
                static_cast<sl::IExternizable const*>(mServer->getNameResolution().get()) })
            object->getWorkBehaviour();
        std::atexit([] { cleanUp(); });
    }
    SmartPtr<BlockDeviceStreamServer> make(char const* name, char const* hash, std::string const& path)
    {
        SmartPtr<BlockDeviceLCI> device(new FileBlockDevice(path));
        return SmartPtr<BlockDeviceStreamServer>(
            new BlockDeviceStreamServer(*mOwner, hash, device, SHARE_PROPERTIES(1), false, name, false));
    }
    static void cleanUp()
    {
        for (char const* name : { "alone", "shared", "unused" })
            std::remove(temporaryFile(name).c_str());
        rmdir(temporaryFile("").c_str());
    }

    hx::test::Worker& mWork;
    sl::RPC_Server::Holder mServer;
    SmartPtr<Owner> mOwner;
    SmartPtr<BlockDeviceStreamServer> mAlone;
    SmartPtr<BlockDeviceStreamServer> mMaster;
    SmartPtr<BlockDeviceStreamServer> mSlave;
    SmartPtr<BlockDeviceStreamServer> mBare;
};

bool answeredAll(BlockDeviceStreamServer& server)
{
    hx::threading::ScopedReadLock lock(&server);
    return server.mRequestsOut.empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static Fixture fixture;
    SmartPtr<sl::SerialScatterGather> package = hx::test::packageFromFuzzInput(data, size, 1);
    fixture.mServer->onWriteEvent(package);
    // The requests, and what an abort or a close posted, have run on the servers' thread.
    hx::test::runOn(fixture.mWork, [] {});
    hx::test::runOn(fixture.mWork, [] {});
    for (BlockDeviceStreamServer* server :
        { fixture.mAlone.get(), fixture.mMaster.get(), fixture.mSlave.get(), fixture.mBare.get() })
        hx::test::fuzzRequire(answeredAll(*server));
    return 0;
}
