#include "applicationsharing/WindowRelayThread.h"

namespace service {

WindowRelayThread::WindowRelayThread()
    : hx::threading::ThreadObj("WindowRelay", false, true)
{
    Start();
}

WindowRelayThread::~WindowRelayThread()
{
    FinishThread();
}

} // namespace service
