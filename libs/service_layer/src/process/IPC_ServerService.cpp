/*
 * Brings up a loopback listener at creation and keeps the settings entry in step with it. Two
 * events must both happen before an address is published, in either order: listen() names the
 * privilege, and the factory reports the bound address. Both paths end in
 * publishListeningAddrIfValid, which does nothing until the other half is there.
 */
#include "process/IPC_ServerService.h"

#include "process/IPC_Settings.h"

#include "network/NetworkServiceLink.h"
#include "threading/LogonSession.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"

#include <unistd.h>

#include <cstdlib>

namespace service {

namespace {

// The longest wait for the endpoint to drop its clients at shutdown.
constexpr unsigned cDisconnectWaitMs = 5000;

} // namespace

IPC_ServerService::~IPC_ServerService()
{
    disconnect_all();
}

void IPC_ServerService::onCreationDone()
{
    checkThread("IPC_ServerService::onCreationDone");
    Service::onCreationDone();
    setupListen();
}

uint32_t IPC_ServerService::serverPort(uint32_t session, uint32_t draw)
{
    constexpr uint32_t cFirst = 18700;
    // 46836 / 10 gives 4683 whole blocks: session 4682 starts at 65520 and reaches 65529 at most,
    // session 4683 is back at 18700.
    constexpr uint32_t cBlocks = (65536 - cFirst) / 10;
    return cFirst + 10 * (session % cBlocks) + draw % 10;
}

void IPC_ServerService::setupListen()
{
    uint32_t const session = uint32_t(hx::threading::getSession(long(::getpid())));
    uint32_t const port = serverPort(session, uint32_t(std::rand() % 10));
    auto factory = std::make_unique<IPC_ServerFactory>(sl::Url("127.0.0.1", port));
    // Ownership moves to the endpoint below; this plain pointer stays for reading the address and
    // is usable only while the endpoint keeps its factory.
    mFactory = factory.get();
    // Also notifies once.
    mFactory->onChangesNotify(this, &IPC_ServerService::onListenStarted);
    mConnection = new IPC_ConnectionService();
    std::unique_ptr<middleware::JSON_ChannelFactory> channels(factory.release());
    mEndpoint = new middleware::RpcEndpointOverTransportLayer(
        new middleware::NetworkServiceLink(mConnection), channels, 15000);
    mEndpoint->onCreationDone();
    mEndpoint->home("local_server_" + std::to_string(::getpid()));
}

void IPC_ServerService::listen(tavolux::PrivilegeOfProcess privilege)
{
    checkThread("IPC_ServerService::listen");
    mPrivilege = privilege;
    // Clears what an earlier process may have left under this privilege, so clients don't connect
    // to a dead address while the bind is still pending.
    writeToSettings(privilege, sl::Url());
    if (privilege != tavolux::UNDEFINED_PRIVILEGE_MODE)
        publishListeningAddrIfValid();
}

bool IPC_ServerService::hasValidListeningAddress() const
{
    if (!mFactory)
        return false;
    sl::Url const& address = mFactory->listeningAddress();
    return !address.server().empty() && std::atoi(address.port().c_str()) > 0;
}

bool IPC_ServerService::isListening() const
{
    checkThread("IPC_ServerService::isListening");
    return mPrivilege != tavolux::UNDEFINED_PRIVILEGE_MODE && hasValidListeningAddress();
}

bool IPC_ServerService::hasClients() const
{
    checkThread("IPC_ServerService::hasClients");
    return mEndpoint && mEndpoint->isConnected();
}

sl::Url IPC_ServerService::listeningAddress() const
{
    checkThread("IPC_ServerService::listeningAddress");
    return mFactory ? mFactory->listeningAddress() : sl::Url();
}

void IPC_ServerService::publishListeningAddrIfValid()
{
    checkThread("IPC_ServerService::publishListeningAddrIfValid");
    if (isListening())
        writeToSettings(mPrivilege, mFactory->listeningAddress());
}

void IPC_ServerService::onListenStarted()
{
    publishListeningAddrIfValid();
}

void IPC_ServerService::onShutdownBegin()
{
    checkThread("IPC_ServerService::onShutdownBegin");
    // Observers go first, so a late listening report can't publish the address again after it is
    // withdrawn. The entry is emptied before the clients are dropped, so one that looks for the
    // server again doesn't find it.
    disconnect_all();
    if (mFactory)
        mFactory->disconnect_all();
    if (mPrivilege != tavolux::UNDEFINED_PRIVILEGE_MODE && hasValidListeningAddress()) {
        writeToSettings(mPrivilege, sl::Url());
        if (hasClients()) {
            mConnection->disconnect();
            // The endpoint learns of the disconnection through tasks of this, its own, thread.
            hx::threading::runTasksUntil([this] { return !mEndpoint->isConnected(); }, cDisconnectWaitMs);
        }
    }
    Service::onShutdownBegin();
}

} // namespace service
