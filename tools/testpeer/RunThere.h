// testpeer::runThere: hands `body` to a queue (a thread object's, or a channel factory's I/O
// context) through `post` and waits until it has run. The layers' own waits end as soon as the
// waiting thread has a task queued, and the peer's main thread runs no posted task: once anything
// (a window made there) queued one, such a wait would return before the body ran.
#pragma once

#include "delegate/SmartPtr.h"
#include "delegate/Task.h"
#include "threading/ThreadObj.h"

#include <functional>
#include <future>

namespace testpeer {

// The post of `thread`'s queue, for runThere.
inline std::function<void(SmartPtr<hx::delegate::Foo_w_ArgsBase> const&)> postTo(hx::threading::ThreadObj& thread)
{
    return [&thread](SmartPtr<hx::delegate::Foo_w_ArgsBase> const& task) { thread.post(task); };
}

template <class Post> void runThere(Post const& post, std::function<void()> const& body)
{
    std::promise<void> ran;
    post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctionTask([&] {
        body();
        ran.set_value();
    })));
    ran.get_future().wait();
}

} // namespace testpeer
