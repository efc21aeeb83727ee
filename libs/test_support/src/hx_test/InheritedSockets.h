// Which of this process's sockets a child process would get: by their close-on-exec flag, and as a
// child started the way Qt starts one (QProcess, which closes nothing before exec, like the
// browser behind QDesktopServices::openUrl) really holds them; and which are connected to a
// loopback port. Any thread.
#pragma once

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <utility>
#include <vector>

namespace hx::test {

// This process's sockets as /proc/self/fd lists them: the descriptor and its "socket:[inode]".
inline std::vector<std::pair<int, std::string>> ownSockets()
{
    std::vector<std::pair<int, std::string>> sockets;
    for (auto const& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        std::string const target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.rfind("socket:", 0) == 0)
            sockets.emplace_back(std::atoi(entry.path().filename().c_str()), target);
    }
    return sockets;
}

// This process's sockets connected to 127.0.0.1:`port`.
inline std::vector<int> socketsConnectedTo(int port)
{
    std::vector<int> found;
    for (auto const& [fd, target] : ownSockets()) {
        sockaddr_in peer {};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_family == AF_INET
            && peer.sin_addr.s_addr == htonl(INADDR_LOOPBACK) && ntohs(peer.sin_port) == port)
            found.push_back(fd);
    }
    return found;
}

// This process's descriptors that are sockets a child would inherit (no close-on-exec).
inline std::vector<int> socketsChildrenInherit()
{
    std::vector<int> open;
    for (auto const& [fd, target] : ownSockets()) {
        int const flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0)
            open.push_back(fd);
    }
    return open;
}

// This process's descriptors whose socket a child started through QProcess holds, as the child
// lists its own descriptors. A child that does not run fails the calling test.
inline std::vector<int> socketsAQtChildHolds()
{
    QProcess child;
    child.start("find", { "/proc/self/fd/", "-mindepth", "1", "-printf", "%l\\n" });
    if (!child.waitForFinished(20000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        ADD_FAILURE() << "the child listing its descriptors did not run: "
                      << child.readAllStandardError().toStdString();
        return {};
    }
    std::set<std::string> held;
    for (QString const& line : QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        held.insert(line.toStdString());
    std::vector<int> shared;
    for (auto const& [fd, target] : ownSockets())
        if (held.count(target))
            shared.push_back(fd);
    return shared;
}
// Those of `fds` that such a child holds.
inline std::vector<int> socketsAQtChildHolds(std::vector<int> const& fds)
{
    std::vector<int> held = socketsAQtChildHolds();
    std::erase_if(held, [&](int fd) { return std::find(fds.begin(), fds.end(), fd) == fds.end(); });
    return held;
}

} // namespace hx::test
