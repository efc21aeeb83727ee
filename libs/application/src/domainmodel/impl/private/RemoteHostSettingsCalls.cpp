/*
 * Registers the root service's calls on the settings store: giving out the values, writing one,
 * and checking the settings password. A write runs through a fixed chain of tests (known key,
 * root, console user, password switch, password), and the first that settles the matter ends it.
 * The handlers hold the store and the gate by shared ownership, so both live as long as the
 * handlers do.
 */
#include "domainmodel/impl/private/RemoteHostSettingsCalls.h"

#include "domainmodel/impl/private/SettingsPasswordGate.h"

#include "FullLog.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "process/IPC_ServiceServer.h"
#include "rpc/ArgCoding.h"

#include <map>
#include <set>

namespace application::dm::RemoteHostSettingsCalls {
namespace {

constexpr char const* cAccessPasswordKey = "remotehost/computerAccessPassword";
constexpr char const* cPasswordRequestedKey = "remotehost/settingsPasswordRequested";

// The closed list keeps callers from putting other keys into root's file; a new setting must be
// added here before it can be written through the service.
bool isRemoteHostKey(std::string const& key)
{
    static std::set<std::string> const keys = {
        cAccessPasswordKey,
        cPasswordRequestedKey,
        RemoteHostSettings::cSettingsPasswordKey,
        "remotehost/allowRemoteAccess",
        "remotehost/usePrintKeyForSupportRequest",
    };
    return keys.count(key) != 0;
}

// The caller gets the same hx_AccessDenied whatever the reason; `why` goes to the log only.
void refuseRemoteHostChange(
    uint32_t uid, std::string const& key, char const* why, ::service::middleware::OnFailure const& onFailure)
{
    HX_LOG(LogError) << "[RemoteHostSettings] refused user " << uid << " a change of '" << key << "': " << why
                     << std::endl;
    onFailure(hx::hx_AccessDenied);
}

void writeRemoteHostValue(SmartPtr<RemoteHostSettings> const& store, std::string const& key, std::string const& text,
    ::service::middleware::OnResult const& onResult, ::service::middleware::OnFailure const& onFailure)
{
    // The service's own observers of the store learn of the change as of one of their own.
    store->setStringValue(
        key, text,
        [store, onResult](std::string const&) {
            // setStringValue does not notify by itself. This runs only after a successful write,
            // so a refused one wakes nobody.
            store->notifyChange();
            onResult(::service::middleware::encodeArgs());
        },
        onFailure);
}

} // namespace

void serve(::service::IPC_ServiceServer& server, SmartPtr<RemoteHostSettings> const& store,
    std::shared_ptr<SettingsPasswordGate> const& gate)
{
    server.registerCall<>(cValues,
        [store](
            uint32_t uid, ::service::middleware::OnResult const& onResult, ::service::middleware::OnFailure const&) {
            std::map<std::string, std::string> values = store->values();
            // `values` is a copy, so erasing leaves the store untouched. The password hash is
            // withheld even from root.
            values.erase(RemoteHostSettings::cSettingsPasswordKey);
            // In a user's process hasValue is therefore false for this key even when an access
            // password is set.
            if (uid != 0)
                values.erase(cAccessPasswordKey);
            onResult(::service::middleware::encodeArgs(values));
        });
    server.registerCall<std::string, std::string, std::string>(
        cSetStringValue,
        [store, gate](uint32_t uid, std::string const& key, std::string const& text, std::string const& password,
            ::service::middleware::OnResult const& onResult, ::service::middleware::OnFailure const& onFailure) {
            // Stands before the test for root, so root too is held to the list.
            if (!isRemoteHostKey(key)) {
                HX_LOG(LogError) << "[RemoteHostSettings] refused user " << uid << " the key '" << key << "'"
                                 << std::endl;
                onFailure(hx::hx_AccessDenied);
                return;
            }
            if (uid == 0) {
                writeRemoteHostValue(store, key, text, onResult, onFailure);
                return;
            }
            if (!::service::isConsoleUser(uid)) {
                refuseRemoteHostChange(uid, key, "not the console's user", onFailure);
                return;
            }
            // A missing switch counts as off. The switch guards itself: turning it on while it is
            // off needs no password, turning it off again does.
            if (!store->valueAsBool(cPasswordRequestedKey, false)) {
                writeRemoteHostValue(store, key, text, onResult, onFailure);
                return;
            }
            // The verdict may come after this handler has returned, so the callback holds copies
            // of all it needs.
            gate->check(
                uid, password,
                [store, uid, key, text, onResult, onFailure](bool matches) {
                    if (matches)
                        writeRemoteHostValue(store, key, text, onResult, onFailure);
                    else
                        refuseRemoteHostChange(uid, key, "not the settings password", onFailure);
                },
                [onFailure] { onFailure(hx::hx_AccessDenied); });
        },
        true);
    server.registerCall<std::string>(
        cCheckSettingsPassword,
        [gate](uint32_t uid, std::string const& password, ::service::middleware::OnResult const& onResult,
            ::service::middleware::OnFailure const& onFailure) {
            // A wrong password is a result, false, and not a failure.
            gate->check(
                uid, password, [onResult](bool matches) { onResult(::service::middleware::encodeArgs(matches)); },
                [onFailure] { onFailure(hx::hx_AccessDenied); });
        },
        true);
}

} // namespace application::dm::RemoteHostSettingsCalls
