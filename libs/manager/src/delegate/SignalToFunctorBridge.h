// hx::delegate::SignalToFunctorBridge1: ties a signal of one argument to a function. Made on a
// signal, it connects its own call operator to it as a direct slot (no thread context, so the
// function runs on the emitting thread) and calls the function with each emitted argument. It is
// counted and held by SmartPtr; destroying it disconnects it, so the function is not called again.
// An empty function throws std::bad_function_call from the emission that reaches it.
// Made, emitted to and destroyed on any thread, as its signal allows.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"

#include <utility>

namespace hx::delegate {

template <class Signal, class Function> class SignalToFunctorBridge1;

template <class A1, class Function>
class SignalToFunctorBridge1<signal<void(A1)>, Function> : public CallBack, public smart_ptr::Obj {
public:
    SignalToFunctorBridge1(signal<void(A1)>& source, Function function)
        : mFunction(std::move(function))
    {
        source.connect(this, &SignalToFunctorBridge1::operator());
    }
    ~SignalToFunctorBridge1() override { disconnect_all(); }
    SignalToFunctorBridge1(SignalToFunctorBridge1 const&) = delete;
    SignalToFunctorBridge1& operator=(SignalToFunctorBridge1 const&) = delete;

    void operator()(A1 argument) { mFunction(argument); }

private:
    Function mFunction;
};

} // namespace hx::delegate
