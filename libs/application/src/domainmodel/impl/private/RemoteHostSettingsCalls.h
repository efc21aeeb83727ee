// The root service's side of the remote host's settings: the two calls through which a user's
// process reaches the file (see RemoteHostSettings.h), offered on the service's local IPC server.
//
//   values          () -> {key: text}: every stored key but the settings password; the access
//                   password to root only.
//   setStringValue  (key, text, settings password) -> (): one of the five remote-host keys. From a
//                   caller other than root only while "settingsPasswordRequested" is false, or with
//                   the settings password; else hx_AccessDenied, the file unchanged, logged once.
//   checkSettingsPassword (password) -> bool: whether it is the stored settings password (compared
//                   with its salted hash in constant time). After each wrong try of a user the next
//                   one of that user is answered no earlier than 1 s later, the wait doubling with
//                   each further wrong try up to 30 s; a right one ends the waits. Tries that come
//                   meanwhile wait their turn (at most cMaxWaitingTries per user, any beyond are
//                   refused with hx_AccessDenied), so guessing from a script is as slow as by hand.
//                   Neither the given password nor its hash is ever logged.
//
// Runs on the service server's thread, which owns the store and the waits.
#pragma once

#include "domainmodel/impl/private/RemoteHostSettings.h"

#include <cstddef>
#include <cstdint>

namespace service {
class IPC_ServiceServer;
} // namespace service

namespace application::dm::RemoteHostSettingsCalls {

inline constexpr char const* cValues = "RemoteHostSettings::values";
inline constexpr char const* cSetStringValue = "RemoteHostSettings::setStringValue";
inline constexpr char const* cCheckSettingsPassword = "RemoteHostSettings::checkSettingsPassword";
inline constexpr uint32_t cFirstWaitMs = 1000;
inline constexpr uint32_t cLongestWaitMs = 30000;
inline constexpr size_t cMaxWaitingTries = 16;

void serve(::service::IPC_ServiceServer& server, SmartPtr<RemoteHostSettings> const& store);

} // namespace application::dm::RemoteHostSettingsCalls
