#include "transport/detection/DetectInternetSettings.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "threading/ThreadPool.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <unistd.h>

#define DETECTION_LOG HX_LOG(LogProfile) << "[DetectionLog]"

namespace sl {

namespace {

// How long a name resolution may take; the resolver task may go on after, without effect.
constexpr unsigned cResolveLimitMs = 5000;
constexpr int cRelayEmptyWaits = 3;
char const cRelayRequest[] = "DETECT RELAY\r\n\r\n";

char const* yesNo(bool value)
{
    return value ? "true" : "false";
}

bool hasSettingBits(int32_t bits, int32_t bit)
{
    return (bits & bit) != 0;
}

// A result route: the URL parsed from the text, the mode, a copy of the proxy, the error.
Route resultRoute(std::string const& urlText, int32_t mode, ProxyProperty const& proxy, hx::ErrorID error)
{
    Route route;
    route.mUrl = Url(urlText);
    route.mMode = static_cast<CONNECTION_MODI>(mode);
    route.mProxy = proxy;
    route.mLastError = error;
    return route;
}

ProxyProperty newProxy(int32_t behaviour)
{
    ProxyProperty proxy;
    proxy.mBehaviour = static_cast<PROXY_PROPERTIES>(behaviour);
    return proxy;
}

bool isDottedIPv4(std::string const& host)
{
    in_addr address {};
    return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

} // namespace

char const* const DetectInternetSettings::cRelayAnswerToken = "51372";

hx::ErrorID evualateError(hx::ErrorID previous, hx::ErrorID current)
{
    if (previous != hx::NoError)
        return previous;
    switch (current) {
    case hx::NoError:
    case hx::sl_DisconnectByUser:
    case hx::sl_NotConnectedToInternet:
    case hx::sl_WrongProxyCredentials:
    case hx::hx_UserCanceldAction:
        return current;
    default:
        return hx::sl_UnknownNetworkProperties;
    }
}

DetectInternetSettings::DetectInternetSettings()
    : mCurl(CurlInterface::createCurlWrapper(CurlInterface::CURL_TYPE_DETECTION))
    , mSocket(SocketInterface::createSocketWrapper())
    , mOsSpecific(OsSpecificDetectInternetSettingsInterface::createOsSpecificWrapper())
{
}

DetectInternetSettings::~DetectInternetSettings()
{
    disconnect_all();
}

SmartPtr<DetectionInterface> DetectInternetSettings::create()
{
    return new DetectInternetSettings();
}

void DetectInternetSettings::cancel()
{
    DETECTION_LOG << "DetectInternetSettings::cancel() is called." << std::endl;
    mCancelled = true;
}

Route DetectInternetSettings::getCancelledRoute(Route const& requested)
{
    DETECTION_LOG << " cancelled route requested." << std::endl;
    Route route(requested);
    route.mLastError = hx::hx_UserCanceldAction;
    return route;
}

Route DetectInternetSettings::detect(Route const& requested)
{
    mCancelled = false;
    if (requested.mLastError != hx::NoError) {
        // A route that already failed is not evaluated; its error goes back unchanged, so it can
        // never come back looking usable.
        DETECTION_LOG << " route to evaluate is not valid." << std::endl;
        return Route(requested.mLastError);
    }
    DETECTION_LOG << " start detection of : " << requested.mUrl.toString() << std::endl;
    DETECTION_LOG << " route to evaluate : " << requested << std::endl;
    Route work(requested);
    if (!checkInternetConnectionState()) {
        DETECTION_LOG << " checkInternetConnectionState returned false." << std::endl;
        work.mLastError = hx::sl_NotConnectedToInternet;
        return work;
    }
    if (mCancelled)
        return getCancelledRoute(requested);
    work = tryDirectDirectionMode(work);
    if (work.mLastError == hx::NoError)
        return work;
    if (mCancelled)
        return getCancelledRoute(requested);
    work = tryAllDirectDirectionModi(work);
    if (work.mLastError == hx::NoError)
        return work;
    if (mCancelled)
        return getCancelledRoute(requested);
    work = tryAllIndirectDirectionModi(work);
    if (work.mLastError == hx::NoError)
        return work;
    if (mCancelled)
        return getCancelledRoute(requested);
    work.mLastError = evualateError(hx::NoError, work.mLastError);
    DETECTION_LOG << " result route : " << work << std::endl;
    return work;
}

bool DetectInternetSettings::checkInternetConnectionState()
{
    unsigned long flags = 0;
    bool ok = mOsSpecific && mOsSpecific->GetInternetConnectionState(flags);
    DETECTION_LOG << "InternetGetConnectedState returned : " << yesNo(ok) << std::endl;
    DETECTION_LOG << "INTERNET_CONNECTION_CONFIGURED :  " << yesNo(flags & INTERNET_CONNECTION_CONFIGURED) << std::endl;
    DETECTION_LOG << "INTERNET_CONNECTION_LAN        :  " << yesNo(flags & INTERNET_CONNECTION_LAN) << std::endl;
    DETECTION_LOG << "INTERNET_CONNECTION_MODEM      :  " << yesNo(flags & INTERNET_CONNECTION_MODEM) << std::endl;
    DETECTION_LOG << "INTERNET_CONNECTION_OFFLINE    :  " << yesNo(flags & INTERNET_CONNECTION_OFFLINE) << std::endl;
    DETECTION_LOG << "INTERNET_CONNECTION_PROXY      :  " << yesNo(flags & INTERNET_CONNECTION_PROXY) << std::endl;
    DETECTION_LOG << "INTERNET_RAS_INSTALLED         :  " << yesNo(flags & INTERNET_RAS_INSTALLED) << std::endl;
    if (ok || !(flags & INTERNET_CONNECTION_MODEM))
        return ok;
    mOsSpecific->DialUpInternet();
    return mOsSpecific->GetInternetConnectionState(flags);
}

Route DetectInternetSettings::tryDirectDirectionMode(Route& work)
{
    Route result(work);
    bool allowed = hasSettingBits(work.mMode, DIRECT_CONNECTION)
        && hasSettingBits(work.mProxy.mBehaviour, NO_PROXY | UNKNOWN_PROPERTIES);
    if (!allowed) {
        result.mLastError = hx::sl_UnknownNetworkProperties;
    } else {
        DETECTION_LOG << " tryDirectDirectionMode - try ro find direct connection" << std::endl;
        std::string address;
        if (work.mUrl.scheme() == URL_SCHEME_URP && checkForDirectConnection(work, address)) {
            result = resultRoute(work.mUrl.schemeText() + "://" + address + ":" + work.mUrl.port(), DIRECT_CONNECTION,
                newProxy(NO_PROXY), hx::NoError);
        } else {
            work.mMode = static_cast<CONNECTION_MODI>(work.mMode & ~DIRECT_CONNECTION);
            result = resultRoute(work.mUrl.toString(), work.mMode, work.mProxy, hx::sl_NoDirectConnectionPossible);
        }
    }
    DETECTION_LOG << " tryDirectDirectionMode - result : " << result.mLastError << std::endl;
    return result;
}

bool DetectInternetSettings::checkForDirectConnection(Route const& route, std::string& address)
{
    DETECTION_LOG << "check for direct connection to " << route.mUrl.server() << " : " << route.mUrl.port()
                  << std::endl;
    if (!resolveDNSName(route.mUrl.server(), address))
        return false;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        DETECTION_LOG << "create socket failed: " << hx::lastSockError << std::endl;
        return false;
    }
    // select cannot watch a descriptor at or above FD_SETSIZE.
    if (fd >= FD_SETSIZE) {
        DETECTION_LOG << "create socket failed: descriptor " << fd << " is too high for select" << std::endl;
        ::close(fd);
        return false;
    }
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(route.mUrl.getPortAsInt()));
    if (inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) {
        DETECTION_LOG << "no IPv4 address: " << address << std::endl;
        ::close(fd);
        return false;
    }
    int on = 1;
    int ioctlResult = ::ioctl(fd, FIONBIO, &on);
    if (ioctlResult != 0)
        DETECTION_LOG << "error putting socket to nonblocking mode" << std::endl;
    DETECTION_LOG << "output if ioctl " << ioctlResult << std::endl;

