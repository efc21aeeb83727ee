// The HTTP part of the tunnel client's configuration: proxy with its login, user agent, time-out
// and how an https gateway is verified. ProxySettings also parses the text form of the "proxy"
// option: [[domain\]username[:password]@]server[:port], a leading scheme skipped; domain, username
// and password percent-encoded (as a URL's user part).
// Plain values; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace tx {

struct ProxySettings {
    enum AuthType : int32_t { Auto = 0, Basic = 1, Ntlm = 2, NtlmSSPI = 3, Digest = 4, None = 5 };

    bool setLoginAndServerString(std::string const& text);
    bool setLoginString(std::string const& text);
    std::string loginAndDomainString() const;
    std::string loginString() const;
    // loginAndDomainString() and password, each percent-encoded, joined by ":": the one form libcurl
    // decodes in every version (CURLOPT_PROXYUSERPWD). It decodes CURLOPT_PROXYUSERNAME and
    // CURLOPT_PROXYPASSWORD up to 8.7 only, so what reached the proxy through them would depend
    // on the library.
    std::string curlLoginString() const;
    // For logs: the password as one "*" per character.
    std::string toLogString() const;
    // libcurl's proxy authentication mask.
    long curlAuthType() const;

    int32_t authType = Auto;
    std::string server;
    int32_t port = 0;
    std::string username;
    std::string password;
    std::string domain;
};

struct HttpSettings {
    ProxySettings proxy;
    std::string userAgent;
    int64_t httpTimeout = 10000;
    // An https gateway is verified against the system's CAs, or against caFile when given.
    std::string caFile;
    // Off only by explicit request, which the application logs.
    bool verifyPeer = true;
};

} // namespace tx
