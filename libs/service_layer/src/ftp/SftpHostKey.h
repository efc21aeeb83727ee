// The SFTP server's host key: one RSA key per installation, made on first use and kept in a file
// that only its owner may read, so no two installations share a secret. The peer recognises the
// server by the key's fingerprint text: "ssh-rsa", a blank, the key's bit count, a blank, and its
// MD5 fingerprint as sixteen lower-case hex bytes joined by colons. Stateless; any thread.
#pragma once

#include "ErrorID.h"

#include <string>

namespace service::ftp {

struct SftpHostKey {
    // The private key in the text form the server program reads.
    std::string privateKeyText;
    std::string fingerprint;
};

// Where the key of this installation lives: "<user's data folder>/Tavolux/sftp_host_rsa_key".
std::string sftpHostKeyFile();
// Reads the key from `file`, or makes one there when there is none. hx_WrongParameter for a file
// that is no private regular file of ours or holds no RSA key (it is left alone),
// hx_CouldNotCreateFile when a new one cannot be written.
hx::ErrorID loadOrMakeSftpHostKey(std::string const& file, SftpHostKey& key);

} // namespace service::ftp