    if (mSocket->connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0 && errno != EAGAIN
        && errno != EINPROGRESS) {
        int error = errno;
        HX_LOG(LogProfile) << "[DetectionLog] no direct connection - error " << error << "(" << std::strerror(error)
                           << ")" << std::endl;
        ::close(fd);
        return false;
    }
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(fd, &writable);
    timeval connectWait { 0, 800000 };
    int selected = mSocket->select(fd + 1, nullptr, &writable, nullptr, &connectWait);
    if (selected < 1) {
        DETECTION_LOG << "socket not writable , probably timeout - select returned : " << selected << std::endl;
        ::close(fd);
        return false;
    }
    DETECTION_LOG << "writefd is set - select returned : " << selected << std::endl;
    mSocket->send(fd, cRelayRequest, sizeof cRelayRequest - 1, 0);
    DETECTION_LOG << "request was sent : " << cRelayRequest << std::endl;

    StreamTextFinder answer({ "OK", cRelayAnswerToken });
    int emptyWaits = 0;
    bool found = false;
    bool stop = false;
    // "OK" and the token may come anywhere in the answer; it is searched as it arrives and not
    // kept. A relay that talks without ever giving them is read only for a bounded time.
    auto const answerStart = std::chrono::steady_clock::now();
    while (!stop) {
        char buffer[1000] = {};
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval answerWait { 1, 200000 };
        selected = mSocket->select(fd + 1, &readable, nullptr, nullptr, &answerWait);
        if (selected < 0) {
            DETECTION_LOG << "error in select - probably no direct connection" << std::endl;
            ::close(fd);
            return false;
        }
        if (selected > 0 && FD_ISSET(fd, &readable)) {
            long n = mSocket->recv(fd, buffer, sizeof buffer - 1, 0);
            int error = errno;
            DETECTION_LOG << "recv returned " << n << std::endl;
            size_t const text = n > 0 ? strnlen(buffer, static_cast<size_t>(n)) : 0;
            if (n > 0) {
                DETECTION_LOG << "recv returned " << n << " Bytes." << std::endl;
                answer.feed(buffer, text);
            }
            if (n == 0 || (n < 0 && error != EWOULDBLOCK)) {
                DETECTION_LOG << "recv returned 0 or last_error is not EWOULDBLOCK" << std::endl;
                stop = true;
            }
            std::string const piece(buffer, text);
            if (answer.foundAll()) {
                DETECTION_LOG << "readfd is set and response contains 'OK' -> direct connection found - buf (" << n
                              << ")" << piece << std::endl;
                found = true;
                stop = true;
            } else {
                DETECTION_LOG
                    << "readfd is set but response does not contain 'OK' -> no direct connection found - buf (" << n
                    << ")" << piece << std::endl;
                found = false;
                if (std::chrono::steady_clock::now() - answerStart > std::chrono::milliseconds(cRelayAnswerLimitMs))
                    stop = true;
            }
        } else {
            DETECTION_LOG << "select was 0 or readfd is not set." << std::endl;
            if (emptyWaits > cRelayEmptyWaits)
                stop = true;
            ++emptyWaits;
        }
    }
    ::close(fd);
    return found;
}

