#include "update/ArchiveCheck.h"

#include "FullLog.h"
#include "SettingsPersister.h"
#include "str_utils.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace service {

namespace {

bool readLength(std::string const& text, uint64_t& length)
{
    if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), ::isdigit))
        return false;
    length = std::stoull(text);
    return length <= UINT32_MAX;
}

bool readSha256(std::string const& text, std::string& lower)
{
    if (text.size() != 64 || !std::all_of(text.begin(), text.end(), ::isxdigit))
        return false;
    lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    return true;
}

} // namespace

std::vector<std::string> trustedRepositoriesFromSettings()
{
    std::deque<std::string> words;
    std::str_split(
        words, SettingsPersister::createAllUserSettings()->valueAsString(cTrustedRepositoriesKey, ""), " \t\r\n", " ");
    return { words.begin(), words.end() };
}

bool isBelowAny(std::string const& url, std::vector<std::string> const& prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string const& prefix) {
        if (prefix.empty() || url.compare(0, prefix.size(), prefix) != 0)
            return false;
        return url.size() == prefix.size() || prefix.back() == '/' || url[prefix.size()] == '/';
    });
}

std::string sha256HexOfFile(std::string const& path, uint64_t& size)
{
    size = 0;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return {};
    int const fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || EVP_DigestUpdate(context.get(), buffer.data(), size_t(n)) != 1) {
            ::close(fd);
            if (n != 0)
                return {};
            break;
        }
        size += uint64_t(n);
    }
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return {};
    static char const digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

hx::ErrorID checkArchive(std::string const& path, ArchiveCheck const& check, std::string const& url)
{
    if (check.mSha256.empty() && check.mLength.empty()) {
        if (check.mTrusted) {
            HX_LOG(LogWarning) << "archive '" << url << "' has no checksum in its description '"
                               << check.mDescriptionUrl << "'; taken since that repository is trusted" << std::endl;
            return hx::NoError;
        }
        HX_LOG(LogError) << "archive '" << url << "' refused: its description '" << check.mDescriptionUrl
                         << "' gives no checksum and its repository is not trusted" << std::endl;
        return hx::hx_AccessDenied;
    }
    uint64_t length = 0;
    std::string sha256;
    if (!readLength(check.mLength, length) || !readSha256(check.mSha256, sha256)) {
        HX_LOG(LogError) << "archive '" << url << "' refused: its description gives an unreadable length '"
                         << check.mLength << "' or SHA-256 '" << check.mSha256 << "'" << std::endl;
        return hx::dl_ContentMismatch;
    }
    uint64_t size = 0;
    std::string const actual = sha256HexOfFile(path, size);
    if (actual != sha256 || size != length) {
        HX_LOG(LogError) << "archive '" << url << "' refused: " << size << " bytes with SHA-256 '" << actual
                         << "' where its description names " << length << " bytes with '" << sha256 << "'" << std::endl;
        return hx::dl_ContentMismatch;
    }
    return hx::NoError;
}

} // namespace service
