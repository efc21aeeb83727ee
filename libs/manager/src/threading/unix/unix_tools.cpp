#include "threading/unix/unix_tools.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "io/unix/WriteAll.h"
#include "threading/Post.h"
#include "threading/Thread.h"
#include "time/Time.h"
#include "time/TimeOutTimer.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

hx::ErrorID generateTemporaryWithGivenContent(char* pattern, char const* data, unsigned long length)
{
    int handle = mkstemp(pattern);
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
    int handle = mkstemp(pattern);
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
    if (!validPort(port))
        return false;
    // The kernel's table, not a connection: the server would take a probe for a client that left.
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", unsigned(port));
    for (char const* table : { "/proc/net/tcp", "/proc/net/tcp6" }) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            if (!(fields >> slot >> local >> remote >> state) || state != "0A")
                continue;
            size_t const colon = local.find(':');
            if (colon == std::string::npos || local.compare(colon, std::string::npos, wanted) != 0)
                continue;
            std::string const host = local.substr(0, colon);
            // 127.0.0.1 and every address, as /proc writes them (IPv4 in host order bytes; an IPv6
            // listener on every address takes IPv4 connections too).
            if (host == "0100007F" || host == "00000000" || host == "00000000000000000000000000000000")
                return true;
        }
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
