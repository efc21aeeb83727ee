// dropbear: the small SSH server the program starts as its file-transfer child. It listens on one
// address, lets exactly one user in (the account it runs as) with a one-time password, and offers
// only the "sftp" subsystem. The password comes from the environment variable DROPBEAR_PASSWORD
// or, without it, from the first line of standard input; it is removed from the environment at
// once so that no program started from here inherits it. The host key file is a one-time file
// too: removed as soon as the key is read. Each connection runs in a process of its own; at most
// 16 at a time.
#include "Options.h"
#include "SftpSession.h"

#include <libssh/libssh.h>
#include <libssh/server.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int cMaxConnections = 16;
constexpr size_t cMaxPasswordLength = 256;

std::string takePassword()
{
    if (char const* value = std::getenv("DROPBEAR_PASSWORD")) {
        std::string password = value;
        ::unsetenv("DROPBEAR_PASSWORD");
        return password;
    }
    std::string password;
    char c = 0;
    while (password.size() <= cMaxPasswordLength && ::read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        password += c;
    return password.size() > cMaxPasswordLength ? std::string() : password;
}

std::string userName()
{
    struct passwd const* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : std::string();
}

// Detached: the parent writes the server's process id and ends.
bool detach(std::string const& pidFile)
{
    pid_t const pid = ::fork();
    if (pid < 0)
        return false;
    if (pid > 0) {
        FILE* file = std::fopen(pidFile.c_str(), "wx");
        bool const written = file && std::fprintf(file, "%d\n", int(pid)) > 0;
        if (file)
            std::fclose(file);
        std::_Exit(written ? 0 : 1);
    }
    ::setsid();
    return true;
}

void reapEnded(int& running)
{
    while (running > 0 && ::waitpid(-1, nullptr, WNOHANG) > 0)
        --running;
    if (running >= cMaxConnections && ::waitpid(-1, nullptr, 0) > 0)
        --running;
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    auto const options = dropbear::parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "dropbear: " << error << "\nusage: dropbear -r keyfile (-F | -P pidfile) -p [address:]port [-E]\n";
        return 2;
    }
    dropbear::Login const login { userName(), takePassword() };
    if (login.user.empty() || login.password.empty()) {
        std::cerr << "dropbear: no user or no password\n";
        return 1;
    }
    ssh_bind bind = ssh_bind_new();
    std::string const port = std::to_string(options->port);
    ssh_bind_options_set(bind, SSH_BIND_OPTIONS_BINDADDR, options->address.c_str());
    ssh_bind_options_set(bind, SSH_BIND_OPTIONS_BINDPORT_STR, port.c_str());
    // The peers' SFTP clients may know RSA host keys only with SHA-1 signatures ("ssh-rsa").
    ssh_bind_options_set(bind, SSH_BIND_OPTIONS_HOSTKEY_ALGORITHMS, "rsa-sha2-512,rsa-sha2-256,ssh-rsa");
    // The key is read here, once, and every session gets a copy of it in memory: its file goes
    // before the port opens, so a starter that is killed or crashes, or a client that is already
    // connecting, never finds a private key in the temporary folder.
    ssh_key key = nullptr;
    bool const keyRead
        = ssh_pki_import_privkey_file(options->hostKeyFile.c_str(), nullptr, nullptr, nullptr, &key) == SSH_OK;
    ::unlink(options->hostKeyFile.c_str());
    if (!keyRead) {
        std::cerr << "dropbear: cannot read the host key\n";
        ssh_bind_free(bind);
        return 1;
    }
    // The bind owns the key from here.
    bool const listening
        = ssh_bind_options_set(bind, SSH_BIND_OPTIONS_IMPORT_KEY, key) == SSH_OK && ssh_bind_listen(bind) == SSH_OK;
    if (!listening) {
        std::cerr << "dropbear: cannot listen on " << options->address << ":" << port << ": " << ssh_get_error(bind)
                  << "\n";
        ssh_bind_free(bind);
        return 1;
    }
    if (!options->pidFile.empty() && !detach(options->pidFile))
        return 1;
    int running = 0;
    for (;;) {
        reapEnded(running);
        ssh_session session = ssh_new();
        if (ssh_bind_accept(bind, session) != SSH_OK) {
            std::cerr << "dropbear: accept failed: " << ssh_get_error(bind) << "\n";
            ssh_free(session);
            ::usleep(100000);
            continue;
        }
        pid_t const pid = ::fork();
        if (pid == 0) {
            ssh_bind_free(bind);
            int const status = dropbear::serveSession(session, login);
            ssh_free(session);
            std::_Exit(status);
        }
        if (pid > 0)
            ++running;
        ssh_free(session);
    }
}
