// Named enumerations: every enumeration that is shown as text (logs, settings, command lines)
// has a name map (value to name) filled before main, a writer and a reader. The reader rests on
// a reverse map, hx::String2EnumMap, built on the first read and kept for the life of the process.
// Writers and readers may run on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

namespace hx {

using EnumNameMap = std::map<int32_t, std::string>;

// Name to value, byte-wise ordered. Where two values carry the same name the smaller value wins.
class String2EnumMap : public std::map<std::string, int32_t> {
public:
    explicit String2EnumMap(EnumNameMap const& names);
};

// Slot of an enumeration's reverse map; empty until the first read.
using ReverseEnumMap = std::atomic<String2EnumMap const*>;

// Writes the value's name, or "unknown <spelledName> id (<value>)".
std::ostream& writeEnumName(std::ostream& out, EnumNameMap const& names, char const* spelledName, int32_t value);

// Reads one word and stores its value; an unknown or missing word sets the fail flag and leaves
// `value` unchanged.
std::istream& readEnumName(std::istream& in, EnumNameMap const& names, ReverseEnumMap& reverse, int32_t& value);

// Typed forms for the enumerations themselves.
template <class Enum>
std::ostream& writeEnum(std::ostream& out, EnumNameMap const& names, char const* spelledName, Enum value)
{
    return writeEnumName(out, names, spelledName, static_cast<int32_t>(value));
}

template <class Enum>
std::istream& readEnum(std::istream& in, EnumNameMap const& names, ReverseEnumMap& reverse, Enum& value)
{
    int32_t raw = static_cast<int32_t>(value);
    readEnumName(in, names, reverse, raw);
    value = static_cast<Enum>(raw);
    return in;
}

} // namespace hx
