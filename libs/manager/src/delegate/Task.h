// Tasks: units of work that a thread object keeps in its queue and runs later on its own thread,
// or that the thread pool runs. A task may name the thread it is meant for (its thread context)
// and carry a confirmation event that counts posted tasks that have not run yet.
//
// A task is built completely by the posting thread and not changed afterwards (except its thread
// context, set before posting); it runs once, on the thread that takes it from a queue, and is
// destroyed by whoever drops the last reference. Bound values are copies.
#pragma once

#include "delegate/SmartPtr.h"
#include "delegate/TaskMemory.h"

#include <cstddef>
#include <functional>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

namespace hx::threading {
class ThreadInfo;
class CountableEvent;
} // namespace hx::threading

namespace hx::delegate {

class Foo_w_ArgsBase : public smart_ptr::Obj {
public:
    explicit Foo_w_ArgsBase(SmartPtr<threading::ThreadInfo> const& thread = {},
        SmartPtr<threading::CountableEvent> const& confirmation = {})
        : mConfirmation(confirmation)
        , mThread(thread)
    {
    }
    ~Foo_w_ArgsBase() override;

    // Tasks are made and freed once per post, mostly on two different threads.
    static void* operator new(std::size_t size) { return task_memory::allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept { task_memory::release(block, size); }
    // Over-aligned tasks go to the heap: the recycled blocks promise the default alignment only.
    static void* operator new(std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
    static void operator delete(void* block, std::size_t size, std::align_val_t align) noexcept
    {
        ::operator delete(block, size, align);
    }

    virtual void deliver() const = 0;

    void setThreadContext(SmartPtr<threading::ThreadInfo> const& thread) { mThread = thread; }
    SmartPtr<threading::ThreadInfo> const& getThreadContext() const { return mThread; }
    SmartPtr<threading::CountableEvent> const& getConfirmation() const { return mConfirmation; }

    // Raises the confirmation event's ticks when there is one.
    void tryIncrementConfirmation();
    // Lowers them (waking its waiter at zero) and answers the ticks left; 0 without an event.
    int32_t tryDecrementConfirmation();

private:
    SmartPtr<threading::CountableEvent> mConfirmation;
    SmartPtr<threading::ThreadInfo> mThread;
};

// A task that calls one callable without arguments. With a bare std::function, an empty function
// throws std::bad_function_call out of deliver().
template <class F> class FunctorBox : public Foo_w_ArgsBase {
public:
    explicit FunctorBox(F function, SmartPtr<threading::ThreadInfo> const& thread = {},
        SmartPtr<threading::CountableEvent> const& confirmation = {})
        : Foo_w_ArgsBase(thread, confirmation)
        , mFunction(std::move(function))
    {
    }
    void deliver() const override { mFunction(); }

private:
    mutable F mFunction;
};

// The task most posts carry: a function without arguments.
using FunctionTask = FunctorBox<std::function<void()>>;

namespace detail {

template <class T> struct IsStdFunction : std::false_type {
};
template <class R, class... A> struct IsStdFunction<std::function<R(A...)>> : std::true_type {
};

} // namespace detail

// A binder: a target (a function or a signal) with bound values. Calling it with M arguments
// calls the target with those arguments first and the bound values after them. An empty
// function target makes the call do nothing; a signal without slots does nothing anyway.
template <class F, class... Bound> class ABind {
public:
    explicit ABind(F target, Bound... bound)
        : mTarget(std::move(target))
        , mBound(std::move(bound)...)
    {
    }

    template <class... Args> void operator()(Args&&... args) const
    {
        if constexpr (detail::IsStdFunction<F>::value) {
            if (!mTarget) {
                return;
            }
        }
        std::apply([&](Bound const&... bound) { mTarget(std::forward<Args>(args)..., bound...); }, mBound);
    }

private:
    F mTarget;
    std::tuple<Bound...> mBound;
};

template <class F> using ABind0 = ABind<F>;
template <class F, class B1> using ABind1 = ABind<F, B1>;
template <class F, class B1, class B2> using ABind2 = ABind<F, B1, B2>;
template <class F, class B1, class B2, class B3> using ABind3 = ABind<F, B1, B2, B3>;
template <class F, class B1, class B2, class B3, class B4> using ABind4 = ABind<F, B1, B2, B3, B4>;
template <class F, class B1, class B2, class B3, class B4, class B5> using ABind5 = ABind<F, B1, B2, B3, B4, B5>;

// A task from a function and values for all its parameters; an empty function does nothing.
// No thread context, no event.
template <class... P>
Foo_w_ArgsBase* bind_w_args(std::function<void(P...)> const& function, std::type_identity_t<P>... values)
{
    using Binder = ABind<std::function<void(P...)>, std::decay_t<P>...>;
    return new FunctorBox<Binder>(Binder(function, std::decay_t<P>(values)...));
}

} // namespace hx::delegate
