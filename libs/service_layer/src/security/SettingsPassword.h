// service::SettingsPassword: the remote host's settings password as it is kept on disk, a salted
// PBKDF2-HMAC-SHA256 digest, so that the file gives nobody the password back. The root service
// checks a password a user gives against it in constant time; nothing else needs the password.
//
// Stored form: "pbkdf2-sha256$<iterations>$<salt, hex>$<digest, hex>", salt of 16 bytes from the
// kernel's random source, digest of 32 bytes. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace service::SettingsPassword {

inline constexpr uint32_t cIterations = 100000;
inline constexpr size_t cSaltBytes = 16;

// The stored form of `password` under a new salt.
std::string hash(std::string const& password);
// The same under a given salt (raw bytes) and iteration count.
std::string hash(std::string const& password, std::string const& salt, uint32_t iterations);
// Whether `password` gives `stored`; false for anything not in the stored form.
bool matches(std::string const& stored, std::string const& password);
// Whether the text is in the stored form (and so not a password of an older version).
bool isHash(std::string const& stored);

} // namespace service::SettingsPassword
