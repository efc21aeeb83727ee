// dropbear: the small SSH server the program starts as its file-transfer child. It listens on one
// address, lets exactly one user in (the account it runs as) with a one-time password, and offers
// only the "sftp" subsystem. The password comes from the environment variable DROPBEAR_PASSWORD
// or, without it, from the first line of standard input; it is removed from the environment at
// once so that no program started from here inherits it. The host key file is a one-time file
// too: removed as soon as the key is read. Each connection runs in a process of its own: at most
// cMaxConnections logged in at a time, and at most cMaxHandshakes that have not logged in yet. A
// connection beyond those ends the oldest that has not logged in, so clients that connect and hold
// their connections never keep the one that logs in from its turn; they are ended anyway once
// their handshake time is out (SftpSession.h). A connection ends with the listening process,
// however that ends: stopping the server ends every transfer, also those under way. A connection's
// process is reaped as soon as it ends: the listener sleeps on the listening socket and on the
// connections' pidfds together, so no ended connection waits for the next one to be reaped.
#include "Options.h"
#include "SftpSession.h"

#include <libssh/libssh.h>
#include <libssh/server.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t cMaxConnections = 16;
constexpr size_t cMaxHandshakes = 16;
constexpr size_t cMaxPasswordLength = 256;
// How often the children are looked at when one of them has no pidfd (descriptors used up).
constexpr int cNoPidfdLookMs = 200;

// A connection's process, from the listening process's side.
struct Child {
    uint64_t accepted = 0; // its place in the order of acceptance
    int loggedIn = -1; // the pipe it says its login on; -1 once it did
    int ended = -1; // its pidfd, readable once it has ended; -1 without one
};
using Children = std::map<pid_t, Child>;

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

void forget(Children& children, Children::iterator child)
{
    if (child->second.loggedIn >= 0)
        ::close(child->second.loggedIn);
    if (child->second.ended >= 0)
        ::close(child->second.ended);
    children.erase(child);
}

// Sleeps until a client waits to be accepted on `listening` or a child may have ended.
void awaitClientOrEnd(int listening, Children const& children)
{
    std::vector<pollfd> watched { { listening, POLLIN, 0 } };
    int timeout = -1;
    for (auto const& [pid, child] : children) {
        if (child.ended >= 0)
            watched.push_back({ child.ended, POLLIN, 0 });
        else
            timeout = cNoPidfdLookMs;
    }
    ::poll(watched.data(), watched.size(), timeout);
}

// Notes the logins the children said, and forgets the children that ended; with `block` waits for
// one to end first.
void lookAtChildren(Children& children, bool block)
{
    for (auto& [pid, child] : children) {
        char said = 0;
        if (child.loggedIn >= 0 && ::read(child.loggedIn, &said, 1) == 1) {
            ::close(child.loggedIn);
            child.loggedIn = -1;
        }
    }
    int options = block ? 0 : WNOHANG;
    for (pid_t pid; (pid = ::waitpid(-1, nullptr, options)) > 0; options = WNOHANG) {
        auto const child = children.find(pid);
        if (child != children.end())
            forget(children, child);
    }
}

size_t loggedInCount(Children const& children)
{
    size_t count = 0;
    for (auto const& [pid, child] : children)
        count += child.loggedIn < 0 ? 1 : 0;
    return count;
}

// Ends the child that has waited longest without logging in, when cMaxHandshakes are waiting.
void makeRoomForAHandshake(Children& children)
{
    if (children.size() - loggedInCount(children) < cMaxHandshakes)
        return;
    auto oldest = children.end();
    for (auto it = children.begin(); it != children.end(); ++it)
        if (it->second.loggedIn >= 0 && (oldest == children.end() || it->second.accepted < oldest->second.accepted))
            oldest = it;
    if (oldest == children.end())
        return;
    ::kill(oldest->first, SIGKILL);
    ::waitpid(oldest->first, nullptr, 0);
    forget(children, oldest);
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
    Children children;
    uint64_t accepted = 0;
    for (;;) {
        lookAtChildren(children, false);
        while (loggedInCount(children) >= cMaxConnections)
            lookAtChildren(children, true);
        awaitClientOrEnd(ssh_bind_get_fd(bind), children);
        pollfd client { ssh_bind_get_fd(bind), POLLIN, 0 };
        if (::poll(&client, 1, 0) <= 0)
            continue;
        ssh_session session = ssh_new();
        if (ssh_bind_accept(bind, session) != SSH_OK) {
            std::cerr << "dropbear: accept failed: " << ssh_get_error(bind) << "\n";
            ssh_free(session);
            ::usleep(100000);
            continue;
        }
        lookAtChildren(children, false);
        makeRoomForAHandshake(children);
        int loggedIn[2];
        if (::pipe2(loggedIn, O_CLOEXEC | O_NONBLOCK) != 0) {
            std::cerr << "dropbear: no pipe for a connection: " << std::strerror(errno) << "\n";
            ssh_free(session);
            continue;
        }
        pid_t const listener = ::getpid();
        pid_t const pid = ::fork();
        if (pid == 0) {
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != listener)
                std::_Exit(1);
            ::close(loggedIn[0]);
            for (auto const& [other, child] : children) {
                if (child.loggedIn >= 0)
                    ::close(child.loggedIn);
                if (child.ended >= 0)
                    ::close(child.ended);
            }
            ssh_bind_free(bind);
            int const status = dropbear::serveSession(session, login, loggedIn[1]);
            ssh_free(session);
            std::_Exit(status);
        }
        ::close(loggedIn[1]);
        if (pid > 0)
            // glibc 2.36 declares pidfd_open without C linkage for C++.
            children[pid] = Child { ++accepted, loggedIn[0], int(::syscall(SYS_pidfd_open, pid, 0)) };
        else
            ::close(loggedIn[0]);
        ssh_free(session);
    }
}
