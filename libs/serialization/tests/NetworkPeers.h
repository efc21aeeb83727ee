// Servers of the route-detection and HTTP tests, real programs on loopback: nginx serving the
// detection page over HTTP 80 and HTTPS 443 (a certificate of a test CA made here) on a loopback
// address of its own, stopped at the end of its scope; squid comes from hx_test/Peers.h.
#pragma once

#include "hx_test/TransportPeers.h"

#include "hx_test/TestSupport.h"
#include "transport/CACertStore.h"

#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace hx::test {

// A loopback address of 127/8 that no other test of this machine is likely to use, so the fixed
// probe ports 80 and 443 can be bound there.
inline std::string randomLoopbackHost()
{
    std::random_device seed;
    std::uniform_int_distribution<int> part(1, 254);
    return "127." + std::to_string(part(seed)) + "." + std::to_string(part(seed)) + "." + std::to_string(part(seed));
}

inline bool hostPortAccepts(std::string const& host, int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// A name only the test's squid knows (from the hosts it is given), for the address of the nginx.
inline char const* const cProbeName = "probe.route.test";

// nginx on host:80 and host:443; "/detect.cgi" answers "OK", "/files/" serves `files()` (404 for
// what is not there), "/slow/" the same files chunked, without a length, at 24 KiB/s. The
// certificate names the host and cProbeName and is signed by `caPem()`.
class Nginx {
public:
    explicit Nginx(std::string host = randomLoopbackHost())
        : mHost(std::move(host))
    {
        std::filesystem::path dir = mDir.path();
        std::filesystem::create_directories(dir / "files");
        std::filesystem::create_directories(dir / "tmp");
        runTool({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", (dir / "ca.key").string(), "-out", (dir / "ca.pem").string(), "-days", "2", "-subj",
                    "/CN=Route Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign" },
            { .errorsToOut = true });
        runTool({ "openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", (dir / "server.key").string(), "-out", (dir / "server.csr").string(), "-subj",
                    "/CN=" + mHost },
            { .errorsToOut = true });
        writeFile(dir / "ext.cnf", "subjectAltName=IP:" + mHost + ",DNS:" + cProbeName + "\n");
        runTool({ "openssl", "x509", "-req", "-in", (dir / "server.csr").string(), "-CA", (dir / "ca.pem").string(),
                    "-CAkey", (dir / "ca.key").string(), "-CAcreateserial", "-out", (dir / "server.pem").string(),
                    "-days", "2", "-extfile", (dir / "ext.cnf").string() },
            { .errorsToOut = true });
        std::string d = dir.string();
        writeFile(dir / "nginx.conf",
            "daemon off;\nmaster_process off;\npid " + d + "/nginx.pid;\nerror_log " + d
                + "/error.log;\nevents {}\nhttp {\n  access_log " + d + "/access.log;\n  client_body_temp_path " + d
                + "/tmp;\n  proxy_temp_path " + d + "/tmp;\n  fastcgi_temp_path " + d + "/tmp;\n  uwsgi_temp_path " + d
                + "/tmp;\n  scgi_temp_path " + d + "/tmp;\n  server {\n    listen " + mHost + ":80;\n    listen "
                + mHost + ":443 ssl;\n    ssl_certificate " + d + "/server.pem;\n    ssl_certificate_key " + d
                + "/server.key;\n    location = /detect.cgi { return 200 \"OK\"; }\n    location /files/ { alias " + d
                + "/files/; }\n    location /slow/ { alias " + d
                + "/files/; ssi on; ssi_types *; limit_rate 24k; }\n  }\n}\n");
        mPeer = std::make_unique<Peer>(std::vector<std::string> { "nginx", "-c", (dir / "nginx.conf").string() });
        mReady = eventually([this] { return hostPortAccepts(mHost, 80) && hostPortAccepts(mHost, 443); }, 10000);
    }

    bool ready() const { return mReady; }
    std::string const& host() const { return mHost; }
    std::string caPem() const { return readFile(mDir.path() / "ca.pem"); }
    std::string accessLog() const { return readFile(mDir.path() / "access.log"); }
    std::string errorLog() const { return readFile(mDir.path() / "error.log"); }
    std::filesystem::path files() const { return mDir.path() / "files"; }

private:
    // Below /tmp whatever TMPDIR holds: nginx's configuration splits its values at blanks.
    TempDir mDir { "/tmp" };
    std::string mHost;
    std::unique_ptr<Peer> mPeer;
    bool mReady = false;
};

// How often `what` occurs in `text` (say, a path in an access log).
// The operator's root certificate of the CA store, for the length of a scope.
class TrustedOperatorCA {
public:
    explicit TrustedOperatorCA(std::string const& pem) { sl::CACertStore::setOperatorCertificate(pem); }
    ~TrustedOperatorCA() { sl::CACertStore::setOperatorCertificate(""); }
    TrustedOperatorCA(TrustedOperatorCA const&) = delete;
    TrustedOperatorCA& operator=(TrustedOperatorCA const&) = delete;
};

} // namespace hx::test
