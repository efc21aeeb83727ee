// The check of a downloaded archive against its update description: the description names each
// archive's SHA-256 and length, and an archive that differs is refused before it takes its name.
// Descriptions older than those attributes are taken only from a repository that the machine's
// settings name as trusted ("updateTrustedRepositories": URL prefixes separated by blanks), and
// that is logged. Stateless apart from reading the settings; any thread.
#pragma once

#include "ErrorID.h"

#include <cstdint>
#include <string>
#include <vector>

namespace service {

struct ArchiveCheck {
    // As the description gives them; both empty when it gives none.
    std::string mSha256;
    std::string mLength;
    // Where the description came from, and whether that is a trusted repository.
    std::string mDescriptionUrl;
    bool mTrusted = false;
};

// Key of the all-users settings store that lists the trusted repositories.
inline constexpr char const* cTrustedRepositoriesKey = "updateTrustedRepositories";

// The prefixes the all-users settings store lists under cTrustedRepositoriesKey.
std::vector<std::string> trustedRepositoriesFromSettings();
// The URL is one of the prefixes or lies below one ("/" after the prefix, or the prefix ends so).
bool isBelowAny(std::string const& url, std::vector<std::string> const& prefixes);

// Lower-case hexadecimal SHA-256 of the file's bytes, read in pieces, and their number in `size`;
// empty when the file cannot be read.
std::string sha256HexOfFile(std::string const& path, uint64_t& size);

// 0 when the file's bytes are what the check names, or when it names nothing and the description is
// trusted (logged); dl_ContentMismatch for other bytes or unreadable attributes, hx_AccessDenied
// for an archive without them from an untrusted description. Refusals are logged with the URL.
hx::ErrorID checkArchive(std::string const& path, ArchiveCheck const& check, std::string const& url);

} // namespace service
