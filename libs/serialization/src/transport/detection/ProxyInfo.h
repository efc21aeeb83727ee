// sl::ProxyInfoCollector: gathers what a proxy tells about itself from the response header lines of
// one route-detection probe (its agent, its Via line, the authentication schemes it offers) into a
// short text for the proxy description's printout. Each line comes from the peer as received, of
// any length and content: every read is bounded by the line's own length. Each agent, Via and named
// scheme item is taken once per collector. One collector per route detector; its thread only.
#pragma once

#include <cstddef>
#include <string>

namespace sl {

class ProxyInfoCollector {
public:
    // Appends the items of one header line (with its line end) to `info`, each followed by " , ";
    // an empty `info` first receives "ProxyInfo: ".
    void addHeaderLine(std::string& info, char const* line, size_t length);

private:
    bool mAgentTaken = false;
    bool mViaTaken = false;
    bool mSchemesTaken[4] = {};
};

} // namespace sl
