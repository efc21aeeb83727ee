/*
 * Turns enumeration values into names and back. Writing looks the value up in the caller's map;
 * reading goes through a reverse map, which the first read builds and publishes in the caller's
 * atomic slot. A published reverse map never changes, so lookups take no lock.
 */
#include "EnumNames.h"

#include <istream>
#include <ostream>

namespace hx {

String2EnumMap::String2EnumMap(EnumNameMap const& names)
{
    // Ascending values with emplace: the first (smallest) value of a repeated name stays.
    for (auto const& [value, name] : names)
        emplace(name, value);
}

std::ostream& writeEnumName(std::ostream& out, EnumNameMap const& names, char const* spelledName, int32_t value)
{
    auto it = names.find(value);
    if (it != names.end())
        return out << it->second;
    return out << "unknown " << spelledName << " id (" << value << ")";
}

namespace {

String2EnumMap const& reverseMap(EnumNameMap const& names, ReverseEnumMap& reverse)
{
    String2EnumMap const* map = reverse.load(std::memory_order_acquire);
    if (map)
        return *map;
    auto* built = new String2EnumMap(names);
    // When the exchange fails it loads the other thread's pointer into map, so both threads return
    // the same published object.
    if (reverse.compare_exchange_strong(map, built, std::memory_order_acq_rel))
        return *built;
    delete built; // another thread was first
    return *map;
}

} // namespace

std::istream& readEnumName(std::istream& in, EnumNameMap const& names, ReverseEnumMap& reverse, int32_t& value)
{
    String2EnumMap const& map = reverseMap(names, reverse);
    std::string word;
    in >> word;
    auto it = map.find(word);
    if (it == map.end()) {
        in.setstate(std::ios::failbit);
        return in;
    }
    value = it->second;
    return in;
}

} // namespace hx
