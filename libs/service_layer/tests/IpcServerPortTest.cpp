#include "process/IPC_ServerService.h"

#include <gtest/gtest.h>

#include <cstdint>

using service::IPC_ServerService;

// Sessions whose block of ten lies below 65536 keep it; later ones wrap into the range instead of
// asking for ports no server can bind.
TEST(IpcServerPort, EverySessionGetsAPortAServerCanListenOn)
{
    struct Case {
        uint32_t session, draw, port;
    };
    for (Case const& c : { Case { 0, 0, 18700 }, Case { 0, 9, 18709 }, Case { 1, 3, 18713 }, Case { 4682, 9, 65529 },
             Case { 4683, 0, 18700 }, Case { 4684, 5, 18715 }, Case { 0xFFFFFFFFu, 9, 25459 } }) {
        SCOPED_TRACE(c.session);
        EXPECT_EQ(IPC_ServerService::serverPort(c.session, c.draw), c.port);
    }
    for (uint32_t session : { 6000u, 100000u, 0x80000000u })
        EXPECT_LE(IPC_ServerService::serverPort(session, 9), 65535u) << session;
}
