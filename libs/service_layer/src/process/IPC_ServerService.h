// service::IPC_ServerService: the JSON-RPC server through which the program's other processes of
// the same user call this one. It listens on loopback, publishes the bound address in the user's
// settings under its start privilege (see IPC_Settings.h), and hands arriving calls to the
// receivers other code registers on its endpoint. Connections of other users are refused.
//
// Made by the service repository as "IPC_ServerService"; bound to the thread that made it, where
// every operation and the listening report run (checked in debug builds). Shutdown waits at most 5000 ms for clients to
// go.
#pragma once

#include "process/IPC_ConnectionService.h"
#include "process/IPC_Factories.h"

#include "StartVocabulary.h"
#include "rpc/RpcEndpointOverTransportLayer.h"
#include "service/Service.h"

namespace service {

class IPC_ServerService : public Service {
public:
    static constexpr char const* cServiceName = "IPC_ServerService";

    IPC_ServerService() = default;
    ~IPC_ServerService() override;

    void onCreationDone() override;
    void onShutdownBegin() override;

    void listen(tavolux::PrivilegeOfProcess privilege);
    bool isListening() const;
    bool hasClients() const;
    void publishListeningAddrIfValid();

    // The port first asked for: 18700 + 10 x session + draw (draw 0 to 9). The block of ten of a
    // session number past the last whole block below 65536 wraps around to 18700 on, so every
    // session gets a port a server can listen on; smaller sessions keep their block.
    static uint32_t serverPort(uint32_t session, uint32_t draw);

    SmartPtr<middleware::RpcEndpointOverTransportLayer> const& endpoint() const { return mEndpoint; }
    // Empty until the listener has bound.
    sl::Url listeningAddress() const;

private:
    void setupListen();
    void onListenStarted();
    bool hasValidListeningAddress() const;

    SmartPtr<IPC_ConnectionService> mConnection;
    SmartPtr<middleware::RpcEndpointOverTransportLayer> mEndpoint;
    IPC_ServerFactory* mFactory = nullptr;
    tavolux::PrivilegeOfProcess mPrivilege = tavolux::UNDEFINED_PRIVILEGE_MODE;
};

} // namespace service
