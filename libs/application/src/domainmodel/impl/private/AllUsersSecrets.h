// application::dm::AllUsersSecrets: the INI file beside the all-users settings file for the
// machine's values that must not be readable by every user: the server address's passphrase and
// the proxy records that carry logins ("anonymous_network", "shared_login"). The all-users file
// stays 0644 for all to read; this one is its writer's only (0600, folder 0755). Root (the
// service, an elevated run) reads and writes it; a user's process on a machine with the service
// installed finds it unreadable, reads the defaults and does not try to read it again. Each write
// goes to disk at once; a write the system refuses is logged once.
//
// Belongs to the thread that creates it (the main thread), checked in debug builds.
#pragma once

#include "policies/CallPolicy.h"

#include <memory>
#include <string>

class SettingsPersister;

namespace application::dm {

class AllUsersSecrets : public hx::SingleThreadPolicy {
public:
    // Opens the file in the system-scope INI folder, in the maker's organisation folder.
    AllUsersSecrets();
    ~AllUsersSecrets();

    std::string fileName() const;
    bool hasValue(std::string const& key) const;
    std::string valueAsString(std::string const& key, std::string const& defaultValue) const;
    // Whether the file took the change; a refusal is logged.
    bool setValue(std::string const& key, std::string const& text);
    bool remove(std::string const& key);
    // Reloads what other processes wrote.
    void sync();

private:
    bool writeThrough(std::string const& what, std::string const& key, std::string const* text);
    void noteWhetherRefused();

    std::shared_ptr<SettingsPersister> mStore;
    // The file exists and this process may not read it.
    bool mRefused = false;
};

} // namespace application::dm
