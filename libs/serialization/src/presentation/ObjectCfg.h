// sl::LifeCycleCfg: the life-cycle settings handed to a class's creation function. Plain value.
#pragma once

#include <cstdint>

namespace sl {

struct LifeCycleCfg {
    uint32_t mShutDownDelayAfterClientDisconnectMs = 0;
    uint32_t mReTryConnectDelay = 0;
};

} // namespace sl
