// Helpers of the ssh tests: the local stand-in's gateway (a real sshd) with its address, client key
// and known host, the alive check fetched by curl through a SOCKS5 port, a process's command line,
// and a listener that keeps a loopback port busy.
#pragma once

#include "hx_test/DevServer.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"

#include "transport/Url.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace hx::test {

struct Gateway {
    DevServer server;

    std::string host() const { return server["HOST"]; }
    int port() const { return std::stoi(server["SSH_PORT"]); }
    std::string user() const { return server["SSH_USER"]; }
    std::string keyFile() const { return server["SSH_KEY"]; }
    std::string knownHosts() const { return readFile(server["KNOWN_HOSTS"]); }
    // The alive check's address as seen from the gateway.
    std::string aliveUrl() const { return "http://" + server["WEB"] + "/alive/check.json"; }

    // The gateway's address as the connection hands it to the tunnel: login and known host set.
    sl::Url_w_SSH_Auth address() const
    {
        sl::Url_w_SSH_Auth address(sl::Url::createFromServerAndPort(host(), unsigned(port())));
        address.setLogin(user());
        address.mServerHostKey = knownHosts();
        return address;
    }

    // What curl fetches from the alive check through the SOCKS5 port (names resolved by the proxy).
    std::string aliveThroughSocks(int socksPort) const
    {
        ToolResult fetched = runTool({ "curl", "-sS", "--max-time", "20", "--socks5-hostname",
                                         "127.0.0.1:" + std::to_string(socksPort), aliveUrl() },
            { .errorsToOut = true, .deadline = std::chrono::milliseconds(30000) });
        return fetched.out;
    }
};

// The words a process was started with (empty once it is gone).
inline std::vector<std::string> commandLineOf(long pid)
{
    std::string text = hx::test::procFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> words;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\0', start);
        words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// A listening socket on a loopback port (a free one for 0), closed at the end of the scope; port()
// is 0 when the port could not be taken.
class BusyPort {
public:
    explicit BusyPort(int port = 0)
    {
        mHandle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(mHandle, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(mHandle, 4) == 0
            && getsockname(mHandle, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            mPort = ntohs(address.sin_port);
    }
    ~BusyPort() { ::close(mHandle); }
    BusyPort(BusyPort const&) = delete;
    BusyPort& operator=(BusyPort const&) = delete;

    int port() const { return mPort; }

private:
    int mHandle = -1;
    int mPort = 0;
};

} // namespace hx::test
