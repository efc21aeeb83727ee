// sl::SSH_NetworkHistory: the connect history of the gateway connection, the base its
// SSH_Network builds on. It names the inner states of the connect state machine (ConnectState,
// with the texts the log writes), keeps the newest cMaxEntries states entered, each with the
// error of its transition, the time and, at the end of a connect, the route used, and writes what
// earlier dumps have not completed to the log: one line per step with how long the state lasted
// and with which error it was left. For diagnosis only: no decision reads it.
//
// Owned by the gateway connection, which touches it only on its own thread; nothing is locked.
// Step numbers and the last dumped step are never reset, so a dump continues across connects.
#pragma once

#include "ErrorID.h"
#include "transport/Url.h"
#include "transport/detection/ProxyProperty.h"
#include "transport/detection/Route.h"

#include <cstdint>
#include <deque>
#include <iosfwd>

namespace sl {

class SSH_NetworkHistory {
public:
    enum ConnectState : int32_t {
        Idle = 0,
        ConnectMain = 1,
        ConnectOverSSH_Tunnel = 2,
        OnConnectOverSSH_TunnelFailure = 3,
        TryStartHTTPS_Detection = 4,
        FindAlternativeHTTPS_Route = 5,
        OnFoundAlternativeHTTPS_Route = 6,
        OnFoundNoAlternativeHTTPS_Route = 7,
        TryEstablishHTTPS_Tunnel = 8,
        EstablishHTTPS_Tunnel = 9,
        TryEtablishHTTP_Tunnel = 10,
        FindAlternativeHTTP_Route = 11,
        OnFoundAlternativeHTTP_Route = 12,
        OnFoundNoAlternativeHTTP_Route = 13,
        EstablishHTTP_Tunnel = 14,
        OnTunnelStarted = 15,
        OnStartSSH_TunnelFinallyFailed = 16,
        OnStartHTTPS_TunnelFinallyFailed = 17,
        OnStartHTTP_TunnelFinallyFailed = 18,
        RetryConnect = 19,
        OnConnectSuccess = 20,
        OnConnectFailed = 21,
        OnDisconnected = 22,
    };
    static constexpr size_t cMaxEntries = 30;
    // The state of the undefined entry.
    static constexpr auto cNoState = static_cast<ConnectState>(-1);

    struct StateLog {
        // The state, step and error given, the time now, no route.
        StateLog(hx::ErrorID error, ConnectState state, int step);

        ConnectState mState;
        int mStep;
        hx::ErrorID mError;
        uint64_t mTime;
        Route mRoute;
        bool mRouteUsed = false;
    };
    using History = std::deque<StateLog>;

    virtual ~SSH_NetworkHistory() = default;

    // Appends an entry for the state entered, dropping the oldest beyond cMaxEntries.
    void logTransition(hx::ErrorID error, ConnectState state);
    // The newest entry (if any) gets the route of the connect and is marked as carrying it.
    void logRoute(Route const& route);
    // The route of a connect: the ssh address's URL and the proxy; mode HTTP_POST when the
    // connect went through a tunnel entry that has a server, else DIRECT_SSL.
    static Route createRouteFrom(Url const& sshAddress, ProxyProperty const& proxy, Url const& tunnelEntry);
    // One log statement at LogProfile: the name, then the lines below one level further in.
    void dumpTransitionHistory();
    // The entries not yet written completely, oldest first; the newest stays open (no line end).
    void dumpTransitionHistory(std::ostream& out);
    // A copy of the entry after `position`, or the undefined entry for the newest.
    StateLog getFollowerOrUNDEFINED(History::const_iterator position) const;
    // Appends copies of every entry, oldest first.
    void getStateHistory(History& out) const;
    bool logContainsState(ConnectState state) const;
    // The oldest entry with the state, or end().
    History::const_iterator findFirstOf(ConnectState state) const;
    History::const_iterator historyEnd() const { return mHistory.end(); }
    // Empties the history; the counters keep their values.
    void resetTransitionHistory() { mHistory.clear(); }

private:
    History mHistory;
    int mStepCounter = 0;
    int mLastDumpedStep = -1;
};

// The state's text ("SSH_Network::RetryConnect"), or "unknown ConnectState id (<n>)".
std::ostream& operator<<(std::ostream& out, SSH_NetworkHistory::ConnectState state);
// One word; a state's text stores it, anything else sets the fail flag and leaves the value.
std::istream& operator>>(std::istream& in, SSH_NetworkHistory::ConnectState& state);

} // namespace sl
