// Feeds route detection's stream search (the probes' answer bodies, the relay's answer) with a
// stream cut into pieces where the input says: the first byte chooses the texts' lengths, then
// each byte 0x01 ends a piece. Oracles: each text counts as found exactly when it occurs in the
// whole stream; a cut never hides one.
#include "transport/detection/StreamTextFinder.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    // Texts from the fixed alphabet of the stream, so that matches are common.
    std::string const first = std::string("OK51372").substr(0, 1 + data[0] % 7);
    std::string const second = std::string("51372OK").substr(0, 1 + (data[0] / 7) % 7);
    sl::StreamTextFinder finder({ first, second });
    std::string stream;
    std::string piece;
    for (size_t at = 1; at <= size; ++at) {
        if (at == size || data[at] == 0x01) {
            finder.feed(piece.data(), piece.size());
            stream += piece;
            piece.clear();
        } else {
            piece += static_cast<char>(data[at]);
        }
    }
    if (finder.found(0) != (stream.find(first) != std::string::npos)
        || finder.found(1) != (stream.find(second) != std::string::npos))
        std::abort();
    return 0;
}
