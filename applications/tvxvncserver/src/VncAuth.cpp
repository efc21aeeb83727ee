/*
 * Builds a DES key from the password on the stack, encrypts the challenge with it in one pass, and
 * wipes the key whether that worked or not.
 */
#include "VncAuth.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace vncserver {

bool vncAuthAnswer(VncChallenge const& challenge, std::string const& password, VncChallenge& answer)
{
    // Zeroed, so a password shorter than 8 bytes leaves zero key bytes at its end.
    uint8_t key[24] = {};
    // Viewers take the password as a C string: a zero byte ends it there.
    for (size_t at = 0; at < 8 && at < password.size() && password[at] != '\0'; ++at) {
        auto byte = uint8_t(password[at]);
        uint8_t mirrored = 0;
        // The lowest bit goes in first and ends up highest: 's', 0x73, becomes 0xCE.
        for (int bit = 0; bit < 8; ++bit, byte = uint8_t(byte >> 1))
            mirrored = uint8_t(mirrored << 1 | (byte & 1));
        key[at] = key[at + 8] = key[at + 16] = mirrored;
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> const context(
        EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int written = 0;
    int finished = 0;
    // Without padding 16 bytes give exactly 16; a padding block would run past the end of answer.
    bool const done = context && EVP_EncryptInit_ex(context.get(), EVP_des_ede3_ecb(), nullptr, key, nullptr) == 1
        && EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1
        && EVP_EncryptUpdate(context.get(), answer.data(), &written, challenge.data(), int(challenge.size())) == 1
        && EVP_EncryptFinal_ex(context.get(), answer.data() + written, &finished) == 1
        && size_t(written + finished) == answer.size();
    OPENSSL_cleanse(key, sizeof key);
    return done;
}

} // namespace vncserver
