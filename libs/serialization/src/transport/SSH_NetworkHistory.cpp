#include "transport/SSH_NetworkHistory.h"

#include "EnumNames.h"
#include "FullLog.h"
#include "time/Time.h"

#include <istream>
#include <ostream>

namespace sl {

namespace {

hx::EnumNameMap const cConnectStateNames = {
    { SSH_NetworkHistory::Idle, "SSH_Network::Idle" },
    { SSH_NetworkHistory::ConnectMain, "SSH_Network::ConnectMain" },
    { SSH_NetworkHistory::ConnectOverSSH_Tunnel, "SSH_Network::ConnectOverSSH_Tunnel" },
    { SSH_NetworkHistory::OnConnectOverSSH_TunnelFailure, "SSH_Network::OnConnectOverSSH_TunnelFailure" },
    { SSH_NetworkHistory::TryStartHTTPS_Detection, "SSH_Network::TryStartHTTPS_Detection" },
    { SSH_NetworkHistory::FindAlternativeHTTPS_Route, "SSH_Network::FindAlternativeHTTPS_Route" },
    { SSH_NetworkHistory::OnFoundAlternativeHTTPS_Route, "SSH_Network::OnFoundAlternativeHTTPS_Route" },
    { SSH_NetworkHistory::OnFoundNoAlternativeHTTPS_Route, "SSH_Network::OnFoundNoAlternativeHTTPS_Route" },
    { SSH_NetworkHistory::TryEstablishHTTPS_Tunnel, "SSH_Network::TryEstablishHTTPS_Tunnel" },
    { SSH_NetworkHistory::EstablishHTTPS_Tunnel, "SSH_Network::EstablishHTTPS_Tunnel" },
    { SSH_NetworkHistory::TryEtablishHTTP_Tunnel, "SSH_Network:: TryEtablishHTTP_Tunnel" },
    { SSH_NetworkHistory::FindAlternativeHTTP_Route, "SSH_Network::FindAlternativeHTTP_Route" },
    { SSH_NetworkHistory::OnFoundAlternativeHTTP_Route, "SSH_Network::OnFoundAlternativeHTTP_Route" },
    { SSH_NetworkHistory::OnFoundNoAlternativeHTTP_Route, "SSH_Network::OnFoundNoAlternativeHTTP_Route" },
    { SSH_NetworkHistory::EstablishHTTP_Tunnel, "SSH_Network::EstablishHTTP_Tunnel" },
    { SSH_NetworkHistory::OnTunnelStarted, "SSH_Network::OnTunnelStarted" },
    { SSH_NetworkHistory::OnStartSSH_TunnelFinallyFailed, "SSH_Network::OnStartSSH_TunnelFinallyFailed" },
    { SSH_NetworkHistory::OnStartHTTPS_TunnelFinallyFailed, "SSH_Network::OnStartHTTPS_TunnelFinallyFailed" },
    { SSH_NetworkHistory::OnStartHTTP_TunnelFinallyFailed, "SSH_Network::OnStartHTTP_TunnelFinallyFailed" },
    { SSH_NetworkHistory::RetryConnect, "SSH_Network::RetryConnect" },
    { SSH_NetworkHistory::OnConnectSuccess, "SSH_Network::OnConnectSuccess" },
    { SSH_NetworkHistory::OnConnectFailed, "SSH_Network::OnConnectFailed" },
    { SSH_NetworkHistory::OnDisconnected, "SSH_Network::OnDisconnected" },
};

hx::ReverseEnumMap gReverseConnectState { nullptr };

} // namespace

SSH_NetworkHistory::StateLog::StateLog(hx::ErrorID error, ConnectState state, int step)
    : mState(state)
    , mStep(step)
    , mError(error)
    , mTime(hx::time::time_ms())
{
    mRoute.mUrl = Url();
}

void SSH_NetworkHistory::logTransition(hx::ErrorID error, ConnectState state)
{
    mHistory.emplace_back(error, state, mStepCounter++);
    if (mHistory.size() > cMaxEntries)
        mHistory.pop_front();
}

void SSH_NetworkHistory::logRoute(Route const& route)
{
    if (mHistory.empty())
        return;
    mHistory.back().mRoute = route;
    mHistory.back().mRouteUsed = true;
}

Route SSH_NetworkHistory::createRouteFrom(Url const& sshAddress, ProxyProperty const& proxy, Url const& tunnelEntry)
{
    Route route;
    route.mUrl = sshAddress;
    route.mProxy = proxy;
    route.mMode = tunnelEntry.server().empty() ? DIRECT_SSL : HTTP_POST;
    return route;
}

void SSH_NetworkHistory::dumpTransitionHistory()
{
    hx::FullLog statement(LogProfile);
    std::ostream& out = statement.stream() << hx::LogPrefix { __FILE__ "(" HX_LOG_STR(__LINE__) "): P-T: $" };
    out << "SSH_Network::dumpTransitionHistory" << std::endl;
    hx::FullLog::incTab(1);
    dumpTransitionHistory(out);
    hx::FullLog::incTab(-1);
    out << std::endl;
}

void SSH_NetworkHistory::dumpTransitionHistory(std::ostream& out)
{
    for (auto entry = mHistory.cbegin(); entry != mHistory.cend(); ++entry) {
        if (entry->mStep <= mLastDumpedStep)
            continue;
        StateLog follower = getFollowerOrUNDEFINED(entry);
        out << hx::tab << "step: " << entry->mState << ", id: " << entry->mStep;
        // The newest entry stays open: the next dump that finds a newer one completes it.
        if (follower.mState == cNoState)
            continue;
        out << ", duration: " << static_cast<int32_t>(follower.mTime - entry->mTime) << " ms"
            << ", result: " << follower.mError;
        if (follower.mRouteUsed)
            out << ", last used route: " << follower.mRoute;
        out << std::endl;
        mLastDumpedStep = entry->mStep;
    }
}

SSH_NetworkHistory::StateLog SSH_NetworkHistory::getFollowerOrUNDEFINED(History::const_iterator position) const
{
    ++position;
    return position == mHistory.cend() ? StateLog(hx::NoError, cNoState, -1) : *position;
}

void SSH_NetworkHistory::getStateHistory(History& out) const
{
    out.insert(out.end(), mHistory.begin(), mHistory.end());
}

bool SSH_NetworkHistory::logContainsState(ConnectState state) const
{
    return findFirstOf(state) != mHistory.cend();
}

SSH_NetworkHistory::History::const_iterator SSH_NetworkHistory::findFirstOf(ConnectState state) const
{
    for (auto entry = mHistory.cbegin(); entry != mHistory.cend(); ++entry) {
        if (entry->mState == state)
            return entry;
    }
    return mHistory.cend();
}

std::ostream& operator<<(std::ostream& out, SSH_NetworkHistory::ConnectState state)
{
    return hx::writeEnum(out, cConnectStateNames, "ConnectState", state);
}

std::istream& operator>>(std::istream& in, SSH_NetworkHistory::ConnectState& state)
{
    return hx::readEnum(in, cConnectStateNames, gReverseConnectState, state);
}

} // namespace sl
