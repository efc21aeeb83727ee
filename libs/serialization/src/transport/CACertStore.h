// sl::CACertStore: the trusted certificate authorities against which route detection's HTTPS
// probes verify the server: the built-in public roots plus the service operator's own root, which
// is deployed with the server side and set at start. The bundle is handed to the HTTP client from
// memory, so no file with it ever exists. Static; any thread (one lock guards the operator's root).
#pragma once

#include <string>

namespace sl {

class CurlInterface;

class CACertStore {
public:
    // The PEM text of every trusted root; false when there is none.
    static bool getCABundle(std::string& pem);
    // The operator's root certificate(s) in PEM form; empty removes it.
    static void setOperatorCertificate(std::string const& pem);
    // Switches certificate checks of the handle on against the bundle alone (the system's store is
    // not consulted), or, with `ignoreCertificate`, off; the latter is logged.
    static void applyVerification(CurlInterface& curl, bool ignoreCertificate);

    static char const* const cBuiltInCertificates;
};

} // namespace sl
