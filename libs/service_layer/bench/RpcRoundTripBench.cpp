// JSON-RPC round trips through the gateway tunnel: our endpoint (SOCKS5 channel factory, request
// text, reply matching) beside four plain clients that speak the same texts over the same SOCKS5
// port of the same ssh forward to the same local stand-in: a Python client, the same in C++ on
// one thread, the same in C++ with the two hand-overs between threads that our endpoint makes per
// call, and that one again with its socket in a Boost.Asio I/O loop as our transport thread's. Each
// round trip is one "loopback::echo" call answered before the next is sent. Every client makes the
// same untimed warm-up calls before its timed round; the endpoint and the two handing-over clients
// keep their connection and threads for the whole run, the Python client and the one-thread
// client open a connection per round.
//
// The stand-in and the forward are started once for the binary (scripts/devserver.sh, ssh -D) in
// a temporary folder, on free ports, and stopped at its end.
#include "PlainEchoClients.h"
#include "hx_test/Peers.h"
#include "rpc/ConnectionOverSocks5Factory.h"
#include "rpc/RpcEndpointOverTransportLayer.h"
#include "threading/ThreadObj.h"
#include "time/LayerTimer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace service::middleware;

namespace {

// Runs a program from an argument vector and returns its standard output once it has ended. The
// output goes through a file, not a pipe: a program that leaves a child in the background (ssh -f)
// would hold a pipe open.
std::string run(std::vector<std::string> args)
{
    char name[] = "/tmp/hxbench-out.XXXXXX";
    int out = mkstemp(name);
    if (out < 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out);
    std::ifstream in(name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(name);
    return text;
}

// The stand-in, and an ssh master with a dynamic forward to its gateway.
struct Tunnel {
    Tunnel()
    {
        char pattern[] = "/tmp/hxbench.XXXXXX";
        dir = mkdtemp(pattern);
        setenv("DEVSERVER_DIR", dir.c_str(), 1);
        for (char const* name : { "DEVSERVER_SSH_PORT", "DEVSERVER_RPC_PORT", "DEVSERVER_WEB_PORT",
                 "DEVSERVER_HTTP_PORT", "DEVSERVER_HTTPS_PORT", "DEVSERVER_RELAY_PORT" })
            setenv(name, "0", 1);
        run({ "bash", HX_SOURCE_ROOT "/scripts/devserver.sh", "start" });
        std::ifstream lines(dir + "/devserver.env");
        for (std::string line; std::getline(lines, line);)
            if (size_t equals = line.find('='); equals != std::string::npos)
                env[line.substr(0, equals)] = line.substr(equals + 1);
        socksPort = hx::test::freePort();
        // -f: ssh goes to the background once the forward stands; -S lets us end it.
        run({ "ssh", "-f", "-N", "-M", "-S", dir + "/ssh.socket", "-D", "127.0.0.1:" + std::to_string(socksPort), "-i",
            env["DEVSERVER_SSH_KEY"], "-p", env["DEVSERVER_SSH_PORT"], "-o", "BatchMode=yes", "-o",
            "StrictHostKeyChecking=yes", "-o", "UserKnownHostsFile=" + env["DEVSERVER_KNOWN_HOSTS"], "-o",
            "ExitOnForwardFailure=yes", host() });
    }
    ~Tunnel()
    {
        run({ "ssh", "-S", dir + "/ssh.socket", "-O", "exit", host() });
        run({ "bash", HX_SOURCE_ROOT "/scripts/devserver.sh", "stop" });
        run({ "rm", "-rf", dir });
    }
    std::string host() { return env["DEVSERVER_SSH_USER"] + "@" + env["DEVSERVER_HOST"]; }

    std::string dir;
    std::map<std::string, std::string> env;
    int socksPort = 0;
};

Tunnel* gTunnel = nullptr;

// Also ends the layer timer's thread, which the endpoints' sweeps started, before the statics go.
void stopTunnel()
{
    delete gTunnel;
    hx::time::LayerTimer::releaseSingleton();
}

Tunnel& tunnel()
{
    if (!gTunnel) {
        gTunnel = new Tunnel();
        std::atexit(stopTunnel);
    }
    return *gTunnel;
}

class Link : public NetworkLink {
public:
    explicit Link(sl::Url socks)
        : mSocks(std::move(socks))
    {
    }
    bool isConnected() const override { return true; }
    sl::Url localSocks5_IP() const override { return mSocks; }
    sl::Url mSocks;
};

// Runs a function on the endpoint's thread and waits for it.
void on(hx::threading::ThreadObj& thread, std::function<void()> body)
{
    std::mutex lock;
    std::condition_variable ran;
    bool done = false;
    thread.post(new hx::delegate::FunctorBox<std::function<void()>>([&] {
        body();
        std::lock_guard guard(lock);
        done = true;
        ran.notify_all();
    }));
    std::unique_lock guard(lock);
    ran.wait(guard, [&] { return done; });
}

double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// CPU seconds each thread of this process has run so far, by thread name (the scheduler's account).
std::map<std::string, double> threadCpuSeconds()
{
    std::map<std::string, double> seconds;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return seconds;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string const dir = std::string("/proc/self/task/") + entry->d_name;
        std::string name;
        double ns = 0;
        std::ifstream comm(dir + "/comm");
        std::getline(comm, name);
        std::ifstream(dir + "/schedstat") >> ns;
        seconds[name] += ns / 1e9;
    }
    closedir(tasks);
    return seconds;
}

struct Round : echobench::EchoRound {
    std::map<std::string, double> threadCpu; // by thread name, over the round
};

// `count` echo calls one after the other, issued on the endpoint's thread as the product's
// callers are (the RPC service calls the endpoint on its own thread): each answer sends the next
// call. The benchmark's thread only starts the chain and hears its end, once per round, so what
// is timed is the endpoint's path and not a hand-over per call that no caller makes. The chain is
// shared with its callbacks: the last one may still be returning when the waiter has gone on.
struct Chain : std::enable_shared_from_this<Chain> {
    explicit Chain(RpcEndpointOverTransportLayer& endpoint)
        : endpoint(endpoint)
    {
    }

