// service::block_device::BasicActionTracker: the transactions a master proxy has sent on and not
// yet seen ended, each with its kind and the requesters waiting for it (RequestRecord). A kind
// index finds the pending transactions of one kind without scanning them all. Nothing expires:
// an entry leaves when an event ends it, when its last requester is removed, or on clear().
// Every operation takes the tracker's own recursive lock; callers that hold an object lock take
// this one second.
#pragma once

#include "threading/Lockable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace service::block_device {

class ObjectProxyLCI;

// One requester of a pending transaction.
struct RequestRecord {
    uint64_t mTimeMs = 0;
    // Null once the requester has been removed.
    ObjectProxyLCI* mRequester = nullptr;
    int mRequesterId = -1;
};

template <class Record, class Id> class BasicActionTracker : public hx::threading::Lockable {
public:
    // The kind of a transaction and its requesters.
    using Actions = std::pair<Id, std::vector<Record>>;

    // Appends the record to transaction `transactionId`, made with `kind` when it is new; a
    // transaction keeps the kind it was made with.
    void insert(Id const& kind, int transactionId, Record const& record)
    {
        hx::threading::ScopedLock lock(this);
        Id const id = Id(transactionId);
        auto entry = mActions.find(id);
        if (entry == mActions.end()) {
            entry = mActions.emplace(id, Actions(kind, {})).first;
            mByKind.emplace(kind, entry);
        }
        entry->second.second.push_back(record);
    }

    // Whether a transaction of `kind` is pending; `highest` becomes the highest such id.
    bool has(Id& highest, Id const& kind) const
    {
        hx::threading::ScopedLock lock(this);
        auto range = mByKind.equal_range(kind);
        if (range.first == range.second)
            return false;
        Id found = range.first->second->first;
        for (auto it = range.first; it != range.second; ++it)
            found = std::max(found, it->second->first);
        highest = found;
        return true;
    }

    // A copy of the transaction's entry; false when there is none.
    bool getActions(Actions& out, Id transactionId) const
    {
        hx::threading::ScopedLock lock(this);
        auto entry = mActions.find(transactionId);
        if (entry == mActions.end())
            return false;
        out.first = entry->second.first;
        out.second = entry->second.second;
        return true;
    }

    // The transaction's entry, taken out of the tracker; false when there is none.
    bool swapActions(Actions& out, Id transactionId)
    {
        hx::threading::ScopedLock lock(this);
        auto entry = mActions.find(transactionId);
        if (entry == mActions.end())
            return false;
        out.first = entry->second.first;
        out.second.swap(entry->second.second);
        eraseAction(transactionId);
        return true;
    }

    bool eraseAction(Id transactionId)
    {
        hx::threading::ScopedLock lock(this);
        auto entry = mActions.find(transactionId);
        if (entry == mActions.end())
            return false;
        eraseIndex(entry);
        mActions.erase(entry);
        return true;
    }

    // Clears the requester of each of `requester`'s records (those with an id in `ids`, or all of
    // them without a set), kinds in order. Transactions left with no requester go; their ids join
    // `orphans` when given. Answers the number of records cleared.
    size_t eraseActions(ObjectProxyLCI* requester, std::set<int> const* ids, std::set<int>* orphans)
    {
        hx::threading::ScopedLock lock(this);
        size_t removed = 0;
        for (auto it = mByKind.begin(); it != mByKind.end();) {
            auto entry = it->second;
            bool waited = false;
            for (Record& record : entry->second.second) {
                if (record.mRequester == requester && requester != nullptr
                    && (ids == nullptr || ids->count(record.mRequesterId) != 0)) {
                    record.mRequester = nullptr;
                    ++removed;
                }
                waited = waited || record.mRequester != nullptr;
            }
            if (waited) {
                ++it;
                continue;
            }
            if (orphans)
                orphans->insert(int(entry->first));
            it = mByKind.erase(it);
            mActions.erase(entry);
        }
        return removed;
    }

    void clear()
    {
        hx::threading::ScopedLock lock(this);
        mByKind.clear();
        mActions.clear();
    }

private:
    using ActionMap = std::map<Id, Actions>;

    void eraseIndex(typename ActionMap::iterator entry)
    {
        auto range = mByKind.equal_range(entry->second.first);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == entry) {
                mByKind.erase(it);
                return;
            }
        }
    }

    ActionMap mActions;
    std::multimap<Id, typename ActionMap::iterator> mByKind;
};

} // namespace service::block_device