Route DetectInternetSettings::tryAllDirectDirectionModi(Route& work)
{
    Route result(work);
    ProxyProperty const configured(work.mProxy);
    bool allowed = hasSettingBits(work.mMode, ALL_DIRECT_MODI)
        && hasSettingBits(configured.mBehaviour, NO_PROXY | UNKNOWN_PROPERTIES);
    if (!allowed) {
        result.mLastError = hx::sl_UnknownNetworkProperties;
    } else {
        DETECTION_LOG << " tryDirectDirectionMode - try ro find direct HTTP mode connection" << std::endl;
        ProxyProperty proxy = newProxy(NO_PROXY);
        proxy.mIgnoreSSLServerCert = configured.mIgnoreSSLServerCert;
        proxy.mUserAgent = configured.mUserAgent;
        CONNECTION_MODI modes = work.mMode;
        hx::ErrorID error = checkForHTTPConnection(work.mUrl, proxy, modes);
        if (error == hx::sl_InvalidServerCertificate) {
            work.mMode = static_cast<CONNECTION_MODI>(work.mMode & ~DIRECT_SSL);
            modes = work.mMode;
        } else if (error != hx::NoError && error != hx::sl_WrongProxyCredentials) {
            proxy.mBehaviour = UNKNOWN_PROPERTIES;
            work.mMode = static_cast<CONNECTION_MODI>(work.mMode & ~DIRECT_SSL);
            modes = work.mMode;
            error = hasSettingBits(configured.mBehaviour, NO_PROXY) ? hx::sl_NoDirectConnectionPossible
                                                                    : hx::sl_UnknownNetworkProperties;
        }
        std::string urlText = work.mUrl.toString();
        std::string address;
        if (error == hx::NoError && hasSettingBits(modes, DIRECT_SSL) && resolveDNSName(work.mUrl.server(), address))
            urlText = work.mUrl.schemeText() + "://" + address + ":" + work.mUrl.port();
        result = resultRoute(urlText, modes, proxy, error);
    }
    DETECTION_LOG << " tryAllDirectDirectionModi - result : " << result.mLastError << std::endl;
    return result;
}

