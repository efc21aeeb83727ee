// application::dm::SettingsPasswordGate: the root service's one check of a caller's settings
// password, shared by every call that asks for it (checkSettingsPassword, setStringValue,
// SharedSettings::setValues), so that one wait per caller's user slows them all alike.
//
// Per user id: after a wrong try the next try of that user is answered no earlier than
// cFirstWaitMs later, the wait doubling with each further wrong try up to cLongestWaitMs; a right
// one ends the waits. Tries that come meanwhile wait their turn in the order they came, at most
// cMaxWaitingTries per user; one beyond is refused at once. Other users are not held up.
//
// The digest (see ::service::SettingsPassword) is worked out in the thread pool, one try of a user
// at a time, so the service's thread stays free for every other caller while it runs; the answer
// comes back on that thread. Neither the password nor the stored hash is ever logged.
//
// Made with make_shared on the service server's thread, which owns the store; check() runs there
// (checked in debug builds), and so do the verdicts. A verdict due after the gate went never comes.
#pragma once

#include "domainmodel/impl/private/RemoteHostSettings.h"

#include "delegate/SmartPtr.h"
#include "policies/CallPolicy.h"
#include "threading/Thread.h"
#include "time/OneShotTimer.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace application::dm {

class SettingsPasswordGate : public std::enable_shared_from_this<SettingsPasswordGate>, public hx::SingleThreadPolicy {
public:
    static constexpr uint32_t cFirstWaitMs = 1000;
    static constexpr uint32_t cLongestWaitMs = 30000;
    static constexpr size_t cMaxWaitingTries = 16;

    using Verdict = std::function<void(bool matches)>;

    // `firstWaitMs`: the wait after a first wrong try (tests that are not about the waits shorten it).
    explicit SettingsPasswordGate(SmartPtr<RemoteHostSettings> const& store, uint32_t firstWaitMs = cFirstWaitMs);
    ~SettingsPasswordGate() override;
    SettingsPasswordGate(SettingsPasswordGate const&) = delete;
    SettingsPasswordGate& operator=(SettingsPasswordGate const&) = delete;

    // Whether `password` is the stored settings password, for a caller of user `uid`, answered in
    // that user's turn through `verdict`; with that user's waiting places taken, `refused` at once
    // instead (logged). Exactly one of them is called, on this thread, never inside this call.
    void check(uint32_t uid, std::string const& password, Verdict const& verdict, std::function<void()> const& refused);

private:
    using Clock = std::chrono::steady_clock;
    struct Try {
        std::string password;
        Verdict verdict;
    };
    struct Caller {
        uint32_t wrongTries = 0;
        Clock::time_point notBefore;
        std::deque<Try> waiting;
        bool digestUnderWay = false;
        hx::time::OneShotTimer timer;
    };

    void answerDue(uint32_t uid);
    void onDigest(uint32_t uid, bool matches, Verdict const& verdict);

    SmartPtr<RemoteHostSettings> mStore;
    uint32_t const mFirstWaitMs;
    SmartPtr<hx::threading::ThreadInfo> mHome;
    std::map<uint32_t, Caller> mCallers;
};

} // namespace application::dm
