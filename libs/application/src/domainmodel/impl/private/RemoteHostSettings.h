// application::dm::RemoteHostSettings: the remote host's machine-wide settings (access password,
// settings-password switch and password, remote-access switch, Print-key switch), one INI file in
// the system-scope INI folder (the machine's folder), keys "remotehost/<name>". It stores the
// texts it is given; the settings object gives the keys meaning, defaults and scrambling.
//
// The file holds secrets, so it is the writing process's own and 0600, its folder 0755: root (the
// service, an elevated run) reads and writes it directly; a user's process never opens it. Writes
// go to disk at once; a write the system refuses is logged once, with the file's name.
//
// Bound to the thread that creates it (the main thread); each setValue posts one change
// notification, and a burst of writes before it runs gives one.
#pragma once

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "policies/CallPolicy.h"

#include <QVariant>

#include <functional>
#include <memory>
#include <string>

class SettingsPersister;

namespace application::dm {

class RemoteHostSettings : public hx::smart_ptr::Obj,
                           public hx::delegate::CallBack,
                           public hx::delegate::Observable,
                           public hx::SingleThreadPolicy {
public:
    // The store over the file itself, for a process that runs as root.
    static SmartPtr<RemoteHostSettings> createWithoutIPC_Support();

    ~RemoteHostSettings() override;

    // Stores the value's text ("true"/"false" for a boolean), then notifies.
    void setValue(std::string const& key, QVariant const& value);
    // Stores the text; `done` gets "[]" after the write, `failed` hx_AccessDenied when the system
    // refused it (logged here). Never notifies.
    void setStringValue(std::string const& key, std::string const& text,
        std::function<void(std::string const&)> const& done = {}, std::function<void(hx::ErrorID)> const& failed = {});

    std::string valueAsString(std::string const& key, std::string const& defaultValue) const;
    bool valueAsBool(std::string const& key, bool defaultValue) const;
    bool hasValue(std::string const& key) const;
    std::string fileName() const;
    // Removes every key; a refusal is logged.
    void clear();

private:
    RemoteHostSettings();
    void setUp();
    // Makes the file owner-only before the first text reaches it and writes through; a refusal
    // is logged with `what` was being done.
    bool writeThrough(std::string const& what, std::function<void()> const& change);

    std::shared_ptr<SettingsPersister> mStore;
};

} // namespace application::dm
