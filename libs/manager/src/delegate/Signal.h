// hx::delegate::signal: the system's notification mechanism.
//
// A signal of signature R(A...) holds a list of slots (member functions bound to objects, or
// free functions); each may name the thread on which it runs. Emitting calls every connected
// slot: directly when it names no thread, a thread this library does not manage, or the emitting
// thread; otherwise a task with copies of the arguments is posted to the slot's thread and calls
// it there, unless the slot was disconnected meanwhile. Copies of a signal share one slot list.
// Slot results are discarded. Emission, connection and disconnection may run on any thread; a
// slot may connect to, emit or disconnect its owner from the signal that is calling it.
//
// Templates: signal0<R> ... signal6<A1, ..., A6, R> (R defaults to void), and signal<R(A...)>.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/CrossThreadCallBack.h"
#include "delegate/SignalObserver.h"
#include "delegate/Task.h"

#include <tuple>
#include <type_traits>
#include <utility>

namespace hx::delegate {

namespace comfort {

// Whether a call for a slot with this thread context must travel as a task.
bool mustPost(SmartPtr<threading::ThreadInfo> const& thread);
// Posts a delivery task, just made by the emitting thread, to the slot's thread; a refused task
// is dropped. The task itself carries no thread context: the slot names the thread, and a copy
// would only add shared counting.
void postDelivery(SmartPtr<threading::ThreadInfo> const& thread, Foo_w_ArgsBase* task);

} // namespace comfort

template <class R, class... A> class SignalBase : public comfort::DelegateMemenToProxy {
    static_assert((!std::is_rvalue_reference_v<A> && ...), "signal parameters are values or lvalue references");

public:
    using Stub = void (*)(SlotCall const&, A...);
    using FreeFunction = R (*)(A...);

    // Holds one copy of each argument of a cross-thread call.
    struct ArgTrans {
        std::tuple<std::decay_t<A>...> mValues;
    };

    // False when the same object and function are already connected.
    template <class T, class U>
    bool connect(T* object, R (U::*function)(A...), SmartPtr<threading::ThreadInfo> const& thread = {})
    {
        return connectSlot(makeSlot(object, function), thread);
    }
    template <class T, class U>
    bool connect(T* object, R (U::*function)(A...) const, SmartPtr<threading::ThreadInfo> const& thread = {})
    {
        return connectSlot(makeSlot(object, function), thread);
    }
    // A free function with an empty thread context always runs on the emitting thread.
    bool connect(FreeFunction function, SmartPtr<threading::ThreadInfo> const& thread = {})
    {
        return connectSlot(makeSlot(function), thread);
    }

    // Removes one slot at once.
    template <class T, class U> void disconnect(T* object, R (U::*function)(A...)) const
    {
        getObserver()->disconnect(makeSlot(object, function));
    }
    void disconnect(FreeFunction function) const { getObserver()->disconnect(makeSlot(function)); }
    // Marks every slot of the owner as disconnected.
    void disconnect(CallBack const* owner) const { getObserver()->disconnect(owner); }

    void operator()(A... args) const { emit(nullptr, args...); }
    // As above; every call posted to another thread carries `event` as its confirmation event.
    void operator()(A... args, SmartPtr<threading::CountableEvent>& event) const { emit(&event, args...); }

    // The task for one cross-thread call of `closure`, unreferenced.
    static Foo_w_ArgsBase* bind(DelegateMemento const& closure, A... args,
        SmartPtr<threading::ThreadInfo> const& thread, SmartPtr<threading::CountableEvent> const& event)
    {
        return new Delivery(closure, thread, event, ArgTrans { std::tuple<std::decay_t<A>...>(args...) });
    }

    template <class T, class U, class F> static DelegateMemento makeSlot(T* object, F U::*function)
    {
        DelegateMemento slot;
        slot.setMember(object, static_cast<U*>(object), function);
        slot.mStub = reinterpret_cast<SlotCall::AnyFunction>(&memberStub<U, F U::*>);
        return slot;
    }
    static DelegateMemento makeSlot(FreeFunction function)
    {
        DelegateMemento slot;
        slot.mFree = reinterpret_cast<SlotCall::AnyFunction>(function);
        slot.mStub = reinterpret_cast<SlotCall::AnyFunction>(&freeStub);
        return slot;
    }

private:
    class Delivery : public comfort::CrossThreadCallBack {
    public:
        Delivery(DelegateMemento const& slot, SmartPtr<threading::ThreadInfo> const& thread,
            SmartPtr<threading::CountableEvent> const& event, ArgTrans args)
            : CrossThreadCallBack(slot, thread, event)
            , mArgs(std::move(args))
        {
        }

    private:
        void invoke(SlotCall const& slot) const override
        {
            std::apply(
                [&slot](auto&... values) { reinterpret_cast<Stub>(slot.mStub)(slot, static_cast<A>(values)...); },
                mArgs.mValues);
        }
        mutable ArgTrans mArgs;
    };

    template <class U, class MemberFunction> static void memberStub(SlotCall const& slot, A... args)
    {
        (static_cast<U*>(slot.mObject)->*slot.getMember<MemberFunction>())(static_cast<A&&>(args)...);
    }
    static void freeStub(SlotCall const& slot, A... args)
    {
        reinterpret_cast<FreeFunction>(slot.mFree)(static_cast<A&&>(args)...);
    }

    bool connectSlot(DelegateMemento const& slot, SmartPtr<threading::ThreadInfo> const& thread)
    {
        return getObserver()->connect(slot, thread);
    }

    void emit(SmartPtr<threading::CountableEvent> const* event, A&... args) const
    {
        comfort::SignalObserver* list = getObserver();
        comfort::Emission emission(list);
        for (comfort::ComplexMemento const& slot : list->slots()) {
            if (list->mOrphaned.load(std::memory_order_relaxed)) {
                break;
            }
            if (!slot.isLive()) {
                emission.metEmptySlot();
                continue;
            }
            if (comfort::mustPost(slot.mThread)) {
                comfort::postDelivery(
                    slot.mThread, bind(slot, args..., nullptr, event ? *event : SmartPtr<threading::CountableEvent>()));
                continue;
            }
            reinterpret_cast<Stub>(slot.mStub)(slot, args...);
        }
    }
};

template <class R = void> class signal0 : public SignalBase<R> {
};
template <class A1, class R = void> class signal1 : public SignalBase<R, A1> {
};
template <class A1, class A2, class R = void> class signal2 : public SignalBase<R, A1, A2> {
};
template <class A1, class A2, class A3, class R = void> class signal3 : public SignalBase<R, A1, A2, A3> {
};
template <class A1, class A2, class A3, class A4, class R = void> class signal4 : public SignalBase<R, A1, A2, A3, A4> {
};
template <class A1, class A2, class A3, class A4, class A5, class R = void>
class signal5 : public SignalBase<R, A1, A2, A3, A4, A5> {
};
template <class A1, class A2, class A3, class A4, class A5, class A6, class R = void>
class signal6 : public SignalBase<R, A1, A2, A3, A4, A5, A6> {
};

namespace detail {

template <class R, class... A> struct SignalOfArity;
template <class R> struct SignalOfArity<R> {
    using type = signal0<R>;
};
template <class R, class A1> struct SignalOfArity<R, A1> {
    using type = signal1<A1, R>;
};
template <class R, class A1, class A2> struct SignalOfArity<R, A1, A2> {
    using type = signal2<A1, A2, R>;
};
template <class R, class A1, class A2, class A3> struct SignalOfArity<R, A1, A2, A3> {
    using type = signal3<A1, A2, A3, R>;
};
template <class R, class A1, class A2, class A3, class A4> struct SignalOfArity<R, A1, A2, A3, A4> {
    using type = signal4<A1, A2, A3, A4, R>;
};
template <class R, class A1, class A2, class A3, class A4, class A5> struct SignalOfArity<R, A1, A2, A3, A4, A5> {
    using type = signal5<A1, A2, A3, A4, A5, R>;
};
template <class R, class A1, class A2, class A3, class A4, class A5, class A6>
struct SignalOfArity<R, A1, A2, A3, A4, A5, A6> {
    using type = signal6<A1, A2, A3, A4, A5, A6, R>;
};

} // namespace detail

template <class Signature> class signal;
template <class R, class... A> class signal<R(A...)> : public detail::SignalOfArity<R, A...>::type {
};

// A signal whose only slot is the given function on the given thread; calling it calls the
// function there. Handed out as a callback.
template <class T, class U, class R, class... A>
signal<R(A...)> bind(T* object, R (U::*function)(A...), SmartPtr<threading::ThreadInfo> const& thread = {})
{
    signal<R(A...)> callback;
    callback.connect(object, function, thread);
    return callback;
}
template <class R, class... A>
signal<R(A...)> bind(R (*function)(A...), SmartPtr<threading::ThreadInfo> const& thread = {})
{
    signal<R(A...)> callback;
    callback.connect(function, thread);
    return callback;
}

namespace detail {

// The values come first, the thread context and the confirmation event last.
template <class Signal, class Tuple, size_t... I>
Foo_w_ArgsBase* bindTrailing(DelegateMemento const& slot, Tuple&& all, std::index_sequence<I...>)
{
    constexpr size_t values = sizeof...(I);
    return Signal::bind(slot, std::get<I>(all)..., SmartPtr<threading::ThreadInfo>(std::get<values>(all)),
        SmartPtr<threading::CountableEvent>(std::get<values + 1>(all)));
}

} // namespace detail

// A task that calls a free function with copies of the values on the thread it is posted to:
// bind_w_args(function, values..., thread context, confirmation event).
template <class... P, class... Rest>
requires(sizeof...(Rest) == sizeof...(P) + 2) Foo_w_ArgsBase* bind_w_args(void (*function)(P...), Rest&&... rest)
{
    using Signal = SignalBase<void, P...>;
    return detail::bindTrailing<Signal>(
        Signal::makeSlot(function), std::forward_as_tuple(rest...), std::make_index_sequence<sizeof...(P)>());
}

// The same for a member function. The call is dropped when the object's owner disconnects all
// its slots before the task runs, or when the object is already shutting down on another thread
// when the task is made.
template <class T, class U, class... P, class... Rest>
requires(sizeof...(Rest) == sizeof...(P) + 2) Foo_w_ArgsBase* bind_w_args(
    T* object, void (U::*function)(P...), Rest&&... rest)
{
    using Signal = SignalBase<void, P...>;
    return detail::bindTrailing<Signal>(
        Signal::makeSlot(object, function), std::forward_as_tuple(rest...), std::make_index_sequence<sizeof...(P)>());
}

// A task that emits the signal to all its slots on the thread that runs it.
inline Foo_w_ArgsBase* wrap(signal0<void> const& changed)
{
    return new FunctorBox<signal0<void>>(changed);
}

} // namespace hx::delegate
