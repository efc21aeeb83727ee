// The JSON form in which server objects keep a value under one of their keys: an array holding the
// one value as its type description writes it ("[true]", "[[\"a\",\"b\"]]"), and the version
// comparison by which a reader of such a value decides which of its later fields are present.
// Any holder of a server object may write its keys, so reading a stored value is a check, never a
// trust: a text that is not JSON of the value's form reads as false and changes nothing.
// Plain functions; any thread.
#pragma once

#include "Reflection.h"
#include "presentation/JsonMessage.h"
#include "vorna/VersionInfo.h"

#include <exception>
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
