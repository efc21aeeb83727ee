// Feeds the response header lines a proxy or server may send to route detection's header callback,
// one line (with its line feed) at a time, each in a buffer of exactly its size so a read past it
// is caught. Oracles: the callback takes every byte it is given, and the gathered text grows by at
// most twice the line and its separator per line (a line may be both an agent and an
// authentication line).
#include "transport/detection/DetectInternetSettings.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static sl::DetectInternetSettings* detector = new sl::DetectInternetSettings();
    std::string const input(reinterpret_cast<char const*>(data), size);
    std::string info;
    sl::ProxyInfoCollector collector;
    size_t bound = 0;
    for (size_t start = 0; start < input.size();) {
        size_t end = input.find('\n', start);
        end = end == std::string::npos ? input.size() : end + 1;
        std::vector<char> line(input.begin() + static_cast<long>(start), input.begin() + static_cast<long>(end));
        if (sl::DetectInternetSettings::write_header(line.data(), 1, line.size(), detector) != line.size())
            std::abort();
        collector.addHeaderLine(info, line.data(), line.size());
        // A line may give two items: itself (agent) and its authentication value.
        bound += 2 * (line.size() + 3);
        start = end;
    }
    if (info.size() > (info.empty() ? 0 : 11 + bound))
        std::abort();
    return 0;
}
