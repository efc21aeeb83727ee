// Chained look-ups of the repository facade: a result found in dependent asynchronous steps, each
// step's result starting the next one through a step signal whose one connection is the step
// function. A StepBinder, held inside the previous step's success callback, carries a copy of the
// step signal, the step's own success callback and the caller's error callback.
//
// The identities a chain follows come from the server's store, so a peer can make a step hand out
// an object of another class: the binder checks the class and fails with sl_WrongType instead of
// passing it on.
//
// A step connection is owned by the facade's CallBack part; the facade's destructor marks it dead,
// and a chain still waiting then stops at its next step with neither callback called. Steps add no
// change of thread: a connection names no thread, so the step runs inside the emit. No lock.
#pragma once

#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"

#include "ErrorID.h"

#include <functional>
#include <utility>

namespace application::service {

using OnError = std::function<void(hx::ErrorID)>;

// `object` as a T, or empty when it is empty or of another class.
template <class T> SmartPtr<T> checkedCast(SmartPtr<dm::DomainObject> const& object)
{
    return hx::smart_ptr::dynamic_pointer_cast<T>(object);
}

// A success callback of domain objects that hands `onFound` the object as a T, and an object of
// another class to `onError` as sl_WrongType.
template <class T>
std::function<void(SmartPtr<dm::DomainObject> const&)> typedFound(
    std::function<void(SmartPtr<T> const&)> const& onFound, OnError const& onError)
{
    return [onFound, onError](SmartPtr<dm::DomainObject> const& object) {
        SmartPtr<T> const typed = checkedCast<T>(object);
        if (typed)
            onFound(typed);
        else
            onError(hx::sl_WrongType);
    };
}

// The signal of a step taking a T, with the step's success callback of type Ok.
template <class T, class Ok> using StepSignal = hx::delegate::signal3<SmartPtr<T> const&, Ok const&, OnError const&>;

template <class T, class Ok> class StepBinder {
public:
    StepBinder(StepSignal<T, Ok> step, Ok onFound, OnError onError)
        : mStep(std::move(step))
        , mOnFound(std::move(onFound))
        , mOnError(std::move(onError))
    {
    }

    // The previous step's result starts this step; nothing when the facade is gone.
    void operator()(SmartPtr<dm::DomainObject> const& object) const
    {
        if (!mStep.hasConnectedSlots())
            return;
        SmartPtr<T> const typed = checkedCast<T>(object);
        if (!typed) {
            mOnError(hx::sl_WrongType);
            return;
        }
        mStep(typed, mOnFound, mOnError);
    }

private:
    StepSignal<T, Ok> mStep;
    Ok mOnFound;
    OnError mOnError;
};

// A binder for the step `function` of `owner`, connected without a target thread and owned by
// `owner`'s CallBack part, wrapped as a success callback of domain objects.
template <class T, class Ok, class Owner>
std::function<void(SmartPtr<dm::DomainObject> const&)> bindStep(Owner* owner,
    void (Owner::*function)(SmartPtr<T> const&, Ok const&, OnError const&), Ok const& onFound, OnError const& onError)
{
    StepSignal<T, Ok> step;
    step.connect(owner, function);
    return StepBinder<T, Ok>(step, onFound, onError);
}

} // namespace application::service
