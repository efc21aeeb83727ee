// The reserved fields of domain objects' entries in the server's key-value store. Every reserved
// name begins with "$", so a server object's own keys never meet them. A distributed object's entry
// holds exactly "$type", "$version", "$value" (its JSON text) and "$home" (whether its owner is
// online, as a HomeState name).
// Constants and pure functions; any thread.
#pragma once

#include "domainmodel/DomainEnums.h"

#include <cstdint>
#include <string>

namespace application::service {

inline std::string const cType = "$type";
inline std::string const cVersion = "$version";
inline std::string const cValue = "$value";
inline std::string const cState = "$home";
inline std::string const cPrivatePrefix = "$";

// How long a published entry lives without renewal: 72 hours.
inline constexpr uint32_t cEntryLifeSeconds = 259200;

// The name the HomeState output operator writes.
std::string homeStateText(dm::HomeState state);
// True and the state when the text is a HomeState name; false and the state untouched otherwise.
bool readHomeState(std::string const& text, dm::HomeState& state);

} // namespace application::service
