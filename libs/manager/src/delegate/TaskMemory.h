// Memory of task objects. A task is usually made on one thread and freed on the thread that ran
// it; the system allocator serves that pattern through its shared arena lock on both sides, once
// per task. Here a freed block goes to the freeing thread's own cache; surplus moves to a shared
// stock in batches, and a thread whose cache is empty takes a whole batch under one lock.
//
// Any thread. Blocks larger than the largest size class come from the system allocator.
// Under AddressSanitizer nothing is recycled: every block goes back to the system allocator at
// once, so a task used after it was freed is still reported.
#pragma once

#include <cstddef>

namespace hx::delegate::task_memory {

void* allocate(std::size_t size);
// `size` is the size given to allocate.
void release(void* block, std::size_t size) noexcept;

} // namespace hx::delegate::task_memory
