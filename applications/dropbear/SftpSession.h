// One client connection of the SFTP server child, run in a process of its own: key exchange,
// password login of exactly one user, and the "sftp" subsystem, served by OpenSSH's sftp-server
// whose standard input and output are relayed to the channel. Nothing else is offered: no shell,
// no commands, no forwardings. The key exchange and the login must be done within
// cHandshakeSeconds, the transfer must start within cLoginSeconds after, and three wrong passwords
// end the connection; a deadline missed ends the process (SIGALRM).
#pragma once

#include <libssh/libssh.h>

#include <string>

namespace dropbear {

struct Login {
    std::string user;
    std::string password;
};

inline constexpr unsigned cHandshakeSeconds = 5;
inline constexpr unsigned cLoginSeconds = 60;

// Serves the session until the client or the subsystem ends it; the exit status of the process.
// Once the login succeeded one byte is written to `loggedIn` (a pipe to the listening process, -1
// for none), which is closed then.
int serveSession(ssh_session session, Login const& login, int loggedIn);

// The two texts are equal, compared in a time that does not depend on where they differ.
bool sameSecret(std::string const& a, std::string const& b);

} // namespace dropbear
