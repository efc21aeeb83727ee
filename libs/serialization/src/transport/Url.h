// sl::Url: the address value every network-facing part passes around (gateway and tunnel ends, the
// ssh tunnel's SOCKS5 port, listen and connect addresses, published service URLs, download and probe
// targets). A plain record of byte strings filled by sl::UrlParser; nothing is decoded. Three
// formatters write it back: the plain form, the escaped form with credentials and the scheme-less
// server:port/path form.
// sl::Url_w_SSH_Auth adds the key material of an ssh login.
// Copyable values without locks: a URL shared between threads is copied or guarded by its user.
#pragma once

#include "ErrorID.h"
#include "Naming.h"

#include <string>

namespace sl {

// The unreserved bytes of RFC 3986: letters, digits, "-", ".", "_" and "~".
bool isunreserved(unsigned char byte);
// Every byte but the unreserved ones as "%" and two upper-case hexadecimal digits.
std::string escapeString(std::string const& text);
// A path with each segment escaped so, its "/" separators kept.
std::string escapePath(std::string const& path);

class Url {
public:
    Url();
    explicit Url(std::string const& text);
    // Parses the text, then takes the three credentials as given (also when empty).
    Url(std::string const& text, std::string const& login, std::string const& passphrase, std::string const& domain);
    // No parse: scheme 0, the server and the port's decimal text.
    Url(std::string const& server, unsigned port);
    static Url createFromServerAndPort(std::string const& server, unsigned port);

    // Parses the text into the record's own fields, keeps the result in parseError() and the
    // formatted record in urlText(). The domain always stays; login and passphrase stay when the
    // text has no user part; server, port and path stay when the scheme is unknown.
    hx::ErrorID set(std::string const& text);
    void clear();

    URL_SCHEME scheme() const { return mScheme; }
    std::string const& urlText() const { return mUrlText; }
    std::string const& server() const { return mServer; }
    std::string const& path() const { return mPath; }
    std::string const& port() const { return mPort; }
    std::string const& schemeText() const { return mSchemeText; }
    std::string const& domain() const { return mDomain; }
    std::string const& login() const { return mLogin; }
    std::string const& passphrase() const { return mPassphrase; }
    hx::ErrorID parseError() const { return mParseError; }

    // No setter refreshes urlText().
    void setServer(std::string const& server) { mServer = server; }
    void setPath(std::string const& path) { mPath = path; }
    void setLogin(std::string const& login) { mLogin = login; }
    void setPassphrase(std::string const& passphrase) { mPassphrase = passphrase; }
    void setDomain(std::string const& domain) { mDomain = domain; }
    // The texts as a serialised URL holds them, a port that is no number included.
    void setPortText(std::string const& port) { mPort = port; }
    void setSchemeText(std::string const& text) { mSchemeText = text; }
    void setPort(unsigned port);
    // Takes the scheme's text too where it has one; other numbers leave the scheme text.
    void setScheme(int scheme);

    // scheme://server:port/path; credentials are never written.
    std::string toString() const;
    // As toString, for libcurl: a file URL's path, which holds a file's name as it stands, escaped
    // but for its separators (libcurl reads "%XX" in it and refuses blanks).
    std::string toTransferString() const;
    // As toString, with domain\login:passphrase@ (domain, login and passphrase escaped) when a login
    // is set.
    std::string toEscapedString() const;
    // server:port, then /path only when there is a path; no scheme.
    std::string toStringAsIP() const;

    // Every field but urlText() and parseError().
    bool equals(Url const& other) const;
    static bool isLocal(Url const& url);
    // The leading decimal digits of the port; 0 without any.
    int getPortAsInt() const;
    // The server's first address as text; empty when it does not resolve.
    std::string resolveServer() const;

private:
    std::string schemePrefix() const;
    std::string serverAndPort() const;

    URL_SCHEME mScheme = URL_SCHEME_UNKNOWN;
    std::string mUrlText;
    std::string mServer;
    std::string mPath;
    std::string mPort;
    std::string mSchemeText;
    std::string mDomain;
    std::string mLogin;
    std::string mPassphrase;
    hx::ErrorID mParseError = hx::NoError;
};

// The ssh server's URL (its login is the ssh user; the passphrase is not used) with the host-key
// fingerprint published with it, the server's public host key (empty: the tunnel checks no host key)
// and the client's private key in PEM form.
class Url_w_SSH_Auth : public Url {
public:
    Url_w_SSH_Auth() = default;
    explicit Url_w_SSH_Auth(Url const& url);
    // The URL with the login, empty passphrase, domain, fingerprint and host key, and the key
    // (a null key counts as empty).
    static Url_w_SSH_Auth createFromClientPrivateKey(
        std::string const& urlText, std::string const& login, char const* privateKey);

    using Url::equals;
    bool equals(Url_w_SSH_Auth const& other) const;

    std::string mHostKeyFingerprint;
    std::string mServerHostKey;
    std::string mClientPrivateKey;
};

} // namespace sl
