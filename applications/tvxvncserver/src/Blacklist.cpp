#include "Blacklist.h"

#include <algorithm>

namespace vncserver {

int64_t Blacklist::blockedFor(std::string const& address, int64_t now) const
{
    auto const found = mEntries.find(address);
    if (found == mEntries.end())
        return 0;
    return std::max<int64_t>(0, found->second.blockedUntil - now);
}

void Blacklist::failed(std::string const& address, int64_t now)
{
    Entry& entry = mEntries[address];
    if (entry.failures == 0 || now - entry.firstFailure > cWindowMs) {
        entry.failures = 0;
        entry.firstFailure = now;
    }
    if (++entry.failures < cFailuresAllowed)
        return;
    entry.blockedUntil = now + entry.nextBlock;
    entry.nextBlock = std::min(entry.nextBlock * 2, cLongestBlockMs);
    entry.failures = 0;
}

void Blacklist::succeeded(std::string const& address)
{
    mEntries.erase(address);
}

void Blacklist::prune(int64_t now)
{
    std::erase_if(mEntries, [now](auto const& item) {
        Entry const& entry = item.second;
        // A doubled refusal is kept in mind for as long as it would last.
        return entry.blockedUntil + entry.nextBlock < now && now - entry.firstFailure > cWindowMs;
    });
}

} // namespace vncserver
