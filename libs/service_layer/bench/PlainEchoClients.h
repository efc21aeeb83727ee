// Plain JSON-RPC clients for the echo benchmark: they speak the texts our endpoint speaks, through
// a SOCKS5 port without a login to the stand-in's RPC port, and use none of our RPC or transport
// code. Each round opens its own connection and then times `count` "loopback::echo" calls, each
// answered before the next is sent. `rpc` is the stand-in's RPC address as "host:port" (IPv4).
#pragma once

#include <string>

namespace echobench {

// Wall and CPU seconds of one round of calls; seconds stays negative when a step failed.
struct EchoRound {
    double seconds = -1;
    double cpuSeconds = 0;
};

// Client (a): what the Python client does, without the interpreter: one thread, one blocking
// socket, each call sent and its reply read before the next.
EchoRound plainRound(int socksPort, std::string const& rpc, int count);

// Client (b): the exchange of (a) with the hand-overs our endpoint's path makes per call. The
// caller's thread makes each request and hands it to a socket thread, which sends it, reads the
// reply and hands that back; the caller's thread checks it and makes the next request. CPU
// seconds are both threads'.
EchoRound handedOverRound(int socksPort, std::string const& rpc, int count);

// Client (c): (b) with the socket thread running a Boost.Asio I/O loop as our transport thread
// does: each request is one handler posted to the loop, which sends it with `async_write`; the
// reply comes through an `async_receive` of up to 16384 bytes, started again after each read.
// The reply is handed back as in (b).
EchoRound loopedRound(int socksPort, std::string const& rpc, int count);

} // namespace echobench
