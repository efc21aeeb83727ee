// sl::LocalMessage: a message a remote object schedules to itself on its RPC server's timer
// (IExternizable::scheduleLocalMessageEvent); the server hands it back when it is due. The ids
// 4097 to 4100 belong to the remote-object base (subscription time-outs, retries and the automatic
// life cycle); derived classes use others. Shared by reference; it holds no lock and is not changed
// after it is scheduled.
#pragma once

#include "delegate/SmartPtr.h"

#include <cstdint>

namespace sl {

constexpr uint32_t cLocalMessageShutDownCheck = 0x1001;
constexpr uint32_t cLocalMessageSubscribeRetry = 0x1002;
constexpr uint32_t cLocalMessageEvaluateAutoLifeCycle = 0x1003;
constexpr uint32_t cLocalMessageHomeAliveCheck = 0x1004;

class LocalMessage : public hx::smart_ptr::Obj {
public:
    explicit LocalMessage(uint32_t id, uint64_t param = 0)
        : mMessageId(id)
        , mParam(param)
    {
    }

    uint32_t mMessageId;
    uint64_t mParam;
};

} // namespace sl