Route DetectInternetSettings::tryAllIndirectDirectionModi(Route& work)
{
    Route result(work);
    ProxyProperty const configured(work.mProxy);
    bool allowed = hasSettingBits(work.mMode, ALL_INDIRECT_MODI) && !hasSettingBits(configured.mBehaviour, NO_PROXY);
    if (!allowed) {
        result.mLastError = hx::sl_UnknownNetworkProperties;
    } else {
        ProxyProperty proxy;
        proxy.mIgnoreSSLServerCert = configured.mIgnoreSSLServerCert;
        CONNECTION_MODI modes = work.mMode;
        bool configuredProxy = hasSettingBits(configured.mBehaviour, HAS_PROXY)
            && !hasSettingBits(configured.mBehaviour, UNKNOWN_PROPERTIES)
            && !configured.mAddress.mData.mProxyAddress.empty() && !configured.mAddress.mData.mProxyPort.empty();
        if (configuredProxy) {
            proxy = configured;
            hx::ErrorID error = checkForHTTPConnection(work.mUrl, proxy, modes);
            result = resultRoute(work.mUrl.toString(), modes, proxy, error);
        } else {
            result = trySystemProxies(work, proxy);
        }
    }
    DETECTION_LOG << " tryAllIndirectDirectionModi - result : " << result.mLastError << std::endl;
    return result;
}

Route DetectInternetSettings::trySystemProxies(Route const& work, ProxyProperty const& start)
{
    // The tunnel is a connection to an https target, the HTTP modes to an http one; the system may
    // name another proxy for each, or exempt one of them.
    struct Target {
        int32_t modes;
        URL_SCHEME scheme;
        unsigned port;
    };
    Target const targets[]
        = { { DIRECT_SSL | PROXY_SSL, URL_SCHEME_HTTPS, 443 }, { HTTP_POST | HTTP_GET, URL_SCHEME_HTTP, 80 } };
    Route result = resultRoute(work.mUrl.toString(), UNDEFINED_MODE, start, hx::sl_UnknownNetworkProperties);
    for (Target const& target : targets) {
        CONNECTION_MODI modes = static_cast<CONNECTION_MODI>(work.mMode & target.modes);
        if (modes == UNDEFINED_MODE)
            continue;
        Url to;
        to.setScheme(target.scheme);
        to.setServer(work.mUrl.server());
        to.setPort(target.port);
        ProxyProperty proxy(start);
        if (!findProxy(to, proxy))
            continue;
        hx::ErrorID const error = checkForHTTPConnection(work.mUrl, proxy, modes);
        result = resultRoute(work.mUrl.toString(), error == hx::NoError ? modes : work.mMode, proxy, error);
        if (error == hx::NoError || error == hx::sl_WrongProxyCredentials)
            break;
    }
    return result;
}

