// Plays what a local program may send to the tunnel's SOCKS port: the input goes to the relay in
// one piece, followed by our end of file; the master's control socket does not exist, so a complete
// CONNECT is answered with a general failure. Oracles: the relay ends the connection within 5 s;
// it answers exactly as SOCKS5 asks for that input (the method choice once the greeting is whole,
// then one reply of ten bytes once the request is whole: 07 for another version or command, 08 for
// an address type it does not take, 01 for a target it cannot open), nothing for a greeting or a
// request cut short; where bytes follow the request, the answer may be cut by the reset that
// closing over them makes.
#include "transport/private/unix/OwnUserRelay.h"

#include "hx_test/Peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct SocksRelay {
    SocksRelay()
        : port(hx::test::freePort())
    {
        if (relay.listen(port, sl::OwnUserRelay::Kind::Socks, "/nonexistent/socks-exchange-master.sock") != hx::NoError)
            std::abort();
    }
    sl::OwnUserRelay relay;
    int port;
};

// What the relay answers to `input`, and whether trailing bytes may cut it.
std::string expectedAnswer(std::string const& input, bool* trailing)
{
    auto byte = [&](size_t at) { return uint8_t(input[at]); };
    *trailing = false;
    if (input.size() < 2 || byte(0) != 0x05 || byte(1) == 0 || input.size() < 2 + size_t(byte(1)))
        return {};
    size_t const methods = byte(1);
    bool const plain = input.find('\0', 2) < 2 + methods;
    std::string answer = { '\x05', plain ? '\x00' : '\xFF' };
    size_t const head = 2 + methods;
    if (!plain) {
        *trailing = input.size() > head;
        return answer;
    }
    if (input.size() < head + 5)
        return answer;
    auto reply = [&](char code) { return answer + std::string { '\x05', code, '\0', '\x01', 0, 0, 0, 0, 0, 0 }; };
    if (byte(head) != 0x05 || byte(head + 1) != 0x01) {
        *trailing = input.size() > head + 5;
        return reply('\x07');
    }
    size_t rest = 0;
    if (byte(head + 3) == 0x01)
        rest = 5;
    else if (byte(head + 3) == 0x04)
        rest = 17;
    else if (byte(head + 3) == 0x03 && byte(head + 4) > 0)
        rest = size_t(byte(head + 4)) + 2;
    if (rest == 0) {
        *trailing = input.size() > head + 5;
        return reply('\x08');
    }
    if (input.size() < head + 5 + rest)
        return answer;
    *trailing = input.size() > head + 5 + rest;
    return reply('\x01');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static SocksRelay* const socks = new SocksRelay();
    std::string const input(reinterpret_cast<char const*>(data), size);
    int const connection = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(socks->port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connection < 0 || ::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        std::abort();
    // The relay reads only as far as it needs: a long input is written as far as it takes it.
    for (size_t at = 0; at < input.size();) {
        ssize_t const sent = ::send(connection, input.data() + at, input.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent <= 0)
            break;
        at += size_t(sent);
    }
    ::shutdown(connection, SHUT_WR);
    std::string answer;
    bool ended = false;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        pollfd readable { connection, POLLIN, 0 };
        if (::poll(&readable, 1, 100) != 1)
            continue;
        char chunk[256];
        ssize_t const got = ::recv(connection, chunk, sizeof chunk, 0);
        if (got <= 0)
            ended = true;
        else
            answer.append(chunk, size_t(got));
    }
    ::close(connection);
    if (!ended)
        std::abort();
    bool trailing = false;
    std::string const expected = expectedAnswer(input, &trailing);
    if (answer != expected && !(trailing && expected.compare(0, answer.size(), answer) == 0))
        std::abort();
    return 0;
}