    void next(int left)
    {
        if (left == 0) {
            finish(true);
            return;
        }
        std::shared_ptr<Chain> self = shared_from_this();
        endpoint.rpc(
            Addr("server", "loopback::echo"), "[\"ping\"]",
            [self, left](std::string const& result) {
                if (result == "[\"ping\"]")
                    self->next(left - 1);
                else
                    self->finish(false);
            },
            [self](hx::ErrorID) { self->finish(false); });
    }

    void finish(bool ok)
    {
        std::lock_guard guard(lock);
        if (ok) {
            round.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            round.cpuSeconds = cpuSeconds() - cpuStart;
        }
        done = true;
        ended.notify_all();
    }

    RpcEndpointOverTransportLayer& endpoint;
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    Round round;
    std::chrono::steady_clock::time_point start;
    double cpuStart = 0;
};

// Runs `count` chained calls and waits for their end.
Round chainedCalls(hx::threading::ThreadObj& thread, RpcEndpointOverTransportLayer& endpoint, int count)
{
    auto chain = std::make_shared<Chain>(endpoint);
    thread.post(new hx::delegate::FunctorBox<std::function<void()>>([chain, count] {
        chain->start = std::chrono::steady_clock::now();
        chain->cpuStart = cpuSeconds();
        chain->next(count);
    }));
    std::unique_lock guard(chain->lock);
    chain->ended.wait(guard, [&] { return chain->done; });
    return chain->round;
}

// Warmed up as the plain clients are, then timed.
Round endpointRound(hx::threading::ThreadObj& thread, RpcEndpointOverTransportLayer& endpoint, int count)
{
    if (chainedCalls(thread, endpoint, echobench::cWarmUpCalls).seconds <= 0)
        return {};
    std::map<std::string, double> const before = threadCpuSeconds();
    Round round = chainedCalls(thread, endpoint, count);
    for (auto const& [name, seconds] : threadCpuSeconds())
        round.threadCpu[name] = seconds - (before.count(name) ? before.at(name) : 0);
    return round;
}

// The reference: Python's standard library only, SOCKS5 without a login (what ssh -D offers), the
// same texts, one call answered before the next. It times its own loop, without its start-up and
// the warm-up calls every client makes.
char const* const cPythonClient = R"(
import json, socket, struct, sys, time
socks, host, port, warm, count = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
s = socket.create_connection(('127.0.0.1', socks))
s.sendall(b'\x05\x01\x00'); s.recv(2)
s.sendall(b'\x05\x01\x00\x01' + socket.inet_aton(host) + struct.pack('>H', port)); s.recv(10)
f = s.makefile('rb')
def call(seq):
    s.sendall((json.dumps({'method': 'server/loopback::echo', 'params': ['ping'], 'id': ['py', seq]},
                          separators=(',', ':')) + '\n').encode())
    reply = json.loads(f.readline())
    assert reply['id'][1] == seq and reply['result'] == ['ping']
for seq in range(warm):
    call(seq)
start, cpu = time.perf_counter(), time.process_time()
for seq in range(warm, warm + count):
    call(seq)
print(time.perf_counter() - start, time.process_time() - cpu)
)";

