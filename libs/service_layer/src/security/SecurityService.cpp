#include "security/SecurityService.h"

#include "str_utils.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace service {

namespace {

std::string md5Hex(std::string const& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 is not available");
    static char const cHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += cHex[digest[i] >> 4];
        text += cHex[digest[i] & 0x0F];
    }
    return text;
}

} // namespace

SecurityService::~SecurityService() = default;

std::pair<std::string, std::string> SecurityService::encryptPswd(std::string const& password)
{
    return encryptPswd(password, std::createUniqueWithSpecialChars(std::string(cSaltLength, '~')));
}

std::pair<std::string, std::string> SecurityService::encryptPswd(std::string const& password, std::string const& salt)
{
    return { md5Hex(password + salt), salt };
}

bool SecurityService::verifyPswd(std::pair<std::string, std::string> const& stored, std::string const& password)
{
    std::string const made = encryptPswd(password, stored.second).first;
    // Every digest has the same length; only a malformed stored one differs, and that tells nothing.
    return made.size() == stored.first.size() && CRYPTO_memcmp(made.data(), stored.first.data(), made.size()) == 0;
}

} // namespace service
