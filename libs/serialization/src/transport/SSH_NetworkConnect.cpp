// The connect state machine of SSH_Network: every transition and the action of each state.
#include "transport/SSH_Network.h"

#include "FullLog.h"
#include "time/Time.h"
#include "transport/HTTP_Tunnel.h"
#include "transport/private/unix/SSH_Tunnel.h"

#include <algorithm>

namespace sl {

char const* const SSH_Network::cTunnelDestination = "127.0.0.1";
char const* const SSH_Network::cStrandTunnel = "EstablishHTTP_Tunnel";
char const* const SSH_Network::cStrandSSH_OverTunnel = "ConnectOverSSH_Tunnel";

std::vector<hx::ErrorID> const SSH_Network::cErrorMeansNeedUserInputOrDecision = { hx::sl_WrongProxyCredentials,
    hx::sl_NotConnectedToInternet, hx::hx_UserCanceldAction, hx::sl_DisconnectByUser, hx::sl_UnknownNetworkProperties };
std::vector<hx::ErrorID> const SSH_Network::cErrorMeansNeedProxyLogin = { hx::sl_WrongProxyCredentials };
std::vector<hx::ErrorID> const SSH_Network::cErrorMeansSSH_ConnectProblem
    = { hx::sl_ConnectionClosedByProxy, hx::sl_UnsupportedProxyAuthType, hx::sl_DisconnectByServer };
// A gateway whose host key is not known fails alike on every route, as do key files of ours that
// cannot be written (a full disk): the connect ends at once, with that error.
std::vector<hx::ErrorID> const SSH_Network::cErrorMeansSSH_AuthProblem = { hx::sl_WrongSSHTunnelCredentials,
    hx::sl_InvalidServerCertificate, hx::sl_ServerCertificateCorrupted, hx::hx_CouldNotCreateFile };

namespace {

constexpr unsigned cTunnelDestinationPort = 443;

bool contains(std::vector<hx::ErrorID> const& list, hx::ErrorID error)
{
    return std::find(list.begin(), list.end(), error) != list.end();
}

} // namespace

bool SSH_Network::errorMeansNeedUserInputOrDecision(hx::ErrorID error)
{
    return contains(cErrorMeansNeedUserInputOrDecision, error);
}

bool SSH_Network::errorMeansNeedProxyLogin(hx::ErrorID error)
{
    return contains(cErrorMeansNeedProxyLogin, error);
}

bool SSH_Network::errorMeansSSH_ConnectProblem(hx::ErrorID error)
{
    return contains(cErrorMeansSSH_ConnectProblem, error);
}

bool SSH_Network::errorMeansSSH_AuthProblem(hx::ErrorID error)
{
    return contains(cErrorMeansSSH_AuthProblem, error);
}

unsigned SSH_Network::left(uint64_t deadline)
{
    auto difference = static_cast<int32_t>(deadline - hx::time::time_ms());
    return difference < 0 ? 0u : unsigned(difference);
}

void SSH_Network::handleStateTransition(hx::ErrorID error, ConnectState from, ConnectState to, Args const& args)
{
    checkThread("SSH_Network::handleStateTransition");
    // An ended connect's tunnel may report after a newer connect has started or even ended: it
    // must not steer that one's state.
    if (args->mSerial != mConnectSerial) {
        HX_LOG(LogProfile) << "SSH_Network: late report of an earlier connect dropped: " << error << std::endl;
        return;
    }
    if (userRequestedDisconnect()) {
        to = OnDisconnected;
        error = hx::sl_DisconnectByUser;
    }
    deriveAndSetMainState(to);
    determineAndUpdateLastError(error, to);
    mLastConnectionProperties
        = { args->mSSH_Url, args->mHTTP_Url, args->mHTTPS_Url, args->mTunnelEntryUrl, args->mProxy };
    logTransition(error, to);
    makeTransition(error, from, to, args);
}

void SSH_Network::deriveAndSetMainState(ConnectState to)
{
    switch (to) {
    case Idle:
    case OnConnectFailed:
    case OnDisconnected:
        set(DISCONNECTED);
        break;
    case OnConnectSuccess:
        set(CONNECTED);
        break;
    default:
        // A connection made stays CONNECTED while its loss is being handled.
        if (mState == DISCONNECTED)
            set(CONNECTING);
        break;
    }
}

void SSH_Network::determineAndUpdateLastError(hx::ErrorID error, ConnectState to)
{
    switch (to) {
    case ConnectOverSSH_Tunnel:
    case TryStartHTTPS_Detection:
    case FindAlternativeHTTPS_Route:
    case EstablishHTTPS_Tunnel:
    case FindAlternativeHTTP_Route:
    case EstablishHTTP_Tunnel:
        mLastError = hx::NoError;
        break;
    default:
        if (errorMeansNeedUserInputOrDecision(error))
            mLastError = error;
        else
            merge(error);
        break;
    }
}

void SSH_Network::makeTransition(hx::ErrorID error, ConnectState from, ConnectState to, Args const& args)
{
    switch (to) {
    case Idle:
        break;
    case ConnectMain:
        gotoState(appWideAllowed(cSSH_Modes) ? ConnectOverSSH_Tunnel : TryEtablishHTTP_Tunnel, error, to, args);
        break;
    case ConnectOverSSH_Tunnel:
        connectOverSSH_Tunnel(args->mSSH_Url, args->mProxy, successTo(to, OnConnectSuccess, args),
            failureTo(to, OnConnectOverSSH_TunnelFailure, args), args->mDeadline, cDirectAttemptCapMs);
        break;
    case OnConnectOverSSH_TunnelFailure:
        if (args->mConnected)
            gotoState(OnDisconnected, error, to, args);
        else if (errorMeansNeedUserInputOrDecision(error))
            gotoState(OnConnectFailed, error, to, args);
        else if (errorMeansSSH_ConnectProblem(error))
            gotoState(TryStartHTTPS_Detection, error, to, args);
        else if (errorMeansSSH_AuthProblem(error))
            gotoState(OnConnectFailed, error, to, args);
        else
            gotoState(TryStartHTTPS_Detection, error, to, args);
        break;
    case TryStartHTTPS_Detection:
        if (!args->mHTTPS_DetectionStarted) {
            args->mHTTPS_DetectionStarted = 1;
            gotoState(FindAlternativeHTTPS_Route, error, to, args);
        } else if (args->mAlternativeHTTPS_RouteFound) {
            gotoState(TryEstablishHTTPS_Tunnel, error, to, args);
        } else {
            gotoState(TryEtablishHTTP_Tunnel, error, to, args);
        }
        break;
    case FindAlternativeHTTPS_Route:
        findAlternativeRoute(args->mHTTPS_Url, args->mProxy, args->mProxy, cSSH_Modes,
            successTo(to, OnFoundAlternativeHTTPS_Route, args), failureTo(to, OnFoundNoAlternativeHTTPS_Route, args));
        break;
    case OnFoundAlternativeHTTPS_Route:
        args->mAlternativeHTTPS_RouteFound = true;
        gotoState(ConnectMain, error, to, args);
        break;
    case OnFoundNoAlternativeHTTPS_Route:
        if (errorMeansNeedProxyLogin(error))
            gotoState(OnConnectFailed, error, to, args);
        else if (errorMeansNeedUserInputOrDecision(error))
            gotoState(TryEtablishHTTP_Tunnel, error, to, args);
        else
            gotoState(TryEstablishHTTPS_Tunnel, error, to, args);
        break;
    case TryEstablishHTTPS_Tunnel:
        gotoState(appWideAllowed(cSSH_Modes) ? EstablishHTTPS_Tunnel : TryEtablishHTTP_Tunnel, error, to, args);
        break;
    case EstablishHTTPS_Tunnel:
    case EstablishHTTP_Tunnel: {
        bool const https = to == EstablishHTTPS_Tunnel;
        args->mStrands.addStrand(cStrandTunnel);
        establishHTTP_Tunnel(args->mTunnelEntryUrl, https ? args->mHTTPS_Url : args->mHTTP_Url,
            Url::createFromServerAndPort(cTunnelDestination, cTunnelDestinationPort), args->mProxy,
            successTo(to, OnTunnelStarted, args),
            failureTo(to, https ? OnStartHTTPS_TunnelFinallyFailed : OnStartHTTP_TunnelFinallyFailed, args));
        break;
    }
    case TryEtablishHTTP_Tunnel:
        gotoState(appWideAllowed(cHTTP_Modes) ? FindAlternativeHTTP_Route : OnConnectFailed, error, to, args);
        break;
    case FindAlternativeHTTP_Route:
        findAlternativeRoute(args->mHTTP_Url, args->mProxy, args->mProxy, HTTP_POST,
            successTo(to, OnFoundAlternativeHTTP_Route, args), failureTo(to, OnFoundNoAlternativeHTTP_Route, args));
        break;
    case OnFoundAlternativeHTTP_Route:
    case OnFoundNoAlternativeHTTP_Route:
        gotoState(errorMeansNeedUserInputOrDecision(error) ? OnConnectFailed : EstablishHTTP_Tunnel, error, to, args);
        break;
    case OnTunnelStarted: {
        args->mStrands.addStrand(cStrandSSH_OverTunnel);
        // Through the entry ssh keeps its login and keys; only where it connects changes.
        Url_w_SSH_Auth address = args->mSSH_Url;
        address.set(args->mTunnelEntryUrl.toStringAsIP());
        address.setLogin(args->mSSH_Url.login());
        address.setPassphrase(args->mSSH_Url.passphrase());
        connectOverSSH_Tunnel(address, ProxyProperty(), successTo(to, OnConnectSuccess, args),
            failureTo(to, OnStartSSH_TunnelFinallyFailed, args), args->mDeadline, cTunnelAttemptCapMs);
        break;
    }
    case OnStartSSH_TunnelFinallyFailed:
    case OnStartHTTPS_TunnelFinallyFailed:
    case OnStartHTTP_TunnelFinallyFailed:
        onFinallyFailed(error, from, to, args);
        break;
    case RetryConnect:
        gotoState(ConnectMain, error, to, args);
        break;
    case OnConnectSuccess:
        args->mConnected = true;
        logRoute(args);
        dumpTransitionHistory();
        if (args->mOnConnected)
            args->mOnConnected();
        break;
    case OnConnectFailed:
    case OnDisconnected:
        reportEnd(to, args);
        break;
    }
}

void SSH_Network::onFinallyFailed(hx::ErrorID error, ConnectState from, ConnectState to, Args const& args)
{
    if (from == EstablishHTTPS_Tunnel || from == EstablishHTTP_Tunnel) {
        args->mStrands.removeStrand(cStrandTunnel);
    } else if (from == OnTunnelStarted) {
        tryStopHTTP_Tunnel(error);
        args->mStrands.removeStrand(cStrandSSH_OverTunnel);
    }
    // The other activity's report makes the decision.
    if (args->mStrands.hasActiveStrands())
        return;
    if (from == EstablishHTTPS_Tunnel) {
        gotoState(TryEtablishHTTP_Tunnel, error, to, args);
    } else if (args->mConnected) {
        gotoState(OnDisconnected, error, to, args);
    } else {
        ++args->mRetryCount;
        bool retry = lastHTTP_TunnelError() == hx::sl_HTTP_TunnelConnectError && args->mRetryCount <= cMaxRetries;
        gotoState(retry ? RetryConnect : OnConnectFailed, error, to, args);
    }
}

void SSH_Network::reportEnd(ConnectState to, Args const& args)
{
    logRoute(args);
    dumpTransitionHistory();
    if (!args->mOnFailed)
        return;
    // The tunnel's own failure says nothing the owner can act on.
    if (lastError() == hx::sl_HTTP_TunnelConnectError)
        set(hx::sl_UnknownNetworkProperties);
    // The owner always learns why: an end without any error recorded still names one.
    if (lastError() == hx::NoError)
        set(to == OnDisconnected ? hx::sl_ConnectionClosed : hx::sl_UnknownNetworkProperties);
    args->mOnFailed(lastError());
}

void SSH_Network::connectOverSSH_Tunnel(Url_w_SSH_Auth const& address, ProxyProperty const& proxy,
    Done const& connected, Failed const& failed, uint64_t deadline, unsigned capMs)
{
    mSSH_Tunnel->connect(address, proxy, connected, failed, std::min(left(deadline), capMs));
}

void SSH_Network::findAlternativeRoute(Url const& url, ProxyProperty& proxyOut, ProxyProperty const& currentProxy,
    CONNECTION_MODI modes, Done const& found, Failed const& notFound)
{
    // proxyOut lives in the connect record, which found and notFound keep alive.
    ProxyProperty* out = &proxyOut;
    ProxyProperty current = currentProxy;
    std::weak_ptr<char> life = mLife;
    auto onResult = [life, out, current, found, notFound](Routes2Server const& routes, hx::ErrorID& error) {
        if (!life.expired())
            interpretResultProxySearch(routes, error, *out, current, found, notFound);
    };
    mDetectionJob = mConnectionSettings->identifyConnectionSettings(onResult, url.toString(), &current, modes);
}

void SSH_Network::interpretResultProxySearch(Routes2Server const& routes, hx::ErrorID error, ProxyProperty& proxyOut,
    ProxyProperty const& currentProxy, Done const& found, Failed const& notFound)
{
    // A route over the proxy that has just failed is no alternative.
    if (error == hx::NoError && !routes.empty() && !routes.front().mProxy.equals(currentProxy)) {
        proxyOut = routes.front().mProxy;
        found();
        return;
    }
    notFound(error);
}

void SSH_Network::establishHTTP_Tunnel(Url& entryOut, Url const& gatewayUrl, Url const& destination,
    ProxyProperty const& proxy, Done const& started, Failed const& failed)
{
    // entryOut lives in the connect record, which started keeps alive.
    Url* out = &entryOut;
    mHTTP_Tunnel->start(
        gatewayUrl, destination, proxy,
        [out, started](Url const& entry) { copyAndForewardUrlEvent(entry, *out, started); }, failed);
}

void SSH_Network::copyAndForewardUrlEvent(Url const& entry, Url& entryOut, Done const& started)
{
    entryOut = entry;
    if (started)
        started();
}

Route SSH_Network::createRouteFrom(Args const& args)
{
    return SSH_NetworkHistory::createRouteFrom(args->mSSH_Url, args->mProxy, args->mTunnelEntryUrl);
}

void SSH_Network::logRoute(Args const& args)
{
    SSH_NetworkHistory::logRoute(createRouteFrom(args));
}

} // namespace sl
