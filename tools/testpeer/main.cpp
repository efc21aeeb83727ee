// testpeer --connect HOST:PORT
// testpeer --listen HOST:PORT
// testpeer --alone
//
// Plays the other side of a session for the tests: an RPC server of our own libraries that
// connects to the program's object channel at 127.0.0.1:PORT (HOST is an IPv4 address) and then
// takes one command per line on standard input (Commands.h, LineProtocol.h), answering each with
// one line on standard output. Unsolicited: "ready <channel id>" once the channel is up, "closed
// <code>" when it is lost.
//
// With --listen it waits for the program's connection instead (at another port when PORT is
// taken). The first
// line of standard input is the session token the program must present (kept off the command
// line); an empty line takes a direct, uncompressed connection without a token. It writes
// "listening <port>" once it listens, then "ready <channel id>" as above.
//
// With --alone it makes no channel and writes "alone" once it takes commands: for the commands
// that need none, its own domain model's among them (ModelCommands.cpp, SessionCommands.cpp).
//
// Exit codes: 0 after "quit" or the end of standard input, 1 when the connect failed ("error
// <code>" is written), 2 wrong use, 3 the connection was lost.
#include "Commands.h"
#include "LineProtocol.h"
#include "PeerLink.h"

#include "Serialization.h"
#include "ServiceLayer.h"
#include "manager.h"
#include "presentation/RPC_Server.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <tuple>
#include <utility>

namespace {

constexpr int cUsage = 2;
constexpr int cConnectFailed = 1;

struct Address {
    std::string host;
    uint16_t port = 0;
};

// "a.b.c.d:port" only: the channel factory connects over IPv4.
bool parseAddress(std::string const& text, Address& address)
{
    size_t const colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    address.host = text.substr(0, colon);
    std::string const port = text.substr(colon + 1);
    in_addr ignored {};
    if (inet_pton(AF_INET, address.host.c_str(), &ignored) != 1 || port.empty() || port.size() > 5
        || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int const number = std::stoi(port);
    if (number < 1 || number > 65535)
        return false;
    address.port = uint16_t(number);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Address address;
    std::string const mode = argc >= 2 ? argv[1] : "";
    bool const listening = mode == "--listen";
    bool const alone = mode == "--alone" && argc == 2;
    if (!alone && (argc != 3 || (mode != "--connect" && !listening) || !parseAddress(argv[2], address))) {
        std::fputs("usage: testpeer --connect|--listen IPV4-ADDRESS:PORT (such as 127.0.0.1:4000), or testpeer "
                   "--alone\n",
            stderr);
        return cUsage;
    }
    std::string token;
    if (listening && !std::getline(std::cin, token)) {
        std::fputs("testpeer: no session token line on standard input\n", stderr);
        return cUsage;
    }
    // The layers' process-wide threads (the layer timer among them) stop in the releases below,
    // before the statics they use are destroyed.
    // Named by its absolute path: for a relative one the library writes a notice on standard
    // output, which carries the replies alone.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    char* selfArgv[] = { self.data(), nullptr };
    hx::InitializeManager(false, 1, selfArgv);
    sl::InitializeSerialization();
    service::InitializeServiceLayer();
    int exitCode = 0;
    bool quitAsked = false;
    {
        sl::RPC_Server::Holder server("testpeer", false, false);
        for (testpeer::TypeGetter type : testpeer::registeredTypes())
            server->getTypeRepository()->SetType(type());
        {
            testpeer::PeerLink peer(*server.get());
            auto [error, channel] = std::pair<hx::ErrorID, int>();
            if (listening) {
                auto const [listenError, port] = peer.listen(address.host, address.port, token);
                if (listenError == hx::NoError) {
                    testpeer::PeerLink::writeLine("listening " + std::to_string(port));
                    std::tie(error, channel) = peer.awaitGranted();
                } else {
                    error = listenError;
                }
            } else if (!alone) {
                std::tie(error, channel) = peer.connect(address.host, address.port);
            }
            if (error != hx::NoError) {
                testpeer::PeerLink::writeLine("error " + std::to_string(int(error)));
                exitCode = cConnectFailed;
            } else {
                testpeer::PeerLink::writeLine(alone ? "alone" : "ready " + std::to_string(channel));
                for (std::string line; std::getline(std::cin, line);) {
                    if (line == "quit") {
                        quitAsked = true;
                        break;
                    }
                    std::optional<testpeer::Words> const words = testpeer::splitWords(line);
                    testpeer::PeerLink::writeLine(words ? testpeer::runCommand(peer, *words)
                                                        : testpeer::errorReply(hx::hx_WrongParameter,
                                                            "a command is words separated by single blanks"));
                }
            }
            peer.end();
        }
    }
    service::ReleaseServiceLayer();
    sl::ReleaseSerialization();
    hx::ReleaseManager();
    // Once the channel is closed: the test may take the reply as the end of the session.
    if (quitAsked)
        testpeer::PeerLink::writeLine(testpeer::okReply());
    return exitCode;
}
