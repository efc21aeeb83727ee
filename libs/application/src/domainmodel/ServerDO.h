// application::dm::ServerDO: the base of domain objects kept as one entry of the server's
// key-value store, a map of string keys to string values under the object's identity. Derived
// classes keep each property under a key of their own; collections use keys of several parts
// joined by "~" (createKey, splitKey).
//
// Local writes and erases are pending until the store confirms them: every change of a value and
// every erase moves the transaction number on, the observer pushes the pending sets and confirms
// them with clearTransactions(t), which empties them only when nothing changed since push t. A
// merge of the server's state (combine) keeps pending local writes and erases, so a late server
// state never undoes a change the store has not yet seen.
//
// Values are kept as the JSON text of their form (StoredForm.h): getAsValue reads one back,
// setPersistantKeyAsCompressedValue and getAsUncompressedValue keep a large one deflated. Any
// holder may write the keys, so a text that does not read changes nothing and is told to
// onValueDoesNotRead, which each class answers with its own line.
//
// Sync-state bits: 1 data received, 2 subscription live; 3 is in sync. The observer and the
// repository set them; a cached object without bit 1 is stale.
//
// Bound to the domain model's thread like every domain object; no lock. Change notifications are
// posted, so observers run after the writing call has returned.
#pragma once

#include "basic_service.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/StoredForm.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace application::service {
class ObserveServerObj;
}

namespace application::dm {

class DistributedDO_Base;

// `text` with every "~" written "{TILDE}"; a "{TILDE}" already there stays.
std::string escape(std::string const& text);

class ServerDO : public DomainObjectTraits<DomainObjectBehaviour::ServerObject>, public hx::delegate::CallBack {
public:
    enum KeyProperty : uint32_t {
        Expiring = 0, // removed from the entry when the writing client logs off
        Persistent = 1,
    };
    enum SyncState : uint32_t {
        DataReceived = 1,
        Subscribed = 2,
    };
    using Values = std::map<std::string, std::string>;
    using Keys = std::deque<std::string>;

    static constexpr char cKeySplitChar = '~';

    ServerDO() = default;
    ~ServerDO() override;

    void setKey(std::string const& key, std::string const& value);
    // Refers to a distributed object by its address; `object` is not empty.
    void setKey(std::string const& key, SmartPtr<DistributedDO_Base> const& object);
    void setLifecycle(std::string const& key, KeyProperty property);
    virtual void setPersistantKey(std::string const& key, std::string const& value);
    virtual void setPersistantKey(std::string const& key, SmartPtr<DistributedDO_Base> const& object);
    virtual void setExpiringKey(std::string const& key, std::string const& value);
    virtual void setExpiringKey(std::string const& key, SmartPtr<DistributedDO_Base> const& object);
    virtual void eraseKey(std::string const& key);
    // setPersistantKey for each pair, in key order.
    void setPersistantValues(Values const& values);

    // Empty when absent.
    std::string get(std::string const& key) const;
    // Every key, in key order.
    Keys get() const;
    // "*" any run, "?" one character.
    bool has_w_pattern(std::string pattern) const;
    // The value of the first matching key in key order; empty when none matches.
    std::string get_w_pattern(std::string const& pattern) const;
    // The keys without a lifecycle entry or with a persistent one.
    Values getPersistantValues() const;

    // The value under `key` read into `out`, which stays as it was when the key is absent or its
    // text does not read.
    template <class T> T& getAsValue(T& out, std::string const& key) const;
    // The same, with `fallback` for an absent key.
    template <class T> T& getAsValue(T& out, std::string const& key, T const& fallback) const;
    // A new object of its own form read from the text under `key`; empty when the key is absent or
    // the text does not read.
    template <class T> SmartPtr<T> getAsValue(std::string const& key) const;
    // Such an object for every key that matches `pattern` ("*" any run, "?" one character), in key
    // order; a text that does not read is left out.
    template <class T> std::vector<SmartPtr<T>> getAsValues(std::string const& pattern) const;
    // The value's JSON text, deflated and base64-coded as one binary item of a JSON message
    // (compressedText), written as a persistent key.
    template <class T> void setPersistantKeyAsCompressedValue(std::string const& key, T const& value);
    // The value read back from that form: a new object for a value of its own form, else an
    // optional one; none when the key is absent, the text does not read or inflates to more than
    // `maxBytes`.
    template <class T> auto getAsUncompressedValue(std::string const& key, unsigned maxBytes) const;
    static std::string compressedText(std::string const& json);
    // The JSON text that `text` inflates to within `maxBytes`; none when it does not.
    static std::optional<std::string> uncompressedText(std::string const& text, unsigned maxBytes);

