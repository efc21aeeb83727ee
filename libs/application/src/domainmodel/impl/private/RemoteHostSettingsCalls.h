// The root service's side of the remote host's settings: the two calls through which a user's
// process reaches the file (see RemoteHostSettings.h), offered on the service's local IPC server.
//
//   values          () -> {key: text}: every stored key but the settings password; the access
//                   password to root only.
//   setStringValue  (key, text, settings password) -> (): one of the five remote-host keys. From a
//                   caller other than root only while "settingsPasswordRequested" is false, or with
//                   the settings password; else hx_AccessDenied, the file unchanged, logged once.
//
// Runs on the service server's thread, which owns the store.
#pragma once

#include "domainmodel/impl/private/RemoteHostSettings.h"

namespace service {
class IPC_ServiceServer;
} // namespace service

namespace application::dm::RemoteHostSettingsCalls {

inline constexpr char const* cValues = "RemoteHostSettings::values";
inline constexpr char const* cSetStringValue = "RemoteHostSettings::setStringValue";

void serve(::service::IPC_ServiceServer& server, SmartPtr<RemoteHostSettings> const& store);

} // namespace application::dm::RemoteHostSettingsCalls
