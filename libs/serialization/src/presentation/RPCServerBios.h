// sl::RPCServerBios: the system object "RpcServerBios" of every RPC server. The name is the same in
// every process, so a peer can always reach the server at the other end of a channel: it asks for
// its naming prefix on this side ("c" and the channel id), whether a type is known here, whether an
// object exists and of which type; it has its log lines written into this process's log; and the
// server sends its keep-alive "Ping" through it. RedirectLog forwards this process's own log lines
// to the object's home.
//
// Created by its RPC server's constructor, entered after the name resolution, released at the
// server's shut-down. No working thread: remote methods run on the thread that dispatches the
// command; SendWrite2Log, when RedirectLog connected it, on the log writer's thread. The request
// handlers take the server's repositories only around the query and answer after, never while
// holding a lock.
//
// A peer's "Write2Log" text is written cleaned of passwords, cut to cMaxLoggedText characters and
// with control characters escaped (one peer line is one log line); at most
// cWrite2LogLinesPerWindow texts per cWrite2LogWindowMs are written, and the first one refused in a
// window writes one notice instead, so a flooding peer gets a bounded number of lines. Peers add at
// most cMaxStartUpMarks start-up timing points over the object's life (the timing log keeps them).
#pragma once

#include "FullLog.h"
#include "presentation/IExternizableDecl.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace sl {

class RPCServerBios : public IExternizable {
    SL_REMOTE_REFLECTION(RPCServerBios, IExternizable)

public:
    static std::string const cBiosSingletonInstanceName;
    static std::string const cPingMethodName;
    static constexpr uint32_t cWrite2LogLinesPerWindow = 20;
    static constexpr uint64_t cWrite2LogWindowMs = 1000;
    static constexpr uint32_t cMaxStartUpMarks = 64;

    RPCServerBios();
    ~RPCServerBios() override;

    // "c" and the id in signed decimal: 3 gives "c3", -2 gives "c-2".
    static std::string PrefixFromId(int id);

    // Remote methods. Requests answer on the channel they came from; responses change nothing.
    void RequestNamingPrefix();
    void ResponseNamingPrefix(std::string const& prefix);
    void RequestHasType(std::string const& typeName);
    void ResponseHasType(std::string const& typeName, bool known);
    void RequestHasInstance(std::string const& objectName);
    void ResponseHasInstance(std::string const& objectName, std::string const& xmlType, bool exists);
    void Write2Log(LOGGING_LEVEL level, std::string const& text);
    void Ping();
    void PleaseDontCrash();
    void OnVornaApplicationInitReady(bool ready);

    // Sends "Write2Log" to this object's home channel; nothing without one.
    void SendWrite2Log(LOGGING_LEVEL level, std::string const& text);
    // Forwards (on) or stops forwarding (off) every line the log hands to its hooks; switching on
    // twice leaves one connection.
    void RedirectLog(bool on);

    bool mVornaApplicationInitReady = false;

private:
    // Whether one more peer text may be written in the current window.
    bool takeWrite2LogLine();

    std::mutex mWrite2LogMutex;
    uint64_t mWrite2LogWindowStart = 0;
    uint32_t mWrite2LogLines = 0;
    std::atomic<uint32_t> mStartUpMarks { 0 };
};

} // namespace sl
