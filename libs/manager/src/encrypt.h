// Scrambling of stored values (settings passwords, start options handed to a child process,
// logins inside messages): a reversible transform into a printable, marked text. It only hides a
// value from casual reading: the seed travels with the data, so anyone who knows the format reads
// it back, and no key exists. Files holding scrambled secrets still need owner-only rights.
//
// Form: "~", then base64 (no line breaks, closing line feed) of the text XOR a key stream, followed
// by the seed as four bytes, least significant first. Key byte j is the j-th draw of
// hx::plumo_rand::createWithSeed(seed), mod 255. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace hx {

// Every scrambled text begins with it.
inline constexpr char const* cEncryptMarker = "~";

// The scrambled form of `text` under `seed`.
std::string encrypt(std::string const& text, uint32_t seed);
// The same with the seed base + whole hours since 1970 (mod 2^32): each caller passes a constant
// of its own, and the stored form changes from hour to hour.
std::string encrypt(std::string const& text, int32_t base);
// The plain text. Unmarked text comes back unchanged; a marked text too short to hold the seed
// gives the empty text. Never fails.
std::string decrypt(std::string const& text);
// True for a text in the scrambled form (it begins with the marker).
bool isDecrypted(std::string const& text);

} // namespace hx
