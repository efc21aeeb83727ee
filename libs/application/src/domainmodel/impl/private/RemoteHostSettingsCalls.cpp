#include "domainmodel/impl/private/RemoteHostSettingsCalls.h"

#include "FullLog.h"
#include "process/IPC_ServiceServer.h"
#include "rpc/ArgCoding.h"

#include <set>

namespace application::dm::RemoteHostSettingsCalls {
namespace {

constexpr char const* cAccessPasswordKey = "remotehost/computerAccessPassword";
constexpr char const* cPasswordRequestedKey = "remotehost/settingsPasswordRequested";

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

} // namespace

void serve(::service::IPC_ServiceServer& server, SmartPtr<RemoteHostSettings> const& store)
{
    server.registerCall<>(cValues,
        [store](
            uint32_t uid, ::service::middleware::OnResult const& onResult, ::service::middleware::OnFailure const&) {
            std::map<std::string, std::string> values = store->values();
            values.erase(RemoteHostSettings::cSettingsPasswordKey);
            if (uid != 0)
                values.erase(cAccessPasswordKey);
            onResult(::service::middleware::encodeArgs(values));
        });
    server.registerCall<std::string, std::string, std::string>(cSetStringValue,
        [store](uint32_t uid, std::string const& key, std::string const& text, std::string const& password,
            ::service::middleware::OnResult const& onResult, ::service::middleware::OnFailure const& onFailure) {
            if (!isRemoteHostKey(key)) {
                HX_LOG(LogError) << "[RemoteHostSettings] refused user " << uid << " the key '" << key << "'"
                                 << std::endl;
                onFailure(hx::hx_AccessDenied);
                return;
            }
            if (uid != 0 && store->valueAsBool(cPasswordRequestedKey, false)
                && !store->settingsPasswordMatches(password)) {
                HX_LOG(LogError) << "[RemoteHostSettings] refused user " << uid << " a change of '" << key
                                 << "': not the settings password" << std::endl;
                onFailure(hx::hx_AccessDenied);
                return;
            }
            // The service's own observers of the store learn of the change as of one of their own.
            store->setStringValue(
                key, text,
                [store, onResult](std::string const&) {
                    store->notifyChange();
                    onResult(::service::middleware::encodeArgs());
                },
                onFailure);
        });
}

} // namespace application::dm::RemoteHostSettingsCalls
