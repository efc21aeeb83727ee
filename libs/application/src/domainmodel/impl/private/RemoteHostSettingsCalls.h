// The root service's side of the remote host's settings: the three calls through which a user's
// process reaches the file (see RemoteHostSettings.h), offered on the service's local IPC server.
//
//   values          () -> {key: text}: every stored key but the settings password; the access
//                   password to root only.
//   setStringValue  (key, text, settings password) -> (): one of the five remote-host keys. From
//                   root, or from the console session's user while "settingsPasswordRequested" is
//                   false or with the settings password; else hx_AccessDenied, the file unchanged,
//                   logged once.
//   checkSettingsPassword (password) -> bool: whether it is the stored settings password (compared
//                   with its salted hash in constant time), for any user.
//
// Every password these calls and SharedSettings::setValues check goes through the one gate
// (SettingsPasswordGate.h), which makes each user's wrong tries wait and answers its tries in turn;
// a try beyond those a user may have waiting is refused with hx_AccessDenied. Neither the given
// password nor its hash is ever logged.
//
// Runs on the service server's thread, which owns the store and the gate.
#pragma once

#include "domainmodel/impl/private/RemoteHostSettings.h"

#include <memory>

namespace service {
class IPC_ServiceServer;
} // namespace service

namespace application::dm {
class SettingsPasswordGate;
}

namespace application::dm::RemoteHostSettingsCalls {

inline constexpr char const* cValues = "RemoteHostSettings::values";
inline constexpr char const* cSetStringValue = "RemoteHostSettings::setStringValue";
inline constexpr char const* cCheckSettingsPassword = "RemoteHostSettings::checkSettingsPassword";

void serve(::service::IPC_ServiceServer& server, SmartPtr<RemoteHostSettings> const& store,
    std::shared_ptr<SettingsPasswordGate> const& gate);

} // namespace application::dm::RemoteHostSettingsCalls
