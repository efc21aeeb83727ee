// What route detection gathers about a proxy from its answer's header lines.
#include "transport/detection/ProxyInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ProxyInfo, HeaderLinesOfOneCollector)
{
    struct Case {
        std::string line;
        std::string infoAfter;
    };
    // One collector sees the lines in this order; each row gives the text after its line.
    std::vector<Case> const cases = {
        { "HTTP/1.0 407 Proxy Authentication Required\r\n", "" },
        { "Server: squid\r\n", "" },
        { "Proxy-Authenticate: Basic realm=\"test\"\r\n", "ProxyInfo: Basic real , " },
        { "Proxy-Authenticate: Basic realm=\"again\"\r\n", "ProxyInfo: Basic real , " },
        { "Proxy-Authenticate: Bearer x\r\n", "ProxyInfo: Basic real , Bearer x , " },
        { "Proxy-Authenticate:\r\n", "ProxyInfo: Basic real , Bearer x , " },
        { "Via: 1.1 cache\r\n", "ProxyInfo: Basic real , Bearer x , Via: 1.1 cache\r\n , " },
        { "Via: 1.1 other\r\n", "ProxyInfo: Basic real , Bearer x , Via: 1.1 cache\r\n , " },
        { "Proxy-Agent: squid\r\n",
            "ProxyInfo: Basic real , Bearer x , Via: 1.1 cache\r\n , Proxy-Agent: squid\r\n , " },
    };
    sl::ProxyInfoCollector collector;
    std::string info;
    for (Case const& c : cases) {
        collector.addHeaderLine(info, c.line.data(), c.line.size());
        EXPECT_EQ(info, c.infoAfter) << c.line;
    }
}

// Lines shorter than the value's offset are read only within their length (ASan checks it).
TEST(ProxyInfo, ShortLinesAreReadWithinTheirLength)
{
    for (std::string line : { "proxy-authenticate:", "proxy-authenticate: ", "proxy-authenticate: n", "via:", "" }) {
        sl::ProxyInfoCollector collector;
        std::string info;
        std::vector<char> exact(line.begin(), line.end());
        collector.addHeaderLine(info, exact.data(), exact.size());
        if (line.size() > 20)
            EXPECT_EQ(info, "ProxyInfo: " + line.substr(20) + " , ");
        else if (line == "via:")
            EXPECT_EQ(info, "ProxyInfo: via: , ");
        else
            EXPECT_EQ(info, "");
    }
}

} // namespace
