// The test peer listening for our object channel at `host` on a free port, with the session token
// it expects on its standard input (empty: direct and uncompressed), and the port it reports.
#pragma once

#include "hx_test/Peers.h"
#include "hx_test/TestPeer.h"

#include <gtest/gtest.h>

#include <string>

namespace hx::test {

struct ListeningPeer {
    ListeningPeer(std::string const& host, std::string const& token)
        : peer({ "--listen", host + ":" + std::to_string(freePort()) }, token)
    {
        std::string const& line = peer.firstLine();
        EXPECT_EQ(line.rfind("listening ", 0), 0u) << line;
        port = line.rfind("listening ", 0) == 0 ? std::stoi(line.substr(10)) : 0;
    }
    TestPeer peer;
    int port = 0;
};

} // namespace hx::test
