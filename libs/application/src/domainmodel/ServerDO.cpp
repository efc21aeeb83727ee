#include "domainmodel/ServerDO.h"

#include "domainmodel/DistributedDO_Base.h"

#include "FullLog.h"
#include "basic_service.h"
#include "mem/MemoryAtomList.h"
#include "presentation/JsonBytes.h"
#include "presentation/JsonMessage.h"
#include "presentation/LogText.h"

namespace application::dm {

namespace {

std::string replaceAll(std::string text, std::string const& from, std::string const& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string const cTilde = "~";
std::string const cEscapedTilde = "{TILDE}";

} // namespace

std::string escape(std::string const& text)
{
    return replaceAll(text, cTilde, cEscapedTilde);
}

ServerDO::~ServerDO() = default;

void ServerDO::setKey(std::string const& key, std::string const& value)
{
    checkThread("ServerDO::setKey");
    auto const found = mValues.find(key);
    if (found != mValues.end() && found->second == value)
        return;
    mChangedKeys.insert(key);
    mErasedKeys.erase(key);
    mValues[key] = value;
    ++mTransaction;
    notifyChange();
}

void ServerDO::setKey(std::string const& key, SmartPtr<DistributedDO_Base> const& object)
{
    checkThread("ServerDO::setKey");
    setKey(key, object->getAddr());
}

void ServerDO::setLifecycle(std::string const& key, KeyProperty property)
{
    checkThread("ServerDO::setLifecycle");
    auto const found = mLifecycles.find(key);
    if (found == mLifecycles.end()) {
        mLifecycles.emplace(key, property);
        if (property == Expiring)
            mLifecycleChangedKeys.insert(key);
    } else if (found->second == property) {
        return;
    } else {
        found->second = property;
        mLifecycleChangedKeys.insert(key);
    }
    notifyChange();
}

void ServerDO::setPersistantKey(std::string const& key, std::string const& value)
{
    checkThread("ServerDO::setPersistantKey");
    setKey(key, value);
    setLifecycle(key, Persistent);
}

void ServerDO::setPersistantKey(std::string const& key, SmartPtr<DistributedDO_Base> const& object)
{
    checkThread("ServerDO::setPersistantKey");
    setKey(key, object);
    setLifecycle(key, Persistent);
}

void ServerDO::setExpiringKey(std::string const& key, std::string const& value)
{
    checkThread("ServerDO::setExpiringKey");
    setKey(key, value);
    setLifecycle(key, Expiring);
}

void ServerDO::setExpiringKey(std::string const& key, SmartPtr<DistributedDO_Base> const& object)
{
    checkThread("ServerDO::setExpiringKey");
    setKey(key, object);
    setLifecycle(key, Expiring);
}

void ServerDO::eraseKey(std::string const& key)
{
    checkThread("ServerDO::eraseKey");
    auto const lifecycle = mLifecycles.find(key);
    if (lifecycle != mLifecycles.end()) {
        // The store must also forget that the key goes at logoff: that is a change to push.
        if (lifecycle->second == Expiring && mLifecycleChangedKeys.insert(key).second) {
            ++mTransaction;
            notifyChange();
        }
        mLifecycles.erase(lifecycle);
    }
    size_t const removed = mChangedKeys.erase(key) + mValues.erase(key);
    if (removed == 0)
        return;
    mErasedKeys.insert(key);
    ++mTransaction;
    notifyChange();
}

void ServerDO::setPersistantValues(Values const& values)
{
    checkThread("ServerDO::setPersistantValues");
    for (auto const& [key, value] : values)
        setPersistantKey(key, value);
}

std::string ServerDO::get(std::string const& key) const
{
    checkThread("ServerDO::get");
    auto const found = mValues.find(key);
    return found == mValues.end() ? std::string() : found->second;
}

ServerDO::Keys ServerDO::get() const
{
    checkThread("ServerDO::get");
    Keys keys;
    for (auto const& pair : mValues)
        keys.push_back(pair.first);
    return keys;
}

bool ServerDO::has_w_pattern(std::string pattern) const
{
    checkThread("ServerDO::has_w_pattern");
    for (auto const& pair : mValues)
        if (hx::basic_service::EqualsWildcard(pair.first, pattern))
            return true;
    return false;
}

std::string ServerDO::get_w_pattern(std::string const& pattern) const
{
    checkThread("ServerDO::get_w_pattern");
    for (auto const& [key, value] : mValues)
        if (hx::basic_service::EqualsWildcard(key, pattern))
            return value;
    return std::string();
}

std::string ServerDO::compressedText(std::string const& json)
{
    hx::mem::MemoryAtomList const bytes(json.data(), static_cast<uint32_t>(json.size()));
    sl::JsonMessage message;
    message.WriteBinary(bytes);
    return message.asCompactString();
}

std::optional<std::string> ServerDO::uncompressedText(std::string const& text, unsigned maxBytes)
{
    std::string packed;
    if (!readJson(text, [&](sl::Message& message) { message.ReadString(packed); }))
        return std::nullopt;
    hx::mem::MemoryAtomList bytes;
    if (!sl::bytesFromJsonText(packed, bytes, maxBytes))
        return std::nullopt;
    std::string json;
    bytes.peek(json);
    return json;
}

void ServerDO::onValueDoesNotRead(std::string const& key) const
{
    checkThread("ServerDO::onValueDoesNotRead");
    HX_LOG(LogWarning) << "server object " << sl::textForLog(getIdentity()) << ": the value of " << sl::textForLog(key)
                       << " does not read; left as it was" << std::endl;
}

ServerDO::Values ServerDO::getPersistantValues() const
{
    checkThread("ServerDO::getPersistantValues");
    Values persistent;
    for (auto const& [key, value] : mValues) {
        auto const lifecycle = mLifecycles.find(key);
        if (lifecycle == mLifecycles.end() || lifecycle->second == Persistent)
            persistent.emplace(key, value);
    }
    return persistent;
}

void ServerDO::combine(Values const& values, std::string const& /*version*/)
{
    checkThread("ServerDO::combine");
    Values const earlier = mValues;
    mValues = values;
    for (std::string const& key : mChangedKeys) {
        auto const found = earlier.find(key);
        if (found != earlier.end())
            mValues[key] = found->second;
    }
    for (std::string const& key : mErasedKeys)
        mValues.erase(key);
    for (auto lifecycle = mLifecycles.begin(); lifecycle != mLifecycles.end();)
        lifecycle = mValues.count(lifecycle->first) ? std::next(lifecycle) : mLifecycles.erase(lifecycle);
    if (mValues != earlier)
        notifyChange();
}

void ServerDO::appendPendingTransactions(Values& values, Keys& erased, Keys& lifecycleChanged) const
{
    checkThread("ServerDO::appendPendingTransactions");
    for (std::string const& key : mChangedKeys)
        values.emplace(key, get(key));
    lifecycleChanged.insert(lifecycleChanged.end(), mLifecycleChangedKeys.begin(), mLifecycleChangedKeys.end());
    erased.insert(erased.end(), mErasedKeys.begin(), mErasedKeys.end());
}

void ServerDO::appendExpiringKeyValues(Values& values, Keys& keys) const
{
    checkThread("ServerDO::appendExpiringKeyValues");
    for (auto const& [key, property] : mLifecycles)
        if (property == Expiring) {
            values.emplace(key, get(key));
            keys.push_back(key);
        }
}

void ServerDO::clearTransactions(uint32_t transaction)
{
    checkThread("ServerDO::clearTransactions");
    if (currentTransaction() != transaction)
        return;
    mChangedKeys.clear();
    mErasedKeys.clear();
    mLifecycleChangedKeys.clear();
}

void ServerDO::addState(uint32_t bits)
{
    checkThread("ServerDO::addState");
    setSyncState(mSyncState | bits);
}

void ServerDO::removeState(uint32_t bits)
{
    checkThread("ServerDO::removeState");
    setSyncState(mSyncState & ~bits);
}

void ServerDO::setSyncState(uint32_t state)
{
    checkThread("ServerDO::setSyncState");
    if (state == mSyncState)
        return;
    mSyncState = state;
    notifyChange();
}

std::string ServerDO::unescape(std::string const& text)
{
    return replaceAll(text, cEscapedTilde, cTilde);
}

std::string ServerDO::createKey(std::string const& a)
{
    return escape(a);
}

std::string ServerDO::createKey(std::string const& a, std::string const& b)
{
    return escape(a) + cKeySplitChar + escape(b);
}

std::string ServerDO::createKey(std::string const& a, std::string const& b, std::string const& c)
{
    return createKey(a, b) + cKeySplitChar + escape(c);
}

ServerDO::Keys ServerDO::splitKey(std::string const& key)
{
    Keys parts;
    size_t start = 0;
    while (start <= key.size()) {
        size_t end = key.find(cKeySplitChar, start);
        if (end == std::string::npos)
            end = key.size();
        std::string part = key.substr(start, end - start);
        size_t const first = part.find_first_not_of(" \r\n\t");
        if (first != std::string::npos) {
            size_t const last = part.find_last_not_of(" \r\n\t");
            parts.push_back(unescape(part.substr(first, last - first + 1)));
        }
        start = end + 1;
    }
    return parts;
}

std::string ServerDO::partFromKey(std::string const& key, size_t n)
{
    return splitKey(key).at(n);
}

} // namespace application::dm
