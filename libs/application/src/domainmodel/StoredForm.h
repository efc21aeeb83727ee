// The JSON form in which server objects keep a value under one of their keys: an array holding the
// one value as its type description writes it ("[true]", "[[\"a\",\"b\"]]"), and the version
// comparison by which a reader of such a value decides which of its later fields are present.
// Any holder of a server object may write its keys, so reading a stored value is a check, never a
// trust: a text that is not JSON of the value's form reads as false and changes nothing. A value
// either writes itself (serialize, deserialize) or goes through its type's description.
// Plain functions; any thread.
#pragma once

#include "Reflection.h"
#include "presentation/JsonMessage.h"
#include "vorna/VersionInfo.h"

#include "delegate/SmartPtr.h"

#include <exception>
#include <stdexcept>
#include <string>

namespace application::dm {

template <class T> std::string asJsonString(T const& value)
{
    sl::JsonMessage message;
    sl::RpcProperty<T>::serialize(message, const_cast<T*>(&value));
    return message.asCompactString();
}

// The JSON text of a value that writes itself (`value.serialize(message)`).
template <class T> std::string storedText(T const& value)
{
    sl::JsonMessage message;
    value.serialize(message);
    return message.asCompactString();
}

// Reads `json` with `read(message)`; false when the text or what `read` takes from it does not read.
template <class Read> bool readJson(std::string const& json, Read&& read)
{
    try {
        sl::JsonMessage message;
        message.reset(json);
        if (message.GetReadError() != hx::NoError)
            return false;
        read(message);
        return message.GetReadError() == hx::NoError;
    } catch (std::exception const&) {
        return false;
    }
}

// One value of T's form; `value` stays as it was when the text does not read.
template <class T> bool fromJsonString(std::string const& json, T& value)
{
    T read {};
    if (!readJson(json, [&](sl::Message& message) { sl::RpcProperty<T>::deserialize(&read, message); }))
        return false;
    value = std::move(read);
    return true;
}

// A value that writes and reads its own form (serialize, deserialize) rather than through its
// type's description.
template <class T> inline constexpr bool cWritesItself = requires(T const& value, sl::Message& message)
{
    value.serialize(message);
};

// The JSON text of a value, in its own form or its type's.
template <class T> std::string valueText(T const& value)
{
    if constexpr (cWritesItself<T>)
        return storedText(value);
    else
        return asJsonString(value);
}

// Reads a value of its own form from `json` into `value`; a text without a value is none.
template <class T> bool readOwnForm(std::string const& json, T& value)
{
    return readJson(json, [&](sl::Message& message) {
        if (!message.HasValueToRead())
            throw std::runtime_error("no value");
        value.deserialize(message);
    });
}

// `value` read from `json`, in its own form or its type's; it stays as it was when the text does
// not read.
template <class T> bool readValue(std::string const& json, T& value)
{
    if constexpr (cWritesItself<T>) {
        T read {};
        if (!readOwnForm(json, read))
            return false;
        value = std::move(read);
        return true;
    } else {
        return fromJsonString(json, value);
    }
}

// A new object of its own form read from `json`; empty when the text does not read.
template <class T> SmartPtr<T> readObject(std::string const& json)
{
    SmartPtr<T> read(new T());
    return readOwnForm(json, *read) ? read : SmartPtr<T>();
}

// A stored form's version text, as its reader compares it: the lower end of the version, an empty
// text or "*" counting as any version, which holds every field.
class StoredVersion {
public:
    explicit StoredVersion(std::string const& text);
    // Whether the form holds the fields added in `version`.
    bool atLeast(char const* version) const;

private:
    vorna::VersionInfo mVersion;
};

} // namespace application::dm
