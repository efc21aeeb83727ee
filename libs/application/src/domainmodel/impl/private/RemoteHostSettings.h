// application::dm::RemoteHostSettings: the remote host's machine-wide settings (access password,
// settings-password switch and password, remote-access switch, Print-key switch), one INI file in
// the system-scope INI folder (the machine's folder), keys "remotehost/<name>". It stores the
// texts it is given; the settings object gives the keys meaning, defaults and scrambling.
//
// The file holds secrets, so it is the writing process's own and 0600, its folder 0755: root (the
// service, an elevated run) reads and writes it directly; a user's process never opens it but
// reaches it through the root service's local IPC (see RemoteHostSettingsCalls.h): it reads the
// values the service gives it (no password), kept here and renewed after each write and whenever
// the connection to the service changes, and its writes take the settings password along. Writes
// go to disk at once; a write the system or the service refuses is logged once.
//
// The settings password is kept as a salted hash (::service::SettingsPassword), never as given.
//
// Bound to the thread that creates it (the main thread), checked in debug builds; each setValue
// posts one change notification, and a burst of writes before it runs gives one.
#pragma once

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "policies/CallPolicy.h"

#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <string>

class SettingsPersister;

namespace service {
class IPC_ClientService;
class ServiceRepository;
} // namespace service

namespace application::dm {

class RemoteHostSettings : public hx::smart_ptr::Obj,
                           public hx::delegate::CallBack,
                           public hx::delegate::Observable,
                           public hx::SingleThreadPolicy {
public:
    static constexpr char const* cSettingsPasswordKey = "remotehost/settingsAccessPassword";

    // The store over the file itself, for a process that runs as root.
    static SmartPtr<RemoteHostSettings> createWithoutIPC_Support();
    // For root the same; for any other user the store through the service that `services` reaches.
    static SmartPtr<RemoteHostSettings> createWithIPC_Support(::service::ServiceRepository& services);

    ~RemoteHostSettings() override;

    // Stores the value's text ("true"/"false" for a boolean), then notifies. `settingsPassword` is
    // what the person gave; only a user's process needs it, while the password is requested.
    void setValue(std::string const& key, QVariant const& value, std::string const& settingsPassword = {});
    // Stores the text; `done` gets "[]" after the write, `failed` hx_AccessDenied when the system or
    // the service refused it, or the service's error (logged here). Never notifies.
    void setStringValue(std::string const& key, std::string const& text,
        std::function<void(std::string const&)> const& done = {}, std::function<void(hx::ErrorID)> const& failed = {},
        std::string const& settingsPassword = {});

    std::string valueAsString(std::string const& key, std::string const& defaultValue) const;
    bool valueAsBool(std::string const& key, bool defaultValue) const;
    bool hasValue(std::string const& key) const;
    std::string fileName() const;
    // Reloads what other processes wrote to the file; through the service, asks it for the values.
    void sync();
    // Removes every key; a refusal is logged. Root's only: through the service it is refused.
    void clear();
    // Whether `password` is the stored settings password; root's only (a user's process reads no hash).
    bool settingsPasswordMatches(std::string const& password) const;
    // Whether `password` is the stored settings password, for any user: root compares at once, a
    // user's process asks the service, which answers late after wrong tries (see
    // RemoteHostSettingsCalls.h). `answer` gets the result; `failed` (may be empty) the service's
    // error, logged here. One of them is called, once, on this thread.
    void checkSettingsPassword(std::string const& password, std::function<void(bool)> const& answer,
        std::function<void(hx::ErrorID)> const& failed = {});
    // Every stored key and its text, for the service to hand out.
    std::map<std::string, std::string> values() const;

private:
    RemoteHostSettings();
    void setUp();
    void refreshFromService();
    void onValuesFromService(std::map<std::string, std::string> const& values);
    // Makes the file owner-only before the first text reaches it and writes through; a refusal
    // is logged with `what` was being done.
    bool writeThrough(std::string const& what, std::function<void()> const& change);

    // Exactly one of the two: the file (root) or the service.
    std::shared_ptr<SettingsPersister> mStore;
    SmartPtr<::service::IPC_ClientService> mService;
    // What the service last gave (a user's process).
    std::map<std::string, std::string> mServiceValues;
};

} // namespace application::dm
