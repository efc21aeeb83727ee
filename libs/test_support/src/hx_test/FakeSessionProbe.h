// A session probe with fixed answers, so a test plays any machine (container, logind, greeter,
// another user on the screen), and the scope during which the library asks it instead of the
// system. One test thread sets it up; the library reads it from the threads it asks on.
#pragma once

#include "threading/LogonSession.h"

#include <cstdint>
#include <optional>
#include <string>

namespace hx::test {

struct FakeSessionProbe : threading::SessionProbe {
    bool logind = false;
    bool display = false;
    std::string caller;
    std::string active;
    std::string activeClass = "user";
    std::optional<uint32_t> activeUser; // the user of the active session
    std::optional<uint32_t> audit;

    bool windowServerRunning() override { return display; }
    bool loginManagerRunning() override { return logind; }
    std::string callerSession() override { return caller; }
    std::string activeSeatSession() override { return active; }
    std::string sessionClass(std::string const& session) override { return session == active ? activeClass : "user"; }
    std::optional<uint32_t> sessionUser(std::string const& session) override
    {
        return session == active ? activeUser : std::nullopt;
    }
    std::optional<uint32_t> auditSession() override { return audit; }
};

// The library asks `probe` until the end of the scope, then the system again.
struct ScopedSessionProbe {
    explicit ScopedSessionProbe(threading::SessionProbe* probe) { threading::setSessionProbe(probe); }
    ~ScopedSessionProbe() { threading::setSessionProbe(nullptr); }
    ScopedSessionProbe(ScopedSessionProbe const&) = delete;
    ScopedSessionProbe& operator=(ScopedSessionProbe const&) = delete;
};

} // namespace hx::test
