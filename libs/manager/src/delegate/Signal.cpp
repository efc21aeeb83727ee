#include "delegate/Signal.h"

#include "threading/Thread.h"
#include "threading/ThreadObj.h"

namespace hx::delegate::comfort {

bool mustPost(SmartPtr<threading::ThreadInfo> const& thread)
{
    return thread && thread->getThread() != nullptr && !pthread_equal(thread->getSystemId(), pthread_self());
}

void postDelivery(SmartPtr<threading::ThreadInfo> const& thread, Foo_w_ArgsBase* task)
{
    threading::ThreadObj::postByInfo(thread, SmartPtr<Foo_w_ArgsBase>(task));
}

} // namespace hx::delegate::comfort