    // False for objects that read the entry once per subscription and then unsubscribe.
    virtual bool subscribingServerChanges() const { return true; }
    // Merges the server's state; pending local writes and erases win. `version` is not compared.
    virtual void combine(Values const& values, std::string const& version);
    virtual uint32_t currentTransaction() const { return mTransaction; }
    bool changesNotYetSent() const { return mSentTransaction != currentTransaction(); }
    // Inserts the pending writes (a key already in `values` keeps its value there) and appends the
    // pending erases and lifecycle changes.
    void appendPendingTransactions(Values& values, Keys& erased, Keys& lifecycleChanged) const;
    // Inserts each expiring key with its value and appends it to `keys`.
    void appendExpiringKeyValues(Values& values, Keys& keys) const;
    // Empties the pending sets when `transaction` is the current one.
    void clearTransactions(uint32_t transaction);

    uint32_t syncState() const { return mSyncState; }
    void addState(uint32_t bits);
    void removeState(uint32_t bits);
    void setSyncState(uint32_t state);

    static std::string unescape(std::string const& text);
    static std::string createKey(std::string const& a);
    static std::string createKey(std::string const& a, std::string const& b);
    static std::string createKey(std::string const& a, std::string const& b, std::string const& c);
    // Cut at every "~", each part trimmed of " \r\n\t", empty parts dropped, each unescaped.
    static Keys splitKey(std::string const& key);
    // Part n of splitKey(key); n must be below the number of parts.
    static std::string partFromKey(std::string const& key, size_t n);

protected:
    // The text under `key` did not read as the value asked for: a warning with the object and the
    // key. Classes whose values have names of their own tell it their way.
    virtual void onValueDoesNotRead(std::string const& key) const;

    // The observer records the transaction of its last push here.
    friend class application::service::ObserveServerObj;

    std::set<std::string> mChangedKeys;
    std::set<std::string> mErasedKeys;
    std::set<std::string> mLifecycleChangedKeys;
    std::map<std::string, KeyProperty> mLifecycles;
    Values mValues;
    uint32_t mTransaction = 0;
    uint32_t mSentTransaction = 0;
    uint32_t mSyncState = 0;
};

template <class T> T& ServerDO::getAsValue(T& out, std::string const& key) const
{
    auto const stored = mValues.find(key);
    if (stored != mValues.end() && !readValue(stored->second, out))
        onValueDoesNotRead(key);
    return out;
}

template <class T> T& ServerDO::getAsValue(T& out, std::string const& key, T const& fallback) const
{
    if (mValues.count(key) == 0) {
        out = fallback;
        return out;
    }
    return getAsValue(out, key);
}

template <class T> SmartPtr<T> ServerDO::getAsValue(std::string const& key) const
{
    auto const stored = mValues.find(key);
    if (stored == mValues.end())
        return {};
    SmartPtr<T> read = readObject<T>(stored->second);
    if (!read)
        onValueDoesNotRead(key);
    return read;
}

template <class T> std::vector<SmartPtr<T>> ServerDO::getAsValues(std::string const& pattern) const
{
    std::vector<SmartPtr<T>> values;
    for (auto const& [key, text] : mValues)
        if (hx::basic_service::EqualsWildcard(key, pattern))
            if (SmartPtr<T> read = getAsValue<T>(key))
                values.push_back(std::move(read));
    return values;
}

template <class T> void ServerDO::setPersistantKeyAsCompressedValue(std::string const& key, T const& value)
{
    setPersistantKey(key, compressedText(valueText(value)));
}

template <class T> auto ServerDO::getAsUncompressedValue(std::string const& key, unsigned maxBytes) const
{
    using Read = std::conditional_t<cWritesItself<T>, SmartPtr<T>, std::optional<T>>;
    auto const stored = mValues.find(key);
    if (stored == mValues.end())
        return Read();
    std::optional<std::string> const json = uncompressedText(stored->second, maxBytes);
    Read read;
    if constexpr (cWritesItself<T>) {
        read = json ? readObject<T>(*json) : SmartPtr<T>();
    } else {
        T value {};
        if (json && readValue(*json, value))
            read = std::move(value);
    }
    if (!read)
        onValueDoesNotRead(key);
    return read;
}

// A server object that reads its entry once per subscription: its observer unsubscribes after each
// delivery, so afterwards only this process's own writes change it.
class NotSubscribingServerDO : public ServerDO {
public:
    bool subscribingServerChanges() const override { return false; }
};

} // namespace application::dm
