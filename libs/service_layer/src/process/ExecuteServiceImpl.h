// service::ExecuteServiceImpl: the execute service of this system (contracts in ExecuteService.h).
// Plain starts and starts for an account fork and exec the program from its argument vector;
// administrator starts go through the foundation's elevated start (polkit, a transient systemd
// unit); a start for another user switches to that user when we are root and is refused otherwise.
// The root-rights operations are not available here and say so.
//
// In a process that runs as a service the four root-rights calls are offered on the service's
// local IPC server (its socket), to root and to the user at the console only: at creation when
// the server exists, else when the service's start hands it over. Any other process keeps the IPC
// client, through which tryExecuteRemote forwards such a call to the service.
//
// Made by the service repository; the registration's configure step hands it the start privilege.
// Every operation runs on the service's thread (checked in debug builds); the pool tasks work on
// their own copies and never touch the service.
#pragma once

#include "process/ExecuteService.h"
#include "process/IPC_ClientService.h"

#include "StartVocabulary.h"
#include "rpc/RpcReceiver.h"

namespace service {

class IPC_ServiceServer;

class ExecuteServiceImpl : public ExecuteService {
public:
    ExecuteServiceImpl() = default;
    ~ExecuteServiceImpl() override;

    // The registration's configure step: stores the privilege in an execute service of this type.
    static void configure(Service* service, tavolux::PrivilegeOfProcess privilege);

    // Sets up the IPC side once.
    void onCreationDone() override;
    // Disconnects the service's signal connections; from then on the IPC handlers answer as if
    // they were not registered.
    void onShutdownBegin() override;

    void run(std::string const& executable, std::string const& commandLine,
        hx::threading::APPLICATION_CREATION_FLAGS flags, OnResult const& onResult) override;
    void runAs(std::string const& executable, std::string const& commandLine, SystemAccount const& account,
        hx::threading::LOGON_SESSION_ID session, hx::threading::APPLICATION_CREATION_FLAGS flags,
        hx::threading::VISTA_ELEVATION_TYPE elevation, OnResult const& onResult, uint32_t timeLimitMs) override;
    void runAsAdmin(std::string const& executable, std::string const& commandLine, SystemAccount const& account,
        hx::threading::LOGON_SESSION_ID session, hx::threading::APPLICATION_CREATION_FLAGS flags,
        OnResult const& onResult, uint32_t timeLimitMs) override;
    void runAsAdminIfPossible(
        std::string const& executable, std::string const& commandLine, OnResult const& onResult) override;
    void obtainRootRightsForCurrentSession(
        SystemAccount const& account, uint32_t timeLimitMs, OnResult const& onResult) override;
    void obtainRootRightsAfterRebootForConsoleSession(OnSuccess const& onSuccess, OnFailure const& onFailure) override;
    void disableObtainRootRightsAfterReboot(OnSuccess const& onSuccess, OnFailure const& onFailure) override;
    void obtainRootRightsForSession(
        hx::threading::LOGON_SESSION_ID session, OnSuccess const& onSuccess, OnFailure const& onFailure) override;
    void obtainRootRightsForConsoleSession(OnSuccess const& onSuccess, OnFailure const& onFailure) override;
    void obtainRootRightsForAllSessions(OnSuccess const& onSuccess, OnFailure const& onFailure) override;
    void stopObtainRootRights(OnSuccess const& onSuccess, OnFailure const& onFailure) override;
    bool actOnBehalfOfRemoteHost() const override;
    bool isManagingAnyChild() const override { return false; }
    void enableExecutePossibilites() override { }
    void disableExecutePossibilites() override { }
    hx::ErrorID restartMyself() override;

    // Sends the call `name` ("object::method", no arguments) to the service process through the
    // IPC client; success after an answer that holds no values. Without an IPC client nothing is
    // sent and nobody is called.
    void tryExecuteRemote(std::string const& name, OnSuccess const& onSuccess, OnFailure const& onFailure);
    // The administrator start is taken when rights are not active and the user may have them.
    bool shouldRunProcessAsAdmin() const;
    // A Debian package handed to the administrator start (its install) instead; whether it was one.
    bool startsAsPackage(std::string const& executable, std::string const& commandLine, OnResult const& onResult);
    // The OS abstraction's answer; false without one.
    bool isService() const;
    // Not available here: (vorna_NotImplemented, -1).
    static void startMySelfWithSystemRights(OnResult const& onResult);
    // The program itself in "AsLiftRightsForClient" through the elevated start, in the call; a
    // failure is logged. Calls back with the start's error and -1.
    static void startAyncElevated(OnResult const& onResult);

    // In the service process: offers the four root-rights calls on the service's server, once
    // whenever it is called (the server may come after this service).
    void offerRootRightsCalls(IPC_ServiceServer& server);

    // The handlers of the IPC calls: the local operation, answered with "[]" or its failure.
    void remoteObtainRootRightsOnceAfterRebootForConsoleSession(
        middleware::OnResult const& onResult, middleware::OnFailure const& onFailure);
    void remoteObtainRootRightsForConsoleSession(
        middleware::OnResult const& onResult, middleware::OnFailure const& onFailure);
    void remoteObtainRootRightsForAllSessions(
        middleware::OnResult const& onResult, middleware::OnFailure const& onFailure);
    void remoteStopObtainRootRights(middleware::OnResult const& onResult, middleware::OnFailure const& onFailure);

    tavolux::PrivilegeOfProcess privilege() const { return mPrivilege; }

private:
    // Registers the IPC calls (service process) or keeps the IPC client (any other).
    void setupIPC();
    // Runs a root-rights operation for a peer and answers the peer's call.
    void answerRemote(void (ExecuteServiceImpl::*operation)(OnSuccess const&, OnFailure const&),
        middleware::OnResult const& onResult, middleware::OnFailure const& onFailure);

    SmartPtr<IPC_ClientService> mIpcClient;
    tavolux::PrivilegeOfProcess mPrivilege = tavolux::UNDEFINED_PRIVILEGE_MODE;
    bool mOffersRootRightsCalls = false;
};

} // namespace service
