#include "delegate/Signal.h"

#include "threading/Post.h"
#include "threading/Thread.h"

namespace hx::delegate::comfort {

bool mustPost(SmartPtr<threading::ThreadInfo> const& thread)
{
    return thread && thread->getThread() != nullptr && !pthread_equal(thread->getSystemId(), pthread_self());
}

void postDelivery(Foo_w_ArgsBase* task)
{
    threading::post(SmartPtr<Foo_w_ArgsBase>(task));
}

} // namespace hx::delegate::comfort
