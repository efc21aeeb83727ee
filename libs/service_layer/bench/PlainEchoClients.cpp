#include "PlainEchoClients.h"

#include "threading/WakeWord.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace echobench {

namespace {

double cpuSecondsOf(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double threadCpuSecondsNow()
{
    return cpuSecondsOf(CLOCK_THREAD_CPUTIME_ID);
}

// CPU seconds another thread of this process has run so far; 0 without one, or once it has ended.
double cpuSecondsOf(std::thread* thread)
{
    clockid_t clock {};
    if (!thread || pthread_getcpuclockid(thread->native_handle(), &clock) != 0)
        return 0;
    return cpuSecondsOf(clock);
}

// A blocking socket through the SOCKS5 port to the stand-in's RPC port, as the Python client
// opens it (no login, an IPv4 address, no socket options); -1 when any step fails.
int openThroughSocks(int socksPort, std::string const& rpc)
{
    sockaddr_in proxy {};
    proxy.sin_family = AF_INET;
    proxy.sin_port = htons(uint16_t(socksPort));
    proxy.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    in_addr target {};
    if (inet_pton(AF_INET, rpc.substr(0, rpc.find(':')).c_str(), &target) != 1)
        return -1;
    uint16_t const port = htons(uint16_t(std::stoi(rpc.substr(rpc.find(':') + 1))));
    int const fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A silent stand-in fails the round instead of holding the run.
    timeval const limit { 10, 0 };
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    unsigned char request[10] = { 5, 1, 0, 1 };
    memcpy(request + 4, &target, 4);
    memcpy(request + 8, &port, 2);
    unsigned char reply[10];
    bool const ok = connect(fd, reinterpret_cast<sockaddr*>(&proxy), sizeof proxy) == 0
        && send(fd, "\x05\x01\x00", 3, MSG_NOSIGNAL) == 3 && recv(fd, reply, 2, MSG_WAITALL) == 2 && reply[1] == 0
        && send(fd, request, sizeof request, MSG_NOSIGNAL) == ssize_t(sizeof request)
        && recv(fd, reply, sizeof reply, MSG_WAITALL) == ssize_t(sizeof reply) && reply[1] == 0;
    if (!ok) {
        close(fd);
        return -1;
    }
    return fd;
}

// The request of call `seq` and the stand-in's answer to it, one text per line as the stand-in
// writes them (compact, members in this order).
std::string requestText(int seq)
{
    return R"({"method":"server/loopback::echo","params":["ping"],"id":["c",)" + std::to_string(seq) + "]}\n";
}

std::string replyText(int seq)
{
    return R"({"result":["ping"],"id":["c",)" + std::to_string(seq) + "]}";
}

// Bytes received in chunks, cut into lines.
class LineBuffer {
public:
    void append(char const* data, size_t size)
    {
        mBuffer.erase(0, mStart);
        mStart = 0;
        mBuffer.append(data, size);
    }

    // The next whole line without its line feed; false when none is complete yet.
    bool next(std::string& line)
    {
        size_t const end = mBuffer.find('\n', mStart);
        if (end == std::string::npos)
            return false;
        line.assign(mBuffer, mStart, end - mStart);
        mStart = end + 1;
        return true;
    }

private:
    std::string mBuffer;
    size_t mStart = 0;
};

// Whole lines from a blocking socket, read in chunks as Python's file object does.
class LineReader {
public:
    explicit LineReader(int fd)
        : mFd(fd)
    {
    }

    // The next line without its line feed; false when the socket ended or failed first.
    bool next(std::string& line)
    {
        while (!mLines.next(line)) {
            char chunk[8192];
            ssize_t const got = recv(mFd, chunk, sizeof chunk, 0);
            if (got <= 0)
                return false;
            mLines.append(chunk, size_t(got));
        }
        return true;
    }

private:
    int mFd;
    LineBuffer mLines;
};

bool sendAll(int fd, std::string const& text)
{
    for (size_t sent = 0; sent < text.size();) {
        ssize_t const now = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (now <= 0)
            return false;
        sent += size_t(now);
    }
    return true;
}

// Texts handed from one thread to another, with the wake-up our thread objects use: the word is
// woken only when the taker has said it sleeps, and the waker does not hold the lock then.
class Handover {
public:
    void put(std::string text)
    {
        bool wake = false;
        {
            std::lock_guard guard(mLock);
            mTexts.push_back(std::move(text));
            wake = mAsleep;
            mAsleep = false;
        }
        if (wake)
            mWake.wakeAll();
    }

    // An empty text also when nothing came for 10 s: a silent peer ends the round, not the run.
    std::string take()
    {
        auto const deadline = hx::threading::WakeWord::Clock::now() + std::chrono::seconds(10);
        std::unique_lock guard(mLock);
        while (mTexts.empty()) {
            mAsleep = true;
            if (!mWake.waitUntil(guard, deadline) && mTexts.empty()) {
                mAsleep = false;
                return {};
            }
        }
        mAsleep = false;
        std::string text = std::move(mTexts.front());
        mTexts.pop_front();
        return text;
    }

private:
    std::mutex mLock;
    std::deque<std::string> mTexts;
    bool mAsleep = false;
    hx::threading::WakeWord mWake;
};

// Receives on a socket of an I/O loop as our TCP layer does: one asynchronous receive of up to
// 16384 bytes, started again after each read; every whole line goes to `out`, an empty text when
// the socket ends or fails.
class LoopReceiver {
public:
    LoopReceiver(boost::asio::ip::tcp::socket& socket, Handover& out)
        : mSocket(socket)
        , mOut(out)
    {
    }

    void start()
    {
        mSocket.async_receive(boost::asio::buffer(mChunk), [this](boost::system::error_code const& error, size_t got) {
            if (error) {
                mOut.put({});
                return;
            }
            mLines.append(mChunk, got);
            for (std::string line; mLines.next(line);)
                mOut.put(std::move(line));
            start();
        });
    }

private:
    boost::asio::ip::tcp::socket& mSocket;
    Handover& mOut;
    char mChunk[16384];
    LineBuffer mLines;
};

// Times `count` calls after the warm-up, numbered on from `seq`; CPU seconds of the caller's
// thread and of `socketThread` when there is one.
template <class Call> EchoRound timedCalls(int& seq, int count, std::thread* socketThread, Call const& call)
{
    bool ok = true;
    for (int const end = seq + cWarmUpCalls; seq < end && ok; ++seq)
        ok = call(seq);
    auto const start = std::chrono::steady_clock::now();
    double const cpuStart = threadCpuSecondsNow();
    double const socketCpuStart = cpuSecondsOf(socketThread);
    for (int const end = seq + count; seq < end && ok; ++seq)
        ok = call(seq);
    EchoRound round;
    if (ok) {
        round.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        round.cpuSeconds = threadCpuSecondsNow() - cpuStart + cpuSecondsOf(socketThread) - socketCpuStart;
    }
    return round;
}

} // namespace

EchoRound plainRound(int socksPort, std::string const& rpc, int count)
{
    int const fd = openThroughSocks(socksPort, rpc);
    if (fd < 0)
        return {};
    LineReader lines(fd);
    std::string line;
    int next = 0;
    EchoRound const round = timedCalls(next, count, nullptr,
        [&](int seq) { return sendAll(fd, requestText(seq)) && lines.next(line) && line == replyText(seq); });
    close(fd);
    return round;
}

// An empty text ends the socket thread, or tells the caller that the socket failed.
struct HandedOverClient::Parts {
    int fd = -1;
    Handover toSocket, toCaller;
    std::thread socketThread;
    int seq = 0;
};

HandedOverClient::HandedOverClient(int socksPort, std::string const& rpc)
    : m(std::make_unique<Parts>())
{
    m->fd = openThroughSocks(socksPort, rpc);
    if (m->fd < 0)
        return;
    m->socketThread = std::thread([parts = m.get()] {
        LineReader lines(parts->fd);
        std::string reply;
        for (std::string text = parts->toSocket.take(); !text.empty(); text = parts->toSocket.take()) {
            if (!sendAll(parts->fd, text) || !lines.next(reply) || reply.empty()) {
                parts->toCaller.put({});
                break;
            }
            parts->toCaller.put(std::move(reply));
        }
    });
}

HandedOverClient::~HandedOverClient()
{
    if (m->socketThread.joinable()) {
        m->toSocket.put({});
        m->socketThread.join();
    }
    if (m->fd >= 0)
        close(m->fd);
}

EchoRound HandedOverClient::round(int count)
{
    if (!m->socketThread.joinable())
        return {};
    return timedCalls(m->seq, count, &m->socketThread, [this](int seq) {
        m->toSocket.put(requestText(seq));
        return m->toCaller.take() == replyText(seq);
    });
}

struct LoopedClient::Parts {
    boost::asio::io_context loop { 1 };
    boost::asio::ip::tcp::socket socket { loop };
    Handover toCaller;
    std::unique_ptr<LoopReceiver> receiver;
    std::thread socketThread;
    int seq = 0;
};

LoopedClient::LoopedClient(int socksPort, std::string const& rpc)
    : m(std::make_unique<Parts>())
{
    int const fd = openThroughSocks(socksPort, rpc);
    if (fd < 0)
        return;
    boost::system::error_code error;
    m->socket.assign(boost::asio::ip::tcp::v4(), fd, error);
    if (error) {
        close(fd);
        return;
    }
    m->receiver = std::make_unique<LoopReceiver>(m->socket, m->toCaller);
    m->receiver->start();
    m->socketThread = std::thread([parts = m.get()] {
        auto work = boost::asio::make_work_guard(parts->loop);
        parts->loop.run();
    });
}

LoopedClient::~LoopedClient()
{
    if (m->socketThread.joinable()) {
        m->loop.stop();
        m->socketThread.join();
    }
}

EchoRound LoopedClient::round(int count)
{
    if (!m->socketThread.joinable())
        return {};
    return timedCalls(m->seq, count, &m->socketThread, [this](int seq) {
        auto text = std::make_shared<std::string const>(requestText(seq));
        boost::asio::post(m->loop, [parts = m.get(), text] {
            boost::asio::async_write(parts->socket, boost::asio::buffer(*text),
                [parts, text](boost::system::error_code const& failed, size_t) {
                    if (failed)
                        parts->toCaller.put({});
                });
        });
        return m->toCaller.take() == replyText(seq);
    });
}

} // namespace echobench
