#include "domainmodel/impl/private/RemoteHostSettingsCalls.h"

#include "FullLog.h"
#include "process/IPC_ServiceServer.h"
#include "rpc/ArgCoding.h"
#include "time/OneShotTimer.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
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

// The settings-password tries of each caller's user, answered one after another with the waits
// the header describes. Lives on the service's thread, kept by the registered call.
class PasswordTries {
public:
    explicit PasswordTries(SmartPtr<RemoteHostSettings> const& store)
        : mStore(store)
    {
    }

    void add(uint32_t uid, std::string const& password, ::service::middleware::OnResult const& onResult,
        ::service::middleware::OnFailure const& onFailure)
    {
        Caller& caller = mCallers[uid];
        if (caller.waiting.size() >= cMaxWaitingTries) {
            HX_LOG(LogError) << "[RemoteHostSettings] refused user " << uid
                             << " a settings password try: too many are waiting" << std::endl;
            onFailure(hx::hx_AccessDenied);
            return;
        }
        caller.waiting.push_back({ password, onResult });
        if (!caller.timer.isPending())
            answerDue(uid);
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Try {
        std::string password;
        ::service::middleware::OnResult onResult;
    };
    struct Caller {
        uint32_t wrongTries = 0;
        Clock::time_point notBefore;
        std::deque<Try> waiting;
        hx::time::OneShotTimer timer;
    };

    void answerDue(uint32_t uid)
    {
        Caller& caller = mCallers[uid];
        while (!caller.waiting.empty()) {
            Clock::time_point const now = Clock::now();
            if (now < caller.notBefore) {
                auto const wait = std::chrono::ceil<std::chrono::milliseconds>(caller.notBefore - now);
                caller.timer.start(
                    uint32_t(wait.count()), [this, uid] { answerDue(uid); }, "settings password wait");
                return;
            }
            Try const next = std::move(caller.waiting.front());
            caller.waiting.pop_front();
            bool const matches = mStore->settingsPasswordMatches(next.password);
            if (matches) {
                caller.wrongTries = 0;
            } else {
                uint32_t const waitMs = std::min<uint64_t>(
                    uint64_t(cFirstWaitMs) << std::min<uint32_t>(caller.wrongTries, 5), cLongestWaitMs);
                ++caller.wrongTries;
                caller.notBefore = Clock::now() + std::chrono::milliseconds(waitMs);
                HX_LOG(LogError) << "[RemoteHostSettings] user " << uid << " gave a wrong settings password ("
                                 << caller.wrongTries << " in a row); the next try waits " << waitMs << " ms"
                                 << std::endl;
            }
            next.onResult(::service::middleware::encodeArgs(matches));
        }
    }

    SmartPtr<RemoteHostSettings> mStore;
    std::map<uint32_t, Caller> mCallers;
};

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
    server.registerCall<std::string, std::string, std::string>(
        cSetStringValue,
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
        },
        true);
    auto const tries = std::make_shared<PasswordTries>(store);
    server.registerCall<std::string>(
        cCheckSettingsPassword,
        [tries](uint32_t uid, std::string const& password, ::service::middleware::OnResult const& onResult,
            ::service::middleware::OnFailure const& onFailure) { tries->add(uid, password, onResult, onFailure); },
        true);
}

} // namespace application::dm::RemoteHostSettingsCalls
