#include "ftp/SftpHostKey.h"

#include "FullLog.h"
#include "StartVocabulary.h"
#include "io/Path.h"
#include "io/unix/WriteAll.h"

#include <libssh/libssh.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace service::ftp {

namespace {

constexpr int cKeyBits = 3072;
constexpr off_t cLargestKeyFile = 64 * 1024;

struct KeyFree {
    void operator()(ssh_key key) const { ssh_key_free(key); }
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<ssh_key_struct, KeyFree>;
using OpenSslKey = std::unique_ptr<EVP_PKEY, KeyFree>;
using Bio = std::unique_ptr<BIO, KeyFree>;

// The bit count of an RSA key in PEM text; 0 for anything else.
int rsaBits(std::string const& text)
{
    Bio const bio(BIO_new_mem_buf(text.data(), int(text.size())));
    OpenSslKey const key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    return key && EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_RSA ? EVP_PKEY_get_bits(key.get()) : 0;
}

std::string fingerprintOf(ssh_key key, int bits)
{
    unsigned char* hash = nullptr;
    size_t length = 0;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_MD5, &hash, &length) != SSH_OK)
        return {};
    std::string hex;
    char digits[4];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof digits, i == 0 ? "%02x" : ":%02x", hash[i]);
        hex += digits;
    }
    ssh_clean_pubkey_hash(&hash);
    return "ssh-rsa " + std::to_string(bits) + " " + hex;
}

hx::ErrorID describe(std::string const& text, SftpHostKey& out)
{
    ssh_key raw = nullptr;
    if (ssh_pki_import_privkey_base64(text.c_str(), nullptr, nullptr, nullptr, &raw) != SSH_OK)
        return hx::hx_WrongParameter;
    Key const key(raw);
    int const bits = rsaBits(text);
    if (ssh_key_type(key.get()) != SSH_KEYTYPE_RSA || bits == 0)
        return hx::hx_WrongParameter;
    out.privateKeyText = text;
    out.fingerprint = fingerprintOf(key.get(), bits);
    return out.fingerprint.empty() ? hx::hx_WrongParameter : hx::NoError;
}

hx::ErrorID readKeyFile(int fd, std::string const& file, SftpHostKey& out)
{
    struct stat status { };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()
        || (status.st_mode & 077) != 0 || status.st_size > cLargestKeyFile) {
        HX_LOG(LogError) << "the SFTP host key " << file << " is no private file of ours" << std::endl;
        return hx::hx_WrongParameter;
    }
    std::string text(size_t(status.st_size), '\0');
    if (::read(fd, text.data(), text.size()) != ssize_t(text.size()) || describe(text, out) != hx::NoError) {
        HX_LOG(LogError) << "the SFTP host key " << file << " cannot be read" << std::endl;
        return hx::hx_WrongParameter;
    }
    return hx::NoError;
}

hx::ErrorID makeKeyFile(std::string const& file, SftpHostKey& out)
{
    // PEM, which both libssh and OpenSSL read.
    OpenSslKey const key(EVP_RSA_gen(cKeyBits));
    Bio const bio(BIO_new(BIO_s_mem()));
    if (!key || !bio
        || PEM_write_bio_PrivateKey_traditional(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return hx::hx_CouldNotCreateFile;
    char* data = nullptr;
    long const length = BIO_get_mem_data(bio.get(), &data);
    std::string const keyText(data, size_t(length));
    if (hx::io::Path(file, true).CreatePath() != hx::NoError)
        return hx::hx_CouldNotCreateFile;
    int const fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return hx::hx_CouldNotCreateFile;
    bool const written = hx::io::writeAll(fd, keyText.data(), keyText.size());
    if (::close(fd) != 0 || !written) {
        ::unlink(file.c_str());
        return hx::hx_CouldNotCreateFile;
    }
    return describe(keyText, out);
}

} // namespace

std::string sftpHostKeyFile()
{
    return hx::io::Path::mLocalApplicationStorageDirectory + tavolux::DefaultCompanyName + "/sftp_host_rsa_key";
}

hx::ErrorID loadOrMakeSftpHostKey(std::string const& file, SftpHostKey& key)
{
    int const fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        hx::ErrorID const result = readKeyFile(fd, file, key);
        ::close(fd);
        return result;
    }
    if (errno != ENOENT) {
        HX_LOG(LogError) << "the SFTP host key " << file << " cannot be opened, errno " << errno << std::endl;
        return hx::hx_WrongParameter;
    }
    hx::ErrorID const result = makeKeyFile(file, key);
    if (result != hx::NoError)
        HX_LOG(LogError) << "cannot make the SFTP host key " << file << std::endl;
    return result;
}

} // namespace service::ftp
