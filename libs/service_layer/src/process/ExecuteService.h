// service::ExecuteService: how the program starts other programs and itself: plainly, for another
// account, as administrator, as administrator when the user may become one, and itself again; and
// the operations by which a process asks for root rights for a login session.
//
// Every start is made from an argument vector, never through a shell. A start operation returns at
// once; its start (and its wait, where one is asked for) runs on a thread of the shared pool, which
// then calls the result callback exactly once, on that pool thread, whether the start worked or not.
// Callers that want the result on their own thread forward it there. An empty callback is skipped.
//
// Kept in the service repository as "ExecuteService"; every operation is called on the service's
// thread (the repository's). restartMyself and the root-rights operations answer on that thread,
// inside the call.
#pragma once

#include "ErrorID.h"
#include "os_abstraction/SystemRecords.h"
#include "service/Service.h"
#include "threading/LogonSession.h"
#include "threading/ProcessOptions.h"

#include <cstdint>
#include <functional>
#include <string>

namespace service {

// The call names of the local IPC.
inline constexpr char const* cObtainRootRightsOnceAfterRebootForConsoleSession
    = "ExecuteServiceImpl::obtainRootRightsOnceAfterRebootForConsoleSession";
inline constexpr char const* cObtainRootRightsForConsoleSession
    = "ExecuteServiceImpl::obtainRootRightsForConsoleSession";
inline constexpr char const* cObtainRootRightsForAllSessions = "ExecuteServiceImpl::obtainRootRightsForAllSessions";
// Defined for the callers; no process answers it.
inline constexpr char const* cObtainRootRightsForSession = "ExecuteServiceImpl::obtainRootRightsForSession";
inline constexpr char const* cStopObtainRootRights = "ExecuteServiceImpl::stopObtainRootRights";

// The time limit that means "wait as long as the program runs".
inline constexpr uint32_t cNoTimeLimit = 0xFFFFFFFF;

class ExecuteService : public Service {
public:
    static constexpr char const* cServiceName = "ExecuteService";

    // The outcome of a start and the started process's id (-1 when none is known).
    using OnResult = std::function<void(hx::ErrorID, int64_t)>;
    using OnSuccess = std::function<void()>;
    using OnFailure = std::function<void(hx::ErrorID)>;

    ~ExecuteService() override;

    // Starts the program as ourselves; a version folder in its path (a.b.c.d) becomes the first
    // argument. Calls back after the start with (0, process id), or (error, -1) when nothing was
    // started; then waits on the pool thread until the program ends, so it leaves no zombie. A
    // Debian package is not executed: it takes runAsAdmin's way, as in runAsAdminIfPossible.
    virtual void run(std::string const& executable, std::string const& commandLine,
        hx::threading::APPLICATION_CREATION_FLAGS flags, OnResult const& onResult)
        = 0;
    // Starts the program under the account (the password reaches it through its standard input as
    // one frame, vorna/RunAsPassword.h) and waits for its end up to `timeLimitMs`: (0, id) when
    // it ended, (sl_TimeOut, id) when it still runs, (error, -1) when it was not started, among
    // them hx_AccessDenied when this process may not start for that user.
    virtual void runAs(std::string const& executable, std::string const& commandLine, SystemAccount const& account,
        hx::threading::LOGON_SESSION_ID session, hx::threading::APPLICATION_CREATION_FLAGS flags,
        hx::threading::VISTA_ELEVATION_TYPE elevation, OnResult const& onResult, uint32_t timeLimitMs)
        = 0;
    // Starts the program with administrator rights (the foundation's elevated start); no child of
    // ours exists, so success is (0, -1). A Debian package in the executable's place is installed
    // with apt-get instead (by root itself, without polkit); of the command line only the company
    // account of an installation during a session is taken, at which the installed configurator
    // then registers this computer.
    virtual void runAsAdmin(std::string const& executable, std::string const& commandLine, SystemAccount const& account,
        hx::threading::LOGON_SESSION_ID session, hx::threading::APPLICATION_CREATION_FLAGS flags,
        OnResult const& onResult, uint32_t timeLimitMs)
        = 0;
    virtual void runAsAdminIfPossible(
        std::string const& executable, std::string const& commandLine, OnResult const& onResult)
        = 0;
    // The program itself in "AsLiftRightsForClient" when this process is not elevated, else
    // (vorna_NotImplemented, -1).
    virtual void obtainRootRightsForCurrentSession(
        SystemAccount const& account, uint32_t timeLimitMs, OnResult const& onResult)
        = 0;
    // These answer vorna_NotImplemented through the failure callback; success is never called.
    virtual void obtainRootRightsAfterRebootForConsoleSession(OnSuccess const& onSuccess, OnFailure const& onFailure)
        = 0;
    virtual void disableObtainRootRightsAfterReboot(OnSuccess const& onSuccess, OnFailure const& onFailure) = 0;
    virtual void obtainRootRightsForSession(
        hx::threading::LOGON_SESSION_ID session, OnSuccess const& onSuccess, OnFailure const& onFailure)
        = 0;
    virtual void obtainRootRightsForConsoleSession(OnSuccess const& onSuccess, OnFailure const& onFailure) = 0;
    virtual void obtainRootRightsForAllSessions(OnSuccess const& onSuccess, OnFailure const& onFailure) = 0;
    virtual void stopObtainRootRights(OnSuccess const& onSuccess, OnFailure const& onFailure) = 0;
    // Whether this process was started by the remote host's service.
    virtual bool actOnBehalfOfRemoteHost() const = 0;
    virtual bool isManagingAnyChild() const = 0;
    virtual void enableExecutePossibilites() = 0;
    virtual void disableExecutePossibilites() = 0;
    // Starts the program's own executable again, without start options; the start's error. Ending
    // this process is the caller's business.
    virtual hx::ErrorID restartMyself() = 0;
};

} // namespace service
