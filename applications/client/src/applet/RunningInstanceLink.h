// How two starts of the client in one login session meet over the local IPC: the instance that
// runs offers "SupportGuestUI::enterConnectID" (one string, the connect ID) and
// "SupportGuestUI::restoreUI" (whatever it is sent), each answered with an empty message; a later
// start picks the running instance (the remote host with user interface before the customer module
// the user started), sends it its connect ID and the restore request, and waits a bounded time.
//
// The IPC server keeps only connections of our own user (PeerOwner.h), so only the same
// user's processes reach these methods. Registration runs on the IPC server's thread; the
// hand-over blocks the calling thread object, running its queued tasks meanwhile.
#pragma once

#include "process/ProcessRightToLifeObserver.h"
#include "rpc/ArgCoding.h"

#include "StartVocabulary.h"
#include "delegate/Signal.h"

#include <string>

namespace service {
class IPC_ClientService;
} // namespace service
namespace service::middleware {
class RpcReceiver;
} // namespace service::middleware

inline constexpr char const* cEnterConnectIdMethod = "SupportGuestUI::enterConnectID";
inline constexpr char const* cRestoreUiMethod = "SupportGuestUI::restoreUI";

using RemoteAnswer = ::service::middleware::OnResult;
using RemoteFailure = ::service::middleware::OnFailure;
using EnterConnectIdSignal = hx::delegate::signal<void(std::string const&, RemoteAnswer const&, RemoteFailure const&)>;
using RestoreUiSignal = hx::delegate::signal<void(RemoteAnswer const&, RemoteFailure const&)>;

// The compact text of an empty JSON message: the answer of both methods.
std::string emptyRemoteAnswer();

// Registers both methods; each call emits its signal, whose slots run where they were connected.
void registerRemoteInterface(::service::middleware::RpcReceiver& receiver, EnterConnectIdSignal const& enterConnectId,
    RestoreUiSignal const& restoreUi);

// STARTED_BY_SERVICE_AS_INTERACTIVE when it runs, else STARTED_BY_USER_AS_INTERACTIVE when that
// runs, else UNDEFINED_PRIVILEGE_MODE (nobody to hand over to).
tavolux::PrivilegeOfProcess handOverTarget(::service::ProcessRightToLifeObserver::PrivilegeSet const& running);

struct HandOverLimits {
    unsigned connectMs = 1000;
    unsigned answerMs = 1000;
};

struct HandOverOutcome {
    bool connected = false;
    // Answers of either kind that came within the limit: 0 to 2.
    int answers = 0;
};

// Connects to `target`, sends enterConnectID with `connectId`, then restoreUI with the same text,
// and waits for both answers; gives up on the connection or the answers after the limits. A
// failed call counts as an answer. Nothing is sent without a connection.
HandOverOutcome handOverToRunningInstance(::service::IPC_ClientService& client, tavolux::PrivilegeOfProcess target,
    std::string const& connectId, HandOverLimits const& limits = {});
