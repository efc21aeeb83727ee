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
    // Just made by the emission and shown to no other thread: its first reference needs no atomics.
    threading::ThreadObj::postByInfo(thread, SmartPtr<Foo_w_ArgsBase>::fresh(task));
}

} // namespace hx::delegate::comfort
