// application::dm::SessionIdDeEncoderPolicy: how an eight-digit session ID carries the product's
// major version (0-31) in the parity of its last five digits, the last digit holding bit 0. The
// start view compares that version with its own before it joins a session. Stateless; any thread.
#pragma once

#include "delegate/SmartPtr.h"

#include <string>

namespace application::dm {

class SessionIdDeEncoderPolicy : public hx::smart_ptr::Obj {
public:
    // A copy of `id` whose last five digits carry the low five bits of `majorVersion`, each digit
    // changed in its lowest bit at most. `id` has at least five characters.
    static std::string createVersionEncodedSessionId(std::string const& id, unsigned majorVersion);
    // The version an 8-character id carries; 0 for any other length.
    static unsigned getMajorVersionFromSessionId(std::string const& id);
    // Eight characters, whatever they are.
    static bool hasValidFormat(std::string const& id);
    // Eight decimal digits, as session IDs are made: the only form that goes into a file name or a
    // command line.
    static bool isValidSessionId(std::string const& id);
};

} // namespace application::dm
