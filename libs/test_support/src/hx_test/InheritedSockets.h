// Which of this process's sockets a child process would get: by their close-on-exec flag, and as a
// child started the way Qt starts one (QProcess, which closes nothing before exec, like the
// browser behind QDesktopServices::openUrl) really holds them; and which are connected to a
// loopback port; and whether a listener's accepted connection is ever open without close-on-exec,
// however briefly. Any thread.
#pragma once

#include "hx_test/Peers.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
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

// Watches, from its own thread until destroyed, for a moment in which a connection accepted by the
// listener at 127.0.0.1:`port` or at the Unix socket `path` is open without close-on-exec: a child
// another thread started then would hold it. It tries every descriptor number as fast as it can,
// so a window of microseconds is seen with some luck and one of milliseconds nearly always.
class InheritableAcceptWatch {
public:
    explicit InheritableAcceptWatch(int port)
    {
        sockaddr_in const address = loopbackAddress(static_cast<uint16_t>(port));
        start(&address, sizeof address);
    }
    explicit InheritableAcceptWatch(std::string const& path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        start(&address, socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1));
    }
    ~InheritableAcceptWatch()
    {
        mStop = true;
        mThread.join();
    }
    // How many times an accepted connection was seen open for children.
    int seen() const { return mSeen; }

private:
    void start(void const* local, socklen_t length)
    {
        std::memcpy(&mLocal, local, length);
        mLength = length;
        // New descriptors take the lowest free numbers: a few above the highest now cover them.
        int highest = 2;
        for (auto const& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::atoi(entry.path().filename().c_str()));
        mThread = std::thread([this, limit = highest + 32] {
            while (!mStop)
                for (int fd = 0; fd < limit; ++fd)
                    if (isAcceptedOpenForChildren(fd))
                        ++mSeen;
        });
    }
    // Asked twice around the flag: a number the test's own client freed and an accept took again
    // between two calls is no sighting.
    bool isAcceptedOpenForChildren(int fd) const
    {
        return openForChildren(fd) && isAccepted(fd) && openForChildren(fd) && isAccepted(fd);
    }
    static bool openForChildren(int fd)
    {
        int const flags = ::fcntl(fd, F_GETFD);
        return flags >= 0 && (flags & FD_CLOEXEC) == 0;
    }
    bool isAccepted(int fd) const
    {
        sockaddr_storage local {};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || length != mLength
            || std::memcmp(&local, &mLocal, length) != 0)
            return false;
        // The listener itself has the same address but no peer.
        sockaddr_storage peer {};
        socklen_t peerLength = sizeof peer;
        return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0;
    }

    sockaddr_storage mLocal {};
    socklen_t mLength = 0;
    std::atomic<bool> mStop { false };
    std::atomic<int> mSeen { 0 };
    std::thread mThread;
};

} // namespace hx::test
