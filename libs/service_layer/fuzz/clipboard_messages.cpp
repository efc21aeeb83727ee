// Hands whatever a peer may send to our clipboard objects as one received package (the first input
// byte picks the side, the rest up to its first zero byte is the XML part, the remainder the binary
// appendix). Even: requests from the peer to the home side, a "SystemClipboard" server and a plain
// store holding text and a file list: any ids, format lists, content lists, weak references, and
// stream requests naming any path. Odd: what the peer's home sends to our replicas, a client of the
// store and a relaying proxy of the system clipboard: responses to ids never sent, size lists,
// progress, content announcements. Nothing may crash, read outside a buffer or grow without bound,
// and no stream request may move or displace the clipboards.
#include "hx_test/FuzzPackage.h"
#include "hx_test/FuzzWorker.h"

#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardServer.h"
#include "presentation/RPC_Server.h"
#include "time/LayerTimer.h"
#include "transport/SourceSinkConnector.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using service::ClipboardClient;
using service::ClipboardRMI;
using service::ClipboardServer;

hx::mem::MemoryAtomList bytesOf(std::string const& text)
{
    return hx::mem::MemoryAtomList(text.data(), uint32_t(text.size()));
}

struct Sides {
    Sides()
        : mHome("home", false, false)
        , mCaller("caller", false, false)
    {
        sl::SourceSinkConnector::connect(*mHome.get(), *mCaller.get());
        mSystem = new ClipboardServer(*mHome.get(), ClipboardRMI::cSystemClipboardName);
        mStore = new ClipboardServer(*mHome.get(), "store");
        mStore->setClipboardData({ { service::ClipboardFormats::TEXT_FORMAT, bytesOf("text") },
            { service::ClipboardFormats::FILE_LIST_FORMAT, bytesOf(std::string(300000, 'f')) } });

        mClient = new ClipboardClient();
        mClient->configure("store", sl::IS_CLIENT, false, 0, 0);
        mCaller->assignObject(mClient.get());
        mClient->subscribe(mHome->connectorId(), sl::LifeCycleCfg());
        mProxy = new ClipboardRMI();
        mProxy->configure(ClipboardRMI::cSystemClipboardName, sl::IS_PROXY, false, 0, 0);
        mCaller->assignObject(mProxy.get());
        mProxy->subscribe(mHome->connectorId(), sl::LifeCycleCfg());
    }

    // The objects the peer must not move or displace: still themselves, under their own names. A
    // free name, "store_m" among them, may take a stream.
    bool inPlace() const
    {
        hx::smart_ptr::HoldAlive hold;
        return mHome->getIExternizableInstance(hold, ClipboardRMI::cSystemClipboardName) == mSystem.get()
            && mHome->getIExternizableInstance(hold, "store") == mStore.get()
            && mSystem->getUrpPath() == ClipboardRMI::cSystemClipboardName && mStore->getUrpPath() == "store";
    }

    sl::RPC_Server::Holder mHome;
    sl::RPC_Server::Holder mCaller;
    SmartPtr<ClipboardServer> mSystem;
    SmartPtr<ClipboardServer> mStore;
    SmartPtr<ClipboardClient> mClient;
    SmartPtr<ClipboardRMI> mProxy;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static Sides sides;
    // The servers tick on the layer timer, whose thread must end before the statics it uses go.
    static bool const released = std::atexit([] { hx::time::LayerTimer::releaseSingleton(); }) == 0;
    (void)released;
    if (size == 0)
        return 0;
    bool const toHome = data[0] % 2 == 0;
    sl::RPC_Server& receiver = toHome ? *sides.mHome.get() : *sides.mCaller.get();
    sl::RPC_Server& sender = toHome ? *sides.mCaller.get() : *sides.mHome.get();
    SmartPtr<sl::SerialScatterGather> package
        = hx::test::packageFromFuzzInput(data + 1, size - 1, sender.connectorId());
    // No object has a working thread: the package has been handled when the call returns.
    receiver.onWriteEvent(package);
    hx::test::fuzzRequire(sides.inPlace());
    return 0;
}