bool DetectInternetSettings::findProxy(Url const& target, ProxyProperty& proxy)
{
    std::string const& server = target.server();
    std::string host;
    std::string port;
    std::string user;
    std::string password;
    bool fromScript = false;
    bool found = false;
    if (mOsSpecific->getPACFileLocationFromRegistry(nullptr)) {
        DETECTION_LOG << " found PAC loaction in registry - try PAC" << std::endl;
        if (mOsSpecific->findProxyByPac(server.c_str(), host, port)) {
            DETECTION_LOG << " findProxyByPac succeeded " << std::endl;
            fromScript = true;
            found = true;
        }
    }
    if (!found) {
        DETECTION_LOG << " try to get proxy from Os Settings." << std::endl;
        found = mOsSpecific->detectProxyFromOsSettings(target, host, port, user, password);
    }
    if (!found) {
        DETECTION_LOG << " no proxy found in OS settings - try PAC" << std::endl;
        if (!mOsSpecific->findProxyByPac(server.c_str(), host, port))
            return false;
        DETECTION_LOG << " findProxyByPac succeeded " << std::endl;
        fromScript = true;
    }
    DETECTION_LOG << "found Proxy - IP:" << host << " Port:" << port << std::endl;
    std::string domain;
    std::string currentUser;
    std::string currentDomain;
    if (mOsSpecific->GetCurrentUserAndDomain(currentUser, currentDomain) && !currentDomain.empty())
        domain = currentDomain;
    proxy.mAddress.mData = ProxyAddress { host, port };
    proxy.mLogin.mData = ProxyLogin(user, domain, password);
    proxy.mBehaviour = static_cast<PROXY_PROPERTIES>(fromScript ? HAS_PROXY | ADDR_FROM_SCRIPT : HAS_PROXY);
    return true;
}

bool DetectInternetSettings::resolveDNSName(std::string const& host, std::string& address)
{
    if (isDottedIPv4(host)) {
        address = host;
        return true;
    }
    DETECTION_LOG << "try to resolve server address ...." << std::endl;
    SmartPtr<myIPstruct> record(new myIPstruct());
    SmartPtr<SocketInterface> socket = mSocket;
    std::function<void()> resolver = [host, record, socket] {
        std::string text;
        bool const resolved = socket->resolveDNSName(host, text);
        if (resolved)
            DETECTION_LOG << "IP adress resolution successful: " << text << std::endl;
        std::lock_guard<std::mutex> hold(record->mLock);
        record->mResolved = resolved;
        record->mAddressText = text;
        record->mDone = true;
        record->mDoneCondition.notify_all();
    };
    hx::threading::post2pool(new hx::delegate::FunctorBox<std::function<void()>>(resolver));
    std::unique_lock<std::mutex> hold(record->mLock);
    if (!record->mDoneCondition.wait_for(
            hold, std::chrono::milliseconds(cResolveLimitMs), [&record] { return record->mDone; })
        || !record->mResolved)
        return false;
    address = record->mAddressText;
    return true;
}

void DetectInternetSettings::checkRoute(Route& route)
{
    if (hasSettingBits(route.mMode, HTTP_GET | HTTP_POST | PROXY_SSL))
        return;
    std::string address;
    if (resolveDNSName(route.mUrl.server(), address))
        route.mUrl = Url(route.mUrl.schemeText() + "://" + address + ":" + route.mUrl.port());
}

bool DetectInternetSettings::isInvalidProtocol(URL_SCHEME scheme) const
{
    return scheme != URL_SCHEME_HTTP && scheme != URL_SCHEME_HTTPS && scheme != URL_SCHEME_URP;
}

} // namespace sl
