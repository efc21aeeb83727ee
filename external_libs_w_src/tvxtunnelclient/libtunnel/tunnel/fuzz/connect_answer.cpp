// Fuzzes the reading of the tunnel server's connect answer.
#include "tunnel/Log.h"
#include "tunnel/TvxTunnelPostBackend.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool quiet = (tx::setMinLogLevel(tx::Error + 1), true);
    (void)quiet;
    tx::ByteArray body;
    body.append(data, size);
    uint32_t handle = 0;
    tx::ErrorMessage answer = tx::TvxTunnelPostBackend::parseConnectAnswer(body, &handle);
    // Only an answer that begins with "OK " opens a connection.
    if (!answer.isError() && (size < 4 || data[0] != 'O' || data[1] != 'K' || data[2] != ' '))
        std::abort();
    if (answer.isError() && answer.code != tx::error::TunnelConnectFailed
        && answer.code != tx::error::TunnelProtocolError)
        std::abort();
    return 0;
}