// Wall and CPU seconds of `count` calls; wall <= 0 when the client failed.
Round pythonRound(Tunnel& gateway, int count)
{
    std::string rpc = gateway.env["DEVSERVER_RPC"];
    std::istringstream out(
        run({ "python3", "-c", cPythonClient, std::to_string(gateway.socksPort), rpc.substr(0, rpc.find(':')),
            rpc.substr(rpc.find(':') + 1), std::to_string(echobench::cWarmUpCalls), std::to_string(count) }));
    Round round;
    if (!(out >> round.seconds >> round.cpuSeconds))
        round.seconds = -1;
    return round;
}

// Sums of rounds of one client, and the range of its single rounds' speed against another's.
struct Tally {
    void add(echobench::EchoRound const& round, echobench::EchoRound const& reference)
    {
        seconds += round.seconds;
        cpuSeconds += round.cpuSeconds;
        lowest = std::min(lowest, reference.seconds / round.seconds);
        highest = std::max(highest, reference.seconds / round.seconds);
    }
    double seconds = 0, cpuSeconds = 0;
    double lowest = 1e9, highest = 0;
};

// Rounds of the endpoint and of the four plain clients alternate, so all meet the same load of a
// shared machine. The time of an iteration is the endpoint's mean round trip in that round. A
// ratio is a client's calls per second over the Python client's, summed over all rounds (for the
// endpoint: "ratio"); "ratio_to_handover" is the endpoint's over client (b)'s, the one that makes
// the same hand-overs between threads, and "ratio_to_looped" over client (c)'s, which also waits
// in an I/O loop.
void BM_EchoRoundTripBesidePython(benchmark::State& state)
{
    int const calls = int(state.range(0));
    Tunnel& gateway = tunnel();
    hx::threading::ThreadObj thread("bench endpoint", false, true);
    thread.Start();
    SmartPtr<RpcEndpointOverTransportLayer> endpoint;
    on(thread, [&] {
        SmartPtr<NetworkLink> link(new Link(sl::Url::createFromServerAndPort("127.0.0.1", gateway.socksPort)));
        std::unique_ptr<JSON_ChannelFactory> factory(
            new ConnectionOverSocks5Factory(sl::Url(gateway.env["DEVSERVER_RPC"]), link));
        endpoint = new RpcEndpointOverTransportLayer(link, factory, 15000);
    });
    bool connected = false;
    for (int i = 0; i < 5000 && !connected; ++i) {
        on(thread, [&] { connected = endpoint->isConnected(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::string const rpc = gateway.env["DEVSERVER_RPC"];
    echobench::HandedOverClient handingOver(gateway.socksPort, rpc);
    echobench::LoopedClient looping(gateway.socksPort, rpc);
    Tally ours, python, plain, handover, looped, oursToHandover, oursToLooped;
    std::map<std::string, double> threadCpu;
    if (!connected)
        state.SkipWithError("no channel through the tunnel");
    for (auto _ : state) {
        if (!connected)
            break;
        Round round = endpointRound(thread, *endpoint, calls);
        Round const py = pythonRound(gateway, calls);
        echobench::EchoRound const one = echobench::plainRound(gateway.socksPort, rpc, calls);
        echobench::EchoRound const two = handingOver.round(calls);
        echobench::EchoRound const three = looping.round(calls);
        char const* const failed = round.seconds <= 0 ? "an endpoint call failed"
            : py.seconds <= 0                         ? "the Python client failed"
            : one.seconds <= 0                        ? "the one-thread client failed"
            : two.seconds <= 0                        ? "the handing-over client failed"
            : three.seconds <= 0                      ? "the I/O loop client failed"
                                                      : nullptr;
        if (failed) {
            state.SkipWithError(failed);
            break;
        }
        state.SetIterationTime(round.seconds / calls);
        ours.add(round, py);
        python.add(py, py);
        plain.add(one, py);
        handover.add(two, py);
        looped.add(three, py);
        oursToHandover.add(round, two);
        oursToLooped.add(round, three);
        for (auto const& [name, seconds] : round.threadCpu)
            threadCpu[name] += seconds;
    }
    if (ours.seconds > 0) {
        double const total = double(state.iterations()) * calls;
        state.counters["endpoint_per_s"] = total / ours.seconds;
        state.counters["python_per_s"] = total / python.seconds;
        state.counters["plain_per_s"] = total / plain.seconds;
        state.counters["handover_per_s"] = total / handover.seconds;
        state.counters["looped_per_s"] = total / looped.seconds;
        state.counters["ratio"] = python.seconds / ours.seconds;
        state.counters["ratio_min"] = ours.lowest;
        state.counters["ratio_max"] = ours.highest;
        state.counters["plain_ratio"] = python.seconds / plain.seconds;
        state.counters["handover_ratio"] = python.seconds / handover.seconds;
        state.counters["looped_ratio"] = python.seconds / looped.seconds;
        state.counters["ratio_to_handover"] = handover.seconds / ours.seconds;
        state.counters["ratio_to_handover_min"] = oursToHandover.lowest;
        state.counters["ratio_to_handover_max"] = oursToHandover.highest;
        state.counters["ratio_to_looped"] = looped.seconds / ours.seconds;
        state.counters["ratio_to_looped_min"] = oursToLooped.lowest;
        state.counters["ratio_to_looped_max"] = oursToLooped.highest;
        state.counters["cpu_us_per_call"] = ours.cpuSeconds / total * 1e6;
        state.counters["python_cpu_us_per_call"] = python.cpuSeconds / total * 1e6;
        state.counters["plain_cpu_us_per_call"] = plain.cpuSeconds / total * 1e6;
        state.counters["handover_cpu_us_per_call"] = handover.cpuSeconds / total * 1e6;
        state.counters["looped_cpu_us_per_call"] = looped.cpuSeconds / total * 1e6;
        // The two threads of the path: the endpoint's and the channel's transport thread.
        state.counters["endpoint_thread_us"] = threadCpu["bench endpoint"] / total * 1e6;
        state.counters["transport_thread_us"] = threadCpu["TransportEndpoi"] / total * 1e6;
    }
    on(thread, [&] { endpoint = nullptr; });
    thread.FinishThread();
}
BENCHMARK(BM_EchoRoundTripBesidePython)->Arg(200)->Iterations(10)->Unit(benchmark::kMicrosecond)->UseManualTime();

} // namespace
