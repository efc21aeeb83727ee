// VNC authentication's check of a client's answer: the server's challenge (16 bytes) encrypted by
// DES in two ECB blocks, keyed by the password's first 8 bytes with the bits of each byte in
// mirrored order, as the protocol has it. OpenSSL's triple DES with the key three times is that
// DES (its single DES lives only in the legacy provider).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vncserver {

using VncChallenge = std::array<uint8_t, 16>;

// The answer a client that knows `password` gives to `challenge`; false when OpenSSL failed.
bool vncAuthAnswer(VncChallenge const& challenge, std::string const& password, VncChallenge& answer);

} // namespace vncserver
