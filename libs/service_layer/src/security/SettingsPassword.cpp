#include "security/SettingsPassword.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace service::SettingsPassword {

namespace {

constexpr char const* cSettingsHashScheme = "pbkdf2-sha256";
constexpr size_t cSettingsDigestBytes = 32;
// Enough for any count we write; bounds the work a forged file can ask of a check.
constexpr uint32_t cSettingsMaxIterations = 10000000;

std::string settingsHex(std::string const& bytes)
{
    static char const cDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += cDigits[c >> 4];
        text += cDigits[c & 0x0F];
    }
    return text;
}

bool settingsUnhex(std::string const& text, std::string& bytes)
{
    if (text.size() % 2 != 0)
        return false;
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int const high = nibble(text[i]);
        int const low = nibble(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes += char(high * 16 + low);
    }
    return true;
}

std::string settingsDigest(std::string const& password, std::string const& salt, uint32_t iterations)
{
    std::string digest(cSettingsDigestBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), reinterpret_cast<unsigned char const*>(salt.data()),
            int(salt.size()), int(iterations), EVP_sha256(), int(digest.size()),
            reinterpret_cast<unsigned char*>(digest.data()))
        != 1)
        throw std::runtime_error("PKCS5_PBKDF2_HMAC failed");
    return digest;
}

struct SettingsHashParts {
    uint32_t iterations = 0;
    std::string salt;
    std::string digest;
};

bool settingsSplit(std::string const& stored, SettingsHashParts& parts)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t dollar; (dollar = stored.find('$', start)) != std::string::npos; start = dollar + 1)
        fields.push_back(stored.substr(start, dollar - start));
    fields.push_back(stored.substr(start));
    if (fields.size() != 4 || fields[0] != cSettingsHashScheme)
        return false;
    std::string const& count = fields[1];
    if (count.empty() || count.size() > 8 || count.find_first_not_of("0123456789") != std::string::npos)
        return false;
    parts.iterations = uint32_t(std::strtoul(count.c_str(), nullptr, 10));
    return parts.iterations > 0 && parts.iterations <= cSettingsMaxIterations && settingsUnhex(fields[2], parts.salt)
        && !parts.salt.empty() && settingsUnhex(fields[3], parts.digest) && parts.digest.size() == cSettingsDigestBytes;
}

} // namespace

std::string hash(std::string const& password)
{
    std::string salt(cSaltBytes, '\0');
    for (size_t got = 0; got < salt.size();) {
        ssize_t const n = ::getrandom(salt.data() + got, salt.size() - got, 0);
        if (n < 0 && errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "getrandom");
        if (n > 0)
            got += size_t(n);
    }
    return hash(password, salt, cIterations);
}

std::string hash(std::string const& password, std::string const& salt, uint32_t iterations)
{
    return std::string(cSettingsHashScheme) + "$" + std::to_string(iterations) + "$" + settingsHex(salt) + "$"
        + settingsHex(settingsDigest(password, salt, iterations));
}

bool matches(std::string const& stored, std::string const& password)
{
    SettingsHashParts parts;
    if (!settingsSplit(stored, parts))
        return false;
    std::string const given = settingsDigest(password, parts.salt, parts.iterations);
    return CRYPTO_memcmp(given.data(), parts.digest.data(), cSettingsDigestBytes) == 0;
}

bool isHash(std::string const& stored)
{
    SettingsHashParts parts;
    return settingsSplit(stored, parts);
}

} // namespace service::SettingsPassword
