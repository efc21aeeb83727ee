// One client connection of the SFTP server child, run in a process of its own: key exchange,
// password login of exactly one user, and the "sftp" subsystem, served by OpenSSH's sftp-server
// whose standard input and output are relayed to the channel. Nothing else is offered: no shell,
// no commands, no forwardings. The login must succeed within a minute and three wrong passwords
// end the connection.
#pragma once

#include <libssh/libssh.h>

#include <string>

namespace dropbear {

struct Login {
    std::string user;
    std::string password;
};

// Serves the session until the client or the subsystem ends it; the exit status of the process.
int serveSession(ssh_session session, Login const& login);

// The two texts are equal, compared in a time that does not depend on where they differ.
bool sameSecret(std::string const& a, std::string const& b);

} // namespace dropbear
