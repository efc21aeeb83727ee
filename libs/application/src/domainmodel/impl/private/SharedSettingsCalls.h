// The all-users values a user's process writes through the root service, beside the remote host's
// settings calls (RemoteHostSettingsCalls.h), on the service's local IPC server:
//
//   setValues  ({key: text}, settings password) -> (): writes the all-users keys the settings
//              dialogs and the start-up write. The proxy records and the server's passphrase go to
//              the machine's secrets (AllUsersSecrets, 0600), the others to the all-users file
//              (0644). An empty text removes the key. Taken from root or the console session's user
//              only, for these keys only, and from a caller other than root only while
//              "settingsPasswordRequested" is false or with the settings password, checked by the
//              gate the remote host's calls share (SettingsPasswordGate.h); else hx_AccessDenied,
//              nothing written, logged once. A file the system refuses to write is logged by the
//              service and answered hx_CouldNotWriteFile. Values are never logged.
//
// The service side runs on the service server's thread; the caller's side on the thread of its
// IPC client.
#pragma once

#include "domainmodel/impl/private/RemoteHostSettings.h"

#include "ErrorID.h"
#include "delegate/SmartPtr.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace service {
class IPC_ClientService;
class IPC_ServiceServer;
} // namespace service

namespace application::dm {
class SettingsPasswordGate;
}

namespace application::dm::SharedSettings {

inline constexpr char const* cSetValues = "SharedSettings::setValues";

using Values = std::map<std::string, std::string>;

// Whether the call takes `key`, and whether its text belongs in the machine's secrets.
bool isSharedKey(std::string const& key);
bool isSecretKey(std::string const& key);

// Writes `values` directly, as root does: every key must be one the call takes. NoError, or
// hx_CouldNotWriteFile once a file refused its keys (logged).
hx::ErrorID writeValues(Values const& values);

// The service's side; `remoteHost` is the store that says whether a settings password is asked,
// `gate` the check of that password.
void serve(::service::IPC_ServiceServer& server, SmartPtr<RemoteHostSettings> const& remoteHost,
    std::shared_ptr<SettingsPasswordGate> const& gate);

// The caller's side: `done` after the service wrote, `failed` with its error otherwise.
void setValues(::service::IPC_ClientService& client, Values const& values, std::string const& settingsPassword,
    std::function<void()> const& done, std::function<void(hx::ErrorID)> const& failed);

} // namespace application::dm::SharedSettings
