// sl::UrlParser: the hand-written parser of URL texts scheme://[login[:passphrase]@]server[:port][/path].
// It knows the schemes http, https, file, urp, ftp, vnc and rdp, gives all but file a default port,
// and guesses a scheme for a text without one ("http://" when it holds a ":", else "file:///").
// Nothing is decoded or case-folded; spaces around the parts are trimmed. Results are 0,
// sl_InvalidServerAddress (empty server), hx_WrongFormat (empty port, or a "\", "/" or ":" inside
// server or port) or hx_NotSupportedFormat (unknown scheme). A parse never throws.
// No state: any thread, any number at once.
#pragma once

#include "ErrorID.h"
#include "Naming.h"

#include <string>

namespace sl {

class UrlParser {
public:
    UrlParser() { }
    ~UrlParser() { }

    // Fills the fields from `text`; `defaultPrefix` (may be null) replaces the guessed scheme
    // prefix of a text without "://". Fields the parse does not reach keep their values.
    hx::ErrorID parseServerAddress(URL_SCHEME& scheme, std::string& schemeText, std::string& server, std::string& port,
        std::string& path, std::string& login, std::string& passphrase, std::string const& text,
        char const* defaultPrefix) const;
    // 0 when the text is acceptable.
    hx::ErrorID isValid(std::string const& text) const;
    // The scheme the parse finds; 0 for an unknown one.
    URL_SCHEME getScheme(std::string const& text) const;

    // Per-scheme steps: the common suffix parse, then the scheme's default port when none is given.
    hx::ErrorID parseHttpSuffix(std::string& server, std::string& port, std::string& path, std::string& login,
        std::string& passphrase, std::string const& rest) const;
    hx::ErrorID parseHttpsSuffix(std::string& server, std::string& port, std::string& path, std::string& login,
        std::string& passphrase, std::string const& rest) const;
    hx::ErrorID parseUrpSuffix(std::string& server, std::string& port, std::string& path, std::string& login,
        std::string& passphrase, std::string const& rest) const;
    hx::ErrorID parseFtpSuffix(std::string& server, std::string& port, std::string& path, std::string& login,
        std::string& passphrase, std::string const& rest) const;
    hx::ErrorID parseVncSuffix(std::string& server, std::string& port, std::string& path, std::string& login,
        std::string& passphrase, std::string const& rest) const;
    hx::ErrorID parseRdpSuffix(std::string& server, std::string& port, std::string& path, std::string& login,
        std::string& passphrase, std::string const& rest) const;
    // No user part; the path becomes an absolute file path with "/" separators. An empty server is
    // the normal case here and no error.
    hx::ErrorID parseFileSuffix(std::string& server, std::string& port, std::string& path, std::string& login,
        std::string& passphrase, std::string const& rest) const;

    // The part behind "://": user part (not for file and urp), server, port and path.
    hx::ErrorID parseHtmlCompatibleSuffix(std::string& server, std::string& port, std::string& path, std::string& login,
        std::string& passphrase, std::string const& rest, URL_SCHEME scheme) const;
};

} // namespace sl
