// service::WindowRelayThread: the thread of the passes and the client bookkeeping of every relaying
// window manager made where no thread object runs (a manager uses its owner thread otherwise), so
// that those always have one thread. Made on first use; the service layer's release ends it once
// the tasks queued before have run. Any thread may ask for it; never released on its own thread.
#pragma once

#include "policies/Singleton.h"
#include "threading/ThreadObj.h"

namespace service {

class WindowRelayThread final : public hx::threading::ThreadObj, public hx::ISingleton<WindowRelayThread> {
public:
    WindowRelayThread();
    ~WindowRelayThread() override;
};

} // namespace service
