// Plain JSON-RPC clients for the echo benchmark: they speak the texts our endpoint speaks, through
// a SOCKS5 port without a login to the stand-in's RPC port, and use none of our RPC or transport
// code. Each round makes `cWarmUpCalls` untimed calls and then times `count` "loopback::echo"
// calls, each answered before the next is sent. `rpc` is the stand-in's RPC address as
// "host:port" (IPv4).
#pragma once

#include <memory>
#include <string>

namespace echobench {

// Calls made before a round is timed, by every client of the benchmark alike: the first calls
// after an idle spell wake the whole path (our threads, ssh, the stand-in's thread for the
// connection) and take up to several times a steady call.
constexpr int cWarmUpCalls = 10;

// Wall and CPU seconds of one round of calls; seconds stays negative when a step failed.
struct EchoRound {
    double seconds = -1;
    double cpuSeconds = 0;
};

// Client (a): what the Python client does, without the interpreter: a connection of its own for
// the round, one thread, one blocking socket, each call sent and its reply read before the next.
EchoRound plainRound(int socksPort, std::string const& rpc, int count);

// Clients (b) and (c) keep their connection and their socket thread from one round to the next,
// as our endpoint keeps its channel and threads: on several cores the scheduler places a thread
// that has slept a second elsewhere than one just started beside its creator, and each hand-over
// pays for the difference.

// Client (b): the exchange of (a) with the hand-overs our endpoint's path makes per call. The
// caller's thread makes each request and hands it to a socket thread, which sends it, reads the
// reply and hands that back; the caller's thread checks it and makes the next request. CPU
// seconds are both threads' over the timed calls.
class HandedOverClient {
public:
    HandedOverClient(int socksPort, std::string const& rpc);
    ~HandedOverClient();
    EchoRound round(int count);

private:
    struct Parts;
    std::unique_ptr<Parts> m;
};

// Client (c): (b) with the socket thread running a Boost.Asio I/O loop as our transport thread
// does: each request is one handler posted to the loop, which sends it with `async_write`; the
// reply comes through an `async_receive` of up to 16384 bytes, started again after each read.
// The reply is handed back as in (b).
class LoopedClient {
public:
    LoopedClient(int socksPort, std::string const& rpc);
    ~LoopedClient();
    EchoRound round(int count);

private:
    struct Parts;
    std::unique_ptr<Parts> m;
};

} // namespace echobench
