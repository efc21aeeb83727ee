#include "threading/Post.h"

#include "threading/ThreadObj.h"

namespace hx::threading {

bool post(SmartPtr<delegate::Foo_w_ArgsBase> const& task)
{
    return ThreadObj::post2thread(task).second;
}

bool post2thread(SmartPtr<ThreadInfo> const& thread, SmartPtr<delegate::Foo_w_ArgsBase> const& task)
{
    if (!task) {
        return false;
    }
    task->setThreadContext(thread);
    return post(task);
}

bool post2owner(smart_ptr::Obj const& object, SmartPtr<delegate::Foo_w_ArgsBase> const& task)
{
    ThreadObj* owner = object.getOwnerThreadObj();
    pthread_t const ownerId = object.getOwnerThreadId();
    if (!task || owner == nullptr || pthread_equal(ownerId, pthread_self())) {
        return false;
    }
    // The owner object is reached only while it is registered: an ended one may be gone.
    smart_ptr::HoldAlive hold;
    if (Thread::getThread(ownerId, hold) != owner) {
        return false;
    }
    return owner->post(task).second;
}

std::pair<uint64_t, bool> post2current(SmartPtr<delegate::Foo_w_ArgsBase> const& task)
{
    ThreadObj* self = ThreadObj::currentThreadObj();
    return self ? self->post(task) : std::pair<uint64_t, bool>(0, false);
}

SmartPtr<ThreadInfo> currentThreadInfo()
{
    ThreadObj* self = ThreadObj::currentThreadObj();
    return self ? self->getInfo() : SmartPtr<ThreadInfo>();
}

} // namespace hx::threading
