// Handing work to another thread: post a task to a named thread object, to the calling thread's
// own queue, or (with the thread pool) to the shared pool. Any thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "delegate/Task.h"

#include <cstdint>
#include <utility>

namespace hx::threading {

class ThreadInfo;

// To the thread named by the task's thread context, else to the calling thread.
bool post(SmartPtr<delegate::Foo_w_ArgsBase> const& task);
// Names the target thread in the task, then posts it there.
bool post2thread(SmartPtr<ThreadInfo> const& thread, SmartPtr<delegate::Foo_w_ArgsBase> const& task);
// To the owner thread of `object` when that is another thread still registered: true when queued
// there. False when the work is the caller's to do: no owner, the caller is the owner, or the
// owner has ended or refuses (what is posted to it would never run).
bool post2owner(smart_ptr::Obj const& object, SmartPtr<delegate::Foo_w_ArgsBase> const& task);
// To the calling thread's own queue: (sequence number, accepted); (0, false) off a thread object.
std::pair<uint64_t, bool> post2current(SmartPtr<delegate::Foo_w_ArgsBase> const& task);
// The calling thread object's identity; empty on a thread that is not a thread object.
SmartPtr<ThreadInfo> currentThreadInfo();

} // namespace hx::threading
