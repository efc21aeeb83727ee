#include "transport/Url.h"

#include "PlatformInfo.h"
#include "transport/UrlParser.h"

#include <cstdlib>

namespace sl {

namespace {

// The scheme texts that setScheme knows; numbers without one keep the scheme text.
char const* schemeTextOf(int scheme)
{
    switch (scheme) {
    case URL_SCHEME_UNKNOWN:
        return "";
    case URL_SCHEME_FTP:
        return "ftp";
    case 2:
        return "sftp";
    case URL_SCHEME_HTTP:
        return "http";
    case URL_SCHEME_FILE:
        return "file";
    case URL_SCHEME_HTTPS:
        return "https";
    case URL_SCHEME_URP:
        return "urp";
    case URL_SCHEME_VNC:
        return "vnc";
    case URL_SCHEME_RDP:
        return "rdp";
    default:
        return nullptr;
    }
}

} // namespace

bool isunreserved(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-'
        || byte == '.' || byte == '_' || byte == '~';
}

std::string escapeString(std::string const& text)
{
    static char const cHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto const byte = static_cast<unsigned char>(c);
        if (isunreserved(byte)) {
            out += c;
        } else {
            out += '%';
            out += cHex[byte >> 4];
            out += cHex[byte & 0xF];
        }
    }
    return out;
}

std::string escapePath(std::string const& path)
{
    std::string escaped;
    size_t start = 0;
    for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
        escaped += escapeString(path.substr(start, slash - start)) + '/';
    return escaped + escapeString(path.substr(start));
}

Url::Url() = default;

Url::Url(std::string const& text)
{
    set(text);
}

Url::Url(std::string const& text, std::string const& login, std::string const& passphrase, std::string const& domain)
{
    set(text);
    mLogin = login;
    mPassphrase = passphrase;
    mDomain = domain;
}

Url::Url(std::string const& server, unsigned port)
    : mServer(server)
    , mPort(std::to_string(port))
{
}

Url Url::createFromServerAndPort(std::string const& server, unsigned port)
{
    return Url(server, port);
}

hx::ErrorID Url::set(std::string const& text)
{
    mParseError = UrlParser().parseServerAddress(
        mScheme, mSchemeText, mServer, mPort, mPath, mLogin, mPassphrase, text, nullptr);
    mUrlText = toString();
    return mParseError;
}

void Url::clear()
{
    *this = Url();
}

void Url::setPort(unsigned port)
{
    mPort = std::to_string(port);
}

void Url::setScheme(int scheme)
{
    mScheme = static_cast<URL_SCHEME>(scheme);
    if (char const* text = schemeTextOf(scheme))
        mSchemeText = text;
}

std::string Url::toString() const
{
    return schemePrefix() + serverAndPort() + "/" + mPath;
}

std::string Url::toTransferString() const
{
    if (mScheme != URL_SCHEME_FILE)
        return toString();
    return schemePrefix() + serverAndPort() + "/" + escapePath(mPath);
}

std::string Url::toEscapedString() const
{
    std::string out = schemePrefix();
    if (!mLogin.empty()) {
        // Escaped like the login: an "@", ":" or "\" in the domain would split the text elsewhere.
        if (!mDomain.empty())
            out += escapeString(mDomain) + "\\";
        out += escapeString(mLogin);
        // Appended apart: GCC 12 at -O3 reports a false overlap (-Wrestrict) in ":" + text.
        if (!mPassphrase.empty())
            out.append(1, ':').append(escapeString(mPassphrase));
        if (!mServer.empty())
            out += "@";
    }
    return out + serverAndPort() + "/" + mPath;
}

std::string Url::toStringAsIP() const
{
    return mPath.empty() ? serverAndPort() : serverAndPort() + "/" + mPath;
}

std::string Url::schemePrefix() const
{
    return mSchemeText.empty() ? std::string() : mSchemeText + "://";
}

// No port is written without a server.
std::string Url::serverAndPort() const
{
    return mServer.empty() || mPort.empty() ? mServer : mServer + ":" + mPort;
}

bool Url::equals(Url const& other) const
{
    return mScheme == other.mScheme && mServer == other.mServer && mPath == other.mPath && mPort == other.mPort
        && mLogin == other.mLogin && mDomain == other.mDomain && mPassphrase == other.mPassphrase
        && mSchemeText == other.mSchemeText;
}

bool Url::isLocal(Url const& url)
{
    return url.mServer == "127.0.0.1" || url.mServer == "localhost";
}

int Url::getPortAsInt() const
{
    return std::atoi(mPort.c_str());
}

std::string Url::resolveServer() const
{
    std::string address;
    hx::basic_service::ResolveDNSName(mServer, address);
    return address;
}

Url_w_SSH_Auth::Url_w_SSH_Auth(Url const& url)
    : Url(url)
{
}

Url_w_SSH_Auth Url_w_SSH_Auth::createFromClientPrivateKey(
    std::string const& urlText, std::string const& login, char const* privateKey)
{
    Url_w_SSH_Auth url(Url(urlText, login, std::string(), std::string()));
    url.mClientPrivateKey = privateKey ? privateKey : "";
    return url;
}

bool Url_w_SSH_Auth::equals(Url_w_SSH_Auth const& other) const
{
    return Url::equals(other) && mHostKeyFingerprint == other.mHostKeyFingerprint
        && mServerHostKey == other.mServerHostKey && mClientPrivateKey == other.mClientPrivateKey;
}

} // namespace sl
