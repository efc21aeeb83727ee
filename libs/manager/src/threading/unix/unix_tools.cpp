#include "threading/unix/unix_tools.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "io/unix/WriteAll.h"
#include "threading/Post.h"
#include "threading/Thread.h"
#include "time/Time.h"
#include "time/TimeOutTimer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <ostream>

namespace hx::threading::unix_tools {

namespace {

constexpr int cCheckIntervalMs = 10;

bool validPort(int port)
{
    return port > 0 && port <= 65535;
}

sockaddr_in loopback(int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The inodes of the TCP sockets that listen on that port of 127.0.0.1 or of every address, as the
// kernel's tables tell.
std::vector<std::string> listenerInodes(int port)
{
    std::vector<std::string> inodes;
    if (!validPort(port))
        return inodes;
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", unsigned(port));
    for (char const* table : { "/proc/net/tcp", "/proc/net/tcp6" }) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout
                    >> inode)
                || state != "0A")
                continue;
            size_t const colon = local.find(':');
            if (colon == std::string::npos || local.compare(colon, std::string::npos, wanted) != 0)
                continue;
            std::string const host = local.substr(0, colon);
            // 127.0.0.1 and every address, as /proc writes them (IPv4 in host order bytes; an IPv6
            // listener on every address takes IPv4 connections too).
            if (host == "0100007F" || host == "00000000" || host == "00000000000000000000000000000000")
                inodes.push_back(inode);
        }
    }
    return inodes;
}

// `root` and every process below it, from each process's parent in /proc.
std::vector<long> processTree(long root)
{
    std::multimap<long, long> children;
    if (DIR* proc = ::opendir("/proc")) {
        while (dirent const* entry = ::readdir(proc)) {
            char* end = nullptr;
            long const pid = std::strtol(entry->d_name, &end, 10);
            if (pid <= 0 || *end != '\0')
                continue;
            std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
            std::string text;
            std::getline(stat, text);
            // The name in brackets may hold anything; the parent follows the last bracket and the state.
            size_t const closing = text.rfind(')');
            if (closing == std::string::npos)
                continue;
            std::istringstream rest(text.substr(closing + 1));
            std::string state;
            long parent = 0;
            if (rest >> state >> parent)
                children.emplace(parent, pid);
        }
        ::closedir(proc);
    }
    std::vector<long> tree { root };
    for (size_t at = 0; at < tree.size(); ++at) {
        auto const [first, last] = children.equal_range(tree[at]);
        for (auto child = first; child != last; ++child)
            tree.push_back(child->second);
    }
    return tree;
}

} // namespace

hx::ErrorID generateTemporaryWithGivenContent(char* pattern, char const* data, unsigned long length)
{
    int handle = mkostemp(pattern, O_CLOEXEC);
    if (handle < 0) {
        HX_LOG(LogError) << "Could not generate file with pattern " << pattern << std::endl;
        return hx::hx_CouldNotCreateFile;
    }
    bool written = hx::io::writeAll(handle, data, length);
    written = close(handle) == 0 && written;
    if (written)
        return hx::NoError;
    // A key cut short is worse than none: the owner sees the failure instead.
    unlink(pattern);
    HX_LOG(LogError) << "Could not write file " << pattern << std::endl;
    return hx::hx_CouldNotWriteFile;
}

hx::ErrorID randomFilename(char* pattern)
{
    int handle = mkostemp(pattern, O_CLOEXEC);
    if (handle < 0) {
        HX_LOG(LogError) << "Could not generate temporary file with pattern " << pattern << std::endl;
        return hx::hx_CouldNotCreateFile;
    }
    close(handle);
    if (unlink(pattern) != 0)
        HX_LOG(LogError) << "Could not delete temporary file" << std::endl;
    return hx::NoError;
}

int findNextIpv4ListeningPort(int first, int end)
{
    int handle = -1;
    for (int port = first; port < end; ++port) {
        if (!validPort(port))
            continue;
        if (handle < 0 && (handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) < 0)
            return -1;
        sockaddr_in address = loopback(port);
        if (bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            close(handle);
            return port;
        }
    }
    if (handle >= 0)
        close(handle);
    return -1;
}

bool socketExists(std::string const& path)
{
    struct stat status { };
    return stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

bool ipv4ListenerExists(int port)
{
    return !listenerInodes(port).empty();
}

bool ipv4ListenerOf(int port, long owner)
{
    std::vector<std::string> const inodes = listenerInodes(port);
    if (inodes.empty() || owner <= 0)
        return false;
    std::vector<std::string> sockets;
    for (std::string const& inode : inodes)
        sockets.push_back("socket:[" + inode + "]");
    for (long const pid : processTree(owner)) {
        std::string const folder = "/proc/" + std::to_string(pid) + "/fd";
        DIR* fds = ::opendir(folder.c_str());
        if (!fds)
            continue;
        bool found = false;
        while (dirent const* entry = ::readdir(fds)) {
            char target[64];
            ssize_t const length = ::readlinkat(::dirfd(fds), entry->d_name, target, sizeof target - 1);
            if (length <= 0)
                continue;
            target[length] = '\0';
            if (std::find(sockets.begin(), sockets.end(), target) != sockets.end()) {
                found = true;
                break;
            }
        }
        ::closedir(fds);
        if (found)
            return true;
    }
    return false;
}

void waitUntilNotAsync(SmartPtr<ThreadInfo> const& thread, std::function<void(hx::ErrorID*)> const& check,
    hx::ErrorID waitFor, unsigned long deadline, std::function<void(hx::ErrorID)> const& done)
{
    if (!pthread_equal(pthread_self(), thread->getSystemId())) {
        std::function<void(SmartPtr<ThreadInfo> const&, std::function<void(hx::ErrorID*)> const&, hx::ErrorID,
            unsigned long, std::function<void(hx::ErrorID)> const&)>
            again = &waitUntilNotAsync;
        post2thread(thread, delegate::bind_w_args(again, thread, check, waitFor, deadline, done));
        return;
    }
    hx::ErrorID state = hx::hx_Quit;
    check(&state);
    if (state != waitFor || hx::time::time_ms() >= deadline) {
        hx::ErrorID outcome = state != waitFor ? state : hx::sl_TimeOut;
        post2thread(thread, delegate::bind_w_args(done, outcome));
        return;
    }
    hx::time::TimeOutTimer::start(
        cCheckIntervalMs, [=] { waitUntilNotAsync(thread, check, waitFor, deadline, done); }, std::string());
}

} // namespace hx::threading::unix_tools
