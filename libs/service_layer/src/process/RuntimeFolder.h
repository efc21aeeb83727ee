// The machine's runtime folder: "/run", or the absolute folder HX_RUNTIME_DIR names (tests, a
// service run without systemd). The root service's socket and root's instance locks both lie below
// it, in the folder of the organisation, so one variable moves them together.
//
// A free function without state; any thread.
#pragma once

#include <string>

namespace service {

// Without a trailing "/"; a relative or empty HX_RUNTIME_DIR counts as unset.
std::string machineRuntimeFolder();

} // namespace service
