// The HTTP probes of route detection and what they learn about a proxy's authentication.
#include "transport/CACertStore.h"
#include "transport/detection/DetectInternetSettings.h"

#include "FullLog.h"

#include <cstdlib>

#define DETECTION_LOG HX_LOG(LogProfile) << "[DetectionLog]"

namespace sl {

namespace {

char const* const cProbePage = "detect.cgi";
char const* const cExpectedAnswer = "OK";
constexpr long cProbeTimeoutSeconds = 10;
constexpr long cProbeConnectTimeoutSeconds = 4;

bool hasProbeBits(int32_t bits, int32_t bit)
{
    return (bits & bit) != 0;
}

long authBits(AUTH_TYPE type)
{
    switch (type) {
    case AUTH_BASIC:
        return CURLAUTH_BASIC;
    case AUTH_NTLM:
    case AUTH_NTLM_SSPI:
        return CURLAUTH_NTLM;
    case AUTH_DIGEST:
        return CURLAUTH_DIGEST;
    default:
        return CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM;
    }
}

} // namespace

char const* const DetectInternetSettings::cPostBody = "detect=1";

hx::ErrorID DetectInternetSettings::checkForHTTPConnection(Url const& url, ProxyProperty& proxy, CONNECTION_MODI& modes)
{
    std::string const server = url.server();
    std::string const httpTarget = "http://" + server + ":80/" + cProbePage;
    hx::ErrorID error = hx::sl_UnknownNetworkProperties;
    if (hasProbeBits(modes, DIRECT_SSL | PROXY_SSL)) {
        CONNECTION_MODI mode
            = hasProbeBits(proxy.mBehaviour, HAS_PROXY) && !hasProbeBits(proxy.mBehaviour, UNKNOWN_PROPERTIES)
            ? PROXY_SSL
            : DIRECT_SSL;
        error = checkHTTPConnectionMode("https://" + server + ":443/" + cProbePage, proxy, mode, cExpectedAnswer);
        if (error == hx::NoError) {
            modes = mode;
            return hx::NoError;
        }
        if (error == hx::sl_WrongProxyCredentials)
            return error;
    }
    if (hasProbeBits(modes, HTTP_POST)) {
        error = checkHTTPConnectionMode(httpTarget, proxy, HTTP_POST, cExpectedAnswer);
        if (error == hx::NoError) {
            modes = HTTP_POST;
            return hx::NoError;
        }
    }
    if (error != hx::NoError && error != hx::sl_WrongProxyCredentials && hasProbeBits(modes, HTTP_GET)) {
        error = checkHTTPConnectionMode(httpTarget, proxy, HTTP_GET, cExpectedAnswer);
        if (error == hx::NoError)
            modes = HTTP_GET;
    }
    return error;
}

hx::ErrorID DetectInternetSettings::checkHTTPConnectionMode(
    std::string const& target, ProxyProperty& proxy, CONNECTION_MODI mode, std::string const& expected)
{
    ProxyLogin const& login = proxy.mLogin.mData;
    bool sendLogin = !login.mLogin.empty();
    if (sendLogin)
        DETECTION_LOG << " using proxy login : " << login.mLogin << " at domain: " << login.mDomain
                      << " with password: (omitted for security reasons)" << std::endl;
    hx::ErrorID error = prepareAndStartCurlRequest(
        target, proxy, mode, sendLogin, login.getUserAndDomain(), login.mPassword, expected);
    if ((proxy.mAuthType == AUTH_NTLM && error == hx::sl_WrongProxyCredentials)
        || (mode == PROXY_SSL && error != hx::NoError)) {
        DETECTION_LOG << " Auth required and NTLM method -> try SSPI ... " << std::endl;
        error = prepareAndStartCurlRequest(target, proxy, mode, true, std::string(), std::string(), expected);
        if (error == hx::NoError) {
            DETECTION_LOG << " NTLM SSPI was successful. " << std::endl;
            proxy.mAuthType = AUTH_NTLM_SSPI;
        }
    }
    return error;
}

hx::ErrorID DetectInternetSettings::prepareAndStartCurlRequest(std::string const& target, ProxyProperty& proxy,
    CONNECTION_MODI mode, bool sendLogin, std::string const& user, std::string const& password,
    std::string const& expected)
{
    mCurl->CURL_EASY_INIT();
    setSpecialCurlOptions(target, proxy, mode);
    curl_slist* headers = setDefaultCurlOptions(nullptr, proxy.mIgnoreSSLServerCert);
    if (sendLogin) {
        mCurl->CURL_EASY_SETOPT(CURLOPT_PROXYAUTH, authBits(proxy.mAuthType));
        DETECTION_LOG << " set proxyUserPasswordDomain : (omitted for security reasons)" << std::endl;
        mCurl->CURL_EASY_SETOPT(CURLOPT_PROXYUSERNAME, static_cast<void const*>(user.c_str()));
        mCurl->CURL_EASY_SETOPT(CURLOPT_PROXYPASSWORD, static_cast<void const*>(password.c_str()));
    }
    hx::ErrorID error = doCurlRequest(expected, proxy);
    mCurl->CURL_SLIST_FREE_ALL(headers);
    mCurl->CURL_EASY_CLEANUP();
    return error;
}

void DetectInternetSettings::setSpecialCurlOptions(
    std::string const& target, ProxyProperty const& proxy, CONNECTION_MODI mode)
{
    DETECTION_LOG << " set CURL target url : " << target << std::endl;
    mCurl->CURL_EASY_SETOPT(CURLOPT_URL, static_cast<void const*>(target.c_str()));
    // Each probe names its proxy, empty for a direct one, and exempts no host from it: libcurl
    // would otherwise route it by http_proxy, https_proxy, ALL_PROXY and NO_PROXY, and a "direct"
    // probe could pass only through a proxy, or a proxy probe go around its proxy. The environment
    // is read on purpose only by the system-proxy step (findProxy).
    mCurl->CURL_EASY_SETOPT(CURLOPT_NOPROXY, static_cast<void const*>(""));
    if (!hasProbeBits(proxy.mBehaviour, NO_PROXY)) {
        ProxyAddress const& address = proxy.mAddress.mData;
        DETECTION_LOG << " set CURL proxy : " << address.mProxyAddress << ":" << address.mProxyPort << std::endl;
        mCurl->CURL_EASY_SETOPT(CURLOPT_PROXY, static_cast<void const*>(address.mProxyAddress.c_str()));
        mCurl->CURL_EASY_SETOPT(CURLOPT_PROXYPORT, std::strtol(address.mProxyPort.c_str(), nullptr, 10));
    } else {
        mCurl->CURL_EASY_SETOPT(CURLOPT_PROXY, static_cast<void const*>(""));
    }
    DETECTION_LOG << " set CURL user agent : " << proxy.mUserAgent << std::endl;
    mCurl->CURL_EASY_SETOPT(CURLOPT_USERAGENT, static_cast<void const*>(proxy.mUserAgent.c_str()));
    if (mode == DIRECT_SSL || mode == PROXY_SSL) {
        mCurl->CURL_EASY_SETOPT(CURLOPT_HTTPPROXYTUNNEL, 1L);
    } else if (mode == HTTP_POST) {
        DETECTION_LOG << " set CURL post data : " << cPostBody << std::endl;
        mCurl->CURL_EASY_SETOPT(CURLOPT_POSTFIELDS, static_cast<void const*>(cPostBody));
    }
}

curl_slist* DetectInternetSettings::setDefaultCurlOptions(curl_slist* headers, bool ignoreCert)
{
    mCurl->CURL_EASY_SETOPT(CURLOPT_NOSIGNAL, 1L);
    mCurl->CURL_EASY_SETOPT(CURLOPT_WRITEFUNCTION, reinterpret_cast<void const*>(&write_data));
    mCurl->CURL_EASY_SETOPT(CURLOPT_WRITEDATA, static_cast<void const*>(this));
    mCurl->CURL_EASY_SETOPT(CURLOPT_HEADERFUNCTION, reinterpret_cast<void const*>(&write_header));
    mCurl->CURL_EASY_SETOPT(CURLOPT_HEADERDATA, static_cast<void const*>(this));
    mCurl->CURL_EASY_SETOPT(CURLOPT_TIMEOUT, cProbeTimeoutSeconds);
    mCurl->CURL_EASY_SETOPT(CURLOPT_CONNECTTIMEOUT, cProbeConnectTimeoutSeconds);
    mCurl->CURL_EASY_SETOPT(CURLOPT_FOLLOWLOCATION, 1L);
    // Certificates are checked against the bundle unless the settings explicitly say otherwise;
    // a bundle that cannot be had fails the HTTPS probe instead of turning the check off.
    CACertStore::applyVerification(*mCurl, ignoreCert);
    mCurl->CURL_EASY_SETOPT(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    headers = mCurl->CURL_SLIST_APPEND(headers, "Expect:");
    headers = mCurl->CURL_SLIST_APPEND(headers, "Connection: close");
    mCurl->CURL_EASY_SETOPT(CURLOPT_HTTPHEADER, static_cast<void const*>(headers));
    return headers;
}

hx::ErrorID DetectInternetSettings::doCurlRequest(std::string const& expected, ProxyProperty& proxy)
{
    mResponseWatch = StreamTextFinder({ expected });
    mProxyInfo.clear();
    CURLcode result = mCurl->CURL_EASY_PERFORM();
    long connectStatus = 0;
    // A proxy that wants a login refuses the tunnel of an HTTPS probe with 407 to its CONNECT,
    // which ends the transfer with an error; it is the same request for a login as on plain HTTP.
    bool const tunnelNeedsLogin = result != CURLE_OK
        && mCurl->CURL_EASY_GETINFO(CURLINFO_HTTP_CONNECTCODE, &connectStatus) == CURLE_OK && connectStatus == 407;
    if (result != CURLE_OK && !tunnelNeedsLogin) {
        DETECTION_LOG << "Curl perform error: " << result << " - " << curl_easy_strerror(result) << std::endl;
        switch (result) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
            return hx::sl_ConnectionRefused;
        case CURLE_PEER_FAILED_VERIFICATION: // 60, which the older CURLE_SSL_CACERT shares
        case static_cast<CURLcode>(51): // the older CURLE_PEER_FAILED_VERIFICATION
            proxy.mBehaviour = static_cast<PROXY_PROPERTIES>(proxy.mBehaviour | VALIDATES_SSL);
            return hx::sl_InvalidServerCertificate;
        default:
            return hx::sl_GeneralException;
        }
    }
    char* contentType = nullptr;
    if (mCurl->CURL_EASY_GETINFO(CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        DETECTION_LOG << "We received Content-Type: " << contentType << std::endl;
    long status = connectStatus;
    CURLcode infoResult = tunnelNeedsLogin ? CURLE_OK : mCurl->CURL_EASY_GETINFO(CURLINFO_RESPONSE_CODE, &status);
    if (infoResult != CURLE_OK) {
        DETECTION_LOG << "problem getting response code ... Error " << infoResult << " - "
                      << curl_easy_strerror(infoResult) << std::endl;
        return hx::sl_GeneralException;
    }
    DETECTION_LOG << "HTTP Response Code: " << status << std::endl;
    hx::ErrorID error = hx::NoError;
    long available = 0;
    if (status == 200 || status == 404) {
        if (mCurl->CURL_EASY_GETINFO(CURLINFO_PROXYAUTH_AVAIL, &available) == CURLE_OK
            && (available > 0 || proxy.mAuthType == AUTH_UNKNOWN))
            setProxyAuthType(proxy, available);
        if (!proxy.mAuthentificationNeedsDomain)
            proxy.mLogin.mData.mDomain.clear();
        if (!mResponseWatch.found(0))
            error = hx::sl_DataContentError;
    } else if (status == 407) {
        DETECTION_LOG << "Received proxy authentification request." << std::endl;
        error = hx::sl_UnsupportedProxyAuthType;
        if (mCurl->CURL_EASY_GETINFO(CURLINFO_PROXYAUTH_AVAIL, &available) == CURLE_OK) {
            setProxyAuthType(proxy, available);
            error = proxy.mAuthType == AUTH_NOT_SUPPORTED ? hx::sl_UnsupportedProxyAuthType
                                                          : hx::sl_WrongProxyCredentials;
        }
        if (!proxy.mAuthentificationNeedsDomain)
            proxy.mLogin.mData.mDomain.clear();
    } else {
        DETECTION_LOG << "another resp code" << std::endl;
        error = hx::sl_DataContentError;
    }
    proxy.mInfo = mProxyInfo;
    return error;
}

void DetectInternetSettings::setProxyAuthType(ProxyProperty& proxy, long bits)
{
    if (bits & CURLAUTH_NTLM) {
        proxy.mAuthType = AUTH_NTLM;
        proxy.mAuthentificationNeedsDomain = true;
    } else {
        proxy.mAuthentificationNeedsDomain = false;
        if (bits & CURLAUTH_BASIC)
            proxy.mAuthType = AUTH_BASIC;
        else if (bits & CURLAUTH_DIGEST)
            proxy.mAuthType = AUTH_DIGEST;
        else if (bits != 0)
            proxy.mAuthType = AUTH_NOT_SUPPORTED;
        else
            proxy.mAuthType = AUTH_NONE;
    }
    HX_LOG(LogProfile) << "[DetectionLog]Authavailable long : 0x" << std::hex << bits << std::dec << std::endl;
    HX_LOG(LogProfile) << "[DetectionLog]choose " << proxy.mAuthType << " authentication method" << std::endl;
}

size_t DetectInternetSettings::write_data(char* data, size_t size, size_t count, void* detector)
{
    // The expected text may come anywhere in the body; the body itself is not kept, so its length
    // costs no memory (the request's time-out bounds it).
    auto* self = static_cast<DetectInternetSettings*>(detector);
    size_t bytes = size * count;
    self->mResponseWatch.feed(data, bytes);
    return bytes;
}

size_t DetectInternetSettings::write_header(char* data, size_t size, size_t count, void* detector)
{
    auto* self = static_cast<DetectInternetSettings*>(detector);
    size_t bytes = size * count;
    self->mInfoCollector.addHeaderLine(self->mProxyInfo, data, bytes);
    return bytes;
}

} // namespace sl
