#include "domainmodel/SessionIdDeEncoderPolicy.h"

#include <algorithm>

namespace application::dm {

namespace {

constexpr size_t cSessionIdLength = 8;
constexpr unsigned cVersionBits = 5;

} // namespace

std::string SessionIdDeEncoderPolicy::createVersionEncodedSessionId(std::string const& id, unsigned majorVersion)
{
    std::string encoded = id;
    for (unsigned bit = 0; bit < cVersionBits && bit < encoded.size(); ++bit) {
        // The code of "0" is even, so a digit's lowest bit is its value's parity: digits stay digits.
        char& digit = encoded[encoded.size() - 1 - bit];
        unsigned const parity = (majorVersion >> bit) & 1;
        digit = static_cast<char>((static_cast<unsigned char>(digit) & ~1u) | parity);
    }
    return encoded;
}

unsigned SessionIdDeEncoderPolicy::getMajorVersionFromSessionId(std::string const& id)
{
    if (!hasValidFormat(id))
        return 0;
    unsigned version = 0;
    for (size_t i = cSessionIdLength - cVersionBits; i < cSessionIdLength; ++i)
        version = version << 1 | (static_cast<unsigned char>(id[i]) & 1);
    return version;
}

bool SessionIdDeEncoderPolicy::hasValidFormat(std::string const& id)
{
    return id.size() == cSessionIdLength;
}

bool SessionIdDeEncoderPolicy::isValidSessionId(std::string const& id)
{
    return hasValidFormat(id) && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace application::dm
