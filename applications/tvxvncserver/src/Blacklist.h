// Addresses that guessed wrong passwords: 5 failures within a minute refuse the address for a
// while, 10 s at first and twice as long after each later round of failures, up to an hour. A
// correct password forgives the address. Times are steady-clock milliseconds, given by the caller.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vncserver {

class Blacklist {
public:
    static constexpr int cFailuresAllowed = 5;
    static constexpr int64_t cWindowMs = 60000;
    static constexpr int64_t cFirstBlockMs = 10000;
    static constexpr int64_t cLongestBlockMs = 3600000;

    // Remaining refusal of that address, 0 when it may try.
    int64_t blockedFor(std::string const& address, int64_t now) const;
    void failed(std::string const& address, int64_t now);
    void succeeded(std::string const& address);
    // Forgets entries that neither block nor count any more: the table holds no stale addresses.
    void prune(int64_t now);

private:
    struct Entry {
        int failures = 0;
        int64_t firstFailure = 0;
        int64_t blockedUntil = 0;
        int64_t nextBlock = cFirstBlockMs;
    };
    std::map<std::string, Entry> mEntries;
};

} // namespace vncserver
