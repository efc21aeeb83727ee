#include "SftpSession.h"

#include <libssh/callbacks.h>
#include <libssh/server.h>

#include <openssl/crypto.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dropbear {

namespace {

constexpr int cMaxPasswordTries = 3;
constexpr std::chrono::seconds cClientCloseWait { 2 };
char const* const cSftpServers[] = { "/usr/lib/openssh/sftp-server", "/usr/lib/sftp-server" };

struct Session {
    Login const* login = nullptr;
    int loggedIn = -1;
    ssh_session ssh = nullptr;
    ssh_event event = nullptr;
    ssh_channel channel = nullptr;
    bool authenticated = false;
    int failedTries = 0;
    pid_t child = -1;
    int toChild = -1;
    int fromChild = -1;
    // When our side of the channel was closed; from then on the client's own close ends the
    // session, or cClientCloseWait passing.
    std::optional<std::chrono::steady_clock::time_point> closedAt;
    bool done = false;
    ssh_channel_callbacks_struct channelCallbacks {};
};

int onPassword(ssh_session, char const* user, char const* password, void* data)
{
    auto* session = static_cast<Session*>(data);
    if (user != nullptr && password != nullptr && user == session->login->user
        && sameSecret(password, session->login->password)) {
        session->authenticated = true;
        // In: the listening process counts this connection among the logged-in ones from now on.
        ::alarm(cLoginSeconds);
        if (session->loggedIn >= 0) {
            ssize_t const ignored = ::write(session->loggedIn, "1", 1);
            static_cast<void>(ignored);
            ::close(session->loggedIn);
            session->loggedIn = -1;
        }
        return SSH_AUTH_SUCCESS;
    }
    if (++session->failedTries >= cMaxPasswordTries)
        session->done = true;
    return SSH_AUTH_DENIED;
}

void closeChildInput(Session& session)
{
    if (session.toChild >= 0) {
        ::close(session.toChild);
        session.toChild = -1;
    }
}

int onChannelData(ssh_session, ssh_channel, void* data, uint32_t length, int isStderr, void* user)
{
    auto* session = static_cast<Session*>(user);
    if (isStderr || session->toChild < 0)
        return int(length);
    char const* bytes = static_cast<char const*>(data);
    uint32_t left = length;
    while (left > 0) {
        ssize_t const n = ::write(session->toChild, bytes, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            session->done = true;
            break;
        }
        bytes += n;
        left -= uint32_t(n);
    }
    return int(length);
}

void onChannelEof(ssh_session, ssh_channel, void* user)
{
    closeChildInput(*static_cast<Session*>(user));
}

void onChannelClose(ssh_session, ssh_channel, void* user)
{
    auto* session = static_cast<Session*>(user);
    closeChildInput(*session);
    session->done = true;
}

int onChildOutput(socket_t fd, int revents, void* user)
{
    auto* session = static_cast<Session*>(user);
    char buffer[32768];
    ssize_t const n = (revents & (POLLIN | POLLHUP | POLLERR)) ? ::read(fd, buffer, sizeof buffer) : -1;
    if (n > 0) {
        if (ssh_channel_write(session->channel, buffer, uint32_t(n)) != n)
            session->done = true;
        return 0;
    }
    if (n < 0 && errno == EINTR)
        return 0;
    // The subsystem ended: the client learns it from end of file, its exit status and the close.
    ssh_event_remove_fd(session->event, fd);
    int status = 0;
    ::waitpid(session->child, &status, 0);
    session->child = -1;
    ssh_channel_send_eof(session->channel);
    ssh_channel_request_send_exit_status(session->channel, WIFEXITED(status) ? WEXITSTATUS(status) : 255);
    ssh_channel_close(session->channel);
    session->closedAt = std::chrono::steady_clock::now();
    return 0;
}

char const* sftpServerProgram()
{
    for (char const* program : cSftpServers) {
        if (::access(program, X_OK) == 0)
            return program;
    }
    return nullptr;
}

// The subsystem's program, its standard input and output joined to two pipes; none of our other
// descriptors reach it.
bool startSftpServer(Session& session)
{
    char const* program = sftpServerProgram();
    int input[2], output[2];
    if (program == nullptr || ::pipe2(input, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return false;
    }
    pid_t const pid = ::fork();
    if (pid == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::close_range(3, ~0u, 0);
        char* const argv[] = { const_cast<char*>(program), nullptr };
        ::execv(program, argv);
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    if (pid < 0) {
        ::close(input[1]);
        ::close(output[0]);
        return false;
    }
    ::alarm(0);
    session.child = pid;
    session.toChild = input[1];
    session.fromChild = output[0];
    return ssh_event_add_fd(session.event, session.fromChild, POLLIN, onChildOutput, &session) == SSH_OK;
}

int onSubsystem(ssh_session, ssh_channel channel, char const* subsystem, void* user)
{
    auto* session = static_cast<Session*>(user);
    if (channel != session->channel || session->child >= 0 || std::string(subsystem) != "sftp")
        return SSH_ERROR;
    return startSftpServer(*session) ? SSH_OK : SSH_ERROR;
}

ssh_channel onSessionChannel(ssh_session ssh, void* user)
{
    auto* session = static_cast<Session*>(user);
    if (!session->authenticated || session->channel != nullptr)
        return nullptr;
    session->channel = ssh_channel_new(ssh);
    ssh_callbacks_init(&session->channelCallbacks);
    session->channelCallbacks.userdata = session;
    session->channelCallbacks.channel_data_function = onChannelData;
    session->channelCallbacks.channel_eof_function = onChannelEof;
    session->channelCallbacks.channel_close_function = onChannelClose;
    session->channelCallbacks.channel_subsystem_request_function = onSubsystem;
    ssh_set_channel_callbacks(session->channel, &session->channelCallbacks);
    return session->channel;
}

} // namespace

bool sameSecret(std::string const& a, std::string const& b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

int serveSession(ssh_session ssh, Login const& login, int loggedIn)
{
    Session session;
    session.login = &login;
    session.loggedIn = loggedIn;
    session.ssh = ssh;
    ssh_server_callbacks_struct serverCallbacks {};
    ssh_callbacks_init(&serverCallbacks);
    serverCallbacks.userdata = &session;
    serverCallbacks.auth_password_function = onPassword;
    serverCallbacks.channel_open_request_session_function = onSessionChannel;
    ssh_set_server_callbacks(ssh, &serverCallbacks);
    ssh_set_auth_methods(ssh, SSH_AUTH_METHOD_PASSWORD);
    // A client that holds its connection without logging in holds a place of the listening process.
    ::alarm(cHandshakeSeconds);
    if (ssh_handle_key_exchange(ssh) != SSH_OK) {
        std::fprintf(stderr, "key exchange failed: %s\n", ssh_get_error(ssh));
        return 1;
    }
    session.event = ssh_event_new();
    ssh_event_add_session(session.event, ssh);
    // A client whose channel we closed answers with its own close before it hangs up; cut off
    // before that, OpenSSH's client reports the connection as closed by the remote host.
    while (!session.done) {
        if (ssh_event_dopoll(session.event, 1000) == SSH_ERROR && ssh_get_status(ssh) & (SSH_CLOSED | SSH_CLOSED_ERROR))
            break;
        if (session.closedAt && std::chrono::steady_clock::now() - *session.closedAt > cClientCloseWait)
            break;
    }
    closeChildInput(session);
    if (session.child > 0) {
        ::kill(session.child, SIGTERM);
        ::waitpid(session.child, nullptr, 0);
    }
    if (session.fromChild >= 0)
        ::close(session.fromChild);
    if (session.loggedIn >= 0)
        ::close(session.loggedIn);
    ssh_event_free(session.event);
    ssh_disconnect(ssh);
    return 0;
}

} // namespace dropbear
