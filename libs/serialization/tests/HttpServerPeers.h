// Web servers of the HTTP client's tests that misbehave on purpose: misbehaving_http.py (python3)
// on 127.0.0.1, and microsocks in front of it, since every HTTP request goes through a SOCKS5
// port. Each is stopped at the end of its scope. Only serialization_tests include this (the
// script's path is that binary's test folder).
#pragma once

#include "hx_test/Eventually.h"
#include "hx_test/Peers.h"
#include "hx_test/TestSupport.h"
#include "transport/Url.h"

#include <memory>
#include <string>

namespace hx::test {

// The paths and what they do are in the script's opening comment.
class MisbehavingHttp {
public:
    MisbehavingHttp()
        : mPort(freePort())
        , mSocksPort(freePort())
    {
        mPeer = std::make_unique<Peer>(std::vector<std::string> {
            cPython, HX_TEST_SOURCE_DIR "/misbehaving_http.py", std::to_string(mPort), events() });
        mSocks = std::make_unique<Peer>(
            std::vector<std::string> { "microsocks", "-i", "127.0.0.1", "-p", std::to_string(mSocksPort) });
        mReady = eventually([this] { return portAccepts(mPort) && portAccepts(mSocksPort); }, 20000);
    }

    bool ready() const { return mReady; }
    std::string url(std::string const& path) const { return "http://127.0.0.1:" + std::to_string(mPort) + path; }
    sl::Url socks() const { return sl::Url::createFromServerAndPort("127.0.0.1", static_cast<unsigned>(mSocksPort)); }
    // Waits (bounded) for the server to write the line ("sending /trickle", "closed /trickle").
    bool saw(std::string const& line, int ms = 20000) const
    {
        return eventually([&] { return readFile(events()).find(line + "\n") != std::string::npos; }, ms);
    }
    // Ends the server and its connections.
    void stop() { mPeer->stop(); }

private:
    std::string events() const { return (mDir.path() / "events").string(); }

    TempDir mDir;
    int mPort;
    int mSocksPort;
    std::unique_ptr<Peer> mPeer;
    std::unique_ptr<Peer> mSocks;
    bool mReady = false;
};

} // namespace hx::test
